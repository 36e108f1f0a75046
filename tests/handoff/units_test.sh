#!/usr/bin/env bash
# What `cmake --install` puts in place for the hand-off, what the systemd
# units' own lines do to a request directory, and `systemd-analyze verify`
# on the units where it can run.
# Usage: units_test.sh KESTREL MAKE_NODEINFO SOURCE_DIR HANDOFF_BUILD_DIR [KWAIT_COM]
source "$(dirname "$0")/lib.sh" units "$@"

# The install, into a scratch prefix.
prefix=$tmp/prefix
build_dir=$(dirname "$handoff_build")
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.log" 2>&1
check "cmake --install succeeds" test $? = 0
share=$prefix/share/kestrel
check "the watcher is installed as a program" test -x "$prefix/bin/kestrel-watch"
check "the batch file is installed" test -f "$share/KESTREL.BAT"
check "the path unit is installed" test -f "$share/kestrel-node@.path"
check "the service unit is installed" test -f "$share/kestrel-node@.service"
if [[ -n $kwait_com ]]; then
  check "KWAIT.COM is installed" cmp -s "$kwait_com" "$share/KWAIT.COM"
else
  echo "note  nasm was not found: KWAIT.COM is neither built nor installed"
fi
# COMMAND.COM wants CR LF; a checkout that turned them into LF would break
# the labels on a real DOS.
check "every line of the batch file ends in CR LF" \
  test "$(grep -c $'\r$' "$share/KESTREL.BAT")" = "$(wc -l <"$share/KESTREL.BAT")"
service=$share/kestrel-node@.service
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
check "the service runs kestrel where the build installs it" \
  grep -qx "ExecStart=$configured/bin/kestrel" "$service"

# The units' lines at work, for node 1 on a request directory: the path
# unit's glob matches node 1's request in any letter case and no other
# node's; the service's ExecStopPost= removes exactly those.
requests=$tmp/requests
mkdir -p "$requests"
touch "$requests"/{NODE1.REQ,node1.req,NODE10.REQ,NODE1.TMP,NODE2.REQ}
glob=$(sed -n 's/^PathExistsGlob=//p' "$share/kestrel-node@.path")
glob=${glob//\/srv\/bbs\/KESTREL/$requests}
glob=${glob//%i/1}
matched=$(compgen -G "$glob" | sed 's|.*/||' | sort | tr '\n' ' ')
check "the path unit's glob matches node 1's requests only ($matched)" \
  test "$matched" = "NODE1.REQ node1.req "
stop_post=$(sed -n 's/^ExecStopPost=//p' "$service")
stop_post=${stop_post//\/srv\/bbs\/KESTREL/$requests}
stop_post=${stop_post//%i/1}
read -ra stop_words <<<"$stop_post"
"${stop_words[@]}"
check "ExecStopPost= removes node 1's requests" all_absent "$requests/NODE1.REQ" "$requests/node1.req"
left=$(ls "$requests" | sort | tr '\n' ' ')
check "and leaves everything else ($left)" test "$left" = "NODE1.TMP NODE10.REQ NODE2.REQ "

# systemd-analyze verify, on copies whose ExecStart= names the binary that
# exists here. It needs no running systemd, but some containers lack what it
# does need: a unit that cannot be wrong tells.
verify=$(command -v systemd-analyze)
units=$tmp/units
mkdir -p "$units"
printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$units/kestrel-probe.service"
if [[ -z $verify ]] || ! "$verify" verify "$units/kestrel-probe.service" >/dev/null 2>&1; then
  ((failures > 0)) && finish
  echo "systemd-analyze verify cannot run here: skipped"
  exit 77
fi
cp "$share/kestrel-node@.path" "$units/"
sed "s|^ExecStart=.*|ExecStart=$kestrel|" "$service" >"$units/kestrel-node@.service"
(cd "$units" && "$verify" verify ./kestrel-node@1.path ./kestrel-node@1.service) >"$tmp/verify.out" 2>&1
check "systemd-analyze verify accepts the units" test $? = 0
check "and has nothing to say about them" test ! -s "$tmp/verify.out"
cat "$tmp/verify.out"
finish
