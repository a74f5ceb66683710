#!/usr/bin/env bash
# The package (an install folder, or the unpacked zip) carries the notices of everything it
# ships: our copyright, and for each library the programs carry its licence and Debian's
# copyright file with the Debian source it was built from; Qt's with how to get its source.
#
#   package-contents.sh FOLDER
set -euo pipefail
folder=$1
fail() {
    echo "FAILED: $*"
    exit 1
}
[ -s "$folder/copyright.txt" ] || fail "no copyright.txt"
libraries=(zlib libdeflate libspng giflib libjpeg-turbo libwebp lcms2 tiff mingw-runtime)
[ ! -e "$folder/zandrel.exe" ] || libraries+=(qt qt-translations)
readme=$folder/licences/README.txt
[ -s "$readme" ] || fail "no licences/README.txt"
for library in "${libraries[@]}"; do
    notices=$folder/licences/$library
    [ -d "$notices" ] || fail "no licences/$library"
    # Its licence as its authors ship it, and Debian's copyright file of its source.
    [ "$(find "$notices" -maxdepth 1 -name '*.txt' ! -name 'debian-*' -size +0 | wc -l)" -gt 0 ] ||
        [ "$library" = mingw-runtime ] || fail "licences/$library holds no licence of its own"
    find "$notices" -maxdepth 1 -name '*debian-copyright.txt' -size +0 | grep -q . ||
        fail "licences/$library has no Debian copyright file"
    version=$(head -1 "$notices/debian-source.txt" 2> /dev/null) ||
        fail "licences/$library does not say which source it was built from"
    grep -qF "$(echo "$version" | tr -d '\r' | sed 's/^Built from //; s/\.$//')" "$readme" ||
        fail "licences/README.txt does not name $library's source ($version)"
done
if [ -e "$folder/zandrel.exe" ]; then
    grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$folder/licences/qt/LGPL-3.0-only.txt" ||
        fail "no LGPL text for Qt"
    grep -q 'apt-get source qt6-base' "$readme" || fail "licences/README.txt does not say how to get Qt's source"
    # The third-party code in Qt's DLLs, each part with its licence text, on the licence page.
    for part in 'PCRE2 10' 'Data Compression Library (zlib)' 'Freetype 2' 'HarfBuzz-NG' 'LibPNG' \
        'TinyCBOR' 'The FreeType Project LICENSE'; do
        grep -qF "$part" "$readme" || fail "licences/README.txt does not name $part, which Qt's DLLs hold"
    done
fi
echo "ok: the notices of ${#libraries[@]} libraries, each with the Debian source it was built from"
