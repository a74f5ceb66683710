#!/usr/bin/python3
"""Wraps a baseline JPEG (YCbCr, 2x2 chroma subsampling) in a TIFF as old-style JPEG
(compression 6) the way early writers did: the whole JPEG stream is both the one strip and the
JPEGInterchangeFormat, with the YCbCr photometric and subsampling tags.
With --no-rows-per-strip the RowsPerStrip tag is left out, so the one strip holds every row by
default; with --empty-entries two empty directory entries (tag 0, type 0, count 0) stand in the
middle of the directory, which leaves it unsorted. A picture in libtiff's own test set has both.
Usage: make-ojpeg.py [--no-rows-per-strip] [--empty-entries] WIDTH HEIGHT IN.jpg OUT.tif"""
import struct
import sys

args = sys.argv[1:]
rows_per_strip = "--no-rows-per-strip" not in args
empty_entries = 2 if "--empty-entries" in args else 0
args = [a for a in args if not a.startswith("--")]
width, height = int(args[0]), int(args[1])
jpeg = open(args[2], "rb").read()
SHORT, LONG = 3, 4
header = 8
entries = (14 if rows_per_strip else 13) + empty_entries
ifd_bytes = 2 + 12 * entries + 4
bits_at = header + ifd_bytes  # three shorts
jpeg_at = bits_at + 6
tags = sorted([
    (256, LONG, 1, width),            # ImageWidth
    (257, LONG, 1, height),           # ImageLength
    (258, SHORT, 3, bits_at),         # BitsPerSample 8, 8, 8
    (259, SHORT, 1, 6),               # Compression: old-style JPEG
    (262, SHORT, 1, 6),               # PhotometricInterpretation: YCbCr
    (273, LONG, 1, jpeg_at),          # StripOffsets
    (277, SHORT, 1, 3),               # SamplesPerPixel
] + ([(278, LONG, 1, height)] if rows_per_strip else []) + [  # RowsPerStrip
    (279, LONG, 1, len(jpeg)),        # StripByteCounts
    (284, SHORT, 1, 1),               # PlanarConfiguration: contiguous
    (513, LONG, 1, jpeg_at),          # JPEGInterchangeFormat
    (514, LONG, 1, len(jpeg)),        # JPEGInterchangeFormatLength
    (530, SHORT, 2, 2 | 2 << 16),     # YCbCrSubSampling 2, 2
    (531, SHORT, 1, 1),               # YCbCrPositioning: centred
])
middle = len(tags) // 2
tags[middle:middle] = [(0, 0, 0, 0)] * empty_entries
assert len(tags) == entries
out = bytearray(b"II*\0" + struct.pack("<I", header))
out += struct.pack("<H", entries)
for tag, kind, count, value in tags:
    out += struct.pack("<HHII", tag, kind, count, value)
out += struct.pack("<I", 0)
out += struct.pack("<HHH", 8, 8, 8)
out += jpeg
open(args[3], "wb").write(out)
