#!/usr/bin/env bash
# The demo: builds what is missing (Release), prepares a demo working directory with the
# demonstration call centre, runs the server there with a simulated CC (ccsim) taking calls
# and a simulated wallboard (wbsim) for each of the demonstration's boards, and says where to
# look. Ctrl-C stops both: the CC signs its agents out, then the server
# logs out, closes its report files and ends. Installs missing Debian packages first.
#
#   scripts/demo.sh            the demo in ./demo (MOX_DEMO_DIR=DIR for another place)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOX_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target moxserver ccsim moxctl wbsim
bin="$root/build/release"
demo="${MOX_DEMO_DIR:-$root/demo}"
mkdir -p "$demo"
demo="$(cd "$demo" && pwd)"
cd "$demo"
if [ ! -f moxserver.ini ]; then
  cat > moxserver.ini <<'INI'
[Settings]
; The port the CC (here ccsim) connects to, and the request service's port for moxctl.
CS Port=3279
MOX Port=3278
Report Dir=./stats/
; The operator console, a web page on this machine only.
Console Address=127.0.0.1
Console Port=3280
INI
fi
if [ ! -f ACDConfig.mdb ]; then
  "$bin/tools/moxctl/moxctl" config init --dir . --demo
fi
# The IP wallboard port the server connects to and the simulated boards listen on.
[ -f moxport.dat ] || echo 3500 > moxport.dat
wb_port="$(head -c 10 moxport.dat | tr -cd '0-9')"
wb_port="${wb_port:-3500}"
[ "$wb_port" = 0 ] && wb_port=3500
cs_port="$(sed -n 's/^CS Port *= *\([0-9][0-9]*\).*/\1/p' moxserver.ini | head -n 1)"
mox_port="$(sed -n 's/^MOX Port *= *\([0-9][0-9]*\).*/\1/p' moxserver.ini | head -n 1)"
cs_port="${cs_port:-3279}"
mox_port="${mox_port:-3278}"
console_port="$(sed -n 's/^Console Port *= *\([0-9][0-9]*\).*/\1/p' moxserver.ini | head -n 1)"
console_port="${console_port:-3280}"
month="stats/$(date +%Y/%m)"
mmyy="$(date +%m%y)"

# The demonstration's boards: number, address, type (types 2, 3, 5, 7 and 9 are one-line boards).
boards="$(sqlite3 -separator ' ' ACDConfig.mdb \
  "SELECT wallboard_key, ip_address, type, group_key FROM ACD_VIREO_WALLBOARD WHERE active_wallboard <> 0 ORDER BY wallboard_key" 2>/dev/null || true)"
board_list() {
  while read -r key ip type group; do
    [ -n "$key" ] || continue
    case "$type" in 2|3|5|7|9) kind="one-line" ;; *) kind="two-line" ;; esac
    if [ "$group" -ge 1000 ] 2>/dev/null; then grp="group $((group - 999))"; else grp="the whole centre"; fi
    echo "        board $key  $ip  $kind, $grp   ($demo/boards/board-$key.screen)"
  done <<<"$boards"
}

cat <<EOF
MOXServer demo in $demo
  The demonstration call centre: groups 1-5 (Sales, Support, Billing, Returns, Service),
  agents 101-130, lines 201-206, 211-216, ... 241-246. A simulated CC (ccsim) signs the
  agents in and plays calls: queued, answered, abandoned, transferred, outgoing, wrap-up.

  The operator console (the server's window):  http://127.0.0.1:$console_port/
    the UI log streaming, the link, the queue, the groups and the wallboards; Exit stops the
    server after a login. Users of the configuration (user ID/password, 3 digits each):
    900/123 (type 0), 901/456 (type 1000), 902/789 (type 2000) may stop the server,
    903/321 (type 3000) may not.
  The reports (the day, the week, the agents, the abandoned callers, each as CSV):
    http://127.0.0.1:$console_port/reports.html

  Where to look:
    this terminal     the server's UI log, one line per event
    mox.log           the server log:            tail -f $demo/mox.log
    ccsim.log         what the simulated CC did: tail -f $demo/ccsim.log
    $month/    the report files, filled once a second as calls end; with the server running:
      the hourly file, a row per line and hour:
      sqlite3 -header -column $demo/$month/H$mmyy.MDB \\
        "SELECT datetime, lineName, inCall, noCallAnswer, abandonCall FROM [Line Report] WHERE inCall > 0;"
      the daily file, a row per group and half hour (most other tables a row per day):
      sqlite3 -header -column $demo/$month/D$mmyy.MDB \\
        "SELECT datetime, groupNumber, inCall, noCallAnswer, noAbandonCall FROM [Summary Report] WHERE inCall > 0;"
      sqlite3 $demo/$month/D$mmyy.MDB ".tables"     (every table; ".schema" shows the columns)
    live figures:     $bin/tools/moxctl/moxctl --port $mox_port --help
                      e.g. $bin/tools/moxctl/moxctl --port $mox_port group 1
    the wallboards:   one simulated board (wbsim) per configured board, on port $wb_port:
$(board_list)
      watch them change with the calls (in another terminal):
        watch -c -t -n 0.5 'cat $demo/boards/*.screen'
      each board's packets as JSON lines (rows, colours, bytes):  tail -f $demo/boards/board-1.jsonl
      the server's send and handshake lines:  grep -E 'Bd:|RQ[12]' $demo/mox.log
      what they show besides figures: alarms (board 1 scrolls "Queue is long" while two or
      more callers wait for Sales; board 2 blinks its QL figure while anyone waits for
      Support), scheduled messages, and the summary series (last hour beside today) at
      start-up, at every hour change and when a group signs out.
    try a message: one stored for Sales, then one of your own for every board (changes made
    this way stay in the server's memory only):
      $bin/tools/moxctl/moxctl --port $mox_port message send 0 --group 1
      $bin/tools/moxctl/moxctl --port $mox_port message add 9 'Calls waiting: (QL)'
      $bin/tools/moxctl/moxctl --port $mox_port message send 9
      (moxctl message --help, alarm --help, schedule --help, wallboard set --help)

  Ctrl-C stops the CC and the server.

EOF

# The simulated boards listen before the server starts, so that they show its first screens.
mkdir -p boards
rm -f boards/*.screen
wbsims=()
while read -r key ip type group; do
  [ -n "$key" ] || continue
  case "$type" in 2|3|5|7|9) lines=1 ;; *) lines=2 ;; esac
  setsid "$bin/tools/wbsim/wbsim" --address "$ip" --port "$wb_port" --lines "$lines" --json \
    --screen-file "boards/board-$key.screen" >"boards/board-$key.jsonl" 2>"boards/board-$key.err" &
  wbsims+=($!)
done <<<"$boards"
stop_boards() {
  for p in "${wbsims[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${wbsims[@]}"; do wait "$p" 2>/dev/null || true; done
}

# All run in sessions of their own, so that Ctrl-C reaches this script alone and they stop in
# order: the CC first (its agents sign out), then the server (it clears the boards), then the
# simulated boards.
setsid "$bin/src/app/moxserver" &
server=$!
ccsim=""
stopping=0
stop() {
  [ "$stopping" = 1 ] && return
  stopping=1
  echo
  echo "Stopping: the simulated CC first, then the server."
  if [ -n "$ccsim" ] && kill -0 "$ccsim" 2>/dev/null; then
    kill -INT "$ccsim" 2>/dev/null || true
    wait "$ccsim" 2>/dev/null || true
  fi
  if kill -0 "$server" 2>/dev/null; then
    kill -TERM "$server" 2>/dev/null || true
  fi
  wait "$server" 2>/dev/null || true
  stop_boards
  echo "Stopped. The report files stay in $demo/$month/; the last line of mox.log:"
  tail -n 1 "$demo/mox.log" 2>/dev/null || true
  exit 0
}
trap stop INT TERM

# The CC connects once the server listens, and again after any lost connection.
setsid "$bin/tools/ccsim/ccsim" --port "$cs_port" --config ACDConfig.mdb --reconnect \
  generate --call-rate 45 --talk 20 --wrap 6 --patience 30 --outgoing-rate 4 --busy-rate 2 --busy-time 30 \
  --seed "$(date +%s)" >ccsim.log 2>&1 &
ccsim=$!

# The server ends on its own when it cannot start (its message is on the terminal).
while kill -0 "$server" 2>/dev/null; do
  sleep 0.5 &
  wait $! 2>/dev/null || true
done
status=0
wait "$server" || status=$?
if [ "$stopping" = 0 ]; then
  kill -INT "$ccsim" 2>/dev/null || true
  wait "$ccsim" 2>/dev/null || true
  stop_boards
  echo "The server ended with status $status; see $demo/mox.log."
  exit "$status"
fi
