#!/usr/bin/env bash
# Regenerates the PNG decoder fixtures in tests/formats/png/fixtures and their reference renderings.
# Most variants come from ImageMagick; Pillow writes the palette and grey pictures with a
# tRNS entry; a few chunk-level variants (16-bit RGB with tRNS, an eXIf chunk, an absurd
# declared size) are written with Python's struct and zlib.
source "$(dirname "$0")/../fixture-preamble.sh"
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
# As ImageMagick writes a PNG by default, metadata kept: gAMA, cHRM, bKGD, pHYs and tIME
# before the image data, the comment and dates as tEXt after it (the dates differ per run).
convert "$tmp/base.miff" -set comment "test picture" -density 72 -units PixelsPerInch \
    png24:editor-ancillary.png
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

# rgb8.png with one byte in the middle of its IDAT data flipped, the CRC left as it was.
damaged = bytearray(open("rgb8.png", "rb").read())
idat = damaged.index(b"IDAT")
length = struct.unpack(">I", damaged[idat - 4:idat])[0]
damaged[idat + 4 + length // 2] ^= 0x10
open("idat-crc-mismatch.png", "wb").write(damaged)
EOF

# Colour profiles (the files of tests/convert/fixtures/profiles, made by make-profiles.sh).
# Pillow writes the non-interlaced ones with no chunk but IHDR, iCCP, PLTE, IDAT and IEND;
# ImageMagick the interlaced one, with its usual ancillary chunks. Eight flat colours on 16x8
# show a profile's effect without the palette of a GIF having to approximate anything.
profiles=$here/../../convert/fixtures/profiles
convert -size 16x8 xc:'#c83020' -fill '#20b040' -draw 'rectangle 4,0 7,7' \
    -fill '#3050d0' -draw 'rectangle 8,0 11,3' -fill '#f0e060' -draw 'rectangle 8,4 11,7' \
    -fill white -draw 'rectangle 12,0 15,3' -fill '#808080' -draw 'rectangle 12,4 15,7' \
    -fill black -draw 'rectangle 0,4 1,7' -fill '#60e0f0' -draw 'rectangle 2,4 3,7' \
    -depth 8 "$tmp/blocks.png"
/usr/bin/python3 - "$tmp/base8.png" "$tmp/blocks.png" "$profiles" <<'PYTHON'
import struct, sys, zlib
from PIL import Image

base = Image.open(sys.argv[1]).convert("RGB")
blocks = Image.open(sys.argv[2]).convert("RGB")
profile = lambda name: open(f"{sys.argv[3]}/{name}.icc", "rb").read()

base.save("icc-adobergb.png", icc_profile=profile("AdobeRGB1998"))
base.convert("L").save("icc-gray.png", icc_profile=profile("Gray"))
blocks.save("icc-swapped.png", icc_profile=profile("SwappedRedAndGreen"))
blocks.quantize(colors=8, dither=Image.Dither.NONE).save(
    "icc-swapped-palette.png", icc_profile=profile("SwappedRedAndGreen"))
blocks.save("icc-srgb.png", icc_profile=profile("sRGB"))


def with_iccp(source, target, data):
    """The source file with the data of its iCCP chunk replaced (its CRC made right)."""
    png, at, out = open(source, "rb").read(), 8, bytearray()
    out += png[:8]
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = data if kind == b"iCCP" else png[at + 8:at + 8 + length]
        out += struct.pack(">I", len(body)) + kind + body
        out += struct.pack(">I", zlib.crc32(kind + body))
        at += 12 + length
    open(target, "wb").write(out)


# A whole zlib stream of a profile whose tag table is scrambled, which Little CMS refuses; and
# a profile that inflates to 5 MiB, beyond what a reader takes.
damaged = bytearray(profile("AdobeRGB1998"))
damaged[128:200] = bytes(b ^ 0x5A for b in damaged[128:200])
with_iccp("icc-adobergb.png", "icc-damaged.png", b"Damaged\0\0" + zlib.compress(bytes(damaged)))
with_iccp("icc-adobergb.png", "icc-oversized.png",
          b"Oversized\0\0" + zlib.compress(profile("AdobeRGB1998") + bytes(5 << 20), 9))
PYTHON
convert "$tmp/base8.png" -interlace PNG -profile "$profiles/AdobeRGB1998.icc" \
    -define png:exclude-chunks=date,time icc-adobergb-interlaced.png
# What Little CMS, through ImageMagick, makes of the profiles in sRGB.
for name in icc-swapped icc-swapped-palette icc-gray; do
    convert "$name.png" -intent Perceptual -profile "$profiles/sRGB.icc" -depth 8 \
        "pam:$name-srgb.pam"
done

eight=$(ls ./*.png | grep -v -e 16 -e huge-dimensions -e index-beyond-plte -e crc-mismatch)
sixteen=$(ls ./*16*.png)
"$here/../render-reference.sh" $eight
DEPTH=16 "$here/../render-reference.sh" $sixteen
