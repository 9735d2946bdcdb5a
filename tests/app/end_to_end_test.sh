#!/usr/bin/env bash
# Runs the real binary as a user would: every start prints the console line and
# leaves the receipt; --snapshot writes the PNG and quits 0, or 1 with one line
# on standard error when the PNG cannot be written.
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {  # name, then the app's arguments; leaves status, out and err
  local name=$1; shift
  status=0
  TMPDIR="$work" timeout 60 "$app" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  out=$(cat "$work/$name.out")
}

run native --tab sensors --scenario hurricane --snapshot "$work/native.png"
[[ $status == 0 ]] || fail "native snapshot exited $status: $(cat "$work/native.err")"
[[ $out == "HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0x7d13c5d78983184c tab=sensors scenario=hurricane" ]] ||
  fail "console line: $out"
[[ $(head -c 8 "$work/native.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "native.png is not a PNG"
grep -q '"activeTab": *"sensors"' "$work/halvane_pocket_cell_selftest.json" || fail "receipt"

# A web tab settles whether or not a studio server answers.
run studio --tab studio --snapshot "$work/studio.png"
[[ $status == 0 ]] || fail "studio snapshot exited $status: $(cat "$work/studio.err")"
[[ -s $work/studio.png ]] || fail "studio.png missing"

run unwritable --snapshot "$work/missing/dir/x.png"
[[ $status == 1 ]] || fail "unwritable snapshot exited $status"
grep -q "cannot write snapshot $work/missing/dir/x.png" "$work/unwritable.err" || fail "stderr: $(cat "$work/unwritable.err")"
[[ $out == *"tab=almanack scenario=quiet" ]] || fail "console line missing on a failed snapshot: $out"
echo "end-to-end: ok"
