#!/usr/bin/env bash
# kestrel-new-board as a sysop meets it, installed with `cmake --install`
# into a scratch prefix: the arguments it refuses, touching nothing; the
# board it makes, checked by KESTREL's own --check and a run; the settings
# file pointed at the board with its other lines kept; a failure on the way
# that takes everything back; and the first call of a DOSBox node started
# from the configuration it wrote, handed over through the installed
# watcher and logged.
# Usage: new_board_test.sh BUILD_DIR
set -uo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../handoff/checks.sh"

if (($(id -u) != 0)); then
  # It makes users and sets /etc/kestrel, so it runs as root only.
  echo "not root: kestrel-new-board is not tried (skipped)"
  exit 77
fi

tmp=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
chmod 755 "$tmp"

prefix=$tmp/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.log" 2>&1
check "cmake --install succeeds" test $? = 0
tool=$prefix/sbin/kestrel-new-board
check "kestrel-new-board is installed as a program" test -x "$tool"
export KESTREL_CONF=$tmp/etc/kestrel.conf
mkdir -p "$tmp/etc"
{
  cat "$prefix/etc/kestrel/kestrel.conf"
  echo "# the sysop's own line"
  echo "KESTREL_DRIVE_D=/srv/files"
} >"$KESTREL_CONF"
cp "$KESTREL_CONF" "$tmp/conf.before"
# The board's user: one that is not the one running the test, so that the
# owner of what is made shows.
user=nobody
id "$user" >/dev/null 2>&1 || user=$(id -un)
group=$(id -gn "$user")

# Refused, each with status 1 or 64, the settings file and the disk as they
# were.
mkdir -p "$tmp/full" && echo x >"$tmp/full/FILE"
ln -s "$tmp/full" "$tmp/link"
while IFS='|' read -r what status args; do
  eval "set -- $args"
  "$tool" "$@" >"$tmp/refused.out" 2>&1
  got=$?
  check "refused: $what (status $got)" test "$got" = "$status"
  check "  and the settings file is unchanged" cmp -s "$KESTREL_CONF" "$tmp/conf.before"
done <<EOF
a relative directory|1|relative/board
a directory with a blank in its name|1|'$tmp/my board'
a directory with .. in it|1|$tmp/full/../b
a directory that holds files|1|$tmp/full
a link to a directory|1|$tmp/link
no directory|64|
two directories|64|$tmp/a $tmp/b
node 0|64|--nodes 0 $tmp/b
node 256|64|--nodes 256 $tmp/b
a user name with a shell's character|1|--user 'x;y' $tmp/b
an unknown option|64|--frobnicate $tmp/b
EOF
check "nothing was made by the refused runs" \
  test ! -e "$tmp/b" -a ! -e "$tmp/my board" -a ! -e "$tmp/a" -a "$(ls "$tmp/full")" = FILE

# A failure on the way (no sample calls could be made) takes the board
# back and leaves the settings file alone.
real_maker=$prefix/libexec/kestrel/make_nodeinfo
mv "$real_maker" "$real_maker.real"
printf '#!/bin/sh\nexit 1\n' >"$real_maker" && chmod 755 "$real_maker"
"$tool" --user "$user" "$tmp/half" >"$tmp/half.out" 2>&1
check "a failure on the way ends with status 1" test $? = 1
check "  and removes the board it had begun" test ! -e "$tmp/half"
check "  and leaves the settings file as it was" cmp -s "$KESTREL_CONF" "$tmp/conf.before"
mv -f "$real_maker.real" "$real_maker"

# Made: three nodes, with a node configuration of the sysop's already there.
board=$tmp/srv/bbs
mkdir -p "$tmp/etc/dosbox"
echo "# the sysop's node 2" >"$tmp/etc/dosbox/node2.conf"
"$tool" --user "$user" --nodes 3 "$board" >"$tmp/made.out" 2>&1
check "kestrel-new-board --nodes 3 makes the board" test $? = 0
cat "$tmp/made.out"
for d in "" /WC /WC/BULL /KESTREL; do
  check "  the board's directory$d is a directory of $user" \
    test -d "$board$d" -a "$(stat -c %U:%G "$board$d")" = "$user:$group"
done
for f in WC/KESTREL.CFG WC/NODE.BAT; do
  check "  $f is the shipped skeleton's" cmp -s "$prefix/share/kestrel/skeleton/$f" "$board/$f"
done
for f in KESTREL.BAT KWAIT.COM; do
  check "  KESTREL/$f is the installed one" cmp -s "$prefix/share/kestrel/$f" "$board/KESTREL/$f"
done
check "  NODE.BAT is a DOS text file (CR LF)" \
  test "$(grep -c $'\r$' "$board/WC/NODE.BAT")" = "$(wc -l <"$board/WC/NODE.BAT")"
check "  NODEINFO.DAT holds the records up to node 3" test "$(stat -c %s "$board/WC/NODEINFO.DAT")" = $((4 * 238))
for key in "KESTREL_DRIVE_C=$board" "KESTREL_HOME=$board/WC" "KESTREL_DOS_PATH='C:\\WC'" \
  "KESTREL_REQUESTS=$board/KESTREL" "KESTREL_USER=$user"; do
  check "  the settings file holds $key once" test "$(grep -c "^${key%%=*}=" "$KESTREL_CONF")" = 1 -a \
    "$(grep "^${key%%=*}=" "$KESTREL_CONF")" = "$key"
done
check "  and keeps its other lines" eval 'holds "$KESTREL_CONF" "# the sysop'"'"'s own line" && holds "$KESTREL_CONF" KESTREL_DRIVE_D=/srv/files'
check "  and the file before as kestrel.conf.old" cmp -s "$KESTREL_CONF.old" "$tmp/conf.before"
check "  the sysop's node 2 configuration is kept" test "$(cat "$tmp/etc/dosbox/node2.conf")" = "# the sysop's node 2"
check "  and it says so" holds "$tmp/made.out" "kept $tmp/etc/dosbox/node2.conf"
for n in 1 3; do
  node_conf=$tmp/etc/dosbox/node$n.conf
  check "  node $n's DOSBox configuration mounts the board as C: and sets its number" \
    eval 'grep -qxF "mount c $board" "$node_conf" && grep -qx "SET WCNODEID=$n" "$node_conf"'
  check "  and no other mount" test "$(grep -c '^mount ' "$node_conf")" = 1
  check "  and is otherwise the shipped one" \
    test "$(grep -vc -e '^mount c ' -e '^SET WCNODEID=' -e 'node[0-9]*\.conf' "$node_conf")" = \
    "$(grep -vc -e '^mount c ' -e '^SET WCNODEID=' -e 'node[0-9]*\.conf' "$prefix/share/kestrel/dosbox-node.conf")"
done
"$tool" --user "$user" "$board" >"$tmp/again.out" 2>&1
check "a second board in the same directory is refused" test $? = 1
check "  with the reason" holds "$tmp/again.out" "holds files already"

# The board works: --check finds it ready, and a run logs node 1's sample
# call as a call of a few minutes ago.
"$prefix/bin/kestrel-node" 1 --check >"$tmp/check.out" 2>&1
check "kestrel-node 1 --check finds the new board ready" test $? = 0
grep -E '^  (FAIL|warn)' "$tmp/check.out"
"$prefix/bin/kestrel-node" 2 </dev/null >"$tmp/run2.out" 2>&1
check "a run on node 2 logs its sample call" test $? = 0
check "  in the bulletin" holds "$board/WC/BULL/LASTCALL.BBS" "MARY ROE"
check "  in the call log, dated as made: today, a few minutes ago" \
  holds "$board/WC/CALLS.LOG" "\"date\":\"$(date -d '-7 minutes' +%Y-%m-%d)\""
check "  and the page and the statistics are written" \
  test -s "$board/WC/BULL/LASTCALL.HTM" -a -s "$board/WC/BULL/STATS.HTM" -a -s "$board/WC/BULL/STATS.CLR"

# A DOSBox node started from the configuration it wrote, as it stands:
# NODE.BAT hands over node 1's call, the installed watcher runs the
# installed wrapper, and DOS goes on and ends.
if ! command -v dosbox >/dev/null; then
  if [[ -n ${CI-} ]]; then
    check "dosbox is installed" false
  else
    echo "note  dosbox is not installed: the DOSBox node is not started"
  fi
else
  "$prefix/bin/kestrel-watch" -l "$tmp" "$board/KESTREL" "$prefix/bin/kestrel-node" \
    >"$tmp/watch.out" 2>&1 &
  pids+=($!)
  HOME=/nonexistent SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 60 dosbox -conf "$tmp/etc/dosbox/node1.conf" >"$tmp/dosbox.out" 2>&1
  check "the DOSBox node hands over its call and ends" test $? = 0
  # DOS goes on once the request is gone; the watcher's last line may follow.
  for ((i = 0; i < 100; i++)); do
    holds "$tmp/node1.log" "node 1: status" && break
    sleep 0.1
  done
  check "  the watcher logged node 1's call" \
    holds "$tmp/node1.log" "node 1: status 0: the call was logged (caller JOHN DOE)"
  check "  and the bulletin lists it" holds "$board/WC/BULL/LASTCALL.BBS" "JOHN DOE"
  check "  and the request is gone" test -z "$(ls "$board/KESTREL" | grep -i '\.REQ$')"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
