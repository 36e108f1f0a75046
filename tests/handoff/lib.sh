# shellcheck shell=bash
# Shared by the hand-off tests: arguments, a scratch directory, checks, a
# board and waiting. Sourced with the test's own arguments:
#   CASE KESTREL MAKE_NODEINFO SOURCE_DIR HANDOFF_BUILD_DIR KWAIT_COM
# (KWAIT_COM is empty when nasm was not found).
set -u

test_case=${1:?case}
kestrel=${2:?kestrel binary}
make_nodeinfo=${3:?make_nodeinfo binary}
source_dir=${4:?source directory}
handoff_build=${5:?hand-off build directory}
kwait_com=${6-}
# The watcher and the wrapper are built beside kestrel.
watcher=$(dirname "$kestrel")/kestrel-watch
node_wrapper=$(dirname "$kestrel")/kestrel-node

tmp=$(mktemp -d)
cleanup_pids=()
cleanup() {
  local pid
  for pid in "${cleanup_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [[ -n ${KEEP_TMP-} ]] && echo "kept $tmp" || rm -rf "$tmp"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
lacks() { [[ -e $1 ]] && ! grep -qF -- "$2" "$1"; }
absent() { [[ ! -e $1 && ! -L $1 ]]; }
all_absent() {
  local path
  for path in "$@"; do absent "$path" || return 1; done
}

finish() {
  if ((failures > 0)); then
    echo "$test_case: $failures check(s) failed"
    exit 1
  fi
  echo "$test_case: all checks passed"
  exit 0
}

# Skipped with a note on a machine without the tool; under CI the tool is
# installed by .ci/run, so its absence is a failure there.
skip_or_fail() {
  if [[ ${CI-} == true ]]; then
    echo "FAIL  $1 (required under CI)"
    exit 1
  fi
  echo "$1: skipped"
  exit 77
}

# Waits until the command succeeds; false after SECONDS.
wait_until() { # wait_until SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS > deadline)) && return 1
    sleep 0.02
  done
}

# A copy of the sample board whose C: drive is DIR: C:\WC with KESTREL.CFG,
# NODEINFO.DAT (calls on nodes 1 to 4, node 3 the sysop) and C:\WC\BULL,
# and the request directory C:\KESTREL.
make_board() {
  local c=$1
  mkdir -p "$c/WC/BULL" "$c/KESTREL"
  cp "$source_dir/sample/board/WC/KESTREL.CFG" "$c/WC/"
  "$make_nodeinfo" "$source_dir/sample/board/WC/NODES.TXT" "$c/WC/NODEINFO.DAT"
}

# The host wrapper of the hand-off's recipe for the board on DIR: runs the real KESTREL
# for node $1 and notes the times it started and ended in started.N and
# ended.N of the scratch directory.
write_node_wrapper() { # write_node_wrapper BOARD_DIR WRAPPER
  cat >"$2" <<EOF
#!/bin/sh
node=\$1
if [ \$# -gt 1 ]; then
  shift
  cd '$1/WC' && WCNODEID=\$node KESTREL_DRIVE_C='$1' PATH='C:\\WC' exec '$kestrel' "\$@"
  exit 1
fi
date +%s.%N >'$tmp/started.'\$node
cd '$1/WC' || exit 1
WCNODEID=\$node KESTREL_DRIVE_C='$1' PATH='C:\\WC' '$kestrel' --unattended
status=\$?
date +%s.%N >'$tmp/ended.'\$node
exit \$status
EOF
  chmod +x "$2"
}

mtime() { stat -c %.9Y "$1"; }
