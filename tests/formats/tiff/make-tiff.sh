#!/usr/bin/env bash
# Regenerates the TIFF fixtures in tests/formats/tiff/fixtures with ImageMagick (and /usr/bin/python3
# where a header is altered by hand), then their reference renderings.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/fixtures
mkdir -p "$out"
cd "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A 40x30 picture: a horizontal red-blue gradient, two flat blocks, a white disc, a black line;
# the alpha version fades from opaque at the top to transparent at the bottom.
convert -size 30x40 gradient:'#ff2000-#2000ff' -rotate 90 \
    -fill '#ffff00' -draw 'rectangle 2,2 9,9' -fill '#00c0c0' -draw 'rectangle 28,18 36,26' \
    -fill white -draw 'circle 20,15 24,15' -fill black -draw 'line 0,29 39,20' \
    "$tmp/base.png"
convert -size 40x30 gradient:white-black "$tmp/fade.png"
convert "$tmp/base.png" "$tmp/fade.png" -alpha off -compose CopyOpacity -composite \
    "$tmp/alpha.png"
# A different second page, which the decoder must not read.
convert -size 24x20 xc:'#208040' "$tmp/page2.png"

rgb() { convert "$tmp/base.png" -depth 8 "$@"; }
rgb -compress None rgb-none.tif
rgb -compress LZW rgb-lzw.tif
rgb -compress Zip rgb-zip.tif
rgb -compress RLE rgb-packbits.tif
rgb -compress JPEG -quality 90 rgb-jpeg.tif
rgb -compress LZW -define tiff:tile-geometry=16x16 rgb-tiled.tif
rgb -compress Zip -interlace Plane rgb-planar.tif
rgb -compress None -interlace Plane -define tiff:tile-geometry=16x16 rgb-planar-tiled.tif
rgb -compress LZW -define tiff:rows-per-strip=7 rgb-strips.tif
rgb -compress None -orient RightTop orientation-6.tif
rgb -compress None -colorspace CMYK cmyk.tif
convert "$tmp/base.png" -depth 16 -compress Zip rgb16.tif
convert "$tmp/base.png" -depth 16 -compress None -define tiff:endian=msb rgb16-msb.tif

convert "$tmp/alpha.png" -depth 8 -compress LZW -define tiff:alpha=unassociated rgba.tif
convert "$tmp/alpha.png" -depth 8 -compress LZW -define tiff:alpha=associated rgba-assoc.tif
convert "$tmp/alpha.png" -depth 16 -compress Zip -define tiff:alpha=unassociated rgba16.tif
convert "$tmp/alpha.png" -depth 8 -compress None -interlace Plane rgba-planar.tif

gray() { convert "$tmp/base.png" -colorspace Gray -type Grayscale "$@"; }
gray -depth 8 -compress LZW gray8.tif
gray -depth 16 -compress Zip gray16.tif
gray -depth 4 -compress None gray4.tif
gray -depth 2 -compress None gray2.tif
gray -depth 8 -compress JPEG -quality 90 gray-jpeg.tif
convert "$tmp/alpha.png" -colorspace Gray -type GrayscaleAlpha -depth 8 -compress LZW \
    graya.tif
convert "$tmp/alpha.png" -colorspace Gray -type GrayscaleAlpha -depth 16 -compress None \
    graya16.tif

# ImageMagick writes 1-bit min-is-black, and min-is-white for Group 4.
bilevel() { convert "$tmp/base.png" -colorspace Gray -threshold 50% -type Bilevel -depth 1 "$@"; }
bilevel -compress None bilevel.tif
bilevel -compress RLE bilevel-packbits.tif
bilevel -compress Group4 bilevel-g4.tif

convert "$tmp/base.png" -colors 200 -type Palette -compress LZW palette8.tif
convert "$tmp/base.png" -colors 12 -type Palette -compress None palette4.tif
convert "$tmp/base.png" -colors 2 -type Palette -depth 1 -compress None palette1.tif

convert "$tmp/base.png" "$tmp/page2.png" -depth 8 -compress LZW multipage.tif

# Pillow writes the directory in front of the strip, so that a cut file keeps its directory.
/usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2])' "$tmp/base.png" ifd-first.tif

# Min-is-white grey, made by hand from an uncompressed min-is-black file: samples inverted,
# PhotometricInterpretation set to 0.
gray -depth 8 -compress None "$tmp/gray8-none.tif"
/usr/bin/python3 - "$tmp/gray8-none.tif" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
assert data[:2] == b'II'
ifd = struct.unpack('<I', data[4:8])[0]
entries = {}
for i in range(struct.unpack('<H', data[ifd:ifd + 2])[0]):
    entry = ifd + 2 + 12 * i
    entries[struct.unpack('<H', data[entry:entry + 2])[0]] = entry

def value(tag):
    entry = entries[tag]
    short = struct.unpack('<H', data[entry + 2:entry + 4])[0] == 3
    return struct.unpack('<H' if short else '<I', data[entry + 8:entry + (10 if short else 12)])[0]

struct.pack_into('<H', data, entries[262] + 8, 0)
offset, length = value(273), value(279)
data[offset:offset + length] = bytes(255 - b for b in data[offset:offset + length])
open('gray8-miniswhite.tif', 'wb').write(bytes(data))
PY

# A 40x30 strip under a header that declares 60000x60000 pixels.
/usr/bin/python3 - <<'PY'
import struct
data = bytearray(open('rgb-none.tif', 'rb').read())
order = '<' if data[:2] == b'II' else '>'
ifd = struct.unpack(order + 'I', data[4:8])[0]
count = struct.unpack(order + 'H', data[ifd:ifd + 2])[0]
for i in range(count):
    entry = ifd + 2 + 12 * i
    tag, kind = struct.unpack(order + 'HH', data[entry:entry + 4])
    if tag in (256, 257):  # ImageWidth, ImageLength
        fmt = order + ('H' if kind == 3 else 'I')
        struct.pack_into(fmt, data, entry + 8, 60000)
open('huge-dimensions.tif', 'wb').write(bytes(data))
PY

"$here/../render-reference.sh" rgb-*.tif orientation-6.tif rgba.tif rgba-assoc.tif rgba-planar.tif \
    ifd-first.tif gray8.tif gray4.tif gray2.tif gray8-miniswhite.tif gray-jpeg.tif graya.tif \
    bilevel*.tif palette*.tif multipage.tif
DEPTH=16 "$here/../render-reference.sh" rgb16.tif rgb16-msb.tif rgba16.tif gray16.tif graya16.tif
convert cmyk.tif -colorspace sRGB -depth 8 pam:cmyk.pam

# Colour profiles (the files of tests/convert/fixtures/profiles, made by make-profiles.sh):
# ImageMagick embeds the profile in tag 34675 as it is given.
profiles=$here/../../convert/fixtures/profiles
convert "$tmp/base.png" -depth 8 -compress LZW -profile "$profiles/ProPhotoRGB.icc" \
    icc-prophoto.tif
