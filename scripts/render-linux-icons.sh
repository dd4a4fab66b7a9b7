#!/usr/bin/env bash
# Draws the hicolor PNGs of the Linux package from resources/icons/favicon.svg. Run it after
# changing the SVG and commit the result; building does not need rsvg-convert.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 24 32 48 64 128 256; do
    out=resources/linux/icons/${size}x${size}/sorvane.png
    mkdir -p "$(dirname "$out")"
    rsvg-convert --width "$size" --height "$size" resources/icons/favicon.svg --output "$out"
done
