#!/usr/bin/env bash
# Checks the manual pages the build made: man formats each without a warning, its NAME
# line is one whatis/apropos can index, and zandrel-convert's page lists every option.
#   check-manual-pages.sh MAN_DIR
set -euo pipefail
man_dir=$1
fail() { echo "FAILED: $*"; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=80
for page in zandrel zandrel-convert; do
    file=$man_dir/$page.1.gz
    warnings=$(man --warnings -l "$file" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
    lexgrog "$file" | grep -q "\"$page - " || fail "$page.1 has no NAME line for whatis"
done
text=$(man -l "$man_dir/zandrel-convert.1.gz" 2>/dev/null)
for option in "--to=EXT" "--out=FOLDER" "-j, --jobs=N" "--memory=SIZE" "-k, --keep-going" "-q, --quiet" "-v, --verbose" \
    "-h, --help" "--version" "EXAMPLES" "Exit status"; do
    grep -qF -- "$option" <<< "$text" || fail "zandrel-convert.1 does not mention $option"
done
echo "manual pages format cleanly"
