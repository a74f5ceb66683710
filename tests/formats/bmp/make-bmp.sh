#!/usr/bin/env bash
# Regenerates the BMP fixtures in fixtures/ and their reference renderings.
# ImageMagick writes the variants it can; the rest are written byte by byte with Python
# struct from the same source picture, and rendered by ImageMagick or, where ImageMagick
# does not read the variant, by Pillow.
source "$(dirname "$0")/../fixture-preamble.sh"

# 29x19 (odd width, so every depth pads its rows): gradients plus flat shapes.
convert -size 29x19 xc: -channel R -fx 'i/(w-1)' -channel G -fx 'j/(h-1)' \
    -channel B -fx '1-i/(w-1)*j/(h-1)' +channel \
    -fill white -draw 'rectangle 3,3 8,7' -fill black -draw 'circle 20,10 23,12' \
    -fill '#20c040' -draw 'rectangle 12,1 14,17' -depth 8 "$tmp/base.png"
convert "$tmp/base.png" -alpha set -channel A -fx '(i+j)/(w+h-2)' +channel "$tmp/base-alpha.png"

convert "$tmp/base.png" -colors 2 -type Palette bmp3:pal1.bmp
convert "$tmp/base.png" -colors 16 -type Palette bmp3:pal4.bmp
convert "$tmp/base.png" -colors 200 -type Palette -compress None bmp3:pal8.bmp
convert "$tmp/base.png" -colors 200 -type Palette -compress RLE bmp3:rle8.bmp
convert "$tmp/base.png" -colors 60 -type Palette bmp2:core8.bmp
convert "$tmp/base.png" -type TrueColor bmp2:core24.bmp
convert "$tmp/base.png" -type TrueColor bmp3:rgb24.bmp
convert "$tmp/base.png" -type TrueColor -define bmp:subtype=RGB565 v5-rgb565.bmp
convert "$tmp/base.png" -type TrueColor -define bmp:subtype=RGB555 v5-rgb555.bmp
convert "$tmp/base-alpha.png" -define bmp:subtype=ARGB1555 v5-argb1555.bmp
convert "$tmp/base-alpha.png" -define bmp:subtype=ARGB4444 v5-argb4444.bmp
convert "$tmp/base-alpha.png" v5-argb32.bmp

"$here/../render-reference.sh" pal1.bmp pal4.bmp pal8.bmp rle8.bmp core8.bmp core24.bmp \
    rgb24.bmp v5-rgb565.bmp v5-rgb555.bmp v5-argb32.bmp
# ImageMagick 6.9 widens 4-bit channels by a shift (15 -> 240) and reads a set 1-bit alpha
# as 128; the references take its rendering with the full-scale values restored.
convert v5-argb4444.bmp -channel RGBA -fx 'u*17/16' -depth 8 pam:v5-argb4444.pam
convert v5-argb1555.bmp -channel A -fx 'u>0' -depth 8 pam:v5-argb1555.pam

BASE="$tmp/base.png" BASE_ALPHA="$tmp/base-alpha.png" /usr/bin/python3 - <<'PY'
import os
import struct

from PIL import Image

base = Image.open(os.environ["BASE"]).convert("RGB")
base_alpha = Image.open(os.environ["BASE_ALPHA"]).convert("RGBA")
W, H = base.size


def file_header(size, offset):
    return b"BM" + struct.pack("<IHHI", size, 0, 0, offset)


def info_header(size, width, height, bits, compression, image_size, colours=0):
    fields = struct.pack("<iiHHIIiiII", width, height, 1, bits, compression, image_size,
                         3780, 3780, colours, colours)
    return struct.pack("<I", size) + fields


def bmp(header, palette, rows):
    """Whole file: header (without the file header), colour table bytes, pixel bytes."""
    offset = 14 + len(header) + len(palette)
    return file_header(offset + len(rows), offset) + header + palette + rows


def pad4(row):
    return row + b"\0" * (-len(row) % 4)


def bottom_up(image):
    return [list(image.crop((0, y, image.width, y + 1)).getdata())
            for y in reversed(range(image.height))]


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def render_with_pillow(name):
    rendered = Image.open(name).convert("RGB")
    with open(name[:-4] + ".pam", "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
                % rendered.size)
        f.write(rendered.tobytes())


def palette_bytes(image, entry_size=4):
    pal = image.getpalette()[: 3 * (max(image.getdata()) + 1)]
    entries = [pal[i:i + 3] for i in range(0, len(pal), 3)]
    tail = b"\0" * (entry_size - 3)
    return b"".join(bytes([b, g, r]) + tail for r, g, b in entries), len(entries)


# 16-bit without masks: the default 5-5-5 layout.
rows = b"".join(pad4(b"".join(struct.pack("<H", (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                              for r, g, b in row)) for row in bottom_up(base))
write("rgb555.bmp", bmp(info_header(40, W, H, 16, 0, len(rows)), b"", rows))

# 16-bit 5-6-5 with its masks after a 40-byte header.
rows = b"".join(pad4(b"".join(struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                              for r, g, b in row)) for row in bottom_up(base))
masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
write("info-rgb565.bmp", bmp(info_header(40, W, H, 16, 3, len(rows)) + masks, b"", rows))

# 24-bit stored top-down (negative height).
rows = b"".join(pad4(b"".join(bytes([b, g, r]) for r, g, b in row))
                for row in reversed(bottom_up(base)))
write("topdown24.bmp", bmp(info_header(40, W, -H, 24, 0, len(rows)), b"", rows))

# 32-bit without masks: the fourth byte carries noise that readers ignore (ImageMagick
# reads it as alpha, so Pillow renders this one).
rows = b"".join(b"".join(bytes([b, g, r, (x * 37 + 11) & 0xFF]) for x, (r, g, b) in
                         enumerate(row)) for row in bottom_up(base))
write("rgbx32.bmp", bmp(info_header(40, W, H, 32, 0, len(rows)), b"", rows))
render_with_pillow("rgbx32.bmp")

# 32-bit 10-10-10 masks, two bits unused.
def pack1010(r, g, b):
    return (r * 1023 // 255) << 20 | (g * 1023 // 255) << 10 | b * 1023 // 255

rows = b"".join(b"".join(struct.pack("<I", pack1010(r, g, b)) for r, g, b in row)
                for row in bottom_up(base))
masks = struct.pack("<III", 0x3FF00000, 0x000FFC00, 0x000003FF)
write("info-rgb101010.bmp", bmp(info_header(40, W, H, 32, 3, len(rows)) + masks, b"", rows))

# 32-bit with alpha: a V4 header, and a 40-byte header with BI_ALPHABITFIELDS. Neither
# ImageMagick nor Pillow reads BI_ALPHABITFIELDS; it holds the same pixels as the V4 file,
# whose rendering serves both.
rows = b"".join(b"".join(bytes([b, g, r, a]) for r, g, b, a in row)
                for row in bottom_up(base_alpha))
masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
v4 = info_header(108, W, H, 32, 3, len(rows)) + masks + b"BGRs" + b"\0" * 48
write("v4-argb32.bmp", bmp(v4, b"", rows))
write("info-alphabitfields.bmp", bmp(info_header(40, W, H, 32, 6, len(rows)) + masks, b"", rows))

# OS/2 2.x, 64-byte header, 8-bit with a 4-byte colour table. ImageMagick 6.9 misreads
# this colour table, so Pillow renders it.
pal8 = base.quantize(100)
pal, count = palette_bytes(pal8)
rows = b"".join(pad4(bytes(row)) for row in bottom_up(pal8))
os2 = info_header(64, W, H, 8, 0, len(rows), count) + b"\0" * 24
write("os2v2-pal8.bmp", bmp(os2, pal, rows))
render_with_pillow("os2v2-pal8.bmp")

# OS/2 2.x, the shortest 16-byte header, 24-bit. Neither ImageMagick nor Pillow reads it;
# it holds the same pixels as topdown24.bmp, whose rendering serves both.
rows = b"".join(pad4(b"".join(bytes([b, g, r]) for r, g, b in row)) for row in bottom_up(base))
write("os2v2-short24.bmp", bmp(struct.pack("<IiiHH", 16, W, H, 1, 24), b"", rows))


def rle_rows(indices_bottom_up, bits, skip):
    """RLE stream: runs of equal pixels, literal stretches between them, end-of-line after
    each row, a delta over the pixels `skip` (x, y from the bottom, width, rows) leaves out."""
    sx, sy, sw, sh = skip
    per_byte = 8 // bits
    out = bytearray()

    def literal(pixels):
        if bits == 8:
            data = bytes(pixels)
        else:
            p = pixels + [0] * (len(pixels) % 2)
            data = bytes(p[i] << 4 | p[i + 1] for i in range(0, len(p), 2))
        out.extend([0, len(pixels)])
        out.extend(data + b"\0" * (len(data) % 2))

    def run(count, value):
        out.extend([count, value if bits == 8 else value << 4 | value])

    y = 0
    while y < len(indices_bottom_up):
        row = indices_bottom_up[y]
        x = 0
        end = len(row)
        if y == sy:
            stop = sx
        else:
            stop = end
        while x < end:
            if y == sy and x == sx:
                out.extend([0, 2, sw, sh])  # delta: right and up into a later row
                x += sw
                y += sh
                row = indices_bottom_up[y]
                continue
            limit = sx if (y == sy and x < sx) else end
            n = 1
            while x + n < limit and row[x + n] == row[x] and n < 255:
                n += 1
            if n >= 3:
                run(n, row[x])
                x += n
                continue
            m = 1
            while x + m < limit and m < 255 and not (
                    x + m + 2 < limit and row[x + m] == row[x + m + 1] == row[x + m + 2]):
                m += 1
            if m >= 3:
                literal(list(row[x:x + m]))
            else:
                for i in range(m):
                    run(1, row[x + i])
            x += m
        out.extend([0, 0])  # end of line
        y += 1
    out[-2:] = bytes([0, 1])  # the last end of line becomes end of bitmap
    return bytes(out)


for bits, colours, name in ((4, 16, "rle4.bmp"), (8, 120, "rle8-delta.bmp")):
    image = base.quantize(colours)
    pal, count = palette_bytes(image)
    stream = rle_rows(bottom_up(image), bits, (5, 4, 6, 3))
    header = info_header(40, W, H, bits, 2 if bits == 4 else 1, len(stream), count)
    write(name, bmp(header, pal, stream))
PY

"$here/../render-reference.sh" rgb555.bmp info-rgb565.bmp topdown24.bmp info-rgb101010.bmp \
    v4-argb32.bmp rle4.bmp rle8-delta.bmp

# The two variants no independent reader takes share their pixels with a rendered file.
cp topdown24.pam os2v2-short24.pam
cp v4-argb32.pam info-alphabitfields.pam

# Colour profiles (the files of tests/convert/fixtures/profiles, made by make-profiles.sh):
# ImageMagick writes a V5 header with the profile embedded after the pixels.
profiles=$here/../../convert/fixtures/profiles
convert "$tmp/base.png" -type TrueColor -profile "$profiles/AdobeRGB1998.icc" \
    bmp:icc-adobergb.bmp
