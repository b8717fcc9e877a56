#!/usr/bin/env bash
# The control's pictures of the CAD-program corpus (tests/cadcontrol/corpus/cad/SOURCES)
# beside ezdxf's: builds nothing, uses build/win's cadcontrol_snapshot.exe and its Wine
# prefix (made by scripts/test.sh). Overlaps and side-by-side pictures go to OUT
# (default build/compare-cad); the last line is the summary.
#
#   tests/cadcontrol/render/compare_cad_corpus.sh [OUT] [-- FILE.dxf ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
out="${1:-$root/build/compare-cad}"
shift || true
[ "${1:-}" = "--" ] && shift
source "$root/scripts/wine-env.sh"
trap velmora_wine_cleanup EXIT
velmora_wine_env "$root/build/win"
velmora_start_display
velmora_start_wineserver
mkdir -p "$out"
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(/usr/bin/python3 "$root/tests/cadcontrol/corpus/cad_corpus.py" --work "$root/build/cad-corpus")
fi
/usr/bin/python3 "$root/tests/cadcontrol/render/compare.py" --snapshot "$root/build/win/tests/cadcontrol/cadcontrol_snapshot.exe" \
  --out "$out" --jobs "${COMPARE_JOBS:-6}" "${files[@]}"
