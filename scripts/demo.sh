#!/usr/bin/env bash
# The demo: builds MOXServer (Release), prepares a demo working directory and runs the server
# there in the foreground. Ctrl-C stops it cleanly. Installs missing Debian packages first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
demo="${MOX_DEMO_DIR:-$root/demo}"
mkdir -p "$demo"
cd "$demo"
if [ ! -f moxserver.ini ]; then
  cat > moxserver.ini <<'INI'
[Settings]
CS Port=3279
MOX Port=3278
Report Dir=./stats/
INI
fi
if [ ! -f ACDConfig.mdb ]; then
  "$root/build/release/tools/moxctl/moxctl" config init --dir . --demo
fi
echo "MOXServer demo in $demo"
echo "  UI log: this terminal; server log: $demo/mox.log; reports: $demo/stats/"
echo "  Ctrl-C stops the server."
exec "$root/build/release/src/app/moxserver"
