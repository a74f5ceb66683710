#!/usr/bin/env bash
# The programs of an installed (or unpacked) package start by themselves under a plain Wine:
# zandrel-convert.exe prints its version, and zandrel.exe, when the package has it, shows
# its window on a virtual X display. Wine's record of the DLLs it loads (WINEDEBUG=+loaddll)
# must name every DLL the package ships, each loaded from the package's own folder: so a DLL
# missing from the package stops a program or goes unloaded, and one found anywhere else (a
# search path, the build tree) shows up, and either fails here.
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

version=$(WINEDEBUG=+loaddll "$wine" "$windows_folder\\zandrel-convert.exe" --version \
    2> "$work/loaded.txt") || fail "zandrel-convert.exe --version exited with $?: $(wine_said)"
[[ "$version" == zandrel-convert* ]] || fail "zandrel-convert.exe --version printed: $version"
echo "ok: zandrel-convert.exe starts: $version"

if [ -e "$folder/zandrel.exe" ]; then
    command -v Xvfb > /dev/null && command -v xdotool > /dev/null || fail "Xvfb or xdotool missing"
    mkfifo "$work/display"
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x800x24 3> "$work/display" \
        2> /dev/null &
    pids+=($!)
    read -r -t 20 number < "$work/display" || fail "Xvfb started no display"
    DISPLAY=:$number WINEDEBUG=+loaddll "$wine" "$windows_folder\\zandrel.exe" \
        2>> "$work/loaded.txt" &
    pids+=($!)
    window=
    for _ in $(seq 600); do
        window=$(DISPLAY=:$number xdotool search --onlyvisible --name 'Zandrel' 2> /dev/null |
            head -1 || true)
        [ -n "$window" ] && break
        kill -0 "${pids[-1]}" 2> /dev/null ||
            fail "zandrel.exe ended without a window: $(wine_said)"
        sleep 0.1
    done
    [ -n "$window" ] || fail "zandrel.exe showed no window within a minute"
    # The style plugin is loaded when the window is first drawn, a moment after it shows.
    sleep 3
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
# Any DLL loaded from outside the package and Wine's own system folder came from somewhere
# Windows would not have it.
elsewhere=$(grep -v -e "^$(echo "$windows_folder" | tr 'A-Z' 'a-z' | sed 's/[\\.]/\\&/g')\\\\" \
    -e '^c:\\windows\\' <<< "$loaded" || true)
[ -z "$elsewhere" ] || fail "DLLs loaded from outside the package: $elsewhere"
echo "ok: every DLL the package ships was loaded from it, and none from elsewhere"
