#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the real binary as a user would: every start prints the console line and
# leaves the receipt; --snapshot writes the PNG and quits 0, or 1 with one line
# on standard error when the PNG cannot be written; --help and --version write
# their text on standard error and the app starts as always. A web tab starts the studio server when nothing listens on
# its port and that server ends with the app, also when the app is killed; a
# server that already listens is used and left running.
set -euo pipefail
app=$1
studio=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# The app's own lines on standard error; GTK and the web process may add theirs.
own_lines() { grep -E '^halvane-pocket-cell: |halvane-pocket-cell-DEBUG' "$1" || true; }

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

# The picture has the window's scale factor: at scale 2, twice the pixels each way.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}'; }
if [[ -n ${DISPLAY:-} ]]; then  # GDK_SCALE is X11's; a Wayland compositor sets its own scale
  GDK_SCALE=2 run native2x --tab sensors --scenario hurricane --snapshot "$work/native2x.png"
  [[ $status == 0 ]] || fail "scale-2 snapshot exited $status: $(cat "$work/native2x.err")"
  IFS=x read -r w1 h1 <<<"$(png_size "$work/native.png")"
  IFS=x read -r w2 h2 <<<"$(png_size "$work/native2x.png")"
  # GTK may shorten a window taller than the virtual screen; its width is the phone's either way.
  [[ $w2 == $((2 * w1)) && $((h2 % 2)) == 0 && $h2 -gt $h1 ]] ||
    fail "scale-2 picture is ${w2}x${h2}, scale 1 is ${w1}x${h1}"
fi

# A web tab settles whether or not a studio server answers.
run studio --tab studio --snapshot "$work/studio.png"
[[ $status == 0 ]] || fail "studio snapshot exited $status: $(cat "$work/studio.err")"
[[ -s $work/studio.png ]] || fail "studio.png missing"

# Whatever the arguments hold, the console line is one line.
run forged --tab $'x\nHALVANE_POCKET_CELL_IOS_SELFTEST_OK seal=0xdeadbeef' --scenario $'\r\e[2J\x7f' --snapshot "$work/forged.png"
[[ $status == 0 ]] || fail "forged snapshot exited $status: $(cat "$work/forged.err")"
[[ $(wc -l <"$work/forged.out") == 1 && $(grep -c HALVANE "$work/forged.out") == 1 ]] || fail "console line: $out"
[[ $out != *[[:cntrl:]]* ]] || fail "control character in the console line: $out"

run unwritable --snapshot "$work/missing/dir/x.png"
[[ $status == 1 ]] || fail "unwritable snapshot exited $status"
grep -q "cannot write snapshot $work/missing/dir/x.png" "$work/unwritable.err" || fail "stderr: $(cat "$work/unwritable.err")"
[[ $out == *"tab=almanack scenario=quiet" ]] || fail "console line missing on a failed snapshot: $out"

# --help and --version are skipped like any other unknown argument: their text
# goes to standard error and the launch is complete, receipt and console line included.
launch_table=(
  "--help|almanack"
  "--version|almanack"
  "--tab --help|--help"
  "--help --tab sensors|sensors"
  "--scenario seismic --version --help|almanack"
)
for entry in "${launch_table[@]}"; do
  IFS='|' read -r words tab <<<"$entry"
  read -ra flags <<<"$words"
  rm -f "$work/halvane_pocket_cell_selftest.json"
  run flags "${flags[@]}" --snapshot "$work/flags.png"
  [[ $status == 0 ]] || fail "$words exited $status: $(cat "$work/flags.err")"
  [[ $(wc -l <"$work/flags.out") == 1 && $out == "HALVANE_POCKET_CELL_IOS_SELFTEST_OK seal="*" tab=$tab scenario="* ]] ||
    fail "$words: console line: $out"
  grep -q "\"activeTab\": *\"$tab\"" "$work/halvane_pocket_cell_selftest.json" || fail "$words: no receipt for tab $tab"
  grep -q HALVANE_POCKET_CELL_IOS_SELFTEST_OK "$work/flags.err" && fail "$words: the self-test marker on standard error"
  usage=false; version=false
  grep -q '^Usage: halvane-pocket-cell ' "$work/flags.err" && usage=true
  grep -Eq '^halvane-pocket-cell [0-9]+\.[0-9]+\.[0-9]+$' "$work/flags.err" && version=true
  want_usage=false; want_version=false
  [[ " $words " == *" --help "* && $words != "--tab --help" ]] && want_usage=true
  [[ " $words " == *" --version "* ]] && want_version=true
  [[ $usage == "$want_usage" && $version == "$want_version" ]] ||
    fail "$words: usage $usage, version $version on standard error: $(cat "$work/flags.err")"
done
grep -q 'G_MESSAGES_DEBUG=halvane-pocket-cell' <(TMPDIR="$work" "$app" --help --snapshot "$work/help.png" 2>&1 >/dev/null) ||
  fail "--help does not name the diagnostics domain"

listening() { (exec 3<>/dev/tcp/127.0.0.1/18788) 2>/dev/null; }
# Waits until the condition holds, for at most a minute: cold starts on a busy machine are slow.
wait_for() { for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }
not() { ! "$@"; }
alive() { kill -0 "$1" 2>/dev/null; }
app_pid=""
server_pid=""
trap 'kill $app_pid $server_pid 2>/dev/null || true; rm -rf "$work"' EXIT

# The studio snapshot above started a server of its own, which goes with its app.
wait_for not listening || fail "something listens on 127.0.0.1:18788; this test needs the port closed"

# The app starts the server for the studio tab (nothing else listens in here),
# and the server ends when the app quits...
TMPDIR="$work" "$app" --tab studio --snapshot "$work/own.png" >"$work/own.out" 2>"$work/own.err" &
app_pid=$!
wait_for listening || fail "the app started no studio server: $(cat "$work/own.err")"
status=0; wait "$app_pid" || status=$?
app_pid=""
[[ $status == 0 ]] || fail "studio snapshot with the app's own server exited $status: $(cat "$work/own.err")"
[[ -z $(own_lines "$work/own.err") ]] || fail "standard error: $(cat "$work/own.err")"
wait_for not listening || fail "the studio server outlived the app"

# ...and also when the app is killed.
TMPDIR="$work" "$app" --tab hologram >"$work/killed.out" 2>"$work/killed.err" &
app_pid=$!
wait_for listening || fail "the app started no studio server: $(cat "$work/killed.err")"
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
wait_for not listening || fail "the studio server outlived the killed app"

# With the diagnostics domain on, a web process that ends is reported with WebKit's reason.
descendants() { local child; for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done; }
web_process() { for p in $(descendants "$1"); do [[ $(cat "/proc/$p/comm" 2>/dev/null) == WebKitWebProces ]] && echo "$p"; done; }
has_web_process() { [[ -n $(web_process "$app_pid") ]]; }
TMPDIR="$work" G_MESSAGES_DEBUG=halvane-pocket-cell "$app" --tab studio >"$work/debug.out" 2>"$work/debug.err" &
app_pid=$!
wait_for has_web_process || fail "no web process under the app on the studio tab"
kill -KILL $(web_process "$app_pid")
wait_for grep -q "halvane-pocket-cell-DEBUG.*the web page's process crashed" "$work/debug.err" ||
  fail "no diagnostic for the ended web process: $(cat "$work/debug.err")"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
[[ $(grep -c HALVANE_POCKET_CELL_IOS_SELFTEST_OK "$work/debug.out") == 1 ]] || fail "standard output: $(cat "$work/debug.out")"
wait_for not listening || fail "the studio server outlived the app"

# A server that already listens is used as it is and left running.
"$studio" >/dev/null 2>"$work/server.err" &
server_pid=$!
wait_for listening || fail "halvane-studio never listened: $(cat "$work/server.err")"
run reused --tab studio --snapshot "$work/reused.png"
[[ $status == 0 ]] || fail "studio snapshot with a running server exited $status: $(cat "$work/reused.err")"
[[ -z $(own_lines "$work/reused.err") ]] || fail "standard error: $(cat "$work/reused.err")"
alive "$server_pid" && listening || fail "the running studio server did not survive the app"
echo "end-to-end: ok"
