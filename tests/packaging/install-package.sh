#!/usr/bin/env bash
# Builds the Debian package from a build tree, installs it with dpkg into a clean root,
# converts a picture with the installed zandrel-convert, removes the package again and checks
# that nothing of it is left; lintian must find no error or warning in it. Needs root and
# dpkg, and exits with 77 (skipped) without them.
#   install-package.sh BUILD_DIR PICTURE
set -euo pipefail
build=$1 picture=$2

if [ "$(id -u)" -ne 0 ] || ! command -v dpkg > /dev/null; then
    echo "SKIPPED: installing a package needs root and dpkg"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log"
deb=$(echo "$work"/package/zandrel_*_amd64.deb)
[ -f "$deb" ] || fail "no zandrel_<version>_amd64.deb: $(cat "$work/cpack.log")"

# The dependencies dpkg-shlibdeps found name the libraries both programs link, and this
# machine, which ran them, has each one at a version they accept.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libqt6widgets6 libturbojpeg0 libspng0 libtiff6 libgif7 libwebp7; do
    [[ $depends == *"$library "* ]] || fail "Depends lacks $library"
done
IFS=',' read -ra entries <<< "$depends"
for entry in "${entries[@]}"; do
    name=$(echo "$entry" | awk '{print $1}')
    version=$(echo "$entry" | sed -n 's/.*(>= \(.*\)).*/\1/p')
    installed=$(dpkg-query -W -f='${Version}' "$name")
    [ -z "$version" ] || dpkg --compare-versions "$installed" ge "$version" ||
        fail "$name $installed is older than $version"
done

# A clean root: dpkg's database only, so nothing the host has counts as installed.
root=$work/root
mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers}
: > "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends -i "$deb" > "$work/dpkg.log" 2>&1 ||
    fail "dpkg -i: $(cat "$work/dpkg.log")"

for file in bin/zandrel bin/zandrel-convert share/applications/zandrel.desktop \
    share/metainfo/example.zandrel.Zandrel.metainfo.xml share/man/man1/zandrel.1.gz \
    share/man/man1/zandrel-convert.1.gz share/bash-completion/completions/zandrel-convert \
    share/icons/hicolor/48x48/apps/zandrel.png share/doc/zandrel/copyright; do
    [ -s "$root/usr/$file" ] || fail "the package does not install /usr/$file"
done
"$root/usr/bin/zandrel-convert" --version | grep -qx 'zandrel-convert [0-9.]*' ||
    fail "zandrel-convert --version"
mkdir "$work/out"
"$root/usr/bin/zandrel-convert" --quiet --to png --out "$work/out" "$picture" ||
    fail "the installed zandrel-convert did not convert $picture"
name=$(basename "${picture%.*}").png
[ "$(head -c 8 "$work/out/$name" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "$name is no PNG"

dpkg --root="$root" --purge zandrel > "$work/dpkg.log" 2>&1 ||
    fail "dpkg --purge: $(cat "$work/dpkg.log")"
! dpkg-query --root="$root" -W zandrel > /dev/null 2>&1 || fail "zandrel still known to dpkg"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort | tr '\n' ' ')
[ "$left" = ". ./var ./var/lib " ] || fail "left behind after removal: $left"

status=0
lintian --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian found errors or warnings"
echo "installed, converted $name, removed: nothing left"
