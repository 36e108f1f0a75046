#!/usr/bin/env bash
# Builds KESTREL and runs it on the sample board for a few calls, the way
# the board's after-call batch file runs it on each node, then checks the
# setup and shows the colour bulletin as callers will see it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
cd "$top"
cmake --preset default >/dev/null
cmake --build --preset default --target kestrel make_nodeinfo >/dev/null

# A fresh copy of the board: its C: drive is this directory.
board=$top/build/sample-board
rm -rf "$board"
mkdir -p "$board"
cp -R "$here/board/." "$board/"
mkdir -p "$board/WC/BULL"
# The board on its network: the InterBBS settings, the echo area's posts of
# other boards as the tosser stored them, and the directory the tosser
# picks this board's packets up from.
cat "$here/interbbs/KESTREL.CFG" >>"$board/WC/KESTREL.CFG"
mkdir -p "$board/FIDO/OUTPKT"
cp -R "$here/interbbs/FSXDAT" "$board/FIDO/"
# The calls on the nodes are today's, so that they count as today's in the
# statistics.
sed -i "s/|2026-12-21|/|$(date +%Y-%m-%d)|/" "$board/WC/NODES.TXT"
"$top/build/make_nodeinfo" "$board/WC/NODES.TXT" "$board/WC/NODEINFO.DAT"

# Six weeks of earlier calls in the call log, so that the statistics have
# something to show.
"$here/make_call_log.sh" "$board/WC/CALLS.LOG"

run_node() {
  echo "==== after a call on node $1: $2"
  (cd "$board/WC" && env -i HOME="$HOME" TERM=dumb KESTREL_DRIVE_C="$board" \
      PATH='C:\WC' WCNODEID="$1" "$top/build/kestrel" </dev/null | cat)
}

run_node 1 "the first call; the save file does not exist yet"
run_node 2 "a local call"
run_node 3 "the sysop (excluded)"
run_node 2 "the same call again (already recorded)"
run_node 4 "a 38400 call, shown as 28800"
run_node 5 "John Doe again, by telnet: TELNT, and listed once in LASTONCE.BBS"

echo "==== kestrel --check for node 1: the setup as a run finds it"
(cd "$board/WC" && env -i HOME="$HOME" TERM=dumb KESTREL_DRIVE_C="$board" \
    PATH='C:\WC' WCNODEID=1 "$top/build/kestrel" --check) || true

# In colour on a colour terminal; the bulletin clears the screen first, as
# it does for a caller.
echo "==== C:\\WC\\BULL\\LASTCALL.CLR, as callers see it"
KESTREL_DRIVE_C="$board" "$top/build/kestrel" --show 'C:\WC\BULL\LASTCALL.CLR'

echo "==== C:\\WC\\BULL\\LASTONCE.BBS: John Doe's two calls within the hour shown once"
KESTREL_DRIVE_C="$board" "$top/build/kestrel" --show 'C:\WC\BULL\LASTONCE.BBS' | cat

echo "==== C:\\WC\\BULL\\IBBSLAST.CLR: the InterBBS last callers, from the other boards' posts"
KESTREL_DRIVE_C="$board" "$top/build/kestrel" --show 'C:\WC\BULL\IBBSLAST.CLR'
echo "this board's own posts, one packet a logged call, for the tosser: $board/FIDO/OUTPKT"
ls "$board/FIDO/OUTPKT"

echo "==== For the web and for other programs"
echo "the web page (/HTML):      $board/WC/BULL/LASTCALL.HTM"
echo "                           open file://$board/WC/BULL/LASTCALL.HTM in a browser"
echo "the JSON document (/JSON): $board/WC/BULL/LASTCALL.JSN"
echo "the call log (CALLLOG=):   $board/WC/CALLS.LOG"
echo "the InterBBS list:         $board/WC/BULL/IBBSLAST.HTM and IBBSLAST.JSN"
if command -v jq >/dev/null; then
  echo "---- the calls of the JSON document, with jq:"
  jq -r '.calls[] | "\(.date) \(.time // "--:--") node \(.node) \(.rate) \(.name)"' \
    "$board/WC/BULL/LASTCALL.JSN"
  echo "---- the call log's newest calls, one call a line:"
  tail -n 8 "$board/WC/CALLS.LOG" | jq -c '{date, time, node, name, rate, baud}'
else
  tail -n 8 "$board/WC/CALLS.LOG"
fi

echo "==== C:\\WC\\BULL\\STATS.CLR, the usage statistics as callers see them"
KESTREL_DRIVE_C="$board" "$top/build/kestrel" --show 'C:\WC\BULL\STATS.CLR'
echo "the same as a web page (/STATS /HTML): file://$board/WC/BULL/STATS.HTM"
echo "and as data (/STATS /JSON):            $board/WC/BULL/STATS.JSN"
