#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60), starting from the seeds in fuzz/corpus. Findings
# are written to build-fuzz/findings/<target>/ and make the script fail.
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
cmake --build --preset fuzz --target make_nodeinfo >/dev/null
status=0
for target in config nodeinfo savefile doorsys write_entry calllog interbbs; do
  corpus=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  for seed in fuzz/corpus/$target/*; do
    if [ "$target" = nodeinfo ]; then
      # Node records are described as text and built here; the target reads
      # node 2's record and what follows it.
      build-fuzz/make_nodeinfo "$seed" "$corpus/.full"
      tail -c +477 "$corpus/.full" > "$corpus/$(basename "$seed" .txt)"
      rm -f "$corpus/.full"
    else
      cp "$seed" "$corpus/"
    fi
  done
  echo "== ${target}_fuzz for ${seconds}s"
  if ! build-fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 "$corpus" 2>build-fuzz/$target.log; then
    status=1
    tail -40 build-fuzz/$target.log
  fi
  grep -E '^stat::number_of_executed_units|^Done' build-fuzz/$target.log || tail -3 build-fuzz/$target.log
done
exit $status
