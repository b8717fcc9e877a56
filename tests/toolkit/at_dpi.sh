#!/bin/sh
# at_dpi.sh DPI WINE_RUN PROGRAM [ARGS...]: runs a Windows program of the build with the
# screen at DPI: the Wine prefix's LogPixels is set for the run and removed afterwards
# (Wine reads it when a program starts; without it the screen is at 96 DPI).
dpi="$1"
run="$2"
shift 2
key='HKCU\Control Panel\Desktop'
"$run" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || {
  echo "at_dpi.sh: cannot set LogPixels" >&2
  exit 1
}
TOOLKIT_TEST_SCREEN_DPI="$dpi" "$run" "$@"
rc=$?
"$run" reg delete "$key" /v LogPixels /f >/dev/null 2>&1
exit $rc
