#!/usr/bin/env bash
# Installs the Debian packages MOXServer needs to build, test and run, when any is missing.
# As root it runs apt-get; otherwise it prints the apt-get line to run and stops.
set -euo pipefail
# chromium runs the console's browser tests (driven by playwright-core, from npm).
# python3-prometheus-client parses the metrics page in its test.
# dpkg-dev (dpkg-shlibdeps) finds the Debian package's dependencies (cpack -G DEB).
pkgs=(build-essential cmake ninja-build pkg-config sqlite3 libsqlite3-dev libcpp-httplib-dev
      nlohmann-json3-dev libcli11-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev chromium dpkg-dev
      python3-prometheus-client)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm for the browser tests: Debian's, unless a node and npm are already there.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "MOXServer needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
