#!/usr/bin/env bash
# Runs the soak (soak.py) by hand: the editor under simulated use for MINUTES (default 30),
# on a private Xvfb with a private copy of the build's Wine prefix (so that a test run in
# the same checkout is not disturbed). Needs a finished scripts/test.sh run (build and
# prefix). Figures: build/win/soak/soak.csv and the printed summary.
#
#   tests/reliability/soak.sh [MINUTES]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/wine-env.sh"
win="$root/build/win"
soak="$win/soak"
minutes="${1:-30}"
[ -f "$win/wineprefix/.velmora-prefix-ready" ] || { echo "soak.sh: run scripts/test.sh first"; exit 1; }
mkdir -p "$soak"
rm -rf "$soak/prefix"
mkdir -p "$soak/prefix"
cp -a "$win/wineprefix" "$soak/prefix/wineprefix"
export LANG=C.UTF-8
velmora_wine_env "$soak/prefix"
unset DISPLAY
trap velmora_wine_cleanup EXIT
velmora_start_display || exit 1
velmora_start_wineserver
/usr/bin/python3 "$root/tests/reliability/soak.py" --source "$root" --build "$win" \
  --minutes "$minutes" --out "$soak"
