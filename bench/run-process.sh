#!/usr/bin/env bash
# Whole runs as processes, CPU from wait4 to a tenth of a millisecond, each
# case interleaved with the one it is set against (bench/process_bench.cc
# says how each is measured).
#
#   bench/run-process.sh [PAIRS]     a steady-state call, unattended, against
#                                    the complete floor process (default 20
#                                    pairs)
#   bench/run-process.sh --syscalls  its system calls against the floor's,
#                                    by call and by path
#   bench/run-process.sh --small-letters [--other-files N] [PAIRS]
#                                    a board in small letters against the
#                                    same board in capitals, N other files
#                                    (default 10,000) beside the bulletins
#   bench/run-process.sh --new-outputs [PAIRS] [LOGGED]
#                                    the call on a board with the page, the
#                                    document, the feed, the statistics and
#                                    today's callers in their forms and a
#                                    call log of LOGGED calls (default
#                                    100,000) against the same 41 bulletins
#                                    alone
#   bench/run-process.sh --queue N [--bulletins B] [--rounds R]
#                                    N nodes started together against the sum
#                                    of their single runs
#   bench/run-process.sh --nodes 8   eight nodes started together, keys on
#                                    standard input ending their pauses
#   --dir DIR                        the boards in DIR (/dev/shm: tmpfs)
#   --ci                             each briefly, failing past generous bounds
#   --build DIR                      an existing build (default: build-bench,
#                                    built first)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=
args=()
while (($# > 0)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
if [[ -z $build ]]; then
  build=build-bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j4 --target kestrel_process_bench >/dev/null
fi
[[ -x $build/kestrel_process_bench ]] || { echo "run-process: build first ($build)" >&2; exit 2; }
exec "$build/kestrel_process_bench" "${args[@]}"
