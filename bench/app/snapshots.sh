#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Takes the app's --snapshot of the native tabs with every scenario at a given
# text scaling, and optionally compares each with the same file in a reference
# folder.
#
#   bench/app/snapshots.sh APP OUT_DIR [SCALE] [REFERENCE_DIR]
# Run on a display with GSK_RENDERER=cairo: xvfb-run -a -s "-screen 0 1280x1024x24
# -noreset" at SCALE 1; scripts/wayland-session for any other SCALE. GTK takes the
# text scaling from the desktop: on Wayland from GNOME's text-scaling-factor
# (given here through a GSettings keyfile, as "Large Text" sets it), on X11 from
# the X server's Xft.dpi resource, which this script does not set.
# The native tabs and the scenarios come from the app's own tables, through the
# build tree's hpc_key_lists (next to the app's build folder, or HPC_KEY_LISTS).
set -euo pipefail
app=$1 out=$2 scale=${3:-1} reference=${4:-}
key_lists=${HPC_KEY_LISTS:-$(dirname "$app")/../dashboard/hpc_key_lists}
if [[ ! -x $key_lists ]]; then
  echo "snapshots.sh: no key list tool at $key_lists; build hpc_key_lists and name it in HPC_KEY_LISTS" >&2
  exit 2
fi
tabs=$("$key_lists" native-tabs)
scenarios=$("$key_lists" scenarios)
if [[ $scale != 1 && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "snapshots.sh: a text scaling other than 1 needs a Wayland display (scripts/wayland-session)" >&2
  exit 2
fi
mkdir -p "$out"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/glib-2.0/settings"
printf '[org/gnome/desktop/interface]\ntext-scaling-factor=%s\n' "$scale" >"$config/glib-2.0/settings/keyfile"
for tab in $tabs; do
  for scenario in $scenarios; do
    png="$out/$tab-$scenario.png"
    GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$config TMPDIR=$config HALVANE_POCKET_CELL_STUDIO=/nonexistent \
      "$app" --tab "$tab" --scenario "$scenario" --snapshot "$png" >/dev/null
    if [[ -n $reference ]]; then
      "$(dirname "$0")/compare_pixels.py" "$reference/$tab-$scenario.png" "$png"
    fi
  done
done
