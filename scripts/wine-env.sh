# Shared Wine session functions for scripts/test.sh and scripts/run.sh.
# Source it; nothing runs on sourcing. All Wine state stays inside the build folder:
#
#   velmora_wine_env BUILD     export the Wine variables for BUILD/wineprefix
#   velmora_start_display      start a private Xvfb unless DISPLAY is set
#   velmora_prepare_prefix     create the prefix once (fonts, registry) or reuse it
#   velmora_start_wineserver   keep one persistent wineserver for the session
#   velmora_clear_temp         empty the prefix's %TEMP% folders
#   velmora_register_com BUILD [LIST]  regsvr32 every DLL listed in BUILD/LIST
#                              (default regsvr32.list, the tests'; regsvr32-run.list: run.sh's)
#   velmora_chinese_locale     run the Wine programs started from now on as on a Chinese Windows
#   velmora_prefix_programs    the Windows programs running in the prefix
#   velmora_wine_cleanup       stop the wineserver and the Xvfb this shell started; with
#                              VELMORA_PREFIX_SHARED=1 (scripts/run.sh) a wineserver that
#                              still serves programs of the prefix (the editor of a first
#                              run) is left running
#
# A caller installs the cleanup itself:  trap velmora_wine_cleanup EXIT
# Processes that outlive a call (Xvfb, wineserver, Wine's services) get no descriptor
# 9, which scripts/test.sh holds as its lock.

# Bump when the prefix recipe below changes: an older prefix is then rebuilt.
VELMORA_PREFIX_RECIPE=3
VELMORA_XVFB_PID=""
VELMORA_WINESERVER_STARTED=""

velmora_log() { echo "[wine] $*" >&2; }

# velmora_wine_env BUILD_DIR
velmora_wine_env() {
  local build
  build="$(cd "$1" && pwd)"
  export WINEPREFIX="$build/wineprefix"
  export WINEARCH=win32
  export HOME="$build/home"
  export WINEDEBUG="${VELMORA_WINEDEBUG:--all,err+module}"
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # WinHTTP's default proxy mode honours these even for 127.0.0.1.
  unset http_proxy https_proxy ftp_proxy all_proxy no_proxy \
        HTTP_PROXY HTTPS_PROXY FTP_PROXY ALL_PROXY NO_PROXY
  mkdir -p "$HOME"
}

# velmora_start_display: sets DISPLAY to a private Xvfb when there is none.
velmora_start_display() {
  if [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  local fdfile
  fdfile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fdfile" </dev/null >/dev/null 2>&1 9>&- &
  VELMORA_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    if [ -s "$fdfile" ] && grep -q '^[0-9]' "$fdfile"; then break; fi
    if ! kill -0 "$VELMORA_XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  local num
  num="$(head -n1 "$fdfile" | tr -dc '0-9')"
  rm -f "$fdfile"
  if [ -z "$num" ]; then
    velmora_log "Xvfb did not start"
    return 1
  fi
  export DISPLAY=":$num"
  velmora_log "Xvfb on $DISPLAY (pid $VELMORA_XVFB_PID)"
}

velmora_start_wineserver() {
  wineserver -p </dev/null >/dev/null 2>&1 9>&-
  VELMORA_WINESERVER_STARTED=1
  # The first Wine program starts the prefix's services (services.exe, winedevice,
  # plugplay, the desktop's explorer.exe), which stay for the session and inherit
  # that program's stdout and stderr: start them here on /dev/null, or a test's
  # output pipe would stay open after the test ended and ctest would wait for it.
  wine rundll32 user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 9>&- || true
}

_velmora_write_reg() {  # _velmora_write_reg FILE  (stdin: UTF-8 .reg text, written as UTF-16LE)
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$1"
}

_velmora_prefix_registry() {
  local reg="$WINEPREFIX/../velmora-prefix.reg"
  local font='WenQuanYi Micro Hei'
  # REG_MULTI_SZ as hex(7): UTF-16LE of the text, then two terminating NULs.
  local multisz
  multisz="$(printf 'wqy-microhei.ttc,WenQuanYi Micro Hei' | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /,/g'),00,00,00,00"
  _velmora_write_reg "$reg" <<EOF
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"SimSun"="$font"
"NSimSun"="$font"
"Microsoft YaHei"="$font"
"宋体"="$font"
"新宋体"="$font"
"微软雅黑"="$font"

[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]
"Tahoma"=hex(7):$multisz
"Tahoma Bold"=hex(7):$multisz
"MS Shell Dlg"=hex(7):$multisz
"MS Shell Dlg 2"=hex(7):$multisz
"Microsoft Sans Serif"=hex(7):$multisz
"Segoe UI"=hex(7):$multisz

EOF
  wine regedit /S "$(velmora_dos_path "$reg")" </dev/null
}

# velmora_dos_path UNIX_PATH: the path as Wine's Z: drive sees it.
velmora_dos_path() {
  local p="$1"
  case "$p" in /*) ;; *) p="$PWD/$p" ;; esac
  printf 'Z:%s' "${p//\//\\}"
}

# velmora_prepare_prefix: a complete prefix is marked by a stamp file and reused.
velmora_prepare_prefix() {
  local stamp="$WINEPREFIX/.velmora-prefix-ready"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "recipe $VELMORA_PREFIX_RECIPE" ]; then
    return 0
  fi
  local t0=$SECONDS
  velmora_log "creating Wine prefix $WINEPREFIX"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot -i </dev/null >/dev/null 2>&1 || { velmora_log "wineboot failed"; return 1; }
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/*.ttf "$fonts"/
  if [ -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ]; then
    cp /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$fonts"/
  fi
  _velmora_prefix_registry || { velmora_log "registry import failed"; return 1; }
  # A Chinese Unix locale for programs that must run with ANSI code page 936
  # (tests/tools/wine-run.sh with VELMORA_WINE_LOCALE=zh_CN).
  local loc="$WINEPREFIX/../locale"
  rm -rf "$loc" && mkdir -p "$loc"
  localedef -i zh_CN -f UTF-8 "$loc/zh_CN.UTF-8" >/dev/null 2>&1 || velmora_log "localedef zh_CN failed"
  # Registry changes reach the files on exit; Managed=N takes effect after a restart.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  echo "recipe $VELMORA_PREFIX_RECIPE" >"$stamp"
  velmora_log "prefix ready in $((SECONDS - t0)) s"
}

# velmora_clear_temp: empties the prefix's temporary folders, so that every run starts
# without files an earlier run left there (Wine reuses process ids).
velmora_clear_temp() {
  local d
  for d in "$WINEPREFIX"/drive_c/users/*/Temp "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp \
           "$WINEPREFIX/drive_c/windows/temp"; do
    [ -d "$d" ] && find "$d" -mindepth 1 -delete 2>/dev/null
  done
  return 0
}

# velmora_register_com BUILD_DIR: returns the number of failed registrations.
velmora_register_com() {
  local list="$1/${2:-regsvr32.list}"
  local failed=0 dll
  [ -f "$list" ] || return 0
  while IFS= read -r dll; do
    [ -n "$dll" ] || continue
    if [ ! -f "$dll" ]; then
      velmora_log "COM server not built: $dll"
      failed=$((failed + 1))
      continue
    fi
    if wine regsvr32 /s "$(velmora_dos_path "$dll")" </dev/null; then
      velmora_log "registered $(basename "$dll")"
    else
      velmora_log "FAILED to register $dll"
      failed=$((failed + 1))
    fi
  done <"$list"
  return "$failed"
}

# velmora_chinese_locale: LANG and LC_ALL zh_CN.UTF-8 (the prefix's own compiled locale,
# velmora_prepare_prefix) for the Wine programs started from now on: user interface
# language zh-CN, ANSI code page 936, Wine's own dialogs and texts in Chinese.
velmora_chinese_locale() {
  local loc
  loc="$(cd "$WINEPREFIX/.." && pwd)/locale"
  if [ ! -d "$loc/zh_CN.UTF-8" ]; then
    velmora_log "no compiled zh_CN locale under $loc; Wine runs in the current locale"
    return 1
  fi
  export LOCPATH="$loc"
  # (bash itself cannot load a locale from LOCPATH and would say so)
  { export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8; } 2>/dev/null
}

# velmora_prefix_programs: one line "PID COMMAND LINE" for every Windows program running
# in $WINEPREFIX, Wine's own resident processes (the wineserver, the services and the
# desktop under C:\windows) left out. Wine starts every program in a Unix session of
# its own, so what a program started is found by its prefix, not by its session.
velmora_prefix_programs() {
  local d cmd exe
  for d in /proc/[0-9]*; do
    exe="$(readlink "$d/exe" 2>/dev/null)" || continue
    case "${exe##*/}" in
      wine|wine-preloader|wine64|wine64-preloader) ;;
      *) continue ;;
    esac
    cmd="$(tr '\0' ' ' 2>/dev/null <"$d/cmdline")" || continue
    case "$cmd" in
      [Cc]:\\[Ww][Ii][Nn][Dd][Oo][Ww][Ss]\\*) continue ;;
    esac
    tr '\0' '\n' 2>/dev/null <"$d/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    echo "${d#/proc/} ${cmd%"${cmd##*[! ]}"}"
  done
  return 0
}

velmora_wine_cleanup() {
  if [ -n "$VELMORA_WINESERVER_STARTED" ] && [ -n "${WINEPREFIX:-}" ]; then
    if [ -n "${VELMORA_PREFIX_SHARED:-}" ] && [ -n "$(velmora_prefix_programs)" ]; then
      # Another run's programs (an editor started by a first scripts/run.sh) still use it.
      velmora_log "the prefix's wineserver stays for the programs still running in it"
    else
      wineserver -k 2>/dev/null || true
    fi
    VELMORA_WINESERVER_STARTED=""
  fi
  if [ -n "$VELMORA_XVFB_PID" ]; then
    kill "$VELMORA_XVFB_PID" 2>/dev/null || true
    wait "$VELMORA_XVFB_PID" 2>/dev/null || true
    VELMORA_XVFB_PID=""
  fi
}
