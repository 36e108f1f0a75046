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
# The report KESTREL hands to the watcher, on the descriptor it names.
if [[ -n \${KESTREL_STATUS_FD-} ]]; then
  printf 'ending=handled\\noutcome=logged\\ncaller=STAND IN %s\\n' "\$node" >&\$KESTREL_STATUS_FD
fi
behave=\$(cat '$tmp/behave.'\$node 2>/dev/null || echo 'sleep 0.2')
# A hanging run notes its SIGTERM: the trap is set before the start is
# noted, so a watcher that stops it at once is still seen doing so.
[[ \$behave == hang ]] && trap 'echo "term \$node" >>"$events"; exit 143' TERM
echo "start \$node \$(date +%s.%N) WCNODEID=\$WCNODEID" >>'$events'
ls '$requests' | tr a-z A-Z | grep -qx "NODE\$node.REQ" && echo "present \$node" >>'$events'
echo "final screen of node \$node"
case \$behave in
  hang) sleep 30 & wait ;;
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
runs_are() { test "$(runs_of "$1")" = "$2"; }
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
    check "node 1's log holds the ending, with the caller" \
      holds "$logs/node1.log" "node 1: status 0: the call was logged (caller STAND IN 1)"
    stop_watcher
    check "the watcher ends on SIGTERM" absent "/proc/$watcher_pid"
    check "its start line says where it logs" \
      holds "$tmp/watch.err" "(time limit 300 s, logs in $(cd "$logs" && pwd -P)/nodeN.log)"
    check "and it logs its own stop" holds "$tmp/watch.err" "kestrel-watch: stopped by SIGTERM"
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
    check "the run got SIGTERM from the stopping watcher" wait_until 5 grep -q "^term 7$" "$events"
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
    # The request directory named relative to where the watcher starts.
    (cd "$tmp" && "$watcher" --once -l logs requests "$standin" 2>"$tmp/watch.err")
    for n in 6 7 8; do
      check "node $n ran once, with WCNODEID=$n" grep -qx "start $n [0-9.]* WCNODEID=$n" "$events"
    done
    check "the leftover requests are removed" all_gone NODE6.REQ node7.req Node8.Req
    check "the request being written is not touched" holds "$requests/NODE9.TMP" half
    check "nothing ran for it" not_ran 9
    ;;

  refused_requests)
    # Node 0, 256 and a leading zero never run and are removed; names that
    # are no NODE<number>.REQ are not requests and are left alone, and a
    # name that tries to smuggle in a command stays a name. A directory or
    # a link in a request's place is refused; the link's target is kept.
    bad=(NODE0.REQ node256.req NODE03.REQ)
    others=(NODEX.REQ NODELIST.REQ 'node$(touch PWNED).req' 'NODE1 2.REQ' NODE5.REQ.TMP)
    for name in "${bad[@]}" "${others[@]}"; do request "$name"; done
    mkdir "$requests/NODE12.REQ"
    echo "not a request" >"$tmp/target"
    ln -s "$tmp/target" "$requests/NODE13.REQ"
    cd "$tmp" || exit 1
    start_watcher
    sleep 1
    stop_watcher
    check "no run was started" test ! -s "$events"
    check "every bad request is removed" all_gone "${bad[@]}"
    for name in "${others[@]}"; do
      check "$name is left alone" test -f "$requests/$name"
    done
    check "the name ran no command" all_gone "$tmp/PWNED" "$requests/PWNED"
    for name in "${bad[@]}"; do
      check "the refusal of $name is reported" \
        holds "$tmp/watch.err" "refused request $name: not a node number from 1 to 255; removed"
    done
    check "a directory in a request's place is reported once" \
      test "$(grep -c 'refused request NODE12.REQ: not a plain file; cannot remove it' "$tmp/watch.err")" = 1
    check "a link in a request's place is removed" absent "$requests/NODE13.REQ"
    check "and what it pointed to is kept" holds "$tmp/target" "not a request"
    check "no node log was written" test -z "$(ls "$logs")"
    ;;

  two_watchers)
    # Two watchers on one directory run each request once: each node's
    # runs hold the node's lock beside the requests.
    for n in 1 2 3 4 5; do echo "sleep 0.4" >"$tmp/behave.$n"; done
    "$watcher" -i 0.05 -l "$logs" "$requests" "$standin" 2>"$tmp/watch2.err" &
    second=$!
    cleanup_pids+=("$second")
    start_watcher
    sleep 0.2
    for round in 1 2 3; do
      for n in 1 2 3 4 5; do request "NODE$n.REQ"; done
      check "round $round: every request is removed" \
        wait_until 20 all_gone NODE1.REQ NODE2.REQ NODE3.REQ NODE4.REQ NODE5.REQ
    done
    for n in 1 2 3 4 5; do
      check "node $n ran once a round ($(runs_of $n) runs)" test "$(runs_of $n)" = 3
    done
    check "every run found its request there" test "$(grep -c '^present' "$events")" = 15
    stop_watcher
    kill -TERM "$second"
    ;;

  unremovable_request)
    # A request the watcher cannot remove is run once, reported once in the
    # node's log and on standard error, and run again only once it changes.
    # As root: a sticky directory, a request of root's and the watcher run
    # as nobody; otherwise a directory without write permission.
    chmod 755 "$tmp"
    chmod 777 "$logs"
    : >"$events"
    chmod 666 "$events"
    as=()
    runs=$watcher
    if (($(id -u) == 0)); then
      command -v setpriv >/dev/null || skip_or_fail "setpriv is missing (util-linux)"
      chmod 1777 "$requests"
      as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
      # nobody may not reach the source tree (a clone in a private
      # directory): the watcher it runs is a copy beside the test's files.
      runs=$tmp/kestrel-watch
      cp "$watcher" "$runs"
      chmod 755 "$runs"
      request NODE1.REQ
    else
      request NODE1.REQ
      : >"$requests/.node1.lock"
      chmod 555 "$requests"
    fi
    "${as[@]}" "$runs" -i 0.05 -l "$logs" "$requests" "$standin" 2>"$tmp/watch.err" &
    watcher_pid=$!
    cleanup_pids+=("$watcher_pid")
    check "the request ran" wait_until 10 ran 1
    sleep 1.5
    check "and ran once while it stayed ($(runs_of 1) runs)" test "$(runs_of 1)" = 1
    check "the log says it cannot be removed, once" \
      test "$(grep -c 'cannot remove the request NODE1.REQ: .*; it is not run again until it changes' "$logs/node1.log")" = 1
    check "and so does standard error, once" \
      test "$(grep -c 'node 1: cannot remove the request NODE1.REQ' "$tmp/watch.err")" = 1
    touch -d '1 second ago' "$requests/NODE1.REQ"
    check "a change to the request runs it again" wait_until 10 runs_are 1 2
    sleep 1
    check "once ($(runs_of 1) runs)" test "$(runs_of 1)" = 2
    kill -TERM "$watcher_pid"
    wait_until 15 absent "/proc/$watcher_pid"
    chmod 755 "$requests"
    ;;

  request_during_run)
    # While node 1 runs, DOS gives up on its request and a new call hands
    # over a new one: that request is not removed with the old run but run
    # next. Only the request a run was for is removed.
    echo "sleep 1" >"$tmp/behave.1"
    start_watcher
    request NODE1.REQ
    check "the first run started" wait_until 10 ran 1
    rm "$requests/NODE1.REQ"
    request NODE1.REQ
    check "the new request ran next" wait_until 10 runs_are 1 2
    check "and is removed after its own run" wait_until 10 absent "$requests/NODE1.REQ"
    check "the log says why it ran again" holds "$logs/node1.log" "NODE1.REQ changed during the run: it is run next"
    stop_watcher
    ;;

  request_directory_link)
    # A request directory swapped for a link is not followed: the requests
    # behind the link are neither run nor removed.
    start_watcher
    request NODE1.REQ
    check "a request in the directory runs" wait_until 10 absent "$requests/NODE1.REQ"
    mkdir "$tmp/elsewhere"
    echo "KESTREL request" >"$tmp/elsewhere/NODE2.REQ"
    mv "$requests" "$tmp/old-requests"
    ln -s "$tmp/elsewhere" "$requests"
    sleep 1
    check "the request behind the link is kept" test -f "$tmp/elsewhere/NODE2.REQ"
    check "and not run" not_ran 2
    check "the watcher says the directory is a link" \
      holds "$tmp/watch.err" "the request directory $requests is a link now"
    stop_watcher
    "$watcher" --once -l "$logs" "$requests" "$standin" 2>"$tmp/start.err"
    check "a watcher refuses to start on a link" test $? = 2
    check "and says so" holds "$tmp/start.err" "is a link; give the directory itself"
    # The service of a path unit waits instead, and touches nothing.
    echo "KESTREL request" >"$tmp/elsewhere/NODE3.REQ"
    "$watcher" --node 3 "$requests" "$standin" >"$tmp/node3.out" 2>"$tmp/node3.err" &
    node3=$!
    cleanup_pids+=("$node3")
    sleep 1.5
    check "--node on a link waits" test -d "/proc/$node3"
    check "and touches nothing behind it" test -f "$tmp/elsewhere/NODE3.REQ"
    check "nor runs it" not_ran 3
    rm "$requests"
    mkdir "$requests"
    check "it ends once a directory with no request is there" wait_until 5 absent "/proc/$node3"
    ;;

  rerun_on_lock)
    # Status 2 ("lock not obtained") while DOS still waits keeps the
    # request and runs the node again, a bounded number of times; the log
    # says so. No other status is run again, nor a rerun past DOS's wait.
    echo "exit 2" >"$tmp/behave.1"
    echo "exit 5" >"$tmp/behave.2"
    echo "exit 2" >"$tmp/behave.3"
    request NODE1.REQ
    request NODE2.REQ
    request NODE3.REQ
    touch -d '10 seconds ago' "$requests/NODE3.REQ"
    # The reruns are spread over what is left of DOS's wait: -w 12 leaves
    # 7 s after the 5 s a run is given, waits of 2.3 and 4.7 s.
    "$watcher" --once -r 2 -w 12 -l "$logs" "$requests" "$standin" 2>"$tmp/watch.err"
    check "node 1 ran three times ($(runs_of 1))" test "$(runs_of 1)" = 3
    check "the log says so" holds "$logs/node1.log" "status 2: the lock was not obtained; run again (2 of at most 2)"
    check "node 2's failure ran once ($(runs_of 2))" test "$(runs_of 2)" = 1
    check "node 3, with DOS's wait nearly over, ran once ($(runs_of 3))" test "$(runs_of 3)" = 1
    check "every request is removed in the end" all_gone NODE1.REQ NODE2.REQ NODE3.REQ
    ;;

  node_mode)
    # --node N, as the path unit's service runs it: node N's requests in
    # any letter case, then it ends; other nodes are not its business. A
    # directory at the request's name keeps it waiting (so the path unit
    # does not start it again), reported once, until the name is free.
    request NODE1.REQ
    request node1.req
    request NODE2.REQ
    "$watcher" --node 1 -l "$logs" "$requests" "$standin" >"$tmp/node.out" 2>"$tmp/watch.err"
    check "it ends by itself" test $? = 0
    check "node 1 ran for both spellings" test "$(runs_of 1)" = 2
    check "both are removed" all_gone NODE1.REQ node1.req
    check "node 2 is not touched" test -f "$requests/NODE2.REQ"
    check "node 2 did not run" not_ran 2
    mkdir "$requests/NODE3.REQ"
    "$watcher" --node 3 "$requests" "$standin" >"$tmp/node3.out" 2>"$tmp/watch3.err" &
    node3=$!
    cleanup_pids+=("$node3")
    sleep 1.5
    check "a directory at the name keeps it waiting" test -d "/proc/$node3"
    check "reported once" test "$(grep -c 'refused request NODE3.REQ: not a plain file' "$tmp/watch3.err")" = 1
    rmdir "$requests/NODE3.REQ"
    check "it ends once the name is free" wait_until 5 absent "/proc/$node3"
    check "nothing ran for it" not_ran 3
    # An empty request, as `touch` makes one, is a request like any other.
    touch "$requests/NODE4.REQ"
    "$watcher" --node 4 "$requests" "$standin" >"$tmp/node4.out" 2>&1
    check "without -l the log goes to standard output" holds "$tmp/node4.out" "node 4: status 0: the call was logged"
    check "with the run's own output" holds "$tmp/node4.out" "final screen of node 4"
    # A run that ends other than "handled" fails the service (status 1),
    # after its request is removed so that DOS goes on.
    echo "exit 5" >"$tmp/behave.5"
    request NODE5.REQ
    "$watcher" --node 5 "$requests" "$standin" >"$tmp/node5.out" 2>&1
    check "a failed run ends it with status 1" test $? = 1
    check "its request removed all the same" all_gone NODE5.REQ
    check "and the ending in its log" holds "$tmp/node5.out" "node 5: status 5: a run-time failure"
    ;;

  idle_cpu)
    # 1,000 refused names that cannot be removed (directories) cost the
    # waiting watcher next to nothing, through inotify and when it polls.
    for ((n = 1000; n < 2000; n++)); do mkdir "$requests/NODE$n.REQ"; done
    seconds=${KESTREL_WATCH_CPU_SECONDS:-3}
    ticks=$(getconf CLK_TCK)
    for mode in inotify poll; do
      extra=()
      [[ $mode == poll ]] && extra=(--poll)
      "$watcher" "${extra[@]}" -l "$logs" "$requests" "$standin" 2>"$tmp/watch.$mode.err" &
      pid=$!
      cleanup_pids+=("$pid")
      refused_all() { test "$(grep -c 'cannot remove it' "$tmp/watch.$mode.err")" = 1000; }
      check "$mode: each of the 1,000 is reported" wait_until 20 refused_all
      sleep 0.5
      cpu() { awk '{ print $14 + $15 + $16 + $17 }' "/proc/$pid/stat"; }
      before=$(cpu)
      sleep "$seconds"
      after=$(cpu)
      percent=$(awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / t / s }')
      echo "note  $mode: $percent % of a core over $seconds s with 1,000 refused names"
      check "$mode: under 2 % of a core ($percent %)" awk -v p="$percent" 'BEGIN { exit !(p < 2) }'
      request NODE7.REQ
      check "$mode: a request among them still runs" wait_until 10 absent "$requests/NODE7.REQ"
      kill -TERM "$pid"
      wait_until 15 absent "/proc/$pid"
    done
    ;;

  real_kestrel)
    # The real binary on a copy of the sample board: node 1 logs its call,
    # node 3 (the sysop) is excluded, node 9 has no record. The log line
    # names each ending as the run reported it; node 1 run again for the
    # same call finds it already recorded, which is no "handled" call.
    board=$tmp/c
    make_board "$board"
    write_node_wrapper "$board" "$tmp/kestrel-node"
    for name in NODE1.REQ node3.req NODE9.REQ; do request "$name"; done
    "$watcher" --once -t 60 -l "$logs" "$requests" "$tmp/kestrel-node" 2>"$tmp/watch.err"
    check "every request is removed" all_gone NODE1.REQ node3.req NODE9.REQ
    check "the bulletin holds node 1's call" holds "$board/WC/BULL/LASTCALL.BBS" "JOHN DOE"
    check "the sysop's call is left out" lacks "$board/WC/BULL/LASTCALL.BBS" "SYSOP"
    check "node 1's log holds its final screen" holds "$logs/node1.log" "Output files are updated."
    check "node 1's run ended with status 0, logged, naming the caller" \
      holds "$logs/node1.log" "node 1: status 0: the call was logged (caller JOHN DOE)"
    check "node 3's log holds its final screen" \
      holds "$logs/node3.log" "Output files are unchanged - call excluded."
    check "node 3's run ended with status 0, left out by EXCLUDE=" \
      holds "$logs/node3.log" "node 3: status 0: the call was left out by EXCLUDE= (caller SYSOP)"
    check "node 9's log holds its final screen" \
      holds "$logs/node9.log" "No valid data found in NODEINFO.DAT for Node 9"
    check "node 9's run ended with status 1" \
      holds "$logs/node9.log" "node 9: status 1: no valid data for the node in NODEINFO.DAT"
    check "no lock file is left" absent "$board/KESTREL.PUK"
    # Each start of the command noted, to see that none is a second run.
    printf '#!/bin/sh\necho "$*" >>%q\nexec %q "$@"\n' "$tmp/commands" "$tmp/kestrel-node" >"$tmp/counted"
    chmod +x "$tmp/counted"
    request NODE1.REQ
    "$watcher" --once -t 60 -l "$logs" "$requests" "$tmp/counted" 2>>"$tmp/watch.err"
    check "node 1 again: already recorded" \
      holds "$logs/node1.log" "node 1: status 0: the call was already recorded (caller JOHN DOE)"
    check "no ending reads as handled" lacks "$logs/node1.log" "handled"
    check "the command ran once for the request, as kestrel-node 1" test "$(cat "$tmp/commands")" = 1
    ;;

  inotify_at_once)
    # Through inotify a request runs at once, however long the poll's
    # interval; told to poll, the watcher says so and still runs it.
    "$watcher" -i 30 -l "$logs" "$requests" "$standin" 2>"$tmp/watch.err" &
    watcher_pid=$!
    cleanup_pids+=("$watcher_pid")
    check "it watches through inotify" wait_until 5 holds "$tmp/watch.err" "for requests through inotify"
    made=$(date +%s.%N)
    request NODE1.REQ
    check "a request runs" wait_until 5 ran 1
    check "within half a second of its making, not after the 30 s poll" \
      awk -v made="$made" -v started="$(event_time start 1)" 'BEGIN { exit !(started - made < 0.5) }'
    stop_watcher
    "$watcher" --poll -i 0.05 -l "$logs" "$requests" "$standin" 2>"$tmp/watch2.err" &
    watcher_pid=$!
    cleanup_pids+=("$watcher_pid")
    request NODE2.REQ
    check "polling, a request still runs" wait_until 10 ran 2
    check "and the watcher says it polls" holds "$tmp/watch2.err" "for requests every 0.05 s"
    stop_watcher
    ;;

  burst_of_64)
    # 64 requests at once through the watcher with the real binary in its
    # unattended mode: all 64 calls are logged. A binary whose unattended
    # mode still pauses cannot fit 64 runs in a node's wait; that is said.
    board=$tmp/c
    make_board "$board"
    : >"$tmp/nodes.txt"
    for ((n = 1; n <= 64; n++)); do
      printf '%d|20|CALLER OF NODE %d|ANYTOWN, ST|28800|2026-12-22|10:%02d:00\n' "$n" "$n" $((n % 60)) >>"$tmp/nodes.txt"
    done
    "$make_nodeinfo" "$tmp/nodes.txt" "$board/WC/NODEINFO.DAT"
    write_node_wrapper "$board" "$tmp/kestrel-node"
    begun=$(date +%s.%N)
    "$tmp/kestrel-node" 1 --unattended </dev/null >/dev/null 2>&1
    took=$(awk -v b="$begun" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - b }')
    if awk -v t="$took" 'BEGIN { exit !(t > 1.5) }'; then
      echo "note  an unattended run took $took s: this binary still pauses, so 64 runs do not fit one wait"
      echo "$test_case: skipped"
      exit 77
    fi
    rm -f "$board/WC/KESTREL.SAV"
    for ((n = 1; n <= 64; n++)); do request "NODE$n.REQ"; done
    begun=$SECONDS
    "$watcher" --once -t 200 -l "$logs" "$requests" "$tmp/kestrel-node" 2>"$tmp/watch.err"
    logged=$(cat "$logs"/node*.log | grep -c 'status 0: the call was logged (caller CALLER OF NODE')
    echo "note  64 requests at once: $logged logged in $((SECONDS - begun)) s"
    check "all 64 calls are logged ($logged)" test "$logged" = 64
    check "no run was lost to the lock" test -z "$(grep -l 'status 2' "$logs"/node*.log)"
    check "every request is removed" test -z "$(ls "$requests")"
    check "no lock file is left" absent "$board/KESTREL.PUK"
    ;;

  foreign_lock)
    # Another process holds the flock on node 1's lock for a while (a
    # second watcher hung mid-run does the same): the watcher says so once,
    # looks again on a timer at next to no cost, and runs the request once
    # the lock is free.
    held_for=${KESTREL_WATCH_HOLD_SECONDS:-4}
    : >"$requests/.node1.lock"
    python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a"); fcntl.flock(f, fcntl.LOCK_EX); open(sys.argv[2], "w").close()
time.sleep(float(sys.argv[3]))' "$requests/.node1.lock" "$tmp/holding" "$held_for" &
    holder=$!
    cleanup_pids+=("$holder")
    wait_until 5 test -f "$tmp/holding"
    start_watcher
    request NODE1.REQ
    sleep 1.5
    ticks=$(getconf CLK_TCK)
    cpu() { awk '{ print $14 + $15 + $16 + $17 }' "/proc/$watcher_pid/stat"; }
    before=$(cpu)
    sleep 2
    after=$(cpu)
    percent=$(awk -v d=$((after - before)) -v t="$ticks" 'BEGIN { printf "%.2f", 100 * d / t / 2 }')
    echo "note  waiting on a foreign lock: $percent % of a core over 2 s"
    check "while the lock is held the request waits" not_ran 1
    check "at under 2 % of a core ($percent %)" awk -v p="$percent" 'BEGIN { exit !(p < 2) }'
    check "said once, in the node's log" \
      test "$(grep -c "another process holds the node's lock .node1.lock" "$logs/node1.log")" = 1
    wait "$holder"
    check "once it is free the request runs" wait_until 5 ran 1
    check "and is removed" wait_until 5 absent "$requests/NODE1.REQ"
    check "once" test "$(runs_of 1)" = 1
    check "still said once" \
      test "$(grep -c "another process holds the node's lock" "$logs/node1.log")" = 1
    stop_watcher
    ;;

  lock_swapped_for_link)
    # Node 1's lock file is swapped for a link to a file outside the request
    # directory while its run works, and the request cannot be removed: the
    # note that it is held goes into the watcher's own file, never through
    # the link, and the next request finds a plain lock file again.
    chmod 755 "$tmp"
    chmod 777 "$logs"
    : >"$events"
    chmod 666 "$events"
    echo "sleep 1" >"$tmp/behave.1"
    chmod 644 "$tmp/behave.1"
    outside=$tmp/outside.txt
    echo "not the watcher's" >"$outside"
    as=()
    runs=$watcher
    if (($(id -u) == 0)); then
      command -v setpriv >/dev/null || skip_or_fail "setpriv is missing (util-linux)"
      chmod 1777 "$requests"
      as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
      runs=$tmp/kestrel-watch
      cp "$watcher" "$runs"
      chmod 755 "$runs"
      # A file the watcher's user could write, were the link followed.
      chown nobody "$outside"
    fi
    request NODE1.REQ
    "${as[@]}" "$runs" -i 0.05 -l "$logs" "$requests" "$standin" 2>"$tmp/watch.err" &
    watcher_pid=$!
    cleanup_pids+=("$watcher_pid")
    check "the run started" wait_until 10 ran 1
    # The swap, as the watcher's own user could make it.
    "${as[@]}" rm -f "$requests/.node1.lock"
    "${as[@]}" ln -s "$outside" "$requests/.node1.lock"
    if (($(id -u) != 0)); then chmod 555 "$requests"; fi
    check "the request cannot be removed" \
      wait_until 10 holds "$logs/node1.log" "cannot remove the request NODE1.REQ"
    check "the file behind the link is untouched" test "$(cat "$outside")" = "not the watcher's"
    check "and the link is still a link" test -L "$requests/.node1.lock"
    chmod 755 "$requests"
    if (($(id -u) == 0)); then chmod 1777 "$requests"; fi
    rm -f "$requests/NODE1.REQ"
    # The next request, one the watcher's user may remove.
    echo "KESTREL request" >"$tmp/NODE1.REQ"
    chmod 644 "$tmp/NODE1.REQ"
    "${as[@]}" cp "$tmp/NODE1.REQ" "$requests/NODE1.TMP"
    "${as[@]}" mv "$requests/NODE1.TMP" "$requests/NODE1.REQ"
    check "the next request runs" wait_until 10 runs_are 1 2
    check "and is removed" wait_until 10 absent "$requests/NODE1.REQ"
    check "the lock is a plain file again" test -f "$requests/.node1.lock" -a ! -L "$requests/.node1.lock"
    check "the file behind the old link is still untouched" test "$(cat "$outside")" = "not the watcher's"
    kill -TERM "$watcher_pid"
    wait_until 15 absent "/proc/$watcher_pid"
    ;;

  request_name_freed)
    # A directory at node 1's request name cannot be removed: reported
    # once. Once it is gone, node 1's next request is served as any other.
    mkdir "$requests/NODE1.REQ"
    start_watcher
    check "the directory is reported" \
      wait_until 10 holds "$tmp/watch.err" "refused request NODE1.REQ: not a plain file; cannot remove it"
    rmdir "$requests/NODE1.REQ"
    request NODE1.REQ
    check "the node is served again" wait_until 10 ran 1
    check "and its request removed" wait_until 10 absent "$requests/NODE1.REQ"
    mkdir "$requests/NODE1.REQ"
    reported_twice() {
      test "$(grep -c 'refused request NODE1.REQ: not a plain file; cannot remove it' "$tmp/watch.err")" = 2
    }
    check "a directory there again is reported again" wait_until 10 reported_twice
    stop_watcher
    ;;

  foreign_guard)
    # A foreign process keeps the guard on a left KESTREL.PUK, so every run
    # ends "lock not obtained": the reruns are spread over what is left of
    # DOS's wait, and the call is logged after the guard goes, within it.
    board=$tmp/c
    make_board "$board"
    write_node_wrapper "$board" "$tmp/kestrel-node"
    # A lock left behind long ago (empty, as a DOS node leaves one): any
    # run may take it over, once it has the guard.
    : >"$board/KESTREL.PUK"
    touch -d '10 minutes ago' "$board/KESTREL.PUK"
    guard_for=${KESTREL_WATCH_GUARD_SECONDS:-8}
    python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "r+"); fcntl.lockf(f, fcntl.LOCK_EX, 1, 0); open(sys.argv[2], "w").close()
time.sleep(float(sys.argv[3]))' "$board/KESTREL.PUK" "$tmp/guarding" "$guard_for" &
    guard=$!
    cleanup_pids+=("$guard")
    wait_until 5 test -f "$tmp/guarding"
    request NODE1.REQ
    begun=$SECONDS
    "$watcher" --once -r 3 -w 40 -t 60 -l "$logs" "$requests" "$tmp/kestrel-node" 2>"$tmp/watch.err"
    took=$((SECONDS - begun))
    echo "note  the call was served $took s after its request, the guard held $guard_for s"
    check "a run met the guard" holds "$logs/node1.log" "status 2: the lock was not obtained; run again (1 of at most 3)"
    check "the call was logged in the end" holds "$logs/node1.log" "node 1: status 0: the call was logged (caller JOHN DOE)"
    check "the bulletin holds it" holds "$board/WC/BULL/LASTCALL.BBS" "JOHN DOE"
    check "within DOS's wait ($took s of 40)" test "$took" -lt 40
    check "not before the guard went" test "$took" -ge "$guard_for"
    check "the request is removed" absent "$requests/NODE1.REQ"
    ;;

  *)
    echo "unknown case $test_case"
    exit 2
    ;;
esac
finish
