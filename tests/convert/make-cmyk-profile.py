#!/usr/bin/python3
"""Writes a small CMYK ICC profile (version 2, Lab connection space) with Little CMS through
ctypes: ink amounts map to colours by the usual naive rule, with the cyan ink a deeper blue,
so that a picture converted through the profile differs visibly from the naive conversion."""
import ctypes
import sys

lcms = ctypes.CDLL("liblcms2.so.2")
vp = ctypes.c_void_p
for name, res, args in [
    ("cmsCreateProfilePlaceholder", vp, [vp]),
    ("cmsSetProfileVersion", None, [vp, ctypes.c_double]),
    ("cmsSetDeviceClass", None, [vp, ctypes.c_uint32]),
    ("cmsSetColorSpace", None, [vp, ctypes.c_uint32]),
    ("cmsSetPCS", None, [vp, ctypes.c_uint32]),
    ("cmsPipelineAlloc", vp, [vp, ctypes.c_uint32, ctypes.c_uint32]),
    ("cmsStageAllocCLut16bit", vp, [vp, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, vp]),
    ("cmsPipelineInsertStage", ctypes.c_int, [vp, ctypes.c_int, vp]),
    ("cmsWriteTag", ctypes.c_int, [vp, ctypes.c_uint32, vp]),
    ("cmsMLUalloc", vp, [vp, ctypes.c_uint32]),
    ("cmsMLUsetASCII", ctypes.c_int, [vp, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]),
    ("cmsD50_XYZ", vp, []),
    ("cmsSaveProfileToFile", ctypes.c_int, [vp, ctypes.c_char_p]),
]:
    getattr(lcms, name).restype = res
    getattr(lcms, name).argtypes = args


def sig(text):
    return int.from_bytes(text.encode(), "big")


def lab_of(c, m, y, k):
    """The colour of ink amounts 0..1, as D50 Lab."""
    rgb = [(1 - c) * (1 - k), (1 - m) * (1 - 0.4 * c) * (1 - k), (1 - y) * (1 - k)]
    lin = [(v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4) for v in
           [min(1.0, max(0.0, v)) for v in rgb]]
    # sRGB primaries adapted to D50 (Bradford), as ICC profiles give them.
    x = 0.4360747 * lin[0] + 0.3850649 * lin[1] + 0.1430804 * lin[2]
    yy = 0.2225045 * lin[0] + 0.7168786 * lin[1] + 0.0606169 * lin[2]
    z = 0.0139322 * lin[0] + 0.0971045 * lin[1] + 0.7141733 * lin[2]
    white = (0.9642, 1.0, 0.8249)
    f = [t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116 for t in
         (x / white[0], yy / white[1], z / white[2])]
    return 116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])


grid = 5
table = []
steps = [i / (grid - 1) for i in range(grid)]
for c in steps:  # the first input channel varies slowest
    for m in steps:
        for y in steps:
            for k in steps:
                L, a, b = lab_of(c, m, y, k)
                # Version 2 encoding of Lab in 16 bits.
                table += [round(L * 65280 / 100), round((a + 128) * 256), round((b + 128) * 256)]
table = [min(65535, max(0, v)) for v in table]
values = (ctypes.c_uint16 * len(table))(*table)

profile = lcms.cmsCreateProfilePlaceholder(None)
lcms.cmsSetProfileVersion(profile, 2.1)
lcms.cmsSetDeviceClass(profile, sig("prtr"))
lcms.cmsSetColorSpace(profile, sig("CMYK"))
lcms.cmsSetPCS(profile, sig("Lab "))
pipeline = lcms.cmsPipelineAlloc(None, 4, 3)
lcms.cmsPipelineInsertStage(pipeline, 0, lcms.cmsStageAllocCLut16bit(None, grid, 4, 3, values))
lcms.cmsWriteTag(profile, sig("A2B0"), pipeline)
description = lcms.cmsMLUalloc(None, 1)
lcms.cmsMLUsetASCII(description, b"en", b"US", b"Zandrel test CMYK")
lcms.cmsWriteTag(profile, sig("desc"), description)
lcms.cmsWriteTag(profile, sig("wtpt"), lcms.cmsD50_XYZ())
if not lcms.cmsSaveProfileToFile(profile, sys.argv[1].encode()):
    sys.exit("cannot write the profile")
