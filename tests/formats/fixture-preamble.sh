# Sourced first by every tests/formats/<container>/make-<container>.sh: strict mode, `here` (the
# script's folder), `out` (its fixtures/ folder, made and entered) and `tmp`, a scratch folder
# removed on exit. Reference renderings are made with "$here/../render-reference.sh".
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
out=$here/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
cd "$out"
