#!/usr/bin/env bash
# The programs of an installed (or unpacked) package start by themselves under a plain Wine:
# zandrel-convert.exe prints its version, and zandrel.exe, when the package has it, shows
# its window on a virtual X display. Wine's record of the DLLs it loads (WINEDEBUG=+loaddll)
# must name every DLL the package ships, each loaded from the package's own folder, and the
# window must have loaded the windows platform and windowsvista style plugins from there: so a
# DLL missing from the package stops a program or goes unloaded, a DLL shipped for nothing
# shows up unloaded, and one found anywhere else (a search path, the build tree) shows up too;
# each fails here.
#
#   programs-start.sh FOLDER WINDOWS-FOLDER
#
# FOLDER is the package's folder on this machine (in $WINEPREFIX's drive_c when installed),
# WINDOWS-FOLDER the same folder as the programs see it (C:\Program Files\Zandrel).
set -euo pipefail
folder=$1 windows_folder=$2
here=$(cd "$(dirname "$0")" && pwd)
wine=$here/../../scripts/windows/wine

fail() {
    echo "FAILED: $*"
    exit 1
}
# What Wine said of a program that did not start: its loader's errors first.
wine_said() {
    { grep -a 'err:module' "$work/loaded.txt" || grep -av -e ':trace:' -e 'wine32' "$work/loaded.txt"; } |
        head -3
}
work=$(mktemp -d /tmp/zandrel-programs-start-XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wineserver -k 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The window's display comes first: the first program of a wineserver starts Wine's desktop
# process, whose display driver (none without a display) every later program of that wineserver
# gets, and Wine keeps its wineserver a few seconds after the last program ends.
if [ -e "$folder/zandrel.exe" ]; then
    command -v Xvfb > /dev/null && command -v xdotool > /dev/null || fail "Xvfb or xdotool missing"
    mkfifo "$work/display"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x800x24 3> "$work/display" \
        2> /dev/null &
    pids+=($!)
    read -r -t 20 number < "$work/display" || fail "Xvfb started no display"
    export DISPLAY=:$number
fi

version=$(WINEDEBUG=+loaddll "$wine" "$windows_folder\\zandrel-convert.exe" --version \
    2> "$work/loaded.txt") || fail "zandrel-convert.exe --version exited with $?: $(wine_said)"
[[ "$version" == zandrel-convert* ]] || fail "zandrel-convert.exe --version printed: $version"
echo "ok: zandrel-convert.exe starts: $version"

if [ -e "$folder/zandrel.exe" ]; then
    WINEDEBUG=+loaddll "$wine" "$windows_folder\\zandrel.exe" 2>> "$work/loaded.txt" &
    pids+=($!)
    source "$here/the-window.sh"
    wait_for_window "${pids[-1]}"
    # Give the plugins loaded as the window is first drawn some seconds to show in the record.
    for _ in $(seq 50); do
        ! grep -qai 'Loaded L".*qwindowsvistastyle\.dll"' "$work/loaded.txt" || break
        sleep 0.1
    done
    echo "ok: zandrel.exe starts and shows its window"
fi

# Wine writes each path in the record as a C string: backslashes doubled.
loaded=$(grep -a 'Loaded L"' "$work/loaded.txt" | sed 's/.*Loaded L"\([^"]*\)".*/\1/; s/\\\\/\\/g' |
    tr 'A-Z' 'a-z' | sort -u)
missing=()
while read -r dll; do
    path=$(echo "$windows_folder\\${dll//\//\\}" | tr 'A-Z' 'a-z')
    grep -qxF "$path" <<< "$loaded" || missing+=("$dll")
done < <(cd "$folder" && find . -iname '*.dll' | sed 's|^\./||' | sort)
[ ${#missing[@]} -eq 0 ] || fail "not loaded from $windows_folder: ${missing[*]}"
# The window uses Windows' own platform plugin and draws in Windows' own style, whose plugins
# Qt loads from the program's folder: without them in the package it would not start, or start
# in another style without a word.
if [ -e "$folder/zandrel.exe" ]; then
    for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
        path=$(echo "$windows_folder\\${plugin//\//\\}" | tr 'A-Z' 'a-z')
        grep -qxF "$path" <<< "$loaded" || fail "zandrel.exe did not load $plugin from $windows_folder"
    done
fi
# Any DLL loaded from outside the package and Wine's own system folder came from somewhere
# Windows would not have it.
elsewhere=$(grep -v -e "^$(echo "$windows_folder" | tr 'A-Z' 'a-z' | sed 's/[\\.]/\\&/g')\\\\" \
    -e '^c:\\windows\\' <<< "$loaded" || true)
[ -z "$elsewhere" ] || fail "DLLs loaded from outside the package: $elsewhere"
echo "ok: every DLL the package ships was loaded from it, and none from elsewhere"
