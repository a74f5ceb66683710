#!/usr/bin/python3
"""Builds the benchmark's input pictures from the wallpapers and icons of Debian packages.

    make-workload.py DATA_DIR [--photos N] [--gifs N] [--icons N]

Writes into DATA_DIR:
  photos/  N JPEGs of 8 to 12 megapixels (quality 92, 4:2:0), one per wallpaper; wallpapers
           under 8 megapixels are set side by side in pairs at their own resolution
  bmp/     N 24-bit BMPs of 1920x1080 (2 megapixels), cut from the same pictures
  png/     N RGB PNGs of 1920x1080 (screen size), cut from the same pictures
  gif/     the first N of them reduced to 256 colours
  icons/   N 64x64 RGBA PNG icons of the Adwaita theme
  png-meta/        the PNGs again as ImageMagick writes them by default: gAMA, cHRM, bKGD, pHYs
                   and tIME before the image data, tEXt dates after it; every fourth with an
                   iCCP colour profile (Adobe RGB or sRGB of colord)
  png-interlaced/  the first N (as for gif/) of them interlaced (Adam7), as ImageMagick writes
  photos-exif/     the first N (as for gif/) photos as a camera or phone leaves them: EXIF
                   orientation 6 (turned) and an embedded ICC profile, written by Pillow
Existing files are kept, so a second run costs nothing.
"""

import argparse
import math
import os
import re
import subprocess
import sys

from PIL import Image

WALLPAPER_DIRS = ["/usr/share/wallpapers", "/usr/share/backgrounds"]
ICON_DIR = "/usr/share/icons/Adwaita/64x64"
PROFILES = ["/usr/share/color/icc/colord/AdobeRGB1998.icc", "/usr/share/color/icc/colord/sRGB.icc"]
MIN_SOURCE_PIXELS = 3_500_000
LARGE_PIXELS = 8_000_000
MAX_PIXELS = 12_000_000
# Flat drawings (a few colours) say nothing about photographs; skip files this small per pixel.
MIN_BYTES_PER_PIXEL = 0.05
SCREEN = (1920, 1080)

Image.MAX_IMAGE_PIXELS = None


def wallpaper_sources():
    found = {}
    for top in WALLPAPER_DIRS:
        for folder, _, names in os.walk(top):
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not re.search(r"\.(jpe?g|png)$", name, re.I):
                    continue
                try:
                    with Image.open(path) as im:
                        pixels = im.width * im.height
                except OSError:
                    continue
                if pixels < MIN_SOURCE_PIXELS:
                    continue
                if os.path.getsize(path) / pixels < MIN_BYTES_PER_PIXEL:
                    continue
                # One picture shipped at several sizes counts once, at its largest.
                key = re.sub(r"_?\d+x\d+", "", path.rsplit(".", 1)[0])
                if key not in found or found[key][1] < pixels:
                    found[key] = (path, pixels)
    return sorted(found.values())


def open_rgb(path):
    with Image.open(path) as im:
        return im.convert("RGB")


def fit_area(im, max_pixels):
    pixels = im.width * im.height
    if pixels <= max_pixels:
        return im
    scale = math.sqrt(max_pixels / pixels)
    return im.resize((int(im.width * scale), int(im.height * scale)), Image.LANCZOS)


def side_by_side(a, b):
    b = b.resize((max(1, round(b.width * a.height / b.height)), a.height), Image.LANCZOS)
    out = Image.new("RGB", (a.width + b.width, a.height))
    out.paste(a, (0, 0))
    out.paste(b, (a.width, 0))
    return out


def photographs(sources):
    """8 to 12 megapixel pictures, the large sources first, then pairs of the smaller."""
    large = [p for p, n in sources if n >= LARGE_PIXELS]
    small = [p for p, n in sources if n < LARGE_PIXELS]
    for path in large:
        yield os.path.basename(os.path.dirname(os.path.dirname(path))), lambda p=path: fit_area(
            open_rgb(p), MAX_PIXELS)
    for a, b in zip(small[0::2], small[1::2]):
        yield "pair", lambda a=a, b=b: fit_area(side_by_side(open_rgb(a), open_rgb(b)), MAX_PIXELS)


def cover_crop(im, size):
    scale = max(size[0] / im.width, size[1] / im.height)
    scaled = im.resize((math.ceil(im.width * scale), math.ceil(im.height * scale)), Image.LANCZOS)
    left = (scaled.width - size[0]) // 2
    top = (scaled.height - size[1]) // 2
    return scaled.crop((left, top, left + size[0], top + size[1]))


def make_pictures(data, count):
    makers = list(photographs(wallpaper_sources()))
    if not makers:
        sys.exit("make-workload: no wallpapers found; install the wallpaper packages first")
    for folder in ("photos", "bmp", "png"):
        os.makedirs(os.path.join(data, folder), exist_ok=True)
    for i in range(count):
        stem = f"p{i + 1:03d}"
        targets = [os.path.join(data, "photos", stem + ".jpg"),
                   os.path.join(data, "bmp", stem + ".bmp"),
                   os.path.join(data, "png", stem + ".png")]
        if all(os.path.exists(t) for t in targets):
            continue
        im = makers[i % len(makers)][1]()
        # Past the number of distinct pictures, mirrored copies fill the set.
        if (i // len(makers)) % 2 == 1:
            im = im.transpose(Image.FLIP_LEFT_RIGHT)
        im.save(targets[0], quality=92, subsampling="4:2:0")
        screen = cover_crop(im, SCREEN)
        screen.save(targets[1])
        screen.save(targets[2])
        print(f"  {stem}: {im.width}x{im.height}", flush=True)


def make_gifs(data, count):
    os.makedirs(os.path.join(data, "gif"), exist_ok=True)
    for i in range(count):
        stem = f"p{i + 1:03d}"
        target = os.path.join(data, "gif", stem + ".gif")
        if not os.path.exists(target):
            with Image.open(os.path.join(data, "png", stem + ".png")) as im:
                im.quantize(256).save(target)


def make_icons(data, count):
    os.makedirs(os.path.join(data, "icons"), exist_ok=True)
    icons = []
    for folder, _, names in sorted(os.walk(ICON_DIR)):
        icons += [os.path.join(folder, n) for n in sorted(names) if n.endswith(".png")]
    if len(icons) < count:
        sys.exit(f"make-workload: only {len(icons)} icons under {ICON_DIR}")
    for i, path in enumerate(icons[:count]):
        target = os.path.join(data, "icons", f"i{i + 1:03d}.png")
        if not os.path.exists(target):
            with Image.open(path) as im:
                im.convert("RGBA").save(target)


def convert_each(data, source, folder, count, options_for):
    """ImageMagick's convert on the first count files of source, written into folder."""
    os.makedirs(os.path.join(data, folder), exist_ok=True)
    names = sorted(os.listdir(os.path.join(data, source)))[:count]
    for i, name in enumerate(names):
        target = os.path.join(data, folder, name)
        if not os.path.exists(target):
            subprocess.run(["convert", os.path.join(data, source, name)] + options_for(i) +
                           [target], check=True)


def make_real_pngs(data, count, interlaced):
    # Every fourth file carries a colour profile, as editors embed one when asked to.
    convert_each(data, "png", "png-meta", count,
                 lambda i: ["-profile", PROFILES[i // 4 % 2]] if i % 4 == 3 else [])
    convert_each(data, "png", "png-interlaced", interlaced, lambda i: ["-interlace", "PNG"])


def make_camera_photos(data, count):
    os.makedirs(os.path.join(data, "photos-exif"), exist_ok=True)
    for i in range(count):
        stem = f"p{i + 1:03d}"
        target = os.path.join(data, "photos-exif", stem + ".jpg")
        if os.path.exists(target):
            continue
        with open(PROFILES[i % 2], "rb") as f:
            profile = f.read()
        with Image.open(os.path.join(data, "photos", stem + ".jpg")) as im:
            exif = Image.Exif()
            exif[0x0112] = 6  # orientation: turned, the way a phone held upright stores it
            im.save(target, quality=92, subsampling="4:2:0", exif=exif.tobytes(),
                    icc_profile=profile)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("data")
    parser.add_argument("--photos", type=int, default=40)
    parser.add_argument("--gifs", type=int, default=20)
    parser.add_argument("--icons", type=int, default=200)
    args = parser.parse_args()
    make_pictures(args.data, args.photos)
    make_gifs(args.data, min(args.gifs, args.photos))
    make_icons(args.data, args.icons)
    make_real_pngs(args.data, args.photos, min(args.gifs, args.photos))
    make_camera_photos(args.data, min(args.gifs, args.photos))


if __name__ == "__main__":
    main()
