#!/bin/sh
# Runs one Windows program of the build under Wine: the ctest emulator of the Windows
# build. It never picks a prefix itself (that would create ~/.wine): WINEPREFIX must
# name a prefix made by scripts/wine-env.sh (scripts/test.sh does that), e.g.
#   WINEPREFIX=$PWD/build/win/wineprefix DISPLAY=:5 tests/tools/wine-run.sh build/win/x.exe
# The program's exit code is returned unchanged.
# VELMORA_WINE_LOCALE=zh_CN runs the program under a Chinese locale: ANSI code page 936.
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set; run the tests through scripts/test.sh" >&2
  exit 125
fi
if [ ! -f "$WINEPREFIX/.velmora-prefix-ready" ]; then
  echo "wine-run.sh: $WINEPREFIX is not a prepared prefix; run scripts/test.sh once" >&2
  exit 125
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-run.sh: warning: no DISPLAY, so CreateWindow fails (scripts/test.sh starts an Xvfb)" >&2
fi
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine links the prefix's Desktop and Documents to $HOME: keep it beside the prefix.
HOME="$(dirname "$WINEPREFIX")/home"
export HOME
mkdir -p "$HOME"
if [ -n "${VELMORA_WINE_LOCALE:-}" ]; then
  LOCPATH="$(dirname "$WINEPREFIX")/locale"
  if [ ! -d "$LOCPATH/$VELMORA_WINE_LOCALE.UTF-8" ]; then
    echo "wine-run.sh: no locale $VELMORA_WINE_LOCALE.UTF-8 under $LOCPATH" >&2
    exit 125
  fi
  export LOCPATH LC_ALL="$VELMORA_WINE_LOCALE.UTF-8" LANG="$VELMORA_WINE_LOCALE.UTF-8"
fi
unset http_proxy https_proxy ftp_proxy all_proxy no_proxy \
      HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY
exec wine "$@"
