#!/usr/bin/python3
"""Converts every file to the given extension with Pillow, in one process:
    pillow-batch.py EXT OUTDIR FILE...
Each picture is opened and saved with Pillow's defaults for the format."""

import os
import sys

from PIL import Image


def main():
    ext, out_dir, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    for path in files:
        stem = os.path.splitext(os.path.basename(path))[0]
        with Image.open(path) as im:
            if ext == "jpg" and im.mode not in ("RGB", "L", "CMYK"):
                im = im.convert("RGB")
            im.save(os.path.join(out_dir, stem + "." + ext))


if __name__ == "__main__":
    main()
