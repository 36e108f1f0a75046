#!/usr/bin/env bash
# How long one unattended run on the sample board holds the lock, and how
# long the whole process takes: from the create of KESTREL.PUK to its
# unlink, and from execve to exit, as strace sees them with a seccomp
# filter (only those calls stop the program, so the timing stays close to
# a run without strace). Each run gets a fresh copy of the sample board, so
# every one logs its call and writes every output.
#
#   bench/run-lock-hold.sh [RUNS]    default 11; needs strace and build/
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-11}
binary=$top/build/kestrel
make_nodeinfo=$top/build/make_nodeinfo
strace=$(command -v strace) || { echo "run-lock-hold: strace is not installed" >&2; exit 1; }
[[ -x $binary && -x $make_nodeinfo ]] || { echo "run-lock-hold: build/ first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for ((i = 1; i <= runs; i++)); do
  rm -rf "$work/board"
  cp -r "$top/sample/board" "$work/board"
  mkdir -p "$work/board/WC/BULL"
  "$make_nodeinfo" "$work/board/WC/NODES.TXT" "$work/board/WC/NODEINFO.DAT"
  (cd "$work/board/WC" &&
    KESTREL_DRIVE_C="$work/board" PATH='C:\WC' WCNODEID=1 TERM=dumb \
      "$strace" --seccomp-bpf -f -ttt -e trace=openat,unlink,execve,exit_group \
      -o "$work/trace" "$binary" --unattended </dev/null >/dev/null)
  awk '
    /execve\(/ && !s { s = $2 }
    /openat\(.*KESTREL\.PUK.*O_CREAT/ { c = $2 }
    /unlink\(.*KESTREL\.PUK/ { u = $2 }
    /exit_group\(/ { e = $2 }
    END { printf "%.1f %.1f\n", (u - c) * 1000, (e - s) * 1000 }' "$work/trace"
done >"$work/figures"
hold=$(cut -d' ' -f1 "$work/figures" | sort -n)
whole=$(cut -d' ' -f2 "$work/figures" | sort -n)
middle=$(((runs + 1) / 2))
printf 'lock held: %s to %s ms, median %s; whole process under strace: median %s ms (%d runs)\n' \
  "$(head -1 <<<"$hold")" "$(tail -1 <<<"$hold")" "$(sed -n "${middle}p" <<<"$hold")" \
  "$(sed -n "${middle}p" <<<"$whole")" "$runs"
