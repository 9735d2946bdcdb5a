#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build tree into a temporary DESTDIR with prefix /usr, as the
# package does, and checks that exactly the expected files land where desktops
# look for them (applications, metainfo, the hicolor icon theme, libexec, the
# web engine module in its private library folder, manual pages, the package's
# copyright and changelog), that the manual pages render, that
# the desktop file and the metainfo validate, and that the installed app starts
# its installed studio server.
#   install_tree_test.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 app_id=$2 version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

# Every installed file, relative to the prefix; programs are marked with "*".
expected=(
  "bin/halvane-pocket-cell*"
  "libexec/halvane-studio*"
  "lib/halvane-pocket-cell/halvane-pocket-cell-web-engine.so"
  "share/applications/$app_id.desktop"
  "share/metainfo/$app_id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$app_id.svg"
  "share/icons/hicolor/symbolic/apps/$app_id-symbolic.svg"
  "share/man/man1/halvane-pocket-cell.1.gz"
  "share/man/man1/halvane-studio.1.gz"
  "share/doc/halvane-pocket-cell/copyright"
  "share/doc/halvane-pocket-cell/changelog.gz"
)
for entry in "${expected[@]}"; do
  path="$root/usr/${entry%\*}"
  [[ -f $path ]] || fail "not installed: /usr/${entry%\*}"
  if [[ $entry == *\* ]]; then [[ -x $path ]] || fail "not executable: /usr/${entry%\*}"; fi
done
installed=$(cd "$root/usr" && find . -type f -printf '%P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]%\*}" | sort)
[[ $installed == "$wanted" ]] || fail "installed files differ from the expected list:
$(diff <(echo "$wanted") <(echo "$installed") || true)"

desktop="$root/usr/share/applications/$app_id.desktop"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop file"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejects the metainfo"

# The entries name what is installed.
grep -qx "Icon=$app_id" "$desktop" || fail "desktop file does not name the icon $app_id"
grep -qx "Exec=halvane-pocket-cell" "$desktop" || fail "desktop file Exec"
# X11 window managers match the window class, which GTK takes from the program name.
grep -qx "StartupWMClass=halvane-pocket-cell" "$desktop" || fail "desktop file StartupWMClass"
grep -qx "X-Purism-FormFactor=Workstation;Mobile;" "$desktop" || fail "desktop file form factors"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -q "<icon type=\"stock\">$app_id</icon>" "$metainfo" || fail "metainfo icon"
grep -q "<project_license>Apache-2.0</project_license>" "$metainfo" || fail "metainfo licence"
grep -q "<release version=\"$version\" " "$metainfo" || fail "metainfo has no release entry for $version"

# Each manual page renders without complaint and states the installed version.
for page in halvane-pocket-cell halvane-studio; do
  file="$root/usr/share/man/man1/$page.1.gz"
  gzip -t "$file" || fail "$page.1.gz is not gzip"
  rendered=$(zcat "$file" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>"$root/man.err") || fail "man $page"
  [[ ! -s $root/man.err ]] || fail "man $page warns: $(cat "$root/man.err")"
  grep -q "Halvane Pocket Cell $version" <<<"$rendered" || fail "man $page names no version $version"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$root/usr/share/doc/halvane-pocket-cell/copyright" || fail "copyright is not machine-readable"

# The installed programs answer, and the installed app finds the installed
# helper (it is outside the build tree, so no other one would do).
TMPDIR="$root" timeout 60 "$root/usr/bin/halvane-pocket-cell" --version --snapshot "$root/version.png" \
  >/dev/null 2>"$root/version.err" || fail "installed --version: $(cat "$root/version.err")"
grep -qx "halvane-pocket-cell $version" "$root/version.err" || fail "installed --version: $(cat "$root/version.err")"
"$root/usr/libexec/halvane-studio" --help | grep -q "usage: halvane-studio" || fail "installed helper --help"
if (exec 3<>/dev/tcp/127.0.0.1/18788) 2>/dev/null; then
  fail "something listens on 127.0.0.1:18788; this test needs the port closed"
fi
status=0
TMPDIR="$root" timeout 60 "$root/usr/bin/halvane-pocket-cell" --tab studio --snapshot "$root/studio.png" \
  >"$root/app.out" 2>"$root/app.err" || status=$?
[[ $status == 0 ]] || fail "installed app exited $status: $(cat "$root/app.err")"
# Only the app's own lines count: GTK and the web process may add theirs.
! grep -E '^halvane-pocket-cell: |halvane-pocket-cell-DEBUG' "$root/app.err" ||
  fail "installed app wrote to standard error: $(cat "$root/app.err")"
echo "install tree: ok"
