#!/usr/bin/env bash
# Checks the lock contracts with Clang's thread-safety analysis, builds MOXServer (Debug, with
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors) and runs every test;
# then builds everything in Release (warnings as errors) and runs each benchmark once.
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
# The lock contracts: the server and the tools compiled once by Clang with its thread-safety
# analysis, warnings as errors; no tests and no sanitizers, the analysis is all it is for.
cmake -S . -B build/clang -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DMOX_SANITIZE=OFF \
  -DMOX_TESTS=OFF -DMOX_BENCH=OFF -DMOX_WERROR=ON "-DCMAKE_CXX_FLAGS=-Wthread-safety -Wno-thread-safety-precise -O0 -g0"
cmake --build build/clang -j "$jobs"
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
