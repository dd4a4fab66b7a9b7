#!/usr/bin/env bash
# draw-icon-panels.sh ICO OUT.png: the icon's 16, 24 and 32 pixel images from ICO on a dark
# panel (top row) and a light one (bottom row), each first at its own size and then enlarged
# four times, pixel for pixel; for judging the icon where a task bar or a menu shows it.
# Needs icotool (icoutils) and ImageMagick's convert.
set -euo pipefail
ico=$1 out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
icotool --extract --output "$work" "$ico"

# row COLOUR: one panel of that colour with the three sizes, as they are and enlarged.
row() {
    local colour=$1 size image cells=()
    for size in 16 24 32; do
        image=$(ls "$work"/*_"${size}x${size}"x32.png)
        convert -size 48x48 "xc:$colour" "$image" -gravity center -composite \
            "$work/small-$size-$colour.png"
        cells+=("$work/small-$size-$colour.png")
    done
    for size in 16 24 32; do
        image=$(ls "$work"/*_"${size}x${size}"x32.png)
        convert -size 160x160 "xc:$colour" \( "$image" -filter point -resize 400% \) \
            -gravity center -composite "$work/large-$size-$colour.png"
        cells+=("$work/large-$size-$colour.png")
    done
    convert -background "$colour" -gravity center "${cells[@]}" +append "$work/row-$colour.png"
}
row '#202020'
row '#f3f3f3'
convert "$work/row-#202020.png" "$work/row-#f3f3f3.png" -append -depth 8 -strip "$out"
