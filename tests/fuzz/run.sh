#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for N seconds (default
# 30), all at once. Each target starts from its seed corpus under tests/fuzz/corpus/<target>
# and keeps what it finds under build/fuzz/corpus/<target>; an input that crashes a target is
# kept under build/fuzz/findings/<target>/ and makes the script fail.
#   tests/fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(link requests config wallboard)
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found; scripts/deps.sh installs it" >&2
  exit 1
fi
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOX_TESTS=OFF -DMOX_BENCH=OFF \
  -DMOX_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/findings/$t"
  # -rss_limit_mb: the targets keep one live state across inputs, so only a real leak reaches it.
  build/fuzz/tests/fuzz/fuzz_$t -max_total_time="$secs" -print_final_stats=1 -rss_limit_mb=4096 \
    -artifact_prefix="build/fuzz/findings/$t/" "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t" \
    >"build/fuzz/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build/fuzz/$t.log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "build/fuzz/$t.log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  printf 'fuzz_%-10s %-6s %10s executions in %ss, coverage %s\n' "$t" "$status" "$execs" "$secs" "$cov"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "build/fuzz/$t.log" | head -5
  fi
done
exit $failed
