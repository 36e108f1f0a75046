#!/usr/bin/env bash
# DOS nodes in a real DOSBox, headless, hand their calls to the real KESTREL
# through KESTREL.BAT and kestrel-watch, on one board whose C: drive is a
# scratch directory.
# Usage: dosbox_test.sh CASE KESTREL MAKE_NODEINFO SOURCE_DIR HANDOFF_BUILD_DIR [KWAIT_COM]
# With KESTREL_MEASURE_BUSY=1 the idle_wait case also measures a waiting
# batch-file loop, for comparison.
source "$(dirname "$0")/lib.sh"

dosbox=$(command -v dosbox)
[[ -n $dosbox ]] || skip_or_fail "dosbox is not installed (apt-get install dosbox)"
[[ -n $kwait_com ]] || skip_or_fail "nasm was not found, so KWAIT.COM is not built (apt-get install nasm)"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export HOME=$tmp # DOSBox keeps its own settings under the home directory

board=$tmp/c
logs=$tmp/logs
mkdir -p "$logs"
make_board "$board"
cp "$source_dir/handoff/KESTREL.BAT" "$kwait_com" "$board/KESTREL/"

# A DOS text file: each argument a line, ended by CR LF.
dos_file() {
  local path=$1
  shift
  printf '%s\r\n' "$@" >"$path"
}

# The board's after-call batch file: it hands over the call and notes in
# C:\WENTn.TXT that it went on, and how. %1 is KESTREL.BAT's time limit.
dos_file "$board/WC/AFTER.BAT" \
  '@ECHO OFF' \
  'CALL C:\KESTREL\KESTREL.BAT %WCNODEID% %1' \
  'IF ERRORLEVEL 1 GOTO NOANSWER' \
  'ECHO went on> C:\WENT%WCNODEID%.TXT' \
  'GOTO END' \
  ':NOANSWER' \
  'ECHO no answer> C:\WENT%WCNODEID%.TXT' \
  ':END'

source "$(dirname "$0")/dosbox.sh"

# Waits at most 60 s for a DOSBox to end.
wait_dos() {
  wait_until 60 absent "/proc/$1" || {
    echo "DOSBox $1 did not end"
    kill -KILL "$1"
  }
  wait "$1" 2>/dev/null
}

# A DOSBox that cannot start here (no usable SDL, say) is a skip, like a
# missing one.
start_dos 0 'ECHO started> C:\STARTED.TXT'
wait_dos "$dos_pid"
if ! [[ -f $board/STARTED.TXT ]]; then
  cat "$tmp/dosbox0.out"
  skip_or_fail "DOSBox does not start here"
fi

start_watcher() {
  write_node_wrapper "$board" "$tmp/kestrel-node"
  "$watcher" -t 60 -l "$logs" "$board/KESTREL" \
    "$tmp/kestrel-node" 2>"$tmp/watch.err" &
  cleanup_pids+=($!)
}

# The node went on after KESTREL had finished with its call.
went_on_after_kestrel() { # NODE
  local went=$board/WENT$1.TXT ended=$tmp/ended.$1
  [[ -f $went && -f $ended ]] || return 1
  holds "$went" "went on" &&
    awk -v went="$(mtime "$went")" -v ended="$(cat "$ended")" 'BEGIN { exit !(went >= ended) }'
}

# CPU seconds (user and system) a process has used so far.
cpu_seconds() {
  awk -v tck="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / tck }' "/proc/$1/stat"
}

# A node waits on its request while the host holds it for 3 seconds; prints
# the share of one core that DOSBox used meanwhile, and the time from the
# removal of the request to DOS going on.
measure_wait() { # measure_wait NODE LINE...
  local node=$1 request=$board/KESTREL/NODE$1.REQ
  start_dos "$@"
  wait_until 30 test -f "$request" || return 1
  sleep 0.5 # past the start of the wait
  local cpu0 t0 cpu1 t1 removed
  cpu0=$(cpu_seconds "$dos_pid")
  t0=$(date +%s.%N)
  sleep 3
  cpu1=$(cpu_seconds "$dos_pid")
  t1=$(date +%s.%N)
  removed=$(date +%s.%N)
  rm -f "$request"
  wait_dos "$dos_pid"
  awk -v c0="$cpu0" -v c1="$cpu1" -v t0="$t0" -v t1="$t1" -v rm="$removed" \
    -v went="$(mtime "$board/WENT$node.TXT" 2>/dev/null || echo 0)" \
    'BEGIN { printf "%.1f %.3f\n", 100 * (c1 - c0) / (t1 - t0), went - rm }'
}

case $test_case in
  one_node)
    start_watcher
    start_dos 1 'CALL C:\WC\AFTER.BAT'
    # The request's time, or KESTREL already started on it.
    seen_request() {
      { [[ -f $board/KESTREL/NODE1.REQ ]] && mtime "$board/KESTREL/NODE1.REQ" >"$tmp/requested"; } 2>/dev/null ||
        [[ -f $tmp/started.1 ]]
    }
    wait_until 30 seen_request
    wait_dos "$dos_pid"
    check "the node went on after KESTREL had finished" went_on_after_kestrel 1
    check "the bulletin holds the call" holds "$board/WC/BULL/LASTCALL.BBS" "JOHN DOE"
    check "KESTREL printed its final screen to the node's log" \
      holds "$logs/node1.log" "Output files are updated."
    check "the request is gone" all_absent "$board/KESTREL/NODE1.REQ" "$board/KESTREL/NODE1.TMP"
    # The request's time is that of its writing, just before the rename.
    # A watcher quick enough runs the request before the test has looked
    # at it: then there is no time of the request to count from.
    [[ -s $tmp/requested ]] || echo "note  the request was served before the test saw it"
    [[ -s $tmp/requested ]] && awk -v made="$(cat "$tmp/requested")" \
      -v started="$(cat "$tmp/started.1")" -v ended="$(cat "$tmp/ended.1")" \
      -v went="$(mtime "$board/WENT1.TXT")" \
      'BEGIN { printf "note  KESTREL started %.3f s after the request was made; DOS went on %.3f s after KESTREL ended\n", started - made, went - ended }'
    ;;

  two_nodes_at_once)
    start_watcher
    start_dos 1 'CALL C:\WC\AFTER.BAT'
    first=$dos_pid
    start_dos 2 'CALL C:\WC\AFTER.BAT'
    wait_dos "$first"
    wait_dos "$dos_pid"
    for n in 1 2; do
      check "node $n went on after KESTREL had finished its call" went_on_after_kestrel $n
      check "node $n's log holds its final screen" holds "$logs/node$n.log" "Output files are updated."
    done
    check "the bulletin holds both calls" \
      eval 'holds "$board/WC/BULL/LASTCALL.BBS" "JOHN DOE" && holds "$board/WC/BULL/LASTCALL.BBS" "MARY ROE"'
    check "no request, temporary file or lock is left" all_absent \
      "$board/KESTREL/NODE1.REQ" "$board/KESTREL/NODE2.REQ" "$board/KESTREL/NODE1.TMP" \
      "$board/KESTREL/NODE2.TMP" "$board/KESTREL.PUK"
    ;;

  give_up)
    # No host answers: after its 2 seconds the node withdraws its request.
    begun=$(date +%s.%N)
    start_dos 4 'CALL C:\WC\AFTER.BAT 2'
    wait_until 30 test -f "$board/KESTREL/NODE4.REQ"
    check "the request was made" test -f "$board/KESTREL/NODE4.REQ"
    wait_dos "$dos_pid"
    check "the node went on, with ERRORLEVEL 1" holds "$board/WENT4.TXT" "no answer"
    check "it waited its 2 seconds first" \
      awk -v went="$(mtime "$board/WENT4.TXT")" -v begun="$begun" 'BEGIN { exit !(went - begun >= 2) }'
    check "the request is withdrawn" all_absent "$board/KESTREL/NODE4.REQ" "$board/KESTREL/NODE4.TMP"
    check "nothing was logged" absent "$board/WC/BULL/LASTCALL.BBS"
    ;;

  idle_wait)
    # A node waiting with KWAIT leaves the host's processor alone, and goes
    # on soon after its request is removed.
    read -r cpu latency < <(measure_wait 5 'CALL C:\WC\AFTER.BAT')
    echo "note  a node waiting with KWAIT.COM: DOSBox used ${cpu:-?} % of a core; DOS went on ${latency:-?} s after the request was removed"
    check "the waiting DOSBox used under 25 % of a core" \
      awk -v cpu="${cpu:-100}" 'BEGIN { exit !(cpu < 25) }'
    check "DOS went on within a second of the removal" \
      awk -v l="${latency:--1}" 'BEGIN { exit !(l >= 0 && l < 1) }'
    check "the node went on as answered" holds "$board/WENT5.TXT" "went on"
    if [[ ${KESTREL_MEASURE_BUSY-} == 1 ]]; then
      read -r cpu latency < <(measure_wait 6 \
        'ECHO busy> C:\KESTREL\NODE6.REQ' ':LOOP' 'IF EXIST C:\KESTREL\NODE6.REQ GOTO LOOP' \
        'ECHO went on> C:\WENT6.TXT')
      echo "note  a node waiting in a batch-file loop: DOSBox used ${cpu:-?} % of a core; DOS went on ${latency:-?} s after the request was removed"
    fi
    ;;

  *)
    echo "unknown case $test_case"
    exit 2
    ;;
esac
finish
