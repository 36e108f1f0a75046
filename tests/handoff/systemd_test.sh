#!/usr/bin/env bash
# The package under a real systemd: a Debian 12 root with systemd as PID 1,
# booted with systemd-nspawn, the built .deb installed in it with apt-get,
# and the board's files on a directory of this machine bound into it as
# /srv/bbs, where a headless DOSBox on this machine (as the board's user)
# makes its calls. Each case starts from a fresh copy of one clean root:
#   path_units  the quick start as written to a logged call, 20 requests in
#               a row, 8 calls from one DOSBox node, a page on a second
#               drive, a failing run; then removal with units enabled and
#               running, an upgrade over an edited settings file without a
#               terminal, and a purge
#   watcher     the same 20 requests and 8 DOSBox calls with kestrel-watch
#   refused     a user the units refuse, a user that does not exist, one
#               removed after the reload, a missing board directory
# Usage: systemd_test.sh KESTREL MAKE_NODEINFO SOURCE_DIR HANDOFF_BUILD_DIR [KWAIT_COM]
# KESTREL_CONTAINER_ROOT=DIR uses a clean root made before (it is copied,
# never changed) instead of bootstrapping one (about 40 s, from Debian's
# mirror).
source "$(dirname "$0")/lib.sh" systemd "$@"

build_dir=$(dirname "$handoff_build")
if grep -q '^KESTREL_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null; then
  echo "the container test installs the package of the default build: skipped"
  exit 77
fi
((EUID == 0)) || skip_or_fail "it boots a container and installs into it, so it runs as root"
for tool in systemd-nspawn debootstrap nsenter cpack dpkg-deb setpriv dosbox; do
  command -v "$tool" >/dev/null || skip_or_fail "$tool is not installed"
done
[[ -n $kwait_com ]] || skip_or_fail "nasm was not found, so KWAIT.COM is not built"

containers=() # nspawn processes still running
stop_containers() {
  local pid leader
  for pid in "${containers[@]}"; do
    leader=$(pgrep -P "$pid" | head -1)
    [[ -n $leader ]] && nsenter -t "$leader" -a systemctl poweroff >/dev/null 2>&1
    wait_until 20 absent "/proc/$pid" || kill -KILL "$pid" "$leader" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  containers=()
}
trap 'stop_containers; cleanup' EXIT

started=$SECONDS
# The package, as a sysop builds it.
(cd "$build_dir" && cpack -G DEB -B "$tmp/pkg") >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log"
  echo "FAIL  cpack builds the package"
  exit 1
}
debs=("$tmp"/pkg/kestrel_*.deb)
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)

# One clean root for every case: minbase with systemd, and the package's
# dependencies (a container without a network cannot fetch them).
clean=${KESTREL_CONTAINER_ROOT-}
if [[ -z $clean ]]; then
  clean=$tmp/clean
  depends=$(dpkg-deb -f "$deb" Depends | sed -e 's/([^)]*)//g' -e 's/|[^,]*//g' -e 's/ //g')
  recommends=$(dpkg-deb -f "$deb" Recommends | sed -e 's/([^)]*)//g' -e 's/ //g')
  # A package the mirror fails to hand over once is fetched again.
  for try in 1 2 3; do
    rm -rf "$clean"
    debootstrap --variant=minbase \
      --include="systemd,systemd-sysv,dbus,libpam-systemd,adduser,procps,sudo,$depends,$recommends" \
      bookworm "$clean" >"$tmp/debootstrap.log" 2>&1 && break
    tail -3 "$tmp/debootstrap.log"
    ((try < 3)) || skip_or_fail "debootstrap cannot make a Debian 12 root here"
    sleep 5
  done
  echo kestrel-test >"$clean/etc/hostname"
  printf '127.0.0.1 localhost\n127.0.1.1 kestrel-test\n' >"$clean/etc/hosts"
  rm -f "$clean/etc/machine-id"
  systemd-machine-id-setup --root="$clean" >/dev/null 2>&1
  for timer in apt-daily.timer apt-daily-upgrade.timer fstrim.timer; do
    ln -sf /dev/null "$clean/etc/systemd/system/$timer"
  done
fi
echo "note  the clean root is ready after $((SECONDS - started)) s"

# Boots a fresh copy of the clean root with this machine's $srv as its
# /srv/bbs; sets leader, the container's PID 1 as this machine sees it.
boot() { # boot NAME
  local root=$tmp/$1 pid
  cp -a "$clean" "$root"
  cp "$deb" "$root/root/"
  systemd-nspawn -D "$root" -b --register=no --keep-unit --private-network --console=read-only \
    --bind="$srv:/srv/bbs" >"$tmp/$1.boot" 2>&1 &
  pid=$!
  containers+=("$pid")
  leader=
  local deadline=$((SECONDS + 60)) state=
  until [[ $state == running || $state == degraded ]]; do
    ((SECONDS < deadline)) && [[ -d /proc/$pid ]] || return 1
    sleep 0.2
    # The nspawn process's child is the container's PID 1 once it runs.
    leader=$(pgrep -P "$pid" | head -1)
    [[ -n $leader ]] && state=$(timeout 10 nsenter -t "$leader" -a systemctl is-system-running --wait 2>/dev/null)
  done
}
# A command in the container, with a plain environment and no terminal.
in_ct() {
  nsenter -t "$leader" -a -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@" </dev/null
}
as_bbs() { in_ct runuser -u bbs -- "$@"; }
journal_of() { in_ct journalctl -q -o cat -u "$1"; }

# The board on this machine: the sample's configuration, a DOS node's
# after-call batch file, and NODEINFO.DAT for numbered callers.
new_board() {
  srv=$tmp/srv.$1
  make_board "$srv"
  rmdir "$srv/KESTREL" # the quick start makes it
  chmod 755 "$tmp"
}
# NODEINFO.DAT with caller "$2 $3" on node 1, written as the board would.
nodeinfo_file() { # nodeinfo_file FILE WHO N
  printf '1|20|%s %s|ANYTOWN, ST|2400|2026-12-22|%02d:%02d:00\n' "$2" "$3" $((10 + $3 / 60)) $(($3 % 60)) \
    >"$tmp/nodes.txt"
  "$make_nodeinfo" "$tmp/nodes.txt" "$1"
}
# The quick start, steps 1 to 4 and 6, with the user of "Creating the bbs
# user"; the settings' defaults are this board's paths.
quick_start() {
  in_ct apt-get install -y "/root/$(basename "$deb")" >"$tmp/install.log" 2>&1
  check "apt-get install ./$(basename "$deb") succeeds" test $? = 0
  in_ct adduser --system --group --home /srv/bbs --no-create-home bbs >/dev/null 2>&1
  in_ct chown -R bbs:bbs /srv/bbs
  in_ct systemctl daemon-reload
  as_bbs mkdir -p /srv/bbs/KESTREL
  as_bbs cp /usr/share/kestrel/KESTREL.BAT /usr/share/kestrel/KWAIT.COM /srv/bbs/KESTREL/
  as_bbs kestrel-node 1 --check >"$tmp/check.out" 2>&1
  check "kestrel-node 1 --check as bbs finds the board ready" test $? = 0
  bbs_uid=$(in_ct id -u bbs)
  bbs_gid=$(in_ct id -g bbs)
}
# Hands over a call the way KESTREL.BAT does; true once the host removed
# the request (within 15 s).
hand_over() { # hand_over NODE
  as_bbs sh -c "echo request >/srv/bbs/KESTREL/NODE$1.TMP && mv /srv/bbs/KESTREL/NODE$1.TMP /srv/bbs/KESTREL/NODE$1.REQ"
  wait_until 15 absent "$srv/KESTREL/NODE$1.REQ"
}
logged() { grep -c -F "\"$1" "$srv/WC/CALLS.LOG" 2>/dev/null; }

# 20 calls on node 1, each handed over the moment the last is done.
twenty_in_a_row() { # twenty_in_a_row WHO
  local i served=0 begun times=()
  for ((i = 1; i <= 20; i++)); do
    nodeinfo_file "$srv/WC/NODEINFO.DAT" "$1" "$i"
    begun=$EPOCHREALTIME
    hand_over 1 && served=$((served + 1))
    times+=("$(awk -v a="$begun" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')")
  done
  echo "note  request to its removal, 20 in a row: $(printf '%s\n' "${times[@]}" | sort -n |
    awk '{ v[NR] = $1 } END { printf "min %s, median %s, max %s s", v[1], v[int((NR + 1) / 2)], v[NR] }')"
  check "20 requests in a row: $served of 20 served" test "$served" = 20
  check "  and all 20 calls logged ($(logged "$1 ") in the call log)" test "$(logged "$1 ")" = 20
}

# One DOSBox node makes 8 calls in a row, each with a caller of its own
# (AFTER.BAT puts the call's NODEINFO.DAT in place, as the board would).
eight_dos_calls() { # eight_dos_calls WHO
  local i lines=() dos
  for ((i = 1; i <= 8; i++)); do
    nodeinfo_file "$srv/WC/NI$i.DAT" "$1" "$i"
    lines+=("CALL C:\\WC\\AFTER.BAT $i")
  done
  printf '%s\r\n' '@ECHO OFF' 'COPY C:\WC\NI%1.DAT C:\WC\NODEINFO.DAT > NUL' \
    'CALL C:\KESTREL\KESTREL.BAT %WCNODEID% 60' 'IF ERRORLEVEL 1 GOTO NOANSWER' \
    'ECHO went on %1>> C:\WENT.TXT' 'GOTO END' ':NOANSWER' 'ECHO no answer %1>> C:\WENT.TXT' ':END' \
    >"$srv/WC/AFTER.BAT"
  chown "$bbs_uid:$bbs_gid" "$srv"/WC/NI*.DAT "$srv/WC/AFTER.BAT"
  rm -f "$srv/WENT.TXT"
  local home=$tmp/dos-home
  mkdir -p "$home"
  chown "$bbs_uid:$bbs_gid" "$home"
  {
    printf '[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n'
    printf '[sblaster]\nsbtype=none\n[gus]\ngus=false\n[speaker]\npcspeaker=false\ntandy=off\n'
    printf '[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n'
    printf '[autoexec]\nmount c %s\nc:\nSET WCNODEID=1\n' "$srv"
    printf '%s\n' "${lines[@]}" exit
  } >"$home/node1.conf"
  setpriv --reuid="$bbs_uid" --regid="$bbs_gid" --clear-groups env HOME="$home" \
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$home/node1.conf" >"$tmp/dosbox.out" 2>&1 &
  dos=$!
  cleanup_pids+=("$dos")
  wait_until 120 absent "/proc/$dos" || kill -KILL "$dos"
  wait "$dos" 2>/dev/null
  check "8 calls from one DOSBox node: it went on after each ($(grep -c 'went on' "$srv/WENT.TXT" 2>/dev/null) of 8)" \
    test "$(grep -c 'went on' "$srv/WENT.TXT" 2>/dev/null)" = 8
  check "  and all 8 calls logged ($(logged "$1 ") in the call log)" test "$(logged "$1 ")" = 8
}

# Nothing of KESTREL runs, is enabled, or is left as a link.
nothing_left() { # nothing_left WHEN
  local active links procs
  active=$(in_ct systemctl list-units --all --plain --no-legend 'kestrel*' | awk '$3 != "inactive" { print $1 }')
  check "$1: no KESTREL unit active or failed (${active//$'\n'/ })" test -z "$active"
  links=$(in_ct find /etc/systemd/system -name 'kestrel*')
  check "$1: no link of a KESTREL unit is left (${links//$'\n'/ })" test -z "$links"
  procs=$(in_ct pgrep -a -f 'kestrel-watch|/usr/bin/kestrel')
  check "$1: no KESTREL process runs (${procs//$'\n'/ })" test -z "$procs"
}

case_path_units() {
  new_board path
  boot path || { check "the container boots" false; return; }
  quick_start
  check "  and says no unit serves node 1 yet" holds "$tmp/check.out" "warn  no unit serves node 1"
  check "  that KESTREL.BAT and KWAIT.COM are the installed ones" \
    eval 'holds "$tmp/check.out" "ok    KESTREL.BAT is there, the same as the installed one" &&
      holds "$tmp/check.out" "ok    KWAIT.COM is there, the same as the installed one"'
  # Step 5, then step 7's call.
  in_ct systemctl enable --now kestrel-node@1.path >/dev/null 2>&1
  as_bbs kestrel-node 1 --check >"$tmp/check.out" 2>&1
  check "kestrel-node 1 --check finds node 1 served" holds "$tmp/check.out" "ok    node 1 is served by kestrel-node@1.path"
  check "kestrel-node@1.path is enabled and waiting" \
    test "$(in_ct systemctl is-active kestrel-node@1.path)" = active
  hand_over 1
  check "the quick start's call: the request is removed" absent "$srv/KESTREL/NODE1.REQ"
  check "journalctl -u kestrel-node@1 names the logged call and its caller" \
    wait_until 5 eval 'journal_of kestrel-node@1 | grep -qF "node 1: status 0: the call was logged (caller JOHN DOE)"'
  check "LASTCALL.BBS lists it" holds "$srv/WC/BULL/LASTCALL.BBS" "JOHN DOE"

  twenty_in_a_row "ROW CALLER"
  eight_dos_calls "DOS CALLER"
  check "the path unit is still waiting" test "$(in_ct systemctl is-active kestrel-node@1.path)" = active

  # A page on a second drive, as the guide's example has it.
  in_ct install -d -o bbs -g bbs /var/www/bbs
  in_ct sh -c 'echo KESTREL_DRIVE_W=/var/www/bbs >>/etc/kestrel/kestrel.conf'
  printf 'WRITE=W:\\LASTCALL.HTM /HTML\r\n' >>"$srv/WC/KESTREL.CFG"
  as_bbs kestrel-node 1 --check >"$tmp/check.out" 2>&1
  check "before the reload, --check says the units do not have the new drive yet" \
    holds "$tmp/check.out" "warn  the settings changed since systemd's last reload"
  in_ct systemctl daemon-reload
  as_bbs kestrel-node 1 --check >"$tmp/check.out" 2>&1
  check "  and after it, no more" lacks "$tmp/check.out" "the settings changed"
  nodeinfo_file "$srv/WC/NODEINFO.DAT" "PAGE CALLER" 30
  check "the call with a page on drive W: is served" hand_over 1
  check "  and the page on W: (/var/www/bbs) is written" \
    wait_until 5 eval 'in_ct grep -q "PAGE CALLER" /var/www/bbs/LASTCALL.HTM'
  ((failures == 0)) || journal_of kestrel-node@1 | grep -v '^║' | tail -20

  # A failing run: node 9 has no call on record (status 1).
  in_ct systemctl enable --now kestrel-node@9.path >/dev/null 2>&1
  hand_over 9
  check "a failed run: its request is removed" absent "$srv/KESTREL/NODE9.REQ"
  wait_until 10 eval '[[ $(in_ct systemctl is-failed kestrel-node@9.service) == failed ]]'
  check "  the instance is failed" test "$(in_ct systemctl is-failed kestrel-node@9.service)" = failed
  check "  systemctl --failed lists it" eval 'in_ct systemctl --failed --plain --no-legend | grep -q "^kestrel-node@9.service"'
  check "  its status text is the ending" \
    eval 'in_ct systemctl show -p StatusText --value kestrel-node@9.service | grep -qF "node 9: status 1: no valid data"'
  check "  and its path unit still waits" test "$(in_ct systemctl is-active kestrel-node@9.path)" = active

  # Removal with the path units enabled and the watcher running.
  in_ct systemctl enable --now kestrel-watch.service >/dev/null 2>&1
  check "the watcher runs beside them" test "$(in_ct systemctl is-active kestrel-watch.service)" = active
  in_ct apt-get remove -y kestrel >"$tmp/remove.log" 2>&1
  check "apt-get remove succeeds" test $? = 0
  nothing_left "after apt-get remove"
  check "the edited settings file stays" eval 'in_ct grep -q ^KESTREL_DRIVE_W= /etc/kestrel/kestrel.conf'
  in_ct apt-get install -y "/root/$(basename "$deb")" >"$tmp/reinstall.log" 2>&1
  check "reinstalled without a terminal" test $? = 0
  check "  the edited settings file is kept" eval 'in_ct grep -q ^KESTREL_DRIVE_W= /etc/kestrel/kestrel.conf'

  # An upgrade to a version whose default settings changed, over the
  # edited file, with the watcher running: no question, the file kept, the
  # watcher restarted.
  local new=$tmp/new
  dpkg-deb -R "$deb" "$new"
  echo "# A line the new version adds." >>"$new/usr/share/kestrel/kestrel.conf"
  sed -i "s/^Version: .*/Version: $version.1/" "$new/DEBIAN/control"
  dpkg-deb -b "$new" "$tmp/path/root/kestrel-new.deb" >/dev/null
  in_ct systemctl enable --now kestrel-watch.service >/dev/null 2>&1
  local before after
  before=$(in_ct systemctl show -p MainPID --value kestrel-watch.service)
  in_ct apt-get install -y /root/kestrel-new.deb >"$tmp/upgrade.log" 2>&1
  check "an upgrade over the edited settings file without a terminal succeeds" test $? = 0
  check "  the package is installed, not half configured" \
    test "$(in_ct dpkg-query -W -f '${db:Status-Abbrev}' kestrel)" = "ii "
  check "  the edited settings file is kept" eval 'in_ct grep -q ^KESTREL_DRIVE_W= /etc/kestrel/kestrel.conf'
  after=$(in_ct systemctl show -p MainPID --value kestrel-watch.service)
  check "  the running watcher is restarted ($before, then $after)" \
    test "$after" != 0 -a "$after" != "$before"

  in_ct apt-get purge -y kestrel >"$tmp/purge.log" 2>&1
  check "apt-get purge succeeds" test $? = 0
  check "  and warns of nothing ($(grep -i warning "$tmp/purge.log" | head -1))" \
    test -z "$(grep -i warning "$tmp/purge.log")"
  check "  the settings are gone" eval '! in_ct test -e /etc/kestrel'
  nothing_left "after apt-get purge"
  check "  no link dangles under /etc/systemd" test -z "$(in_ct find /etc/systemd -xtype l)"
  stop_containers
}

case_watcher() {
  new_board watch
  boot watch || { check "the container boots" false; return; }
  quick_start
  in_ct systemctl enable --now kestrel-watch.service >/dev/null 2>&1
  check "kestrel-watch.service runs" test "$(in_ct systemctl is-active kestrel-watch.service)" = active
  check "  as the board's user" \
    test "$(in_ct ps -o user= -p "$(in_ct systemctl show -p MainPID --value kestrel-watch.service)")" = bbs
  twenty_in_a_row "WATCHED CALLER"
  eight_dos_calls "WATCHED DOS CALLER"
  check "the watcher still runs" test "$(in_ct systemctl is-active kestrel-watch.service)" = active
  stop_containers
}

# Settings the units refuse: nothing starts, the journal says why, and a
# request is not left for a loop of starts.
refused_case() { # refused_case EDIT WHY
  local why=$2
  in_ct sed -i "$1" /etc/kestrel/kestrel.conf
  in_ct systemctl daemon-reload
  in_ct systemctl reset-failed >/dev/null 2>&1
  in_ct systemctl restart kestrel-node@1.path kestrel-watch.service >/dev/null 2>&1
  check "$2: the path unit does not start" test "$(in_ct systemctl is-active kestrel-node@1.path)" != active
  check "  nor does the watcher" test "$(in_ct systemctl is-active kestrel-watch.service)" != active
  check "  the journal says why" \
    wait_until 5 eval 'in_ct journalctl -q -o cat -u kestrel-settings-refused | grep -qF "$why"'
  as_bbs sh -c 'echo request >/srv/bbs/KESTREL/NODE1.REQ'
  sleep 1
  check "  a request starts nothing" test -z "$(in_ct pgrep -a -f 'kestrel-watch|/usr/bin/kestrel')"
  check "  and is left for KESTREL.BAT to withdraw" test -f "$srv/KESTREL/NODE1.REQ"
  in_ct kestrel-node 1 --check >"$tmp/check.out" 2>&1
  check "  kestrel-node 1 --check says why" \
    eval 'holds "$tmp/check.out" "FAIL  the units refuse the board'"'"'s settings: $why" &&
      holds "$tmp/check.out" "FAIL  systemd refused the board'"'"'s settings at its last reload"'
  check "  and fails" eval '! in_ct kestrel-node 1 --check >/dev/null 2>&1'
  rm -f "$srv/KESTREL/NODE1.REQ"
  in_ct cp /root/kestrel.conf /etc/kestrel/kestrel.conf
}

case_refused() {
  new_board refused
  boot refused || { check "the container boots" false; return; }
  quick_start
  in_ct cp /etc/kestrel/kestrel.conf /root/kestrel.conf
  in_ct systemctl enable --now kestrel-node@1.path kestrel-watch.service >/dev/null 2>&1
  in_ct systemctl stop kestrel-watch.service
  refused_case 's/^KESTREL_USER=.*/KESTREL_USER=Bbs/' "KESTREL_USER=Bbs is no user name"
  refused_case 's/^KESTREL_USER=.*/KESTREL_USER=ghost/' "KESTREL_USER=ghost: there is no such user"

  # A board directory missing when the units start: they do not.
  in_ct sed -i 's|^KESTREL_DRIVE_C=.*|KESTREL_DRIVE_C=/srv/gone|' /etc/kestrel/kestrel.conf
  in_ct systemctl daemon-reload
  in_ct systemctl restart kestrel-node@1.path >/dev/null 2>&1
  check "a missing drive C: directory: the path unit does not start" \
    test "$(in_ct systemctl is-active kestrel-node@1.path)" != active
  check "  the journal says so" \
    wait_until 5 eval 'journal_of kestrel-node@1.path | grep -q "Assertion failed"'
  check "  and systemctl status names the directory" \
    eval 'in_ct systemctl status kestrel-node@1.path | grep -q "AssertPathIsDirectory=/srv/gone"'
  in_ct cp /root/kestrel.conf /etc/kestrel/kestrel.conf

  # A user that goes after the reload: the start fails, and the request is
  # removed by root all the same, once.
  in_ct adduser --system --group --no-create-home kestrelgone >/dev/null 2>&1
  in_ct sed -i 's/^KESTREL_USER=.*/KESTREL_USER=kestrelgone/' /etc/kestrel/kestrel.conf
  in_ct systemctl daemon-reload
  in_ct systemctl reset-failed >/dev/null 2>&1
  in_ct systemctl restart kestrel-node@1.path
  in_ct deluser --system kestrelgone >/dev/null 2>&1
  hand_over 1
  check "a user removed since the reload: the request is removed" absent "$srv/KESTREL/NODE1.REQ"
  sleep 1
  local starts
  starts=$(journal_of kestrel-node@1.service | grep -c 'status=217/USER')
  # The path unit asks again at once; that start waits for the cleanup
  # (After=) and fails too, but finds no request left to start a third.
  check "  after two starts that failed (217/USER: $starts), not a loop" test "$starts" = 2
  check "  and the path unit still waits" test "$(in_ct systemctl is-active kestrel-node@1.path)" = active
  stop_containers
}

cases=(path_units watcher refused)
[[ -n ${KESTREL_CONTAINER_CASES-} ]] && read -r -a cases <<<"$KESTREL_CONTAINER_CASES"
for name in "${cases[@]}"; do
  begun=$SECONDS
  "case_$name"
  echo "note  $name: $((SECONDS - begun)) s"
done
echo "note  the container test took $((SECONDS - started)) s"
finish
