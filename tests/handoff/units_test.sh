#!/usr/bin/env bash
# What `cmake --install --prefix P` puts in place for the hand-off: units that
# run P/bin/kestrel and read P/etc/kestrel/kestrel.conf, the generator that
# gives them the board's user and paths, the wrapper, and what the units' own
# lines do to a request directory; then `systemd-analyze verify` and
# `systemd-analyze security` on the units where they can run.
# Usage: units_test.sh KESTREL MAKE_NODEINFO SOURCE_DIR HANDOFF_BUILD_DIR [KWAIT_COM]
source "$(dirname "$0")/lib.sh" units "$@"

# The install, into a scratch prefix.
prefix=$tmp/prefix
build_dir=$(dirname "$handoff_build")
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.log" 2>&1
check "cmake --install succeeds" test $? = 0
share=$prefix/share/kestrel
units=$prefix/lib/systemd/system
conf=$prefix/etc/kestrel/kestrel.conf
generator=$prefix/lib/systemd/system-generators/kestrel-board-generator
check "the watcher is installed as a program" test -x "$prefix/bin/kestrel-watch"
check "the wrapper is installed as a program" test -x "$prefix/bin/kestrel-node"
check "the generator is installed as a program" test -x "$generator"
check "the batch file is installed" test -f "$share/KESTREL.BAT"
check "the sample board is installed with its NODEINFO.DAT" \
  test -f "$share/sample/WC/KESTREL.CFG" -a -s "$share/sample/WC/NODEINFO.DAT"
check "the manual pages are installed gzipped" \
  gzip -t "$prefix/share/man/man1/kestrel.1.gz" "$prefix/share/man/man1/kestrel-watch.1.gz"
check "the settings file is installed, and its default beside the program" \
  cmp -s "$conf" "$share/kestrel.conf"
check "the package's changelog starts with the project's version" \
  test "$(sed -n '1s/^kestrel (\([^)]*\)).*/\1/p' "$source_dir/package/changelog")" = \
  "$(sed -n 's/^project(kestrel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
version=$(sed -n 's/^project(kestrel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
for page in kestrel kestrel-watch kestrel-node; do
  check "the manual page of $page carries the project's version $version" \
    eval 'gzip -dc "$prefix/share/man/man1/$page.1.gz" | sed -n 2p | grep -qF "\"kestrel $version\""'
done
for unit in kestrel-node@.path kestrel-node@.service kestrel-node-cleanup@.service kestrel-watch.service; do
  check "$unit is installed" test -f "$units/$unit"
done
if [[ -n $kwait_com ]]; then
  check "KWAIT.COM is installed" cmp -s "$kwait_com" "$share/KWAIT.COM"
else
  echo "note  nasm was not found: KWAIT.COM is neither built nor installed"
fi
# COMMAND.COM wants CR LF; a checkout that turned them into LF would break
# the labels on a real DOS.
check "every line of the batch file ends in CR LF" \
  test "$(grep -c $'\r$' "$share/KESTREL.BAT")" = "$(wc -l <"$share/KESTREL.BAT")"
check "the batch file says its one line while it waits" \
  test "$(grep -c '^ECHO KESTREL: node %1 waits for the host\.'$'\r''$' "$share/KESTREL.BAT")" = 1

# Everything names the prefix it was installed under.
service=$units/kestrel-node@.service
check "the service runs the prefix's watcher and wrapper" \
  grep -qx "ExecStart=$prefix/bin/kestrel-watch --node %i -t 300 \${KESTREL_REQUESTS} $prefix/bin/kestrel-node" "$service"
check "the watcher's unit too" \
  grep -q "^ExecStart=$prefix/bin/kestrel-watch -l - .* $prefix/bin/kestrel-node$" "$units/kestrel-watch.service"
check "both read the prefix's settings file" \
  test "$(grep -lx "EnvironmentFile=$conf" "$service" "$units/kestrel-watch.service" | wc -l)" = 2
# Without KESTREL_CONF the wrapper reads the prefix's settings file, whose
# board is not there.
env -u KESTREL_CONF -u KESTREL_HOME "$prefix/bin/kestrel-node" 1 --version >"$tmp/own.out" 2>&1
check "the wrapper reads the prefix's settings file" holds "$tmp/own.out" "KESTREL_HOME=/srv/bbs/WC"
check "no unit names a user or a board of its own" \
  test -z "$(grep -h '^\(User\|ReadWritePaths\|PathExistsGlob\|WorkingDirectory\)=' "$units"/*)"

# An install over an edited settings file keeps it.
echo "# edited" >>"$conf"
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install2.log" 2>&1
check "a second install keeps the edited settings file" holds "$conf" "# edited"

# A board of its own for the generator and the wrapper.
board=$tmp/c
make_board "$board"
requests=$board/KESTREL
sed -e "s|^KESTREL_DRIVE_C=.*|KESTREL_DRIVE_C=$board|" -e "s|^KESTREL_HOME=.*|KESTREL_HOME=$board/WC|" \
  -e "s|^KESTREL_REQUESTS=.*|KESTREL_REQUESTS=$requests|" -e "s|^KESTREL_USER=.*|KESTREL_USER=$(id -un)|" \
  "$conf" >"$tmp/conf.new" && cat "$tmp/conf.new" >"$conf"

# The wrapper runs the node with the board's settings, unattended, and
# passes options on.
(cd / && KESTREL_CONF=$conf "$prefix/bin/kestrel-node" 1 </dev/null >"$tmp/node1.out" 2>&1)
check "kestrel-node 1 logs node 1's call from the settings file" test $? = 0
check "the bulletin holds it" holds "$board/WC/BULL/LASTCALL.BBS" "JOHN DOE"
KESTREL_CONF=$conf "$prefix/bin/kestrel-node" 1 --check >"$tmp/check.out" 2>&1
check "kestrel-node 1 --check checks the board as node 1" holds "$tmp/check.out" "JOHN DOE"
KESTREL_CONF=$conf "$prefix/bin/kestrel-node" 0 >/dev/null 2>&1
check "kestrel-node refuses node 0" test $? = 64

# The generator's drop-ins: the user, the writable board, the request glob.
# Its runs as root below have a user of their own to name.
board_user=$(id -un)
((EUID == 0)) && board_user=daemon
sed -i "s|^KESTREL_USER=.*|KESTREL_USER=$board_user|" "$conf"
printf '%s\n' "KESTREL_DRIVE_W=$tmp/www" "KESTREL_DRIVE_D=" "KESTREL_METRICS=$tmp/metrics/kestrel.prom" >>"$conf"
generate() { # generate SETTINGS DIR: the installed generator on another file
  mkdir -p "$2"
  sed "s|^conf=.*|conf=$1|" "$generator" >"$tmp/generator"
  sh "$tmp/generator" "$2" "$2" "$2"
}
generated=$tmp/generated
generate "$conf" "$generated"
dropin=$generated/kestrel-node@.service.d/50-board.conf
check "the generator gives the service the board's user" grep -qx "User=$board_user" "$dropin"
check "and every drive, the home, the requests and the metrics' directory as its only writable paths" \
  grep -qx "ReadWritePaths=-$board -$board/WC -$requests -$tmp/www -$tmp/metrics" "$dropin"
KESTREL_CONF=$conf "$prefix/bin/kestrel-node" 1 --check >"$tmp/check2.out" 2>&1
places=$(sed -n 's/^ *note  the units may write in: //p' "$tmp/check2.out")
generated_places=$(sed -n 's/^ReadWritePaths=//p' "$dropin" | tr ' ' '\n' | sed 's/^-//' | sort)
check "kestrel-node 1 --check names the same writable places as the generator ($places)" \
  test "$(tr ' ' '\n' <<<"$places" | sort)" = "$generated_places"
check "the watcher's unit gets the same, and starts only where drive C:, the home and the requests are directories" \
  test "$(grep -v '^AssertPathIsDirectory=\|^\[Unit\]' "$generated/kestrel-watch.service.d/50-board.conf")" = "$(cat "$dropin")" -a \
  "$(grep -c "^AssertPathIsDirectory=" "$generated/kestrel-watch.service.d/50-board.conf")" = 3
check "and so does the path unit" \
  test "$(grep -c "^AssertPathIsDirectory=" "$generated/kestrel-node@.path.d/50-board.conf")" = 3
glob=$(sed -n 's/^PathExistsGlob=//p' "$generated/kestrel-node@.path.d/50-board.conf")
mkdir -p "$requests"
touch "$requests"/{NODE1.REQ,node1.req,NODE10.REQ,NODE1.TMP,NODE2.REQ}
matched=$(compgen -G "${glob//%i/1}" | sed 's|.*/||' | sort | tr '\n' ' ')
check "the path unit's glob matches node 1's requests only ($matched)" \
  test "$matched" = "NODE1.REQ node1.req "
# Settings a unit cannot use start nothing, and say why: every unit then
# requires a unit that fails with the reason, no unit gets a user, and the
# path units watch nothing.
refusals=(
  "s|^KESTREL_USER=.*|KESTREL_USER=Bbs|:KESTREL_USER=Bbs is no user name"
  "s|^KESTREL_USER=.*|KESTREL_USER=no-such-user-kestrel|:KESTREL_USER=no-such-user-kestrel: there is no such user"
  "s|^KESTREL_USER=.*|KESTREL_USER=root|:KESTREL_USER=root is root"
  "s|^KESTREL_USER=.*||:KESTREL_USER= is not set"
  "s|^KESTREL_DRIVE_W=.*|KESTREL_DRIVE_W=www|:KESTREL_DRIVE_W= must be an absolute path"
  "s|^KESTREL_REQUESTS=.*|KESTREL_REQUESTS='/srv/a b'|:KESTREL_REQUESTS= may hold no blank"
  "s|^KESTREL_USER=.*|KESTREL_USER=\$(reboot)|:(reboot) is no user name"
)
for refusal in "${refusals[@]}"; do
  edit=${refusal%%:*} why=${refusal#*:}
  sed "$edit" "$conf" >"$tmp/bad.conf"
  rm -rf "$tmp/bad"
  generate "$tmp/bad.conf" "$tmp/bad" 2>"$tmp/bad.err"
  refused=$tmp/bad/kestrel-settings-refused.service
  check "refused ($why): the generator says why" holds "$tmp/bad.err" "$why"
  check "  and so does the unit every unit requires" \
    eval 'grep -q "^ExecStart=/bin/echo \".*${why//\$/?}" "$refused" && grep -qx "DynamicUser=yes" "$refused"'
  check "  no unit gets a user or a path" test -z "$(grep -rh '^\(User\|ReadWritePaths\|PathExistsGlob\)=' "$tmp/bad")"
  check "  each requires the refusal" \
    test "$(grep -lx 'Requires=kestrel-settings-refused.service' "$tmp/bad"/*/50-board.conf | wc -l)" = 3
  check "  and the path unit watches nothing" \
    grep -qx 'PathExists=/dev/null/kestrel-settings-refused' "$tmp/bad/kestrel-node@.path.d/50-board.conf"
done
generate "$tmp/missing.conf" "$tmp/missing" 2>"$tmp/missing.err"
check "a missing settings file is refused too" \
  test -f "$tmp/missing/kestrel-settings-refused.service"

# The cleanup after a failed service (its OnFailure=): node 1's plain
# requests go; a directory at the name, other nodes and a request directory
# that is a link are left alone, and so is a request after a failed run,
# which the watcher removed itself (a new call). systemctl is a stand-in
# that gives the failed service's ExecMainStatus.
cleanup_unit=$units/kestrel-node-cleanup@.service
check "a failed service starts the cleanup" grep -qx 'OnFailure=kestrel-node-cleanup@%i.service' "$service"
check "which runs as root, whoever the board's user is" test -z "$(grep '^User=' "$cleanup_unit")"
check "and may write the request directory alone" \
  grep -qx "ReadWritePaths=-$requests" "$generated/kestrel-node-cleanup@.service.d/50-board.conf"
cleanup_cmd=$(sed -n 's/^ExecStart=//p' "$cleanup_unit")
cleanup_cmd=${cleanup_cmd//%i/1}
cleanup_cmd=${cleanup_cmd//\$\{KESTREL_REQUESTS\}/\"\$KESTREL_REQUESTS\"}
mkdir -p "$tmp/fakebin"
printf '#!/bin/sh\necho "$FAKE_STATUS"\n' >"$tmp/fakebin/systemctl"
chmod +x "$tmp/fakebin/systemctl"
run_cleanup() { # run_cleanup EXEC_MAIN_STATUS REQUEST_DIR
  PATH=$tmp/fakebin:$PATH FAKE_STATUS=$1 KESTREL_REQUESTS=$2 eval "$cleanup_cmd"
}
run_cleanup 1 "$requests"
check "after a failed run, which the watcher removed, it leaves a new request alone" test -f "$requests/NODE1.REQ"
mkdir "$tmp/elsewhere"
touch "$tmp/elsewhere/NODE1.REQ"
ln -s "$tmp/elsewhere" "$tmp/linked"
run_cleanup 217 "$tmp/linked"
check "through a link at the request directory it removes nothing" test -f "$tmp/elsewhere/NODE1.REQ"
run_cleanup 217 "$requests"
check "after a failed start (217: no such user) it removes node 1's requests" \
  all_absent "$requests/NODE1.REQ" "$requests/node1.req"
left=$(ls "$requests" | sort | tr '\n' ' ')
check "and leaves everything else ($left)" test "$left" = "NODE1.TMP NODE10.REQ NODE2.REQ "

# The service's system call filter: a run of the service's command (the
# watcher for node 1, the wrapper, KESTREL) calls nothing the filter kills.
if command -v strace >/dev/null && command -v systemd-analyze >/dev/null; then
  syscalls_of() { # the calls of a systemd-analyze syscall-filter group, its groups expanded
    local word rest
    systemd-analyze syscall-filter "$1" 2>/dev/null | while read -r word rest; do
      case $word in
        '#'* | '' | "$1") ;;
        @*) syscalls_of "$word" ;;
        *) echo "$word" ;;
      esac
    done
  }
  filter=$(sed -n 's/^SystemCallFilter=//p' "$service")
  allowed=$(for group in $(sed -n 1p <<<"$filter"); do syscalls_of "$group"; done | sort -u)
  denied=$(for group in $(sed -n 2p <<<"$filter" | tr -d '~'); do syscalls_of "$group"; done | sort -u)
  touch "$requests/NODE1.REQ"
  rm -f "$requests/node1.req"
  (set -a && . "$conf" && set +a &&
    # LeakSanitizer cannot work under a tracer: in a sanitizer build the
    # traced run leaves the leak check to the untraced tests.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      strace -f -qq -o "$tmp/trace" "$prefix/bin/kestrel-watch" --node 1 -t 60 "$KESTREL_REQUESTS" \
        "$prefix/bin/kestrel-node") >"$tmp/traced.out" 2>&1
  check "the traced service command handles node 1" holds "$tmp/traced.out" "node 1: status 0"
  used=$(sed -n 's/^[0-9]* *\([a-z_0-9]*\)(.*/\1/p' "$tmp/trace" | sort -u)
  outside=$(comm -23 <(echo "$used") <(echo "$allowed") | tr '\n' ' ')
  check "it calls nothing outside the filter's groups (${outside:-none})" test -z "$outside"
  killed=$(comm -12 <(echo "$used") <(echo "$denied") | tr '\n' ' ')
  check "nor anything the filter takes out (${killed:-none})" test -z "$killed"
  touch "$requests/NODE1.REQ" "$requests/node1.req"
else
  echo "note  strace or systemd-analyze is missing: the system call filter is not traced"
fi

# systemd-analyze, on the installed units with the generator's drop-ins. It
# needs no running systemd, but some containers lack what it does need: a
# unit that cannot be wrong tells.
verify=$(command -v systemd-analyze)
probe=$tmp/probe
mkdir -p "$probe"
printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$probe/kestrel-probe.service"
if [[ -z $verify ]] || ! "$verify" verify --man=no "$probe/kestrel-probe.service" >/dev/null 2>&1; then
  ((failures > 0)) && finish
  echo "systemd-analyze verify cannot run here: skipped"
  exit 77
fi
# The units as installed, before any generator ran (verify runs none).
SYSTEMD_UNIT_PATH=$units: "$verify" verify --man=no kestrel-node@1.path kestrel-node@1.service \
  kestrel-node-cleanup@1.service kestrel-watch.service >"$tmp/verify0.out" 2>&1
check "systemd-analyze verify accepts the installed units without the generator's drop-ins" test $? = 0
cat "$tmp/verify0.out"
# Its ExecStart= must name programs that exist: the prefix's.
export SYSTEMD_UNIT_PATH=$generated:$units:
"$verify" verify --man=no kestrel-node@1.path kestrel-node@1.service kestrel-node-cleanup@1.service \
  kestrel-watch.service \
  >"$tmp/verify.out" 2>&1
check "systemd-analyze verify accepts the units" test $? = 0
check "and has nothing to say about them" test ! -s "$tmp/verify.out"
cat "$tmp/verify.out"
for unit in kestrel-node@1.service kestrel-watch.service; do
  exposure=$("$verify" security --offline=true "$unit" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "note  $unit: exposure $exposure"
  check "$unit: exposure at most 4.0 (${exposure:-none})" \
    awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 4.0) }'
done
finish
