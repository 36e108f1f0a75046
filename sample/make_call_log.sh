#!/usr/bin/env bash
# Writes a call log of six weeks of earlier calls for the sample board, so
# that the statistics have something to show: a few calls a day, most of
# them in the evening, none on two days. The dates are those before today,
# whenever it runs.
# Usage: make_call_log.sh LOG
set -euo pipefail
make_call_log() {
  local log=$1 seed=7 ago calls k hour node
  : >"$log"
  for ((ago = 42; ago >= 1; ago--)); do
    ((ago == 9 || ago == 10)) && continue
    local day
    day=$(date -d "$ago days ago" +%Y-%m-%d)
    calls=$((2 + (ago * 5 + 3) % 7))
    for ((k = 0; k < calls; k++)); do
      seed=$(((seed * 1103515245 + 12345) % 2147483648))
      if ((seed % 3 == 0)); then hour=$((seed / 7 % 24)); else hour=$((18 + seed / 7 % 5)); fi
      node=$((1 + seed / 13 % 4))
      local time
      time=$(printf '%02d:%02d' "$hour" "$((seed / 31 % 60))")
      printf '{"node":%d,"name":"CALLER %d","location":"Anytown, ST","rate":"2400","baud":2400,"date":"%s","time":"%s","when":"%s"}\n' \
        "$node" "$((seed % 500))" "$day" "$time" "$(date -d "$day $time" +%Y-%m-%dT%H:%M:00%:z)" >>"$log"
    done
  done
}
make_call_log "$1"
