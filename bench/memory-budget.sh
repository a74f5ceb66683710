#!/usr/bin/env bash
# Peak memory of a run of large pictures with and without a memory budget.
#   bench/memory-budget.sh ZANDREL_CONVERT [COUNT] [SIDE]
# Makes COUNT grey PNGs of SIDE x SIDE pixels (black, a few hundred KB each) with Python's zlib
# (ImageMagick's default resource policy refuses pictures this large), converts them to BMP with --jobs COUNT under a budget
# the size of about one file's cost and under one large enough for all, and prints the
# peak resident memory and the wall time /usr/bin/time reports for each.
set -euo pipefail
convert_program=$1 count=${2:-8} side=${3:-12000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out"
python3 - "$side" "$work/in/0.png" <<'PY'
import struct, sys, zlib
side, path = int(sys.argv[1]), sys.argv[2]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
pixels = zlib.compressobj(9)
row = bytes(side + 1)  # filter byte 0, then black
data = b"".join(pixels.compress(row) for _ in range(side)) + pixels.flush()
with open(path, "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
              + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY
for ((i = 1; i < count; i++)); do cp "$work/in/0.png" "$work/in/$i.png"; done
frame_mib=$((side * side / 1048576))
echo "$count PNGs of ${side}x${side} grey ($(du -k "$work/in/0.png" | cut -f1) KB each, frame $frame_mib MiB)"
for memory in 100% $((frame_mib * 5))M; do
    rm -f "$work/out"/*
    /usr/bin/time -f "%M %e" -o "$work/time" \
        "$convert_program" --quiet --jobs "$count" --memory "$memory" --to bmp --out "$work/out" \
        "$work/in"/*.png
    read -r peak_kib seconds < "$work/time"
    echo "--memory $memory: peak $((peak_kib / 1024)) MiB, ${seconds} s"
done
