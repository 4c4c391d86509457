#!/usr/bin/env bash
# Builds the Debian package of this build tree, unpacks it into a throw-away root (dpkg -x)
# and checks its layout, its maintainer scripts, its unit (systemd-analyze verify, where
# systemd-analyze exists), and that the unpacked programs run together: moxctl config init
# makes a working directory, moxserver --dir serves it on free ports, the unpacked ccsim's
# calls show in GET /metrics, and SIGTERM stops it cleanly; as root, the server runs with the
# file system read-only but its working directory, as under the unit. Ends with status 77 (skipped)
# where dpkg-deb is missing.
#
#   package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not here: the package test is skipped"; exit 77; }
work="$(mktemp -d)"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$(ls "$work"/pkg/moxserver_*.deb)"
root="$work/root"
dpkg -x "$deb" "$root"

for f in usr/bin/moxserver usr/bin/moxctl usr/bin/ccsim usr/bin/wbsim; do
  [ -x "$root/$f" ] || fail "$f is not an installed program"
done
for f in usr/share/doc/moxserver/README.md usr/share/doc/moxserver/docs/console.md \
         usr/share/doc/moxserver/docs/configuration.md \
         usr/share/moxserver/moxserver.ini usr/lib/systemd/system/moxserver.service; do
  [ -f "$root/$f" ] || fail "$f is missing from the package"
done
unit="$root/usr/lib/systemd/system/moxserver.service"
for line in "User=moxserver" "WorkingDirectory=/var/lib/moxserver" \
            "ExecStart=/usr/bin/moxserver --dir /var/lib/moxserver" "Restart=on-failure" \
            "KillSignal=SIGTERM" "NoNewPrivileges=yes" "ProtectSystem=strict" \
            "ReadWritePaths=/var/lib/moxserver" "PrivateTmp=yes"; do
  grep -qxF "$line" "$unit" || fail "the unit lacks $line"
done

# The maintainer scripts: the user and the directory made, the next step said.
dpkg-deb -e "$deb" "$work/control"
grep -q "adduser --system" "$work/control/postinst" || fail "postinst makes no system user"
grep -q "/var/lib/moxserver" "$work/control/postinst" || fail "postinst makes no working directory"
grep -q "moxctl config init" "$work/control/postinst" || fail "postinst does not say what to run next"
grep -q "/usr/share/moxserver/moxserver.ini" "$work/control/postinst" \
  || fail "postinst does not copy the example settings from the package's data"
[ -x "$work/control/postinst" ] || fail "postinst is not executable"
dpkg-deb -f "$deb" Depends | grep -q adduser || fail "the package does not depend on adduser"
dpkg-deb -f "$deb" Description | grep -q "moxctl config init" || fail "the description does not say what to run next"

if command -v systemd-analyze >/dev/null; then
  # Against the unpacked root, so the ExecStart program it names is there; the host's targets
  # and slices go in beside it for the dependencies every service has. A warning (an unknown
  # key, say) fails as well as an error.
  mkdir -p "$root/var/lib/moxserver"
  for u in /usr/lib/systemd/system/*.target /usr/lib/systemd/system/*.slice; do
    [ -e "$u" ] && cp -n "$u" "$root/usr/lib/systemd/system/"
  done
  if ! systemd-analyze verify --root="$root" "$unit" >"$work/verify.log" 2>&1 || [ -s "$work/verify.log" ]; then
    cat "$work/verify.log" >&2
    fail "systemd-analyze verify"
  fi
  echo "systemd-analyze verify: clean"
else
  echo "systemd-analyze is not here: the unit's verification is skipped"
fi

# The unpacked programs run from where the package put them, the settings being the packaged
# example with free ports.
get() {  # get PORT PATH: the whole answer, head and body
  exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n' "$2" "$1" >&3
  cat <&3
  exec 3<&-
}
metric() {  # metric TEXT NAME: the value of the sample NAME
  awk -v n="$2" '$1 == n { print $2 }' <<<"$1"
}
dir="$work/var-lib-moxserver"
"$root/usr/bin/moxctl" config init --parents --dir "$dir" --demo >/dev/null
sed -e 's/^CS Port=.*/CS Port=0/' -e 's/^MOX Port=.*/MOX Port=0/' -e 's/^Console Port=.*/Console Port=0/' \
  "$root/usr/share/moxserver/moxserver.ini" >"$dir/moxserver.ini"
grep -qx "Console Port=0" "$dir/moxserver.ini" || fail "the example settings have no Console Port"
# As the unit confines it (ProtectSystem=strict, only the working directory writable), where
# this runs as root and may make a mount namespace: the whole file system read-only but the
# working directory, so any write elsewhere fails here as it would under systemd.
confine=()
sandbox='mount --bind "$0" "$0" && mount -o remount,bind,ro / && exec "$@"'
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private sh -c "$sandbox" "$dir" true 2>/dev/null; then
  confine=(unshare --mount --propagation private sh -c "$sandbox" "$dir")
  echo "moxserver runs with only its working directory writable"
else
  echo "no mount namespace here: moxserver runs without the unit's read-only file system"
fi
"${confine[@]}" "$root/usr/bin/moxserver" --dir "$dir" >"$work/out.log" 2>"$work/err.log" &
server_pid=$!
for _ in $(seq 1 200); do
  grep -q "Operator console: http://127.0.0.1:" "$work/out.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/err.log" >&2; fail "moxserver ended at start"; }
  sleep 0.05
done
port="$(sed -n 's|.*Operator console: http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/out.log" | head -n 1)"
cs_port="$(sed -n 's|^Port Number: \([0-9]*\)$|\1|p' "$work/out.log" | head -n 1)"
[ -n "$port" ] && [ -n "$cs_port" ] || { cat "$work/out.log" "$work/err.log" >&2; fail "moxserver did not open its ports"; }
get "$port" / | head -n 1 | grep -q "200" || fail "the console does not answer GET /"
before="$(get "$port" /metrics)"
head -n 1 <<<"$before" | grep -q "200" || fail "the console does not answer GET /metrics"
grep -qx 'moxserver_build_info{version="2.5.060"} 1' <<<"$before" || fail "/metrics has no build version"
[ "$(metric "$before" moxserver_records_received_total)" = 0 ] || fail "records counted before any came"

# A few seconds of the unpacked ccsim's calls, every record acknowledged.
"$root/usr/bin/ccsim" --port "$cs_port" --heartbeat 1 --config "$dir/ACDConfig.mdb" --ack-wait 5 \
  generate --duration 2 --call-rate 600 --talk 0.5 --wrap 0.2 --ring 0.2 --patience 2 \
  >"$work/ccsim.log" 2>&1 || { cat "$work/ccsim.log" >&2; fail "ccsim against the unpacked moxserver"; }
sent="$(sed -n 's|^ccsim: \([0-9]*\) records sent, \([0-9]*\) acknowledged$|\1 \2|p' "$work/ccsim.log")"
read -r records acked <<<"$sent"
[ -n "$records" ] && [ "$records" -gt 0 ] && [ "$records" = "$acked" ] \
  || { cat "$work/ccsim.log" >&2; fail "ccsim's records were not all acknowledged ($sent)"; }
after="$(get "$port" /metrics)"
[ "$(metric "$after" moxserver_records_acknowledged_total)" = "$records" ] \
  || fail "/metrics does not count the $records records acknowledged: $(metric "$after" moxserver_records_acknowledged_total)"

kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[ "$status" -eq 0 ] || fail "moxserver ended with status $status on SIGTERM"
grep -q "MOXServer shutting down" "$dir/mox.log" || fail "mox.log does not end with the shutdown"
if grep -i -E "read-only|readonly|permission denied" "$dir/mox.log" >&2; then
  fail "moxserver wrote outside its working directory"
fi
echo "package layout, unit and installed programs: ok ($records records acknowledged)"
