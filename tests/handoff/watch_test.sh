#!/usr/bin/env bash
# The host side without an emulator: kestrel-watch with a stand-in for
# KESTREL whose behaviour each test sets per node, and with the real binary.
# Usage: watch_test.sh CASE KESTREL MAKE_NODEINFO SOURCE_DIR HANDOFF_BUILD_DIR [KWAIT_COM]
source "$(dirname "$0")/lib.sh"

requests=$tmp/requests
logs=$tmp/logs
events=$tmp/events
mkdir -p "$requests" "$logs"
: >"$events"

# The stand-in notes when it starts and ends, whether its request is there
# meanwhile, and its node; then it does what behave.N says: "sleep S",
# "exit S" or "hang" (sleeps on, noting a SIGTERM).
standin=$tmp/standin
cat >"$standin" <<EOF
#!/usr/bin/env bash
node=\$1
echo "start \$node \$(date +%s.%N) WCNODEID=\$WCNODEID" >>'$events'
ls '$requests' | tr a-z A-Z | grep -qx "NODE\$node.REQ" && echo "present \$node" >>'$events'
echo "final screen of node \$node"
behave=\$(cat '$tmp/behave.'\$node 2>/dev/null || echo 'sleep 0.2')
case \$behave in
  hang) trap 'echo "term \$node" >>"$events"; exit 143' TERM; sleep 30 & wait ;;
  exit*) echo "end \$node \$(date +%s.%N)" >>'$events'; exit \${behave#exit } ;;
  *) \$behave ;;
esac
ls '$requests' | tr a-z A-Z | grep -qx "NODE\$node.REQ" && echo "kept \$node" >>'$events'
echo "end \$node \$(date +%s.%N)" >>'$events'
EOF
chmod +x "$standin"

# A request as KESTREL.BAT makes it: written, then renamed.
request() {
  echo "KESTREL request" >"$requests/$1.TMP"
  mv "$requests/$1.TMP" "$requests/$1"
}

# Starts the watcher in the background (its standard error in watch.err).
start_watcher() {
  "$watcher" -i 0.05 -l "$logs" "$requests" "$standin" 2>"$tmp/watch.err" &
  watcher_pid=$!
  cleanup_pids+=("$watcher_pid")
}

stop_watcher() {
  kill -TERM "$watcher_pid"
  wait_until 15 absent "/proc/$watcher_pid"
}

# The time an event was noted: event_time start 1
event_time() { awk -v what="$1" -v node="$2" '$1 == what && $2 == node { print $3; exit }' "$events"; }
before() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "" && b != "" && a < b) }'; }
ran() { grep -q "^start $1 " "$events"; }
not_ran() { ! ran "$1"; }
runs_of() { grep -c "^start $1 " "$events"; }
all_gone() { all_absent "${@/#/$requests/}"; }

case $test_case in
  two_nodes_at_once)
    # Nodes 1 and 2 run side by side; node 3's two requests (two spellings
    # of the same name) run one after the other.
    for n in 1 2 3; do echo "sleep 1" >"$tmp/behave.$n"; done
    start_watcher
    request NODE1.REQ
    request NODE2.REQ
    request NODE3.REQ
    request node3.req
    check "every request is removed" wait_until 20 all_gone NODE1.REQ NODE2.REQ NODE3.REQ node3.req
    check "node 1 started before node 2 ended" before "$(event_time start 1)" "$(event_time end 2)"
    check "node 2 started before node 1 ended" before "$(event_time start 2)" "$(event_time end 1)"
    check "each request is there while its run works" \
      test "$(grep -c '^\(present\|kept\) [12]$' "$events")" = 4
    check "node 3 ran twice" test "$(runs_of 3)" = 2
    second=$(awk '$1 == "start" && $2 == 3 { t = $3 } END { print t }' "$events")
    check "node 3's second run began after its first ended" before "$(event_time end 3)" "$second"
    check "the runs got their node in WCNODEID" \
      test "$(grep -c 'WCNODEID=\([123]\)$' "$events")" = 4
    check "node 1's log holds its final screen" holds "$logs/node1.log" "final screen of node 1"
    check "node 1's log holds the ending" holds "$logs/node1.log" "node 1: status 0: the call was handled"
    stop_watcher
    check "the watcher ends on SIGTERM" absent "/proc/$watcher_pid"
    ;;

  failing_run)
    # A failing run still releases its node; the log grows run by run.
    echo "exit 5" >"$tmp/behave.4"
    request NODE4.REQ
    "$watcher" --once -l "$logs" "$requests" "$standin" 2>"$tmp/watch.err"
    request NODE4.REQ
    "$watcher" --once -l "$logs" "$requests" "$standin" 2>>"$tmp/watch.err"
    check "the request is removed after the failing run" absent "$requests/NODE4.REQ"
    check "the log holds both runs" test "$(grep -c 'final screen of node 4' "$logs/node4.log")" = 2
    check "the log names the failure" holds "$logs/node4.log" "node 4: status 5: a run-time failure"
    check "the watcher reports it" holds "$tmp/watch.err" "node 4: status 5: a run-time failure"
    # A command that cannot be started at all is no reason to keep the node waiting.
    request NODE6.REQ
    "$watcher" --once -l "$logs" "$requests" "$tmp/no-such-command" 2>>"$tmp/watch.err"
    check "a command that is missing still releases the node" absent "$requests/NODE6.REQ"
    check "the log says it could not be started" \
      holds "$logs/node6.log" "status 127: the command could not be started"
    ;;

  time_limit)
    # A run past the time limit gets SIGTERM and its request is removed.
    echo hang >"$tmp/behave.5"
    request NODE5.REQ
    begun=$SECONDS
    "$watcher" --once -t 1 -l "$logs" "$requests" "$standin" 2>"$tmp/watch.err"
    check "the watcher gave up after about a second" test $((SECONDS - begun)) -le 5
    check "the run got SIGTERM" grep -q "^term 5$" "$events"
    check "the request is removed" absent "$requests/NODE5.REQ"
    check "the log names the time limit" holds "$logs/node5.log" "node 5: stopped at the time limit of 1 s"
    # A run cut short because the watcher itself is stopped releases its node too.
    echo hang >"$tmp/behave.7"
    start_watcher
    request NODE7.REQ
    check "the run started" wait_until 10 ran 7
    stop_watcher
    check "the run got SIGTERM from the stopping watcher" grep -q "^term 7$" "$events"
    check "its request is removed" absent "$requests/NODE7.REQ"
    check "the log says the watcher was stopped" holds "$logs/node7.log" "(the watcher was stopped)"
    ;;

  leftover_and_small_letters)
    # Requests made before the watcher started, in any letter case; a
    # request still being written (NODE9.TMP) is left alone.
    request NODE6.REQ
    request node7.req
    request Node8.Req
    echo "half" >"$requests/NODE9.TMP"
    "$watcher" --once -l "$logs" "$requests" "$standin" 2>"$tmp/watch.err"
    for n in 6 7 8; do
      check "node $n ran once, with WCNODEID=$n" grep -qx "start $n [0-9.]* WCNODEID=$n" "$events"
    done
    check "the leftover requests are removed" all_gone NODE6.REQ node7.req Node8.Req
    check "the request being written is not touched" holds "$requests/NODE9.TMP" half
    check "nothing ran for it" not_ran 9
    ;;

  refused_requests)
    # Node 0, 256, a leading zero and junk never run and are removed; a
    # name that tries to smuggle in a command stays a name.
    names=(NODE0.REQ node256.req NODE03.REQ NODEX.REQ 'node$(touch PWNED).req' 'NODE1 2.REQ')
    for name in "${names[@]}"; do request "$name"; done
    mkdir "$requests/NODE12.REQ"
    cd "$tmp" || exit 1
    start_watcher
    sleep 1
    stop_watcher
    check "no run was started" test ! -s "$events"
    check "every bad request is removed" all_gone "${names[@]}"
    check "the name ran no command" all_gone "$tmp/PWNED" "$requests/PWNED"
    for name in NODE0.REQ node256.req NODE03.REQ NODEX.REQ; do
      check "the refusal of $name is reported" \
        holds "$tmp/watch.err" "refused request $name: not a node number from 1 to 255; removed"
    done
    check "a directory in a request's place is reported once" \
      test "$(grep -c 'refused request NODE12.REQ: not a plain file; cannot remove it' "$tmp/watch.err")" = 1
    check "no node log was written" test -z "$(ls "$logs")"
    ;;

  real_kestrel)
    # The real binary on a copy of the sample board: node 1 logs its call,
    # node 3 (the sysop) is excluded, node 9 has no record.
    board=$tmp/c
    make_board "$board"
    write_node_wrapper "$board" "$tmp/kestrel-node"
    for name in NODE1.REQ node3.req NODE9.REQ; do request "$name"; done
    "$watcher" --once -t 60 -l "$logs" "$requests" "$tmp/kestrel-node" 2>"$tmp/watch.err"
    check "every request is removed" all_gone NODE1.REQ node3.req NODE9.REQ
    check "the bulletin holds node 1's call" holds "$board/WC/BULL/LASTCALL.BBS" "JOHN DOE"
    check "the sysop's call is left out" lacks "$board/WC/BULL/LASTCALL.BBS" "SYSOP"
    check "node 1's log holds its final screen" holds "$logs/node1.log" "Output files are updated."
    check "node 1's run ended with status 0" holds "$logs/node1.log" "node 1: status 0: the call was handled"
    check "node 3's log holds its final screen" \
      holds "$logs/node3.log" "Output files are unchanged - call excluded."
    check "node 3's run ended with status 0" holds "$logs/node3.log" "node 3: status 0: the call was handled"
    check "node 9's log holds its final screen" \
      holds "$logs/node9.log" "No valid data found in NODEINFO.DAT for Node 9"
    check "node 9's run ended with status 1" \
      holds "$logs/node9.log" "node 9: status 1: no valid data for the node in NODEINFO.DAT"
    check "no lock file is left" absent "$board/KESTREL.PUK"
    ;;

  *)
    echo "unknown case $test_case"
    exit 2
    ;;
esac
finish
