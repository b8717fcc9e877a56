#!/usr/bin/env bash
# Runs bench_editor.py on a private Xvfb with the build's Wine prefix (after a
# scripts/test.sh run has built everything and made the prefix) and prints its table.
#   bench/editor/run.sh [--runs N] [--idle SECONDS] [--hover SECONDS] [--idle-only | --startup-only | --exit-only | --memory-only]
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/wine-env.sh"
win="$root/build/win"
[ -f "$win/wineprefix/.velmora-prefix-ready" ] || { echo "run.sh: run scripts/test.sh first"; exit 1; }
export LANG=C.UTF-8
velmora_wine_env "$win"
unset DISPLAY
trap velmora_wine_cleanup EXIT
velmora_start_display || exit 1
velmora_start_wineserver
velmora_register_com "$win" >/dev/null 2>&1
/usr/bin/python3 "$root/bench/editor/bench_editor.py" --source "$root" --build "$win" "$@"
