#!/usr/bin/env bash
# Every DLL the package ships is needed, and the start check would see it missing: the start
# check (programs-start.sh) passes on a copy of the package as it is, then fails on a copy
# with any one DLL deleted, for each DLL in turn, in a fresh Wine prefix with nothing else of
# ours. Each line of its output names the DLL and why the check failed without it.
#
#   each-dll-needed.sh FOLDER
set -euo pipefail
folder=$1
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAILED: $*"
    exit 1
}
work=$(mktemp -d /tmp/zandrel-each-dll-XXXXXX)
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT
"$here/../../scripts/windows/wine-prefix" "$WINEPREFIX"

copy=$work/Zandrel
start_check() {
    "$here/programs-start.sh" "$copy" "Z:${copy//\//\\}" 2>&1
}
cp -a "$folder" "$copy"
output=$(start_check) || fail "the start check fails on the whole package: $output"
mapfile -t dlls < <(cd "$folder" && find . -iname '*.dll' | sed 's|^\./||' | sort)
[ ${#dlls[@]} -gt 0 ] || fail "no DLL in $folder"
for dll in "${dlls[@]}"; do
    rm -rf "$copy" && cp -a "$folder" "$copy"
    rm "$copy/$dll"
    ! output=$(start_check) || fail "with $dll deleted, the start check still passes"
    echo "ok: without $dll: $(grep -m1 '^FAILED' <<< "$output" || echo "$output" | tail -1)"
done
echo "ok: the start check fails without any one of the ${#dlls[@]} DLLs the package ships"
