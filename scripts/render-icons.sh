#!/usr/bin/env bash
# Draws the program's icons from resources/icons/favicon.svg: the hicolor PNGs of the Linux
# package and the Windows icon favicon.ico (the window's, the .exe's and the installer's),
# in the same seven sizes. Run it after changing the SVG and commit the result; building does
# not need rsvg-convert or icotool (packages librsvg2-bin and icoutils).
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(16 24 32 48 64 128 256)
pngs=()
for size in "${sizes[@]}"; do
    out=resources/linux/icons/${size}x${size}/sorvane.png
    mkdir -p "$(dirname "$out")"
    rsvg-convert --width "$size" --height "$size" resources/icons/favicon.svg --output "$out"
    pngs+=("$out")
done
# The sizes up to 128 as 32-bit bitmaps, which every Windows reads; 256 as PNG, as Windows
# keeps its largest size.
icotool --create --output resources/icons/favicon.ico "${pngs[@]:0:6}" --raw "${pngs[6]}"
