#!/usr/bin/env bash
# Regenerates the JPEG fixtures in tests/formats/jpeg/fixtures with ImageMagick (and /usr/bin/python3
# where a segment is written by hand), then their reference renderings.
source "$(dirname "$0")/../fixture-preamble.sh"

# A 40x30 picture: a horizontal red-blue gradient, two flat blocks, a white disc, a black line.
convert -size 30x40 gradient:'#ff2000-#2000ff' -rotate 90 \
    -fill '#ffff00' -draw 'rectangle 2,2 9,9' -fill '#00c0c0' -draw 'rectangle 28,18 36,26' \
    -fill white -draw 'circle 20,15 24,15' -fill black -draw 'line 0,29 39,20' \
    -depth 8 "$tmp/base.png"
# An odd size, so that 4:2:0 blocks are cut at the right and bottom edges.
convert "$tmp/base.png" -crop 37x27+1+1 +repage "$tmp/odd.png"

convert "$tmp/base.png" -quality 85 -sampling-factor 2x2 baseline-420.jpg
convert "$tmp/base.png" -quality 95 -sampling-factor 1x1 baseline-444.jpg
convert "$tmp/base.png" -quality 90 -sampling-factor 2x1 baseline-422.jpg
convert "$tmp/odd.png" -quality 90 -sampling-factor 2x2 odd-size-420.jpg
convert "$tmp/base.png" -quality 90 -interlace JPEG progressive.jpg
convert "$tmp/base.png" -quality 90 -colorspace Gray gray.jpg
convert "$tmp/base.png" -quality 90 -interlace JPEG -colorspace Gray gray-progressive.jpg
# ImageMagick writes CMYK as YCCK (Adobe APP14 transform 2) with inverted samples, as Photoshop
# does; Pillow re-saves the same inverted CMYK samples untransformed (APP14 transform 0).
convert "$tmp/base.png" -quality 95 -colorspace CMYK ycck.jpg
/usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], quality=95, subsampling=0)' ycck.jpg cmyk.jpg

# EXIF orientation written by hand: little-endian orientation 6 right after the JFIF APP0;
# big-endian orientation 8 behind an XMP APP1 (which must not be mistaken for EXIF).
convert "$tmp/base.png" -quality 90 -strip "$tmp/plain.jpg"
/usr/bin/python3 - "$tmp/plain.jpg" <<'PY'
import struct, sys

def exif(order, orientation):
    fmt = '<' if order == b'II' else '>'
    ifd = struct.pack(fmt + 'H', 2)
    ifd += struct.pack(fmt + 'HHIHH', 0x010F, 2, 4, 0, 0)[:8] + b'Zan\0'  # Make, inline
    ifd += struct.pack(fmt + 'HHIHH', 0x0112, 3, 1, orientation, 0)
    ifd += struct.pack(fmt + 'I', 0)
    tiff = order + struct.pack(fmt + 'HI', 42, 8) + ifd
    return b'Exif\0\0' + tiff

def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload

data = open(sys.argv[1], 'rb').read()
assert data[2:4] == b'\xff\xe0'
app0_end = 4 + struct.unpack('>H', data[4:6])[0]
head, tail = data[:app0_end], data[app0_end:]
xmp = b'http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x="adobe:ns:meta/"/>'
open('exif-orientation-6.jpg', 'wb').write(head + segment(0xE1, exif(b'II', 6)) + tail)
open('exif-orientation-8-after-xmp.jpg', 'wb').write(
    head + segment(0xE1, xmp) + segment(0xE1, exif(b'MM', 8)) + segment(0xE1, exif(b'II', 3)) + tail)
PY

# A baseline header declaring 60000x60000 pixels (within the side limit, beyond the pixel
# limit) in front of the real 40x30 scan.
/usr/bin/python3 - <<'PY'
data = bytearray(open('baseline-420.jpg', 'rb').read())
sof = data.index(b'\xff\xc0')
data[sof + 5:sof + 9] = (60000).to_bytes(2, 'big') * 2
open('huge-dimensions.jpg', 'wb').write(bytes(data))
PY

# Progressive files of many scans, written by jpegtran (libjpeg-turbo-progs) with scan scripts:
# each component's DC, the first component's 63 AC bands one by one at reduced precision and
# the other components' AC in one scan each (66 scans), then refinement scans of the first
# component's bands: 1..34 in one file (100 scans in all, the most jpegtran writes), 35..63
# in another. Python splices the second file's refinements after the first's: 129 scans.
/usr/bin/python3 - "$tmp" <<'PY'
import sys
tmp = sys.argv[1]
first = ["0,1,2: 0-0, 0, 0;"] + [f"0: {k}-{k}, 0, 1;" for k in range(1, 64)]
first += ["1: 1-63, 0, 0;", "2: 1-63, 0, 0;"]
for name, bands in (("a", range(1, 35)), ("b", range(35, 64))):
    with open(f"{tmp}/{name}.scans", "w") as f:
        f.write("\n".join(first + [f"0: {k}-{k}, 1, 0;" for k in bands]) + "\n")
PY
jpegtran -scans "$tmp/a.scans" -outfile progressive-100-scans.jpg progressive.jpg
jpegtran -scans "$tmp/b.scans" -outfile "$tmp/b.jpg" progressive.jpg
/usr/bin/python3 - "$tmp/b.jpg" <<'PY'
import sys

def segments(data):
    """(offset, marker) of every segment; a scan's entropy data belongs to its SOS."""
    pos, found = 2, []
    while True:
        marker = data[pos + 1]
        found.append((pos, marker))
        if marker == 0xD9:
            return found
        pos += 2 + (data[pos + 2] << 8 | data[pos + 3])
        if marker == 0xDA:
            while not (data[pos] == 0xFF and data[pos + 1] and not 0xD0 <= data[pos + 1] <= 0xD7):
                pos += 1

def after_scan(found, n):
    scans = [i for i, (_, marker) in enumerate(found) if marker == 0xDA]
    return found[scans[n - 1] + 1][0]

a = open("progressive-100-scans.jpg", "rb").read()
b = open(sys.argv[1], "rb").read()
fa, fb = segments(a), segments(b)
assert a[:after_scan(fa, 66)] == b[:after_scan(fb, 66)]
spliced = a[:fa[-1][0]] + b[after_scan(fb, 66):fb[-1][0]] + b"\xff\xd9"
open("progressive-129-scans.jpg", "wb").write(spliced)
PY

"$here/../render-reference.sh" progressive-100-scans.jpg
"$here/../render-reference.sh" baseline-420.jpg baseline-444.jpg baseline-422.jpg odd-size-420.jpg \
    progressive.jpg gray.jpg gray-progressive.jpg exif-orientation-6.jpg
# CMYK rendered to RGB (R = (1 - C)(1 - K) and so on, no colour profile).
for name in cmyk ycck; do
    convert "$name.jpg" -colorspace sRGB -depth 8 "pam:$name.pam"
done

# Colour profiles (the files of tests/convert/fixtures/profiles, made by make-profiles.sh).
# ImageMagick embeds a profile as it is given when the picture has none; the split and
# reordered ones are the same stream with the profile's APP2 segment cut in three by hand.
profiles=$here/../../convert/fixtures/profiles
convert "$tmp/base.png" -quality 90 -profile "$profiles/AdobeRGB1998.icc" icc-adobergb.jpg
convert "$tmp/base.png" -quality 90 -profile "$profiles/ProPhotoRGB.icc" "$tmp/prophoto.jpg"
convert "$tmp/base.png" -quality 90 -colorspace Gray -profile "$profiles/Gray.icc" icc-gray.jpg
# CMYK through a profile of its own: cyan prints a deeper blue than the naive conversion says.
convert "$tmp/base.png" -quality 95 -colorspace CMYK -profile "$profiles/TestCmyk.icc" \
    icc-cmyk.jpg
/usr/bin/python3 - "$tmp/prophoto.jpg" "$profiles/AdobeRGB1998.icc" <<'PY'
import struct, sys

def segments(jpeg):
    """(start, end, marker) of each segment before the first scan."""
    found, at = [], 2
    while jpeg[at + 1] != 0xDA:
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        found.append((at, at + 2 + length, jpeg[at + 1]))
        at += 2 + length
    return found

def app2(number, count, part):
    payload = b"ICC_PROFILE\0" + bytes([number, count]) + part
    return b"\xff\xe2" + struct.pack(">H", 2 + len(payload)) + payload

def with_profile_parts(source, target, parts, order):
    """The source with its ICC segment replaced by the parts, numbered 1..n, in `order`."""
    jpeg = open(source, "rb").read()
    start, end, _ = next(s for s in segments(jpeg) if jpeg[s[0] + 4:s[0] + 16] == b"ICC_PROFILE\0")
    numbered = [app2(i + 1, len(parts), part) for i, part in enumerate(parts)]
    open(target, "wb").write(jpeg[:start] + b"".join(numbered[i] for i in order) + jpeg[end:])

jpeg = open(sys.argv[1], "rb").read()
start, end, _ = next(s for s in segments(jpeg) if jpeg[s[0] + 4:s[0] + 16] == b"ICC_PROFILE\0")
profile = jpeg[start + 18:end]
third = len(profile) // 3 + 1
parts = [profile[i:i + third] for i in range(0, len(profile), third)]
with_profile_parts(sys.argv[1], "icc-prophoto-split.jpg", parts, [0, 1, 2])
with_profile_parts(sys.argv[1], "icc-prophoto-out-of-order.jpg", parts, [1, 0, 2])
# The tag table of the profile scrambled, so that Little CMS refuses it.
damaged = bytearray(open(sys.argv[2], "rb").read())
damaged[128:200] = bytes(b ^ 0x5A for b in damaged[128:200])
with_profile_parts("icc-adobergb.jpg", "icc-damaged.jpg", [bytes(damaged)], [0])
PY
"$here/../render-reference.sh" icc-adobergb.jpg icc-prophoto-split.jpg icc-damaged.jpg
# What Little CMS, through ImageMagick, makes of the CMYK profile in sRGB.
convert icc-cmyk.jpg -intent Perceptual -profile "$profiles/sRGB.icc" -depth 8 \
    pam:icc-cmyk-srgb.pam
