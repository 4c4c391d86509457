#!/usr/bin/env bash
# Fails when an #include under src/ runs against the direction of the tree: each subsystem
# folder may include only itself and the folders listed for it below. The tools may use
# only config, db, reports, the request protocol, core and platform.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A allowed=(
  [platform]=""
  [core]="platform"
  [db]="core platform"
  [config]="db core platform"
  [reports]="db core platform"
  [live]="config core platform"
  [accounting]="reports config db core platform"
  [link]="live config core platform"
  [requests]="live config core platform"
  [wallboard]="live config core platform"
  [app]="wallboard requests link accounting reports live config db core platform"
)
bad=0
while IFS= read -r line; do
  file=${line%%:*}
  inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
  top=${inc%%/*}
  [ "$top" = "$inc" ] && continue          # a header beside the file
  sub=$(cut -d/ -f2 <<<"$file")
  if [ "$file" != "${file#tools/}" ]; then
    ok="config db reports core platform"
    # The tools share the request protocol only, never the server's request handlers.
    # The tools share the protocol code only (the link's framing, the request service's wire
    # format and names), never the server's handlers.
    case "$inc" in
      link/slip.h|requests/exchange_*|requests/request_names.h|requests/request_ids.h|wallboard/display_packet.h|wallboard/board_screen.h|wallboard/board_protocol.h) continue ;;
    esac
  else
    [ -z "${allowed[$sub]+x}" ] && { echo "unknown folder src/$sub ($file)"; bad=1; continue; }
    ok="$sub ${allowed[$sub]}"
  fi
  [ -z "${allowed[$top]+x}" ] && [ "$top" != "$sub" ] && continue   # not one of ours (tools' own folders)
  case " $ok " in *" $top "*) ;; *) echo "$file includes $inc: src/$top is not below ${sub}"; bad=1 ;; esac
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' src tools | sed -E 's/:[0-9]+:/:/')
if [ $bad -ne 0 ]; then
  echo "include direction check FAILED (see PLATFORM.md, 'Who may include whom')" >&2
  exit 1
fi
echo "include direction check: OK"
