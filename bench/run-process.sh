#!/usr/bin/env bash
# Whole runs as processes, CPU from wait4 to a tenth of a millisecond.
#
#   bench/run-process.sh [PAIRS]     a steady-state call (the board's outputs
#                                    exist), unattended, against a floor
#                                    process making only the same reads and
#                                    writes, the lock and each output's stat
#                                    included; PAIRS pairs taken alternately
#                                    (default 20)
#   bench/run-process.sh --nodes 8   eight nodes started together, keys on
#                                    standard input ending their pauses,
#                                    against the sum of the same runs one by one
#   bench/run-process.sh --new-outputs [PAIRS] [LOGGED]
#                                    the call on a board with the page, the
#                                    document, the feed, the statistics and
#                                    today's callers in their forms and a
#                                    call log of LOGGED calls (default
#                                    100,000) against the same 41 bulletins
#                                    alone
#   bench/run-process.sh --small-letters [PAIRS]
#                                    the steady-state call on a board stored in
#                                    small letters against the same board in
#                                    capitals, 10,000 other files beside the
#                                    bulletins of both
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target kestrel_process_bench >/dev/null
exec build-bench/kestrel_process_bench "$@"
