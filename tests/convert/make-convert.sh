#!/usr/bin/env bash
# Makes the pictures that the end-to-end conversion tests use (tests/convert/fixtures),
# with ImageMagick and /usr/bin/python3, and their reference renderings.
set -euo pipefail
cd "$(dirname "$0")/fixtures"

# A 48 x 32 colour picture: two crossed gradients and a yellow block.
base() {
    convert -size 48x32 gradient:red-blue \( -size 32x48 gradient:white-black -rotate 90 \) \
        -compose multiply -composite -fill yellow -draw "rectangle 4,4 12,10" -depth 8 "$@"
}
base -quality 92 photo.jpg
base -alpha set -channel A -fx 'i/w' +channel png32:alpha.png
base -alpha off bmp3:bitmap.bmp
base -colors 16 -type Palette gif:palette.gif
base -alpha off -compress LZW tiff:scan.tiff
# Three frames of different colours; the first is the red one.
convert -size 24x16 xc:red xc:lime xc:blue -set delay 10 -loop 0 anim.gif
# Two pages: an orange first page and a purple second one of another size.
convert -size 24x16 xc:orange \( -size 10x10 xc:purple \) -depth 8 pages.tiff
# PNG bytes under a JPEG name.
base png24:png-content.jpg
# A picture stored lying on its side (wide), with EXIF orientation 6 (turn clockwise):
# upright it is 16 wide and 24 high with a red top half.
convert -size 24x16 xc:blue -fill red -draw "rectangle 0,0 11,15" -quality 95 sideways-plain.jpg
/usr/bin/python3 - <<'PY'
import struct
tiff = b"MM\0*" + struct.pack(">I", 8) + struct.pack(">H", 1) \
    + struct.pack(">HHIHH", 0x0112, 3, 1, 6, 0) + struct.pack(">I", 0)
app1 = b"Exif\0\0" + tiff
data = open("sideways-plain.jpg", "rb").read()
segment = b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1
open("sideways.jpg", "wb").write(data[:2] + segment + data[2:])
PY
rm sideways-plain.jpg
printf 'This is plain text, not a picture.\n' > text.txt
# A small file (6 KB) whose header declares a large picture: 8000 x 6000 black, one bit a pixel.
convert -size 8000x6000 xc:black -type Bilevel png:bilevel-8000x6000.png
# GIFs of 43 bytes whose one-pixel image sits on a large screen: decoded, each is its whole
# screen, of 100 and 64 million pixels.
convert -size 1x1 xc:black -page 10000x10000+0+0 screen-10000.gif
convert -size 1x1 xc:black -page 8000x8000+0+0 screen-8000.gif

../../formats/render-reference.sh photo.jpg alpha.png bitmap.bmp palette.gif scan.tiff anim.gif pages.tiff
