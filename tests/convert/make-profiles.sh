#!/usr/bin/env bash
# Gathers the ICC profiles that the colour-profile fixtures of every container embed into
# tests/convert/fixtures/profiles; the tests compare what they read with these files.
# RGB ones come from colord-data (CC0), the grey one from icc-profiles-free (zlib licence), and
# a small CMYK one is written here with Little CMS (make-cmyk-profile.py), as the distribution
# ships no CMYK profile under a licence that suits a test fixture.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/fixtures/profiles
mkdir -p "$out"
for name in AdobeRGB1998 ProPhotoRGB SwappedRedAndGreen sRGB; do
    cp "/usr/share/color/icc/colord/$name.icc" "$out/$name.icc"
done
cp /usr/share/color/icc/Gray.icc "$out/Gray.icc"  # linear grey: 50% grey shows as 74% in sRGB
/usr/bin/python3 "$here/make-cmyk-profile.py" "$out/TestCmyk.icc"
