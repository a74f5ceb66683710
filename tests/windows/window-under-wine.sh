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
caption='Zandrel图片批量转换工具'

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

# Wine leaves the frame to a window manager, and Xvfb has none: the X window of a top-level
# window is its client area. Any other window on this display is the start-up question (one
# start in five), which comes first; Escape answers it "no".
window=
for _ in $(seq 600); do
    for candidate in $(xdotool search --onlyvisible --name . 2> /dev/null || true); do
        eval "$(xdotool getwindowgeometry --shell "$candidate")"
        name=$(xdotool getwindowname "$candidate")
        if [ "$name" = "$caption" ] && [ "$WIDTH" = 514 ] && [ "$HEIGHT" = 372 ]; then
            window=$candidate
        elif [ -n "$name" ] && [ "$name" != "$caption" ]; then
            echo "answering \"no\" in: $name"
            xdotool windowfocus --sync "$candidate" key Escape 2> /dev/null || true
        fi
    done
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window captioned $caption with a 514x372 client area; saw:" \
    "$(for w in $(xdotool search --onlyvisible --name . 2> /dev/null); do
        echo "$(xdotool getwindowname "$w") $(xdotool getwindowgeometry "$w" | tail -1)"
    done)"
echo "ok: the window, captioned $caption, with a 514x372 client area"

sleep 2
if [ -n "$screenshot" ]; then
    import -window "$window" "$screenshot"
    echo "ok: its picture in $screenshot"
fi
