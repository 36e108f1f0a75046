#!/usr/bin/env bash
# The Debian package as a sysop meets it, on this machine, as root: built
# with cpack, checked with lintian, installed with apt-get, the sample board
# run from the installed files, the installed units verified and rated by
# systemd-analyze, the guide's quick start followed with a DOS node in a
# real DOSBox through to a logged call, then removed: only the settings file
# may stay, and a purge takes it too.
# Usage: package/check-package.sh [BUILD_DIR]   (default build/, built first)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
if (($(id -u) != 0)); then
  echo "check-package: installs a package, so it runs as root" >&2
  exit 2
fi
# It installs, upgrades over and purges the package, and edits its settings
# file: on a machine where KESTREL is installed for a board, that would take
# the board's own settings with it.
if dpkg -s kestrel >/dev/null 2>&1; then
  echo "check-package: kestrel is installed on this machine; run the check where it is not" >&2
  exit 2
fi

# kestrel-new-board writes the nodes' DOSBox configurations there.
if [[ -e /etc/kestrel/dosbox ]]; then
  echo "check-package: /etc/kestrel/dosbox is there; run the check where it is not" >&2
  exit 2
fi

source "$top/tests/handoff/checks.sh"

tmp=$(mktemp -d)
made_user=0
made_dosbox=0
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if dpkg -s kestrel >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y kestrel >/dev/null 2>&1
  fi
  ((made_user)) && userdel bbs 2>/dev/null
  ((made_dosbox)) && rm -rf /etc/kestrel/dosbox /etc/kestrel/kestrel.conf.old 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Built and checked.
(cd "$build" && rm -f kestrel_*.deb && cpack -G DEB >"$tmp/cpack.log" 2>&1)
check "cpack builds the package" test $? = 0
debs=("$build"/kestrel_*_*.deb)
deb=${debs[0]}
check "it is kestrel_<version>_<arch>.deb ($(basename "$deb"))" \
  test "$(basename "$deb")" = "kestrel_$(sed -n 's/^project(kestrel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")_$(dpkg --print-architecture).deb"
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.out" 2>&1
check "lintian has no error and no warning" test -z "$(grep -E '^[EW]: ' "$tmp/lintian.out")"
cat "$tmp/lintian.out" | grep -v 'running with root privileges' || true
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$tmp/contents"
for path in ./usr/bin/kestrel ./usr/bin/kestrel-watch ./usr/bin/kestrel-node \
  ./usr/share/man/man1/kestrel.1.gz ./usr/share/man/man1/kestrel-node.1.gz ./usr/share/man/man1/kestrel-watch.1.gz \
  ./usr/share/doc/kestrel/copyright ./usr/share/doc/kestrel/changelog.gz ./usr/share/doc/kestrel/guide.md \
  ./usr/share/kestrel/KESTREL.BAT ./usr/share/kestrel/KWAIT.COM ./usr/share/kestrel/sample/WC/KESTREL.CFG \
  ./usr/lib/systemd/system/kestrel-node@.path ./usr/lib/systemd/system/kestrel-node@.service \
  ./usr/lib/systemd/system/kestrel-watch.service ./usr/share/kestrel/kestrel.conf; do
  check "the package holds ${path#.}" grep -qx -- "$path" "$tmp/contents"
done
# The settings file is put in place by the postinst, never asked about.
check "the package has no conffile and nothing in /etc" \
  eval '! dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q conffiles && ! grep -q "^./etc/." "$tmp/contents"'
check "it has a prerm, a postinst and a postrm" \
  test "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -cE '^\./(prerm|postinst|postrm)$')" = 3
check "its dependencies come from dpkg-shlibdeps" \
  eval 'dpkg-deb -f "$deb" Depends | grep -q "libc6 (>="'

# Installed.
cp "$deb" "$tmp/"
(cd "$tmp" && DEBIAN_FRONTEND=noninteractive apt-get install -y "./$(basename "$deb")") >"$tmp/install.log" 2>&1
check "apt-get install ./$(basename "$deb") succeeds" test $? = 0
check "the binary is stripped" eval 'file -L /usr/bin/kestrel | grep -q ", stripped"'
check "the settings file is put in place from its default" \
  cmp -s /etc/kestrel/kestrel.conf /usr/share/kestrel/kestrel.conf
python3 "$top/tests/docs/named_paths_test.py" --installed >"$tmp/named_paths.out" 2>&1
check "the installed manual pages and guide name only what the package installs" test $? = 0
grep -v '^ok' "$tmp/named_paths.out" || true
check "no unit is enabled" test -z "$(find /etc/systemd/system -name 'kestrel*' 2>/dev/null)"

# The sample board, run from the installed files.
board=$tmp/sample
mkdir -p "$board"
cp -R /usr/share/kestrel/sample/. "$board/"
mkdir -p "$board/WC/BULL"
for node in 1 2 3; do
  (cd "$board/WC" && env -i KESTREL_DRIVE_C="$board" PATH='C:\WC' WCNODEID=$node \
    /usr/bin/kestrel --unattended </dev/null >"$tmp/sample$node.out" 2>&1)
done
check "the installed binary logs the sample board's calls" \
  eval 'holds "$board/WC/BULL/LASTCALL.BBS" "JOHN DOE" && holds "$board/WC/BULL/LASTCALL.BBS" "MARY ROE"'
check "and leaves the sysop out" eval '! holds "$board/WC/BULL/LASTCALL.BBS" SYSOP'

# The guide's quick start for a new board, with a DOS node in DOSBox.
# Without a running systemd the path unit's service is started by hand: its
# ExecStart= as its user, with its EnvironmentFile=.
id bbs >/dev/null 2>&1 || made_user=1
qs=$tmp/srv
chmod 755 "$tmp"
# Step 2: the board, its user and the settings, by kestrel-new-board.
kestrel-new-board --nodes 2 "$qs" >"$tmp/new-board.out" 2>&1
check "kestrel-new-board --nodes 2 makes the board" test $? = 0
made_dosbox=1
check "  owned by the board's user" test "$(stat -c %U "$qs/WC/KESTREL.CFG")" = bbs

# The installed units, with the drop-ins the installed generator makes from
# the settings file kestrel-new-board wrote.
generated=$tmp/generated
mkdir -p "$generated"
/usr/lib/systemd/system-generators/kestrel-board-generator "$generated" "$generated" "$generated"
check "the generator makes the units' drop-ins from the new board's settings" \
  eval 'grep -q "^PathExistsGlob=$qs/KESTREL/" "$generated/kestrel-node@.path.d/50-board.conf" &&
    test ! -e "$generated/kestrel-settings-refused.service"'
SYSTEMD_UNIT_PATH=$generated:/usr/lib/systemd/system: systemd-analyze verify --man=no \
  kestrel-node@1.path kestrel-node@1.service kestrel-watch.service >"$tmp/verify.out" 2>&1
check "systemd-analyze verify passes on the installed units" test $? = 0
check "and has nothing to say" test ! -s "$tmp/verify.out"
cat "$tmp/verify.out"
for unit in kestrel-node@1.service kestrel-watch.service; do
  exposure=$(SYSTEMD_UNIT_PATH=$generated:/usr/lib/systemd/system: systemd-analyze security --offline=true "$unit" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "note  $unit: systemd-analyze security exposure $exposure"
  check "$unit: exposure at most 4.0" awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 4.0) }'
done

# Step 4: --check as the board's user.
runuser -u bbs -- kestrel-node 1 --check >"$tmp/check.out" 2>&1
check "kestrel-node 1 --check as bbs finds the board ready" test $? = 0
unit=/usr/lib/systemd/system/kestrel-node@.service
execstart=$(sed -n 's/^ExecStart=//p' "$unit")
execstart=${execstart//%i/1}
if command -v dosbox >/dev/null; then
  # Step 5: node 1 from the configuration kestrel-new-board wrote, as it
  # stands; NODE.BAT hands over the sample call.
  runuser -u bbs -- env HOME=/nonexistent SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    dosbox -conf /etc/kestrel/dosbox/node1.conf >"$tmp/dosbox.out" 2>&1 &
  dos=$!
  pids+=("$dos")
  for ((i = 0; i < 1500; i++)); do
    [[ -e $qs/KESTREL/NODE1.REQ ]] && break
    sleep 0.02
  done
  check "the node's request appears" test -e "$qs/KESTREL/NODE1.REQ"
  # Step 3, as the path unit's service: its ExecStart=, with its
  # EnvironmentFile=, as its User=.
  (set -a && . /etc/kestrel/kestrel.conf && set +a && eval "runuser -u bbs -- $execstart") \
    >"$tmp/journal" 2>&1
  check "the service's command ends once the request is handled" test $? = 0
  for ((i = 0; i < 1500; i++)); do
    [[ -d /proc/$dos ]] || break
    sleep 0.02
  done
  check "the node went on and ended" test ! -d "/proc/$dos"
  check "the journal names the logged call and its caller" \
    holds "$tmp/journal" "node 1: status 0: the call was logged (caller JOHN DOE)"
  check "the bulletin lists it" holds "$qs/WC/BULL/LASTCALL.BBS" "JOHN DOE"
  # The benchmark of the hand-off, short, with the installed files.
  if [[ -x $build/make_nodeinfo ]]; then
    "$top/bench/run-handoff.sh" --prefix /usr --calls 3 --nodes 4 >"$tmp/bench.out" 2>&1
    check "the hand-off benchmark runs on the installed files" test $? = 0
    cat "$tmp/bench.out"
  fi
else
  echo "FAIL  dosbox is not installed: the quick start's test call cannot be made"
  failures=$((failures + 1))
fi

# Removed: only the settings file is left, and a purge takes it too.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' >"$tmp/files"
DEBIAN_FRONTEND=noninteractive apt-get remove -y kestrel >"$tmp/remove.log" 2>&1
check "apt-get remove succeeds" test $? = 0
left=$(while read -r f; do [[ -e $f || -L $f ]] && echo "$f"; done <"$tmp/files")
check "none of its files is left (${left//$'\n'/ })" test -z "$left"
check "but the settings file is" test -f /etc/kestrel/kestrel.conf
check "dpkg knows the package as removed with its settings" \
  test "$(dpkg-query -W -f '${db:Status-Status}' kestrel 2>/dev/null)" = config-files
DEBIAN_FRONTEND=noninteractive apt-get purge -y kestrel >"$tmp/purge.log" 2>&1
check "a purge removes the settings file too" test ! -e /etc/kestrel/kestrel.conf
check "and says nothing about it" test -z "$(grep -i 'warning' "$tmp/purge.log")"

if ((failures > 0)); then
  echo "check-package: $failures check(s) failed"
  exit 1
fi
echo "check-package: all checks passed"
