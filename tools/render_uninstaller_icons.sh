#!/usr/bin/env bash
# Renders the uninstaller's hand-written SVG icons (uninstaller/art) into the PNG files it embeds
# (uninstaller/icons): the program icon at 48 pixels and the dialog's picture at 48, 32, 24 and
# 16 pixels. The PNGs are committed; run this after editing a drawing. Needs rsvg-convert.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
art=$top/uninstaller/art
icons=$top/uninstaller/icons
mkdir -p "$icons"
rsvg-convert --width 48 --height 48 --format png --output "$icons/program-48.png" "$art/program.svg"
for size in 48 32 24; do
  rsvg-convert --width "$size" --height "$size" --format png --output "$icons/dialog-$size.png" \
    "$art/dialog.svg"
done
rsvg-convert --width 16 --height 16 --format png --output "$icons/dialog-16.png" "$art/dialog16.svg"
