#!/usr/bin/env bash
# Builds MOXServer (Debug, with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as
# errors) and runs every test; then builds everything in Release (warnings as errors) and runs
# each benchmark once.
# Installs the Debian packages it needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The tree's include direction, before anything is built.
scripts/check_includes.sh
# playwright-core for the console's browser tests, as the lock file pins it (no browser
# download: the tests drive Debian's chromium).
(cd tests/browser && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
jobs=$(nproc)
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOX_WERROR=ON -DMOX_BENCH=OFF
cmake --build build/debug -j "$jobs"
(cd build/debug && ctest -j "$jobs" --output-on-failure --timeout 300)
# The Release build, warnings as errors, tests included (the optimiser sees warnings the Debug
# build does not); its benchmarks, built as they are measured, each run once for a few seconds,
# so that none of them breaks unseen.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOX_TESTS=ON -DMOX_WERROR=ON -DMOX_BENCH=ON
cmake --build build/release -j "$jobs"
scripts/bench_smoke.sh build/release
# The fuzz targets, 30 seconds each, side by side (tests/fuzz/run.sh N runs them longer).
if command -v clang++ >/dev/null; then
  tests/fuzz/run.sh 30
fi
