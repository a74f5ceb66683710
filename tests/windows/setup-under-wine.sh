#!/usr/bin/env bash
# The Windows setup program as a user runs it, under Wine: installed silently, the installed
# zandrel-convert.exe run on pictures of every kind it reads and into every format it writes
# (its outputs decoded by an independent reader, ImageMagick, and compared with the Linux
# build's: the same bytes for PNG, BMP and GIF, the same pixels for JPEG), then uninstalled
# silently with nothing left behind.
#
#   setup-under-wine.sh SETUP.exe LINUX-ZANDREL-CONVERT TESTS-FOLDER
set -euo pipefail
setup=$1 linux_convert=$2 tests=$3
here=$(cd "$(dirname "$0")" && pwd)
wine=$here/../../scripts/windows/wine

fail() {
    echo "FAILED: $*"
    exit 1
}
work=$(mktemp -d /tmp/zandrel-setup-test-XXXXXX)
# A fresh Wine prefix of this run's own, as a new machine with nothing of ours on it; removed
# at the end whatever happened, so a failed run leaves nothing that the next one meets.
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT
"$here/../../scripts/windows/wine-prefix" "$WINEPREFIX"

installed="$WINEPREFIX/drive_c/Program Files/Zandrel"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrel'

"$wine" "$setup" /S
wineserver -w
[ -f "$installed/zandrel-convert.exe" ] || fail "zandrel-convert.exe not installed"
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller"
"$wine" reg query "$key" /v UninstallString | grep -q 'Uninstall.exe' ||
    fail "no entry among the installed programs"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zandrel.lnk"
[ ! -f "$installed/zandrel.exe" ] || [ -f "$shortcut" ] || fail "no Start menu entry for the window"
echo "ok: installed silently, listed among the installed programs"
"$here/programs-start.sh" "$installed" 'C:\Program Files\Zandrel'
"$here/package-contents.sh" "$installed"

pictures=(convert/fixtures/photo.jpg convert/fixtures/sideways.jpg convert/fixtures/alpha.png
    convert/fixtures/bitmap.bmp convert/fixtures/anim.gif convert/fixtures/palette.gif
    convert/fixtures/scan.tiff convert/fixtures/pages.tiff formats/webp/fixtures/lossless-alpha.webp
    formats/ico/fixtures/sizes.ico)
linux_sources=() windows_sources=()
for picture in "${pictures[@]}"; do
    name=$(basename "$picture")
    cp "$tests/$picture" "$work/${name%.*}-${name##*.}.${name##*.}"
    linux_sources+=("$work/${name%.*}-${name##*.}.${name##*.}")
    windows_sources+=("Z:$work/${name%.*}-${name##*.}.${name##*.}")
done
for format in png bmp gif jpg; do
    mkdir -p "$work/linux-$format" "$work/windows-$format"
    "$linux_convert" -q -j1 --to "$format" --out "$work/linux-$format" "${linux_sources[@]}"
    "$wine" "C:\\Program Files\\Zandrel\\zandrel-convert.exe" -q -j1 --to "$format" \
        --out "Z:$work/windows-$format" "${windows_sources[@]}"
    for linux_output in "$work/linux-$format"/*; do
        name=$(basename "$linux_output")
        windows_output=$work/windows-$format/$name
        [ -f "$windows_output" ] || fail "$format: no $name from the Windows build"
        identify "$windows_output" > /dev/null 2>&1 || fail "$format: $name does not decode"
        if [ "$format" = jpg ]; then
            differing=$(compare -metric AE "$linux_output" "$windows_output" null: 2>&1 || true)
            [ "$differing" = 0 ] || fail "jpg: $name differs in $differing pixels"
        else
            cmp -s "$linux_output" "$windows_output" || fail "$format: $name differs in its bytes"
        fi
    done
    echo "ok: ${#pictures[@]} pictures to $format as the Linux build writes them"
done

"$wine" "C:\\Program Files\\Zandrel\\Uninstall.exe" /S
# Also waits for the command that removes the uninstaller's temporary copy once it has ended.
wineserver -w
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find . | head)"
! "$wine" reg query "$key" > /dev/null 2>&1 || fail "still listed among the installed programs"
[ ! -e "$shortcut" ] || fail "the Start menu entry is left"
# The uninstaller ran from a copy of itself in the user's Temp folder (~nsuN.tmp\Un.exe).
copies=$(find "$WINEPREFIX/drive_c" -ipath '*/temp/~nsu*' 2> /dev/null || true)
[ -z "$copies" ] || fail "the uninstaller's temporary copy is left: $copies"
# The programs, the Start menu, the users' folders (Temp included) and the registry hold nothing
# of Zandrel's any more.
leftovers=$(find "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/ProgramData" \
    "$WINEPREFIX/drive_c/users" -iname '*zandrel*' 2> /dev/null || true)
[ -z "$leftovers" ] || fail "left behind: $leftovers"
! grep -qi 'zandrel' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" ||
    fail "left in the registry: $(grep -hi 'zandrel' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | head -3)"
echo "ok: uninstalled silently, nothing left (folder, Start menu entry, registry, temporary copy)"
