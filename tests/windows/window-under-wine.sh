#!/usr/bin/env bash
# The window's Windows build under Wine on a virtual X display (Xvfb), as a Chinese desktop
# shows it: its caption, its 514x372 client area, its Chinese texts in the fonts it names
# (Wine is told to use Debian's fonts under the Windows names), and a picture of it.
#
#   window-under-wine.sh FOLDER [SCREENSHOT.png]
#
# FOLDER holds zandrel.exe with Qt's DLLs beside it (build-windows/package/Zandrel, or the
# installed folder). Exit status: 0 passed, 1 failed, 77 skipped (no X server).
set -euo pipefail
folder=$1 screenshot=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
wine=$here/../../scripts/windows/wine
work=$(mktemp -d /tmp/zandrel-window-wine-XXXXXX)
# A fresh Wine prefix of its own: the desktop process that the first program of a wineserver
# starts gives every later program its display driver, and the Windows test suites run in
# another prefix without an X display. Removed at the end, whatever happened.
export WINEPREFIX=$work/prefix
"$here/../../scripts/windows/wine-prefix" "$WINEPREFIX"
# A Chinese desktop: Windows' user locale under Wine follows LANG.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8

fail() {
    echo "FAILED: $*"
    exit 1
}
command -v Xvfb > /dev/null && command -v xdotool > /dev/null || {
    echo "SKIPPED: Xvfb or xdotool missing"
    exit 77
}

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wineserver -k 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# An Xvfb on a free display number, which it writes to the pipe once it listens.
mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x800x24 -dpi 96 \
    3> "$work/display" 2> /dev/null &
pids+=($!)
read -r -t 20 number < "$work/display" || {
    echo "SKIPPED: Xvfb started no display"
    exit 77
}
export DISPLAY=:$number

# The three Chinese fonts the window names, as Debian's fonts.
"$here/wine-chinese-fonts"

"$wine" "$folder/zandrel.exe" &
pids+=($!)
source "$here/the-window.sh"
wait_for_window "${pids[-1]}"
# Wine leaves the frame to a window manager, and Xvfb has none: the X window of a top-level
# window is its client area, which takes its size a moment after the window shows.
for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" != 514 ] || [ "$HEIGHT" != 372 ] || break
    sleep 0.1
done
[ "$WIDTH" = 514 ] && [ "$HEIGHT" = 372 ] ||
    fail "the window's client area is ${WIDTH}x$HEIGHT, not 514x372"
echo "ok: the window, captioned $caption, with a 514x372 client area"

sleep 2
if [ -n "$screenshot" ]; then
    import -window "$window" "$screenshot"
    echo "ok: its picture in $screenshot"
fi
