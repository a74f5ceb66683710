#!/usr/bin/env bash
# The portable zip, unpacked anywhere: its programs start under Wine in a fresh prefix with
# nothing else of ours, every DLL it ships is loaded from it, and it carries every notice.
#
#   zip-under-wine.sh ZIP
set -euo pipefail
zip=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/zandrel-zip-test-XXXXXX)
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT
"$here/../../scripts/windows/wine-prefix" "$WINEPREFIX"
unzip -q "$zip" -d "$work/unpacked"
folder=$work/unpacked/Zandrel
"$here/programs-start.sh" "$folder" "Z:${folder//\//\\}"
"$here/package-contents.sh" "$folder"
