#!/usr/bin/env bash
# The full kill run: moxserver killed with SIGKILL a hundred times at random moments under a
# ccsim flood and started again each time; then the calls in the report files are counted
# against those ccsim saw acknowledged, and every file's integrity is checked. Builds the
# programs (Release, with the tests) in build/faults unless a build directory is given.
#   tests/faults/kill_run.sh [KILLS [BUILD_DIR]]
# MOX_FAULT_SEED repeats a run; MOX_FAULT_SETTINGS="Journal=off" shows what the journal prevents.
set -euo pipefail
cd "$(dirname "$0")/../.."
kills=${1:-100}
build=${2:-build/faults}
if [ "$#" -lt 2 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOX_BENCH=OFF >/dev/null
  cmake --build "$build" -j 8 --target fault_tests moxserver ccsim moxctl
fi
MOX_FAULT_KILLS=$kills "$build/tests/fault_tests" --gtest_filter='Faults.KilledUnderHeavyTrafficLosesNoAcknowledgedCall'
