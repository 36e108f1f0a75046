# Starting a headless DOSBox node. Sourced; the sourcing script sets
# $dosbox, $tmp (scratch space), $board (mounted as C:) and the array
# cleanup_pids, which its cleanup ends.

# The node configuration the package ships, so that what the tests run is
# what a sysop copies.
dosbox_node_conf=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../handoff" && pwd)/dosbox-node.conf

# Starts DOSBox for node N from the shipped configuration, with the board
# as C:, node N's number and the given DOS lines in place of its call of
# the node batch file; sets dos_pid.
start_dos() { # start_dos NODE LINE...
  local node=$1 conf=$tmp/node$1.conf line
  shift
  while IFS= read -r line; do
    case $line in
      'mount c /srv/bbs') printf 'mount c %s\n' "$board" ;;
      'SET WCNODEID=1') printf 'SET WCNODEID=%s\n' "$node" ;;
      'CALL C:\WC\NODE.BAT') printf '%s\n' "$@" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$dosbox_node_conf" >"$conf"
  # A shipped file whose lines moved on would start another node than meant.
  if ! grep -qx "SET WCNODEID=$node" "$conf" || ! grep -qxF "mount c $board" "$conf"; then
    echo "FAIL  $dosbox_node_conf no longer mounts C: or sets WCNODEID as start_dos expects"
    exit 1
  fi
  "$dosbox" -conf "$conf" >"$tmp/dosbox$node.out" 2>&1 &
  dos_pid=$!
  cleanup_pids+=("$dos_pid")
}
