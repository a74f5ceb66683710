#!/usr/bin/env bash
# Regenerates the ICO and CUR decoder fixtures in tests/formats/ico/fixtures and their reference
# renderings. ImageMagick writes bitmap entries (1, 4, 8 and 32 bits, the AND mask taken from
# the picture's transparency) and a directory of several sizes; Pillow writes PNG-compressed
# entries; Python's struct writes what neither tool writes: a 24-bit entry whose transparency
# lies in the AND mask alone, and a cursor (ImageMagick writes cursors as icons).
source "$(dirname "$0")/../fixture-preamble.sh"
rm -f ./*.ico ./*.cur ./*.pam

# A 24x16 picture: a colour gradient with a few flat shapes; a copy with a transparent hole.
convert -size 16x24 gradient:'#ff2000-#0030ff' -rotate 90 \
    -fill '#ffff00' -draw 'rectangle 2,2 7,7' \
    -fill '#00c040' -draw 'circle 16,8 19,8' \
    -fill white -draw 'point 22,14' -fill black -draw 'point 1,14' "$tmp/base.png"
convert "$tmp/base.png" -alpha set -region 6x5+12+9 -alpha transparent +region \
    "$tmp/hole.png"

convert "$tmp/base.png" -colors 2 -type palette pal1.ico
convert "$tmp/hole.png" -colors 16 pal4-mask.ico
# "-type palette" would drop the transparency.
convert "$tmp/hole.png" -colors 200 -type PaletteAlpha pal8-mask.ico
convert "$tmp/hole.png" rgba32.ico
# Directory order 32, 24, 16: the first entry is the 32x32 one.
convert "$tmp/hole.png" -define icon:auto-resize=32,24,16 sizes.ico

/usr/bin/python3 - "$tmp/base.png" "$tmp/hole.png" <<'PY'
import struct, sys
from PIL import Image

base = Image.open(sys.argv[1]).convert("RGB")
hole = Image.open(sys.argv[2]).convert("RGBA")

# Pillow stores every entry of an icon as PNG.
hole.save("png-entry.ico", sizes=[hole.size])


def directory(kind, width, height, colours, field4, field6, data):
    header = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", width, height, colours, 0, field4, field6, len(data), 22)
    return header + entry + data


# 24-bit colour rows and a 1-bit AND mask, both bottom-up with rows padded to 4 bytes.
w, h = base.size
rows = b""
for y in reversed(range(h)):
    row = b"".join(bytes(base.getpixel((x, y))[::-1]) for x in range(w))
    rows += row + b"\0" * (-len(row) % 4)
mask = b""
for y in reversed(range(h)):
    bits = 0
    for x in range(w):
        bits = bits << 1 | (1 if hole.getpixel((x, y))[3] == 0 else 0)
    row = bits.to_bytes((w + 7) // 8, "big")
    mask += row + b"\0" * (-len(row) % 4)
info = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 24, 0, len(rows) + len(mask), 0, 0, 0, 0)
with open("rgb24-mask.ico", "wb") as f:
    f.write(directory(1, w, h, 0, 1, 24, info + rows + mask))

# A cursor: the icon's bitmap entry with the type 2 and a hot spot at (5, 3).
with open("rgba32.ico", "rb") as f:
    icon = f.read()
with open("cursor.cur", "wb") as f:
    f.write(icon[:2] + struct.pack("<H", 2) + icon[4:10] + struct.pack("<HH", 5, 3) + icon[14:])
PY

"$here/../render-reference.sh" ./*.ico ./*.cur

# Colour profiles (the files of tests/convert/fixtures/profiles, made by make-profiles.sh):
# an icon whose one entry is a PNG, written by Pillow with the profile in its iCCP chunk.
profiles=$here/../../convert/fixtures/profiles
/usr/bin/python3 - "$tmp/base.png" "$profiles/AdobeRGB1998.icc" <<'PY'
import io, struct, sys
from PIL import Image

png = io.BytesIO()
image = Image.open(sys.argv[1]).convert("RGBA")
image.save(png, "png", icc_profile=open(sys.argv[2], "rb").read())
entry = struct.pack("<BBBBHHII", image.width, image.height, 0, 0, 1, 32, len(png.getvalue()),
                    6 + 16)
open("icc-adobergb-png.ico", "wb").write(struct.pack("<HHH", 0, 1, 1) + entry + png.getvalue())
PY
"$here/../render-reference.sh" icc-adobergb-png.ico
