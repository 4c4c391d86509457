#!/usr/bin/env bash
# Runs every benchmark briefly against the Release build and prints one table of their main
# figures, with the date and the machine's cores; each benchmark's whole output is kept in
# the log directory shown at the end.
#
#   bench/run_all.sh [build-dir=build/release] [seconds=5]
set -u
build=${1:-build/release}
secs=${2:-5}
bin=$(realpath "$build/bench")
logs=$(mktemp -d /tmp/mox-bench-all-XXXXXX)
# Each runs in a scratch working directory of its own: what a benchmark leaves in its working
# directory never lands in the tree.
scratch=$(mktemp -d /tmp/mox-bench-all-run-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
if [ ! -x "$bin/bench_link_flood" ]; then
    echo "no benchmarks in $bin: build with cmake -DCMAKE_BUILD_TYPE=Release -DMOX_TESTS=OFF" >&2
    exit 1
fi

rows=()
# run NAME COMMAND... : runs one benchmark, its output into $logs/NAME.log.
run() {
    local name=$1
    shift
    echo "running $name: $*" >&2
    mkdir -p "$scratch/$name"
    (cd "$scratch/$name" && "$@") > "$logs/$name.log" 2>&1
    echo "  exit status $?" >> "$logs/$name.log"
}
# row NAME WHAT PATTERN : the first line of NAME's output that matches PATTERN, as one row.
row() {
    local line
    line=$(grep -m1 -E "$3" "$logs/$1.log" | sed -e 's/^ *//' -e 's/|/\//g')
    rows+=("| $1 | $2 | ${line:-(no figure: see $logs/$1.log)} |")
}
gbench() { run "$1" "$bin/bench_$1" --benchmark_min_time=0.5; }

run link_flood "$bin/bench_link_flood" "$secs"
row link_flood "records acknowledged (batched sender)" '^flood: .*records/s'
row link_flood "server memory, Pending Limit lifted" '^server resident memory'
row link_flood "server CPU" '^server CPU'
row link_flood "SIGTERM after the flood" '^server shutdown'

run agent_scale "$bin/bench_agent_scale" --agents 300,3000,30000 --seconds "$secs"
for n in 300 3000 30000; do
    row agent_scale "mixed flood, $n agents signed in (records/s, ack p50, p99, max ms, RSS MiB)" "^\| $n \|"
done
row agent_scale "memory per agent" '^memory per agent'

run report_drain "$bin/bench_report_drain" 100000 5000 "$secs"
row report_drain "backlog drained, UI-log echo on" '^backlog:'
row report_drain "steady feed, enqueue to commit" '^steady'

run drain_replay "$bin/bench_drain_replay" 100000 3
row drain_replay "drain vs its own statements replayed" '^drain vs replay'

gbench db_update
row db_update "seek-add-update, cursor" 'BM_SeekAddUpdate'
row db_update "add to a line row, drain's row writer" 'BM_RowWriterAddToLine'

# The request service in process, its default 4 workers and then a thread per connection
# ("Request Workers=0"), with the same clients (16 client loops at nice 19) beside a minimal
# thread-per-connection server.
run request_service "$bin/bench_request_service" --clients 32,128 --seconds "$secs" --id 51 --client-loops 16
row request_service "ID 51, 32 clients, 4 workers, beside a minimal server" '^  32 clients: request service'
row request_service "ID 51, 128 clients, 4 workers, beside a minimal server" '^  128 clients: request service'
run request_service_threads "$bin/bench_request_service" --clients 32,128 --seconds "$secs" --id 51 --workers 0 --client-loops 16
row request_service_threads "ID 51, 32 clients, Request Workers=0, beside a minimal server" '^  32 clients: request service'
row request_service_threads "ID 51, 128 clients, Request Workers=0, beside a minimal server" '^  128 clients: request service'

# The link flooded beside request clients: single runs of it differ by several percent on a
# loaded machine, so each row is the median of three rounds.
run request_service_server "$bin/bench_request_service" --server --clients 0,1,32,128 --seconds "$secs" --id 51 --reference --repeat 3
row request_service_server "link intake, ccsim --batch, 1 request client" '^  link with 1 clients'
row request_service_server "link intake, ccsim --batch, 32 request clients" '^  link with 32 clients'
row request_service_server "link intake, ccsim --batch, 128 request clients" '^  link with 128 clients'
run request_service_server_threads "$bin/bench_request_service" --server --clients 0,32,128 --seconds "$secs" --id 51 --reference --repeat 3 --workers 0
row request_service_server_threads "link intake, 32 request clients, Request Workers=0" '^  link with 32 clients'
row request_service_server_threads "link intake, 128 request clients, Request Workers=0" '^  link with 128 clients'

run pipeline "$bin/bench_pipeline" --seconds "$((secs * 2))" --rate 5000
row pipeline "calls end to end at 5,000 calls/s" 'calls/s end to end'
row pipeline "last event to committed" 'last event to rows committed'
row pipeline "shutdown" 'shutdown after the run'

run pipeline_knee "$bin/bench_pipeline" --knee --seconds "$secs"
row pipeline_knee "knee (p99 last event to committed <= 2 s) beside its statements replayed" '^knee:'

# Beyond the knee: a flood of whole calls faster than the drain, the backlog at its bound.
run overload "$bin/bench_overload" --seconds "$((secs * 2))" --stops 3 --runs 1
row overload "peak memory at the pending limit" '^peak resident memory'
row overload "SIGTERM to exit after a 3 s flood" '^SIGTERM to exit after a 3 s'

gbench link_decode
row link_decode "SLIP decode" '^BM_'
gbench queue_throughput
row queue_throughput "pending queue" '^BM_'
gbench wallboard_refresh
row wallboard_refresh "wallboard screens" '^BM_'

run wallboard_delivery "$bin/bench_wallboard_delivery" --seconds "$((secs < 10 ? 10 : secs))"
row wallboard_delivery "wallboard delivery" 'packets|delivered'

run week_accounting "$bin/bench_week_accounting"
row week_accounting "a week of accounting" '.'

echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), ${secs} s runs"
echo
echo "| benchmark | measure | figure |"
echo "|---|---|---|"
printf '%s\n' "${rows[@]}"
echo
echo "whole outputs: $logs"
