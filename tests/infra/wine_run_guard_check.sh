#!/bin/sh
# wine_run_guard_check.sh WINE_RUN: the emulator refuses to start Wine without a
# prepared WINEPREFIX, so no default prefix (~/.wine) is ever created.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
status=0
env -u WINEPREFIX HOME="$home" "$1" cmd /c exit 0 2>/dev/null
rc=$?; [ "$rc" -eq 125 ] || { echo "without WINEPREFIX: exit $rc, expected 125"; status=1; }
env WINEPREFIX="$home/not-prepared" HOME="$home" "$1" cmd /c exit 0 2>/dev/null
rc=$?; [ "$rc" -eq 125 ] || { echo "unprepared prefix: exit $rc, expected 125"; status=1; }
[ ! -e "$home/.wine" ] && [ ! -e "$home/not-prepared" ] || { echo "a prefix was created"; status=1; }
exit "$status"
