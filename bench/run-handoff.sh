#!/usr/bin/env bash
# The hand-off from DOS to KESTREL and back, in a real, headless DOSBox, with
# the installed KESTREL.BAT, KWAIT.COM, kestrel-watch and kestrel-node: the
# time from a node's request to DOS going on.
#   - one node, call after call (a new call in NODEINFO.DAT each time);
#   - N nodes whose calls end at the same moment: until the last goes on.
# Usage: bench/run-handoff.sh [--calls N] [--nodes N] [--prefix P]
#   --calls N   calls of the one node (default 10)
#   --nodes N   nodes ending together (default 8, at most 9)
#   --prefix P  the installed files under P (/usr for the package); by
#               default build/ is installed into a scratch prefix first
# The start of a call is the moment DOS writes its marker just before
# KESTREL.BAT makes the request, its end the moment DOS writes its marker
# just after KESTREL.BAT returns, both as the host's file times.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
calls=10
nodes=8
prefix=
while (($# > 0)); do
  case $1 in
    --calls) calls=$2; shift 2 ;;
    --nodes) nodes=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    *) echo "usage: $0 [--calls N] [--nodes N] [--prefix P]" >&2; exit 2 ;;
  esac
done
((nodes >= 1 && nodes <= 9)) || { echo "--nodes wants 1 to 9" >&2; exit 2; }
dosbox=$(command -v dosbox) || { echo "run-handoff: dosbox is not installed" >&2; exit 77; }
make_nodeinfo=$top/build/make_nodeinfo
[[ -x $make_nodeinfo ]] || { echo "run-handoff: build first (build/make_nodeinfo)" >&2; exit 2; }

tmp=$(mktemp -d)
cleanup_pids=()
cleanup() {
  local pid
  for pid in "${cleanup_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
if [[ -z $prefix ]]; then
  prefix=$tmp/prefix
  cmake --install "$top/build" --prefix "$prefix" >/dev/null
fi
share=$prefix/share/kestrel
conf_in=$prefix/etc/kestrel/kestrel.conf
[[ $prefix == /usr ]] && conf_in=/etc/kestrel/kestrel.conf
for f in "$share/KESTREL.BAT" "$share/KWAIT.COM" "$prefix/bin/kestrel-watch" "$prefix/bin/kestrel-node" "$conf_in"; do
  [[ -e $f ]] || { echo "run-handoff: $f is not installed" >&2; exit 2; }
done

# The board: the installed sample's KESTREL.CFG, a NODEINFO.DAT per call of
# node 1 (each a new call), and one with a call on every node for the nodes
# that end together. The settings file is the installed one, with this
# board's paths.
board=$tmp/c
mkdir -p "$board/WC/BULL" "$board/KESTREL" "$board/T"
cp "$share/sample/WC/KESTREL.CFG" "$board/WC/"
cp "$share/KESTREL.BAT" "$share/KWAIT.COM" "$board/KESTREL/"
for ((k = 1; k <= calls; k++)); do
  printf '1|20|CALLER NUMBER %d|ANYTOWN, ST|28800|2026-12-21|%02d:%02d:00\n' \
    "$k" $((10 + k / 60)) $((k % 60)) >"$tmp/nodes.txt"
  "$make_nodeinfo" "$tmp/nodes.txt" "$board/T/NI$k.DAT"
done
: >"$tmp/nodes.txt"
for ((n = 1; n <= nodes; n++)); do
  printf '%d|20|NODE %d CALLER|ANYTOWN, ST|28800|2026-12-22|09:%02d:00\n' "$n" "$n" "$n" >>"$tmp/nodes.txt"
done
"$make_nodeinfo" "$tmp/nodes.txt" "$board/T/NIALL.DAT"
conf=$tmp/kestrel.conf
sed -e "s|^KESTREL_DRIVE_C=.*|KESTREL_DRIVE_C=$board|" -e "s|^KESTREL_HOME=.*|KESTREL_HOME=$board/WC|" \
  -e "s|^KESTREL_REQUESTS=.*|KESTREL_REQUESTS=$board/KESTREL|" "$conf_in" >"$conf"

dos_file() { # a DOS text file: each argument a line, ended by CR LF
  local path=$1
  shift
  printf '%s\r\n' "$@" >"$path"
}
# The after-call batch file: the start marker, the quick start's one CALL
# line, the end marker. %1 names the call.
dos_file "$board/WC/AFTER.BAT" '@ECHO OFF' 'ECHO x> C:\T\B%1.TXT' \
  'CALL C:\KESTREL\KESTREL.BAT %WCNODEID%' 'ECHO x> C:\T\A%1.TXT'

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$tmp
source "$top/tests/handoff/dosbox.sh"
wait_for() { # wait_for SECONDS PATH...: true once every path exists
  local deadline=$((SECONDS + $1)) path
  shift
  for path in "$@"; do
    until [[ -e $path ]]; do
      ((SECONDS > deadline)) && return 1
      sleep 0.02
    done
  done
}
mtime() { stat -c %.9Y "$1"; }

KESTREL_CONF=$conf "$prefix/bin/kestrel-watch" -l "$tmp" "$board/KESTREL" "$prefix/bin/kestrel-node" \
  2>"$tmp/watch.err" &
cleanup_pids+=($!)

# One node, call after call.
lines=()
for ((k = 1; k <= calls; k++)); do
  lines+=("COPY C:\\T\\NI$k.DAT C:\\WC\\NODEINFO.DAT >NUL" "CALL C:\\WC\\AFTER.BAT 1_$k")
done
# DOS names are 8.3: the markers of call k are B1_k.TXT and A1_k.TXT.
start_dos 1 "${lines[@]}"
ends=()
for ((k = 1; k <= calls; k++)); do ends+=("$board/T/A1_$k.TXT"); done
if ! wait_for $((60 + 200 * calls)) "${ends[@]}"; then
  echo "run-handoff: node 1 did not finish its $calls calls" >&2
  tail -20 "$tmp/node1.log" >&2 || true
  exit 1
fi
one=()
for ((k = 1; k <= calls; k++)); do
  one+=("$(awk -v b="$(mtime "$board/T/B1_$k.TXT")" -v a="$(mtime "$board/T/A1_$k.TXT")" 'BEGIN { printf "%.3f", a - b }')")
done
logged=$(grep -c 'status 0: the call was logged' "$tmp/node1.log" || true)
sorted=$(printf '%s\n' "${one[@]}" | sort -n)
median=$(printf '%s\n' "$sorted" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "one node, $calls calls: request to DOS going on, median $median s (min $(head -1 <<<"$sorted"), max $(tail -1 <<<"$sorted")); $logged of $calls logged"
echo "  each call: ${one[*]}"

rm -f "$tmp"/node*.log
# N nodes whose calls end together: each waits until the host removes its
# GO file (DOS sees a removal at once), then hands over its call.
cp "$board/T/NIALL.DAT" "$board/WC/NODEINFO.DAT"
for ((n = 1; n <= nodes; n++)); do
  start_dos "$n" "ECHO x> C:\\T\\GO$n.TXT" "C:\\KESTREL\\KWAIT 120 C:\\T\\GO$n.TXT" "CALL C:\\WC\\AFTER.BAT ${n}_N"
done
gos=()
for ((n = 1; n <= nodes; n++)); do gos+=("$board/T/GO$n.TXT"); done
wait_for 60 "${gos[@]}" || { echo "run-handoff: the nodes did not start" >&2; exit 1; }
sleep 1 # every node inside its KWAIT
for ((n = 1; n <= nodes; n++)); do rm -f "$board/T/GO$n.TXT"; done
ends=()
for ((n = 1; n <= nodes; n++)); do ends+=("$board/T/A${n}_N.TXT"); done
wait_for $((60 + 200 * nodes)) "${ends[@]}" || { echo "run-handoff: not every node went on" >&2; exit 1; }
first=$(for ((n = 1; n <= nodes; n++)); do mtime "$board/T/B${n}_N.TXT"; done | sort -n | head -1)
last=$(for ((n = 1; n <= nodes; n++)); do mtime "$board/T/A${n}_N.TXT"; done | sort -n | tail -1)
together=$(awk -v f="$first" -v l="$last" 'BEGIN { printf "%.3f", l - f }')
logged=0
for ((n = 1; n <= nodes; n++)); do
  grep -q 'status 0: the call was logged' "$tmp/node$n.log" 2>/dev/null && logged=$((logged + 1))
done
echo "$nodes nodes ending together: until the last went on $together s; $logged of $nodes logged"
grep -q "NODE $nodes CALLER" "$board/WC/BULL/LASTCALL.BBS" || { echo "run-handoff: the last node's call is not in the bulletin" >&2; exit 1; }
