#!/usr/bin/env bash
# Renders the hand-written SVG pictures of app/data/art into the PNG files the program loads:
# the menu pictures, the logo and the toolkit badge into app/data/pixmaps, the program icon in
# four sizes into app/data/icons. The PNGs are committed; run this after editing a drawing.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
art=$top/app/data/art
pixmaps=$top/app/data/pixmaps
icons=$top/app/data/icons
mkdir -p "$pixmaps" "$icons"

render() { # svg, width, height, png
  rsvg-convert --width "$2" --height "$3" --format png --output "$4" "$1"
}

for name in about help web; do
  render "$art/$name.svg" 16 16 "$pixmaps/$name.png"
done
render "$art/logo.svg" 64 64 "$pixmaps/logo.png"
render "$art/gtk.svg" 64 24 "$pixmaps/gtk.png"

# The 16-pixel icon has its own drawing, laid out on the pixel grid.
for size in 48 32 24; do
  render "$art/icon.svg" "$size" "$size" "$icons/gardora-$size.png"
done
render "$art/icon16.svg" 16 16 "$icons/gardora-16.png"
