#!/usr/bin/env bash
# Runs every benchmark once, for a few seconds each, so that none of them rots unseen: each must
# start, do its work and end with status 0. No figure is judged here; the figures of a real
# measurement come from longer runs.
#
#   scripts/bench_smoke.sh [build dir, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/release}/bench"

# One short run per benchmark; a benchmark added to bench/ without a line here fails the run.
declare -A runs=(
    [db_update]="--benchmark_min_time=0.05"
    [link_decode]="--benchmark_min_time=0.05"
    [agent_lookup]="--benchmark_min_time=0.05 --benchmark_filter=/1000$|/30$"
    [queue_throughput]="--benchmark_min_time=0.05 --benchmark_filter=/1000000"
    [report_drain]="20000 1000 2"
    [week_accounting]="2 10"
    [request_service]="--clients 4 --seconds 2"
    [link_flood]="2 1000 5000"
    [agent_scale]="--agents 300,3000 --seconds 2"
    [pipeline]="--seconds 2 --rate 500"
    [wallboard_refresh]="--benchmark_min_time=0.05"
    [wallboard_delivery]="--seconds 4 --unreachable 8"
    [wallboard_alarms]="--seconds 2 --rate 100"
    [overload]="--seconds 2 --stops 1 --runs 1 --limit 20000"
    [report_pages]="--benchmark_min_time=0.05"
    [drain_replay]="5000 1"
    [agent_scale]="--agents 300 --seconds 1"
)

bin=$(realpath "$bin")
# Each runs in a scratch working directory of its own: what a benchmark leaves in its working
# directory (a report clock's moxstate.ini, ...) never lands in the tree.
scratch=$(mktemp -d /tmp/mox-bench-smoke-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
status=0
for src in bench/*.cpp; do
    name=$(basename "$src" .cpp)
    if [[ ! -v "runs[$name]" ]]; then
        echo "bench smoke: bench/$name.cpp has no smoke run in $0" >&2
        status=1
        continue
    fi
    start=$SECONDS
    # Word splitting of the arguments is intended.
    # shellcheck disable=SC2086
    mkdir "$scratch/$name"
    if (cd "$scratch/$name" && timeout 120 "$bin/bench_$name" ${runs[$name]}) >"$bin/bench_$name.smoke.log" 2>&1; then
        echo "bench smoke: bench_$name ok ($((SECONDS - start)) s)"
    else
        echo "bench smoke: bench_$name FAILED (status $?); its output:" >&2
        cat "$bin/bench_$name.smoke.log" >&2
        status=1
    fi
done
exit $status
