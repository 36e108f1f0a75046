#!/usr/bin/env bash
# The last callers' page and the statistics page of a real run, in headless
# Chromium at 400, 800 and 1,280 px (widths_check.mjs): every column there,
# no scroll bar of the page, no text under 12 px, both charts alike, and no
# accessibility violation. The board is the sample's, with a caller whose
# name and place are long single words, and six weeks of calls with quiet
# hours. The screenshots are left in BUILD_DIR/web-widths/ to look at.
# Usage: widths_test.sh KESTREL MAKE_NODEINFO SOURCE_DIR BUILD_DIR
set -uo pipefail
kestrel=$1 make_nodeinfo=$2 source_dir=$3 build_dir=$4
web=$source_dir/tests/web

if ! command -v chromium >/dev/null || ! command -v node >/dev/null ||
  ! [[ -d $web/node_modules/axe-core && -d $web/node_modules/puppeteer-core ]]; then
  what="chromium, node or the npm modules of tests/web (npm ci --prefix tests/web)"
  if [[ ${CI-} == true ]]; then
    echo "FAIL  $what missing (required under CI)"
    exit 1
  fi
  echo "$what missing: skipped"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
board=$tmp/c
mkdir -p "$board/WC/BULL"
cp "$source_dir/sample/board/WC/KESTREL.CFG" "$board/WC/"
{
  sed "s/|2026-12-21|/|$(date +%Y-%m-%d)|/" "$source_dir/sample/board/WC/NODES.TXT"
  echo "6|20|BARTHOLOMEWMONTGOMERYSMYTHE|CHARGOGGAGOGGMANCHAUGGAGOG|57600|$(date +%Y-%m-%d)|00:05:00"
} >"$tmp/nodes.txt"
"$make_nodeinfo" "$tmp/nodes.txt" "$board/WC/NODEINFO.DAT" || exit 1
"$source_dir/sample/make_call_log.sh" "$board/WC/CALLS.LOG" || exit 1
for node in 1 2 4 5 6; do
  (cd "$board/WC" && env -i KESTREL_DRIVE_C="$board" PATH='C:\WC' WCNODEID=$node \
    "$kestrel" --unattended </dev/null >/dev/null 2>&1) || {
    echo "FAIL  the run on node $node"
    exit 1
  }
done

shots=$build_dir/web-widths
mkdir -p "$shots"
status=0
for page in LASTCALL STATS; do
  echo "---- $page.HTM"
  node "$web/widths_check.mjs" "$board/WC/BULL/$page.HTM" "$shots/$page" || status=1
done
echo "screenshots: $shots"
exit $status
