#!/usr/bin/env bash
# Draws the program's icon with ImageMagick: a master at 256 pixels, scaled down to the twelve
# sizes the program carries (zandrel-N.png) and joined with the master into zandrel.ico for
# Windows (Explorer's large views and the Start menu's tiles take the 256-pixel one).
# Run from any folder; writes beside this script.
set -euo pipefail
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

# A blue-to-green tile; on it a white picture card with hills and a sun, and an orange arrow
# leaving the card to the lower right.
convert -size 256x256 xc:none \
    \( -size 256x256 gradient:'#1565c0-#2e9d4a' \
       \( -size 256x256 xc:black -fill white -draw 'roundrectangle 8,8 247,247 44,44' \) \
       -alpha off -compose copy_opacity -composite \) -compose over -composite \
    -fill white -stroke '#0d3c6e' -strokewidth 6 -draw 'roundrectangle 40,48 176,164 14,14' \
    -stroke none -fill '#4fc3f7' -draw 'rectangle 52,60 164,152' \
    -fill '#2e7d32' -draw 'polygon 52,152 92,96 122,132 138,114 164,152' \
    -fill '#ffd54f' -draw 'circle 138,82 138,96' \
    -fill '#ff8f00' -stroke white -strokewidth 6 \
    -draw 'polygon 150,170 196,170 196,146 236,192 196,238 196,214 150,214' \
    "$master"

sizes=(16 20 22 24 28 30 32 36 40 48 56 64)
pngs=()
for size in "${sizes[@]}"; do
    convert "$master" -filter Lanczos -resize "${size}x${size}" -strip \
        "PNG32:zandrel-$size.png"
    pngs+=("zandrel-$size.png")
done
# The 256-pixel image is stored as an 8-bit RGBA PNG, the one form Windows reads at that size.
large=$(mktemp --suffix=.png)
trap 'rm -f "$master" "$large"' EXIT
convert "$master" -depth 8 -strip "PNG32:$large"
convert "${pngs[@]}" "$large" zandrel.ico
