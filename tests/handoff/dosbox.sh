# Starting a headless DOSBox node. Sourced; the sourcing script sets
# $dosbox, $tmp (scratch space), $board (mounted as C:) and the array
# cleanup_pids, which its cleanup ends.

# Starts DOSBox for node N running the given DOS lines after mounting the
# board as C:; sets dos_pid. Sound, MIDI and the rest are off.
start_dos() { # start_dos NODE LINE...
  local node=$1 conf=$tmp/node$1.conf
  shift
  {
    printf '[sdl]\nfullscreen=false\n'
    printf '[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n'
    printf '[sblaster]\nsbtype=none\n[gus]\ngus=false\n[speaker]\npcspeaker=false\ntandy=off\n'
    printf '[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n'
    printf '[autoexec]\nmount c %s\nc:\nSET WCNODEID=%s\n' "$board" "$node"
    printf '%s\n' "$@" exit
  } >"$conf"
  "$dosbox" -conf "$conf" >"$tmp/dosbox$node.out" 2>&1 &
  dos_pid=$!
  cleanup_pids+=("$dos_pid")
}
