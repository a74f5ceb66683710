#!/usr/bin/env bash
# Regenerates the WebP decoder fixtures in tests/formats/webp/fixtures and their reference renderings,
# written through libwebp: ImageMagick writes the still pictures (lossy and lossless, each with
# and without alpha), Pillow the animation of three frames, whose first frame is decoded
# (ImageMagick 6 appends a second RIFF after an animation).
source "$(dirname "$0")/../fixture-preamble.sh"
rm -f ./*.webp ./*.pam

# A 24x16 picture: a colour gradient with a few flat shapes; a copy with a transparent hole.
convert -size 16x24 gradient:'#ff2000-#0030ff' -rotate 90 \
    -fill '#ffff00' -draw 'rectangle 2,2 7,7' \
    -fill '#00c040' -draw 'circle 16,8 19,8' \
    -fill white -draw 'point 22,14' -fill black -draw 'point 1,14' "$tmp/base.png"
convert "$tmp/base.png" -alpha set -region 6x5+12+9 -alpha transparent +region \
    "$tmp/hole.png"

convert "$tmp/base.png" -quality 80 lossy.webp
convert "$tmp/hole.png" -quality 80 lossy-alpha.webp
convert "$tmp/base.png" -define webp:lossless=true lossless.webp
convert "$tmp/hole.png" -define webp:lossless=true lossless-alpha.webp
/usr/bin/python3 - "$tmp/base.png" <<'PY'
import struct
import sys
from PIL import Image, ImageChops, ImageOps

base = Image.open(sys.argv[1]).convert("RGB")
frames = [base, ImageChops.invert(base), ImageOps.mirror(base)]
frames[0].save("animation.webp", save_all=True, append_images=frames[1:], duration=200, loop=0,
               lossless=True)

# The lossless picture again, with an EXIF chunk whose orientation is 6 (turn clockwise).
exif = (b"MM\0\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1) +
        struct.pack(">HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack(">I", 0))
base.save("exif-orientation6.webp", lossless=True, exif=exif)
PY

"$here/../render-reference.sh" ./*.webp

# Colour profiles (the files of tests/convert/fixtures/profiles, made by make-profiles.sh):
# Pillow writes the profile in an ICCP chunk of an extended file.
profiles=$here/../../convert/fixtures/profiles
/usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).convert("RGB").save("icc-prophoto.webp", lossless=True,
                                           icc_profile=open(sys.argv[2], "rb").read())' \
    "$tmp/base.png" "$profiles/ProPhotoRGB.icc"
"$here/../render-reference.sh" icc-prophoto.webp

# A damaged animation: the canvas of animation.webp widened to 16383x16383 and 24 bytes of its
# first frame's lossless data overwritten.
/usr/bin/python3 - <<'PY'
data = bytearray(open("animation.webp", "rb").read())
assert data[12:16] == b"VP8X" and data[0x44:0x48] == b"VP8L"
data[0x18:0x1E] = (16383 - 1).to_bytes(3, "little") * 2
data[0x58:0x70] = b"\xff" * 24
open("animation-huge-canvas-damaged.webp", "wb").write(data)
PY
