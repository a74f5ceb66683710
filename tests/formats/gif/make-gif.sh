#!/usr/bin/env bash
# Regenerates the GIF decoder fixtures in tests/formats/gif/fixtures and their reference renderings.
# ImageMagick and Pillow write the ordinary variants; Python's struct writes the layouts no
# tool produces on request (a first image placed on a larger screen, clipped by the screen,
# a 0x0 screen, no colour table, indices beyond the table, a GIF87a with a local table, a
# damaged image on a huge screen).
source "$(dirname "$0")/../fixture-preamble.sh"
rm -f ./*.gif ./*.pam

# A 24x16 picture: a colour gradient with a few flat shapes; a copy with a transparent hole.
convert -size 16x24 gradient:'#ff2000-#0030ff' -rotate 90 \
    -fill '#ffff00' -draw 'rectangle 2,2 7,7' \
    -fill '#00c040' -draw 'circle 16,8 19,8' \
    -fill white -draw 'point 22,14' -fill black -draw 'point 1,14' "$tmp/base.png"
convert "$tmp/base.png" -alpha set -region 6x5+12+9 -alpha transparent +region \
    "$tmp/hole.png"

convert "$tmp/base.png" -colors 32 +dither gif89a-global.gif
convert "$tmp/base.png" -colors 32 +dither -interlace GIF interlaced.gif
convert "$tmp/hole.png" -colors 16 +dither transparent.gif
convert "$tmp/base.png" -colors 2 +dither two-colours.gif
convert -delay 20 "$tmp/base.png" \( "$tmp/base.png" -negate \) \( "$tmp/base.png" -flop \) \
    -colors 32 +dither -loop 0 animation.gif

/usr/bin/python3 - "$tmp/base.png" <<'EOF'
import struct, sys
from PIL import Image

# Pillow writes GIF87a when the picture needs no extension.
base = Image.open(sys.argv[1]).convert("RGB")
base.quantize(colors=64, dither=Image.Dither.NONE).save("gif87a-global.gif")


def lzw(indices, min_bits):
    """LZW data that restarts the table before it grows, so every code has min_bits+1 bits."""
    clear, width = 1 << min_bits, min_bits + 1
    run = max(1, clear - 3)
    codes = []
    for i in range(0, len(indices), run):
        codes.append(clear)
        codes.extend(indices[i:i + run])
    codes.append(clear + 1)
    acc = nbits = 0
    data = bytearray()
    for code in codes:
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        data.append(acc)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    return bytes([min_bits]) + blocks + b"\0"


def table(colours):
    return b"".join(bytes(c) for c in colours)


def table_bits(colours):
    return max(1, (len(colours) - 1).bit_length()) - 1


def gif(screen, background, global_table, image, local_table=None, transparent=None,
        version=b"89a", min_bits=None):
    x, y, w, h, pixels = image
    flags = 0x80 | table_bits(global_table) if global_table else 0
    out = b"GIF" + version + struct.pack("<HHBBB", *screen, flags, background, 0)
    out += table(global_table or [])
    if transparent is not None:
        out += b"\x21\xf9\x04" + struct.pack("<BHB", 1, 0, transparent) + b"\0"
    flags = 0x80 | table_bits(local_table) if local_table else 0
    out += b"\x2c" + struct.pack("<HHHHB", x, y, w, h, flags) + table(local_table or [])
    colours = local_table or global_table or [(0, 0, 0), (255, 255, 255)]
    out += lzw(pixels, min_bits or max(2, table_bits(colours) + 1))
    return out + b"\x3b"


eight = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255),
         (255, 255, 0), (0, 255, 255), (255, 0, 255), (255, 255, 255)]
four = eight[1:5]


def pattern(w, h, n):
    return [(x + 2 * y) % n for y in range(h) for x in range(w)]


def save(name, data):
    open(name, "wb").write(data)


# A 10x6 image at (5,4) on a 20x14 screen: outside it, background index 6 ...
save("offset-background.gif", gif((20, 14), 6, eight, (5, 4, 10, 6, pattern(10, 6, 8))))
# ... or, with a transparent index, that index.
save("offset-transparent.gif",
     gif((20, 14), 6, eight, (5, 4, 10, 6, pattern(10, 6, 8)), transparent=2))
# A 12x8 image at (14,9) on a 20x14 screen: the screen cuts it to 6x5.
save("clipped.gif", gif((20, 14), 0, eight, (14, 9, 12, 8, pattern(12, 8, 8))))
# A 0x0 screen: the picture takes the image's size.
save("zero-screen.gif", gif((0, 0), 0, eight, (0, 0, 9, 7, pattern(9, 7, 8))))
# No colour table at all: two indices over the default black and white.
save("no-table.gif", gif((8, 6), 0, None, (0, 0, 8, 6, pattern(8, 6, 2))))
# A four-entry table whose image uses indices 0..7.
save("index-beyond-table.gif",
     gif((8, 6), 0, four, (0, 0, 8, 6, pattern(8, 6, 8)), min_bits=3))
# A damaged file of 34 bytes: a 38176x17952 screen whose first image, 16x16, has a sub-block
# that declares 10 bytes and the file ends 3 bytes into it.
save("huge-screen-cut.gif",
     b"GIF89a" + struct.pack("<HHBBB", 38176, 17952, 0x80, 0, 0) + table([(0, 0, 0), (255, 255, 255)])
     + b"\x2c" + struct.pack("<HHHHB", 0, 0, 16, 16, 0) + bytes([2, 10, 0x84, 0x1d, 0x80]))
# GIF87a whose only colour table is the image's own (a different one than the screen's).
save("local-table.gif",
     gif((8, 6), 0, four, (0, 0, 8, 6, pattern(8, 6, 8)), local_table=eight, version=b"87a"))
EOF

"$here/../render-reference.sh" gif89a-global.gif gif87a-global.gif interlaced.gif transparent.gif \
    two-colours.gif animation.gif local-table.gif
