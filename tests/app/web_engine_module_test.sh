#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The real binary links no WebKit library, and when its web engine module is
# missing or broken it still starts on the studio tab: console line, snapshot,
# exit 0, and one line of its own on standard error.
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

needed=$(readelf -d "$app" | grep NEEDED || true)
! grep -Eiq 'webkit|javascriptcore|soup' <<<"$needed" || fail "the executable links the web engine: $needed"

printf 'not a shared object\n' >"$work/broken.so"
for module in "$work/missing.so" "$work/broken.so"; do
  status=0
  HALVANE_POCKET_CELL_WEB_ENGINE=$module TMPDIR=$work timeout 60 "$app" --tab studio --snapshot "$work/studio.png" \
    >"$work/out" 2>"$work/err" || status=$?
  [[ $status == 0 ]] || fail "$module: exited $status: $(cat "$work/err")"
  [[ $(cat "$work/out") == "HALVANE_POCKET_CELL_IOS_SELFTEST_OK "*" tab=studio scenario=quiet" ]] ||
    fail "$module: console line: $(cat "$work/out")"
  [[ -s $work/studio.png ]] || fail "$module: no snapshot"
  ours=$(grep -c '^halvane-pocket-cell: ' "$work/err" || true)
  [[ $ours == 1 ]] || fail "$module: $ours lines of ours on stderr: $(cat "$work/err")"
  grep -q "^halvane-pocket-cell: web view unavailable: .*$(basename "$module")" "$work/err" ||
    fail "$module: stderr: $(cat "$work/err")"
  rm -f "$work/studio.png"
done
echo "web engine module: ok"
