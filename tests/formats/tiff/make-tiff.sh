#!/usr/bin/env bash
# Regenerates the TIFF fixtures in tests/formats/tiff/fixtures with ImageMagick (and /usr/bin/python3
# where a header is altered by hand), then their reference renderings.
source "$(dirname "$0")/../fixture-preamble.sh"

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
# CMYK with an unassociated alpha sample (ImageMagick's default for alpha).
convert "$tmp/alpha.png" -depth 8 -colorspace CMYK -compress LZW cmyk-alpha.tif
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
convert cmyk-alpha.tif -colorspace sRGB -depth 8 pam:cmyk-alpha.pam

# Colour profiles (the files of tests/convert/fixtures/profiles, made by make-profiles.sh):
# ImageMagick embeds the profile in tag 34675 as it is given.
profiles=$here/../../convert/fixtures/profiles
convert "$tmp/base.png" -depth 8 -compress LZW -profile "$profiles/ProPhotoRGB.icc" \
    icc-prophoto.tif

# Palettes whose 16-bit colour map holds 8-bit values written the two usual ways: times 257
# (ImageMagick, libtiff's tools) and times 256 (some older writers). Both must read back as the
# 8-bit values exactly.
convert "$tmp/base.png" -colors 16 -depth 4 -compress None "$tmp/palette16.tif"
/usr/bin/python3 - "$tmp/palette16.tif" <<'PY'
import struct, sys

tiff = bytearray(open(sys.argv[1], "rb").read())
assert tiff[:4] == b"II*\0"
ifd = struct.unpack_from("<I", tiff, 4)[0]
for i in range(struct.unpack_from("<H", tiff, ifd)[0]):
    tag, kind, count, offset = struct.unpack_from("<HHII", tiff, ifd + 2 + 12 * i)
    if tag == 320:  # ColorMap: count 16-bit values, all reds, then greens, then blues
        values = struct.unpack_from(f"<{count}H", tiff, offset)
        eight = [v // 257 for v in values]
        struct.pack_into(f"<{count}H", tiff, offset, *[v * 256 for v in eight])
        open("palette-x256.tif", "wb").write(tiff)
        struct.pack_into(f"<{count}H", tiff, offset, *[v * 257 for v in eight])
        open("palette-x257.tif", "wb").write(tiff)
PY
# Both hold the same 8-bit colours, which ImageMagick reads exactly from the x257 map.
"$here/../render-reference.sh" palette-x257.tif
cp palette-x257.pam palette-x256.pam

# Unassociated alpha that only libtiff's RGBA reader handles: samples declared signed (which
# that reader takes as they are). Colour must come out as stored however transparent the pixel,
# not premultiplied and divided back; the pixels are those of rgba.tif.
convert "$tmp/alpha.png" -depth 8 -compress None -define tiff:alpha=unassociated "$tmp/rgba.tif"
/usr/bin/python3 - "$tmp/rgba.tif" <<'PY'
import struct, sys

tiff = bytearray(open(sys.argv[1], "rb").read())
assert tiff[:4] == b"II*\0"
ifd = struct.unpack_from("<I", tiff, 4)[0]
entries = [struct.unpack_from("<HHII", tiff, ifd + 2 + 12 * i)
           for i in range(struct.unpack_from("<H", tiff, ifd)[0])]
entries = sorted([e for e in entries if e[0] != 339] + [(339, 3, 1, 2)])  # SampleFormat: int
moved = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *e) for e in entries)
struct.pack_into("<I", tiff, 4, len(tiff))  # the new directory goes at the end
open("rgba-signed-unassoc.tif", "wb").write(tiff + moved + struct.pack("<I", 0))
PY
cp rgba.pam rgba-signed-unassoc.pam

# Old-style JPEG (compression 6), as early writers made it: the whole JPEG stream is both the
# strip and the JPEGInterchangeFormat, photometric YCbCr. Rendered by libtiff's tiff2rgba,
# the reference reader of that coding (ImageMagick mistakes its colours).
convert "$tmp/base.png" -sampling-factor 2x2 -quality 90 -strip "$tmp/ojpeg.jpg"
/usr/bin/python3 "$here/make-ojpeg.py" 40 30 "$tmp/ojpeg.jpg" ojpeg.tif
tiff2rgba ojpeg.tif "$tmp/ojpeg-rgba.tif" 2> /dev/null
convert "$tmp/ojpeg-rgba.tif" -alpha off -depth 8 pam:ojpeg.pam
# The same without a RowsPerStrip tag (one strip of every row, which libtiff assumes) and with
# two empty directory entries, which libtiff skips, complaining.
/usr/bin/python3 "$here/make-ojpeg.py" --no-rows-per-strip --empty-entries 40 30 \
    "$tmp/ojpeg.jpg" ojpeg-no-rowsperstrip.tif
tiff2rgba ojpeg-no-rowsperstrip.tif "$tmp/ojpeg-no-rowsperstrip-rgba.tif" 2> /dev/null
convert "$tmp/ojpeg-no-rowsperstrip-rgba.tif" -alpha off -depth 8 pam:ojpeg-no-rowsperstrip.pam

# Grey of 32-bit integers, 32-bit floats in 0..1, 32-bit floats from -0.5 to 1.5 (clamped),
# and 12-bit samples; all read as 16-bit grey.
gray -depth 32 -compress None gray32.tif
gray -depth 32 -define quantum:format=floating-point -compress Zip gray-float.tif
gray -depth 12 -compress None gray12.tif
/usr/bin/python3 -c 'import sys; from PIL import Image
Image.open("gray8.tif").convert("F").point(lambda v: v / 255 * 2 - 0.5).save(sys.argv[1])' \
    gray-float-wide.tif
DEPTH=16 "$here/../render-reference.sh" gray32.tif gray-float.tif gray12.tif
# Grey of signed 32-bit integers (Pillow writes its mode "I" so): the first row holds the type's
# least value, -2^30, -1, 0, 2^30 and its greatest value; the second row the same reversed.
/usr/bin/python3 - <<'PY'
from PIL import Image
row = [-2**31, -2**30, -1, 0, 2**30, 2**31 - 1]
image = Image.new("I", (6, 2))
image.putdata(row + row[::-1])
image.save("gray32-signed.tif")
PY
# The wide floats clamped to 0..1: below a quarter of the grey scale black, above three
# quarters white, linear between.
convert gray8.tif -depth 16 -fx 'min(1, max(0, u * 2 - 0.5))' pam:gray-float-wide.pam
