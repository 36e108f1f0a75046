#!/usr/bin/env bash
# A whole run as a process on a board of 299 stored calls and 50 colour
# bulletins of 300 callers, with keys on standard input that end its pauses;
# /usr/bin/time -v reports wall time, CPU time and peak resident memory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset default >/dev/null
cmake --build --preset default --target kestrel make_nodeinfo >/dev/null
board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
mkdir -p "$board/WC/BULL"
{
  printf 'BBSNAME=The Benchmark Board\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\n'
  printf 'SAVEFILE=C:\\WC\\KESTREL.SAV\r\n'
  for i in $(seq 1 50); do
    printf 'WRITE=C:\\WC\\BULL\\B%d.BBS /COLOR /SHOWNODE /COUNT=300\r\n' "$i"
  done
} >"$board/WC/KESTREL.CFG"
echo '1|20|BENCH MARK|ANYTOWN, ST|9600|2026-12-21|21:05:00' >"$board/WC/NODES.TXT"
build/make_nodeinfo "$board/WC/NODES.TXT" "$board/WC/NODEINFO.DAT"
{
  printf '\r\n\r\n\r\n\r\n \r\nLOG\r\n \r\nHEADER\r\n'
  printf '%079d\r\n' 0
  for i in $(seq 0 298); do
    printf '11/%02d %2d:%02dpm %5d  2400 \263 CALLER NUMBER %-11d Sometown, ST             \r\n' \
      $((1 + i % 28)) $((1 + i % 11)) $((i % 60)) $((1 + i % 8)) "$i"
  done
  printf ' \r\n<EOF>\r\n'
} >"$board/WC/KESTREL.SAV"
cd "$board/WC"
printf 'xxxxxxxxxxxxxxxxxxxx' | env -i TERM=dumb KESTREL_DRIVE_C="$board" WCNODEID=1 \
  /usr/bin/time -v "$top/build/kestrel" >"$board/screen.txt" 2>"$board/time.txt"
grep -q 'Output files are updated.' "$board/screen.txt" || { cat "$board/screen.txt"; exit 1; }
grep -E 'Elapsed|User time|System time|Maximum resident' "$board/time.txt"
