#!/usr/bin/env bash
# Regenerates the PNG decoder fixtures in tests/formats/png/fixtures and their reference renderings.
# Most variants come from ImageMagick; Pillow writes the palette and grey pictures with a
# tRNS entry; a few chunk-level variants (16-bit RGB with tRNS, an eXIf chunk, an absurd
# declared size) are written with Python's struct and zlib.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
cd "$out"
rm -f ./*.png ./*.pam

# convert with metadata stripped, so that a rerun writes the same bytes.
im() { convert "${@:1:$#-1}" -strip -define png:exclude-chunks=date,time "${@: -1}"; }

# A 24x16 picture (kept at 16 bits per sample until written): a colour gradient with a few flat shapes, and an alpha ramp beside it.
convert -size 16x24 gradient:'#ff2000-#0030ff' -rotate 90 \
    -fill '#ffff00' -draw 'rectangle 2,2 7,7' \
    -fill '#00c040' -draw 'circle 16,8 19,8' \
    -fill white -draw 'point 22,14' -fill black -draw 'point 1,14' "$tmp/base.miff"
convert -size 16x24 gradient:white-'#000000' -rotate 90 "$tmp/ramp.miff"
convert "$tmp/base.miff" "$tmp/ramp.miff" -alpha off -compose CopyOpacity -composite \
    "$tmp/alpha.miff"

im "$tmp/base.miff" png24:rgb8.png
im "$tmp/alpha.miff" png32:rgba8.png
im "$tmp/base.miff" -depth 16 png48:rgb16.png
im "$tmp/alpha.miff" -depth 16 png64:rgba16.png
im "$tmp/base.miff" -interlace PNG png24:rgb8-interlaced.png
im "$tmp/alpha.miff" -depth 16 -interlace PNG png64:rgba16-interlaced.png

for bits in 1 2 4 8; do
    im "$tmp/base.miff" -colorspace Gray -depth "$bits" -define png:color-type=0 \
        -define png:bit-depth="$bits" "gray$bits.png"
done
im "$tmp/base.miff" -colorspace Gray -depth 16 -define png:color-type=0 \
    -define png:bit-depth=16 gray16.png
im "$tmp/base.miff" -colorspace Gray -depth 2 -define png:color-type=0 \
    -define png:bit-depth=2 -interlace PNG gray2-interlaced.png
im "$tmp/base.miff" -colorspace Gray -depth 16 -define png:color-type=0 \
    -define png:bit-depth=16 -interlace PNG gray16-interlaced.png
im "$tmp/alpha.miff" -colorspace Gray -define png:color-type=4 -define png:bit-depth=8 \
    grayalpha8.png
im "$tmp/alpha.miff" -colorspace Gray -depth 16 -define png:color-type=4 \
    -define png:bit-depth=16 grayalpha16.png

colours=(0 2 4 0 16 0 0 0 200)
for bits in 1 2 4 8; do
    im "$tmp/base.miff" -colors "${colours[$bits]}" -define png:color-type=3 \
        -define png:bit-depth="$bits" "palette$bits.png"
done
im "$tmp/base.miff" -colors 4 -define png:color-type=3 -define png:bit-depth=2 \
    -interlace PNG palette2-interlaced.png
im "$tmp/base.miff" -colors 16 png8:palette8-png8.png

convert "$tmp/base.miff" -depth 8 "$tmp/base8.png"
/usr/bin/python3 - "$tmp/base8.png" <<'EOF'
import struct, sys, zlib
from PIL import Image

base = Image.open(sys.argv[1]).convert("RGB")

# Palette pictures with partial and binary alpha in tRNS.
p = base.quantize(colors=12, dither=Image.Dither.NONE)
p.save("palette4-trns.png", bits=4, transparency=bytes([0, 64, 128, 200]))
base.quantize(colors=40, dither=Image.Dither.NONE).save("palette8-trns.png", transparency=2)

# Grey with one transparent grey level; RGB with one transparent colour.
grey = base.convert("L")
grey.save("gray8-trns.png", transparency=grey.getpixel((0, 0)))
base.save("rgb8-trns.png", transparency=base.getpixel((3, 3)))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(ihdr, rows, extra=b""):
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# 16-bit RGB with a tRNS colour, and 16-bit grey with a tRNS level: no tool writes these.
w, h = base.size
rgb = [[base.getpixel((x, y)) for x in range(w)] for y in range(h)]
rows16 = [b"".join(struct.pack(">3H", r * 256 + x * 7, g * 257, b * 257) for x, (r, g, b)
                   in enumerate(row)) for row in rgb]
key = rgb[3][3]
trns = chunk(b"tRNS", struct.pack(">3H", key[0] * 256 + 21, key[1] * 257, key[2] * 257))
open("rgb16-trns.png", "wb").write(
    png(struct.pack(">IIBBBBB", w, h, 16, 2, 0, 0, 0), rows16, trns))
levels = [[(x * 2731 + y * 4001) & 0xFFFF for x in range(w)] for y in range(h)]
levels[5][5] = levels[0][0]
rowsg = [b"".join(struct.pack(">H", v) for v in row) for row in levels]
open("gray16-trns.png", "wb").write(
    png(struct.pack(">IIBBBBB", w, h, 16, 0, 0, 0, 0), rowsg,
        chunk(b"tRNS", struct.pack(">H", levels[0][0]))))

# An eXIf chunk (big-endian TIFF block) with orientation 6 before the image data.
exif = (b"MM\0\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1) +
        struct.pack(">HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack(">I", 0))
rows8 = [bytes(v for px in row for v in px) for row in rgb]
open("exif-orientation6.png", "wb").write(
    png(struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0), rows8, chunk(b"eXIf", exif)))

# A two-entry palette whose 2-bit pixels use indices 0 to 3.
open("index-beyond-plte.png", "wb").write(
    png(struct.pack(">IIBBBBB", 4, 2, 2, 3, 0, 0, 0), [bytes([0b00011011])] * 2,
        chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0]))))

# A valid header that declares 100000 x 100000 pixels, followed by a tiny IDAT.
open("huge-dimensions.png", "wb").write(
    png(struct.pack(">IIBBBBB", 100000, 100000, 8, 0, 0, 0, 0), [b"\0" * 4]))
EOF

eight=$(ls ./*.png | grep -v -e 16 -e huge-dimensions -e index-beyond-plte)
sixteen=$(ls ./*16*.png)
"$here/../render-reference.sh" $eight
DEPTH=16 "$here/../render-reference.sh" $sixteen
