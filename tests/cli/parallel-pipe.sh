#!/usr/bin/env bash
# Converts a few hundred small pictures the way the README converts millions: their paths
# on standard input, cut by GNU parallel into shards (--pipe -N), one zandrel-convert per
# shard with --keep-going. Checks every output against the same picture converted alone,
# and what the exit status and the shards' summaries say about one broken file.
#   parallel-pipe.sh ZANDREL_CONVERT FIXTURE_DIR
set -euo pipefail
convert=$1 fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

pictures=(photo.jpg alpha.png palette.gif bitmap.bmp scan.tiff anim.gif)
mkdir "$work/in" "$work/out" "$work/alone"
for picture in "${pictures[@]}"; do
    "$convert" --quiet --to png --out "$work/alone" "$fixtures/$picture"
done
for i in $(seq 1 300); do
    picture=${pictures[i % ${#pictures[@]}]}
    ln "$fixtures/$picture" "$work/in/$i-$picture" 2> /dev/null || cp "$fixtures/$picture" "$work/in/$i-$picture"
done
cp "$fixtures/text.txt" "$work/in/broken.png"

status=0
find "$work/in" -type f | sort |
    parallel --will-cite --pipe -N 50 -j 2 \
        "$convert" --to png --out "$work/out" --keep-going --quiet - \
        2> "$work/errors" || status=$?

# parallel's status is the number of failed shards: the one holding broken.png.
[ "$status" -eq 1 ] || fail "parallel exited with $status, not 1: $(cat "$work/errors")"
grep -qx "$work/in/broken.png: Invalid image." "$work/errors" || fail "no line for broken.png"
summaries=$(grep -E '^[0-9]+ converted, [0-9]+ failed$' "$work/errors")
[ "$(wc -l <<< "$summaries")" -eq 7 ] || fail "not one summary per shard: $summaries"
converted=$(awk '{c += $1; f += $3} END {print c, f}' <<< "$summaries")
[ "$converted" = "300 1" ] || fail "the summaries add up to '$converted', not '300 1'"

for i in $(seq 1 300); do
    picture=${pictures[i % ${#pictures[@]}]}
    cmp -s "$work/out/$i-${picture%.*}.png" "$work/alone/${picture%.*}.png" ||
        fail "$i-${picture%.*}.png differs from ${picture%.*}.png converted alone"
done
[ "$(ls "$work/out" | wc -l)" -eq 300 ] || fail "$(ls "$work/out" | wc -l) files written, not 300"
echo "300 pictures in 7 shards: every output as converted alone; broken.png reported"
