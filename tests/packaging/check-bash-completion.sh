#!/usr/bin/env bash
# Completes zandrel-convert command lines with the bash completion as bash-completion loads
# it, and checks the candidates: options, the four extensions after --to, folders only
# after --out, files elsewhere.
#   check-bash-completion.sh COMPLETION_FILE
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"
compopt() { :; }  # only works while bash itself completes
failures=0

# complete LINE: the candidates, sorted, for the cursor at the end of LINE.
complete_line() {
    COMP_LINE=$1 COMP_POINT=${#1}
    read -ra COMP_WORDS <<< "$1"
    [[ $1 == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zandrel_convert zandrel-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
    local got
    got=$(complete_line "$1")
    if [ "$got" != "$2" ]; then
        echo "FAILED: '$1' completes to '$got', not '$2'"
        failures=$((failures + 1))
    fi
}

cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir photos pngs
touch photo.jpg pixel.png

expect "zandrel-convert --to " ".bmp .gif .jpg .png "
expect "zandrel-convert --to .p" ".png "
expect "zandrel-convert --to=.j" ".jpg "
expect "zandrel-convert --ke" "--keep-going "
expect "zandrel-convert --q" "--quiet "
expect "zandrel-convert --j" "--jobs= "
expect "zandrel-convert --m" "--memory= "
expect "zandrel-convert --memory 2" "25% 2G "
expect "zandrel-convert --out p" "photos pngs "
expect "zandrel-convert -q --to png --out pngs p" "photo.jpg photos pixel.png pngs "
[ "$failures" -eq 0 ] && echo "bash completion as expected"
exit $((failures > 0))
