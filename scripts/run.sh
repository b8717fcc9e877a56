#!/usr/bin/env bash
# Sets up, builds the Windows target and starts the editor under Wine, with the local
# web service (webservice/server.py, demo data) on 127.0.0.1 as its online service.
#
#   scripts/run.sh [EDITOR-ARGS...]        e.g. scripts/run.sh first
#
# On the current DISPLAY the editor runs until it is closed. Without a display it runs
# on a private Xvfb. Either way a screenshot is taken after a few seconds
# (VELMORA_SHOT_DELAY, default 6 s) into build/run-screenshot.png; headless, the
# editor is then closed unless VELMORA_KEEP_RUNNING=1 (stop with Ctrl-C).
# Everything started here (editor, web service, wineserver, Xvfb) is stopped on exit.
# The editor runs in its own Wine prefix, build/win/run/wineprefix, under a Chinese
# locale (zh_CN: Wine's own dialogs and the installer read as on a Chinese Windows).
# A program the editor started (the update's installer) is waited for before the end.
# A second run while an editor runs hands its files to that editor, as starting the
# program twice does, and leaves that editor, its prefix and its web service running.
#
# For tests: VELMORA_RUN_DIR=DIR uses DIR for the prefix, the logs and the screenshot,
# VELMORA_RUN_NO_BUILD=1 starts what is built without configuring and building.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source "$root/scripts/wine-env.sh"

win="$root/build/win"
exe="$win/app/VelmoraCAD.exe"
rundir="${VELMORA_RUN_DIR:-$win/run}"
logs="${VELMORA_RUN_DIR:-$root/build}"
shot="$logs/run-screenshot.png"
delay="${VELMORA_SHOT_DELAY:-6}"
export LANG="${LANG:-C.UTF-8}"

server_pid="" editor_pid="" others="" work=""
cleanup() {
  if [ -n "$editor_pid" ]; then kill "$editor_pid" 2>/dev/null; wait "$editor_pid" 2>/dev/null; fi
  # What the editor started and left running (the update's installer) ends with the run.
  if [ -n "$editor_started" ]; then
    local pid
    for pid in $(started_programs); do kill "$pid" 2>/dev/null; done
  fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
  velmora_wine_cleanup
  [ -n "$work" ] && rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "${VELMORA_RUN_NO_BUILD:-0}" != 1 ]; then
  bash "$root/scripts/setup.sh" || exit 1

  echo "== building the Windows target"
  mkdir -p "$win"
  # The configure line is the preset in CMakePresets.json, the same as scripts/test.sh's.
  cmake -S "$root" -B "$win" --preset windows >"$win.configure.log" 2>&1 \
    || { cat "$win.configure.log"; exit 1; }
  cmake --build "$win" -j "$(nproc)" -- --no-print-directory >"$win.build.log" 2>&1 \
    || { tail -n 60 "$win.build.log"; echo "run.sh: the build failed (log: $win.build.log)"; exit 1; }
fi

if [ ! -f "$exe" ]; then
  echo "run.sh: the editor is not built yet ($exe does not exist); nothing to start."
  exit 0
fi

# A prefix of its own: what the editor stores while someone uses it (sign-in, downloads)
# never reaches the tests' prefix.
mkdir -p "$rundir"
velmora_wine_env "$rundir"
# Another run may be using the prefix (its editor then gets this run's files): the
# clean-up leaves the wineserver to it.
export VELMORA_PREFIX_SHARED=1
headless=0
[ -z "${DISPLAY:-}" ] && headless=1
velmora_start_display || exit 1
velmora_prepare_prefix || exit 1
# Wine's programs as on a Chinese Windows: its dialogs, the installer's language and the
# ANSI code page. Only the Wine programs: the builds and the tests keep their locale.
velmora_chinese_locale || true
velmora_start_wineserver
velmora_register_com "$win" regsvr32-run.list || echo "run.sh: some COM servers could not be registered"

work="$(mktemp -d)"
if [ -f "$root/webservice/server.py" ]; then
  # Demo data; sign-ins confirm themselves; the installer signed with the build's
  # development key when the build made them (webservice/README.md).
  service_args=(--port 0 --port-file "$work/port" --demo --parent-pid $$
                --log "$logs/run-webservice-requests.log")
  [ -f "$win/keys/dev-update-key.pem" ] && service_args+=(--key "$win/keys/dev-update-key.pem")
  # The update on offer is the real installer of the second build (installer/README.md),
  # the same sources with a higher version: 立即更新 installs it into this prefix.
  next_installer="$(ls "$win"/installer/VelmoraCAD-*-setup.exe 2>/dev/null | sort -V | tail -n1)"
  if [ -n "$next_installer" ]; then
    next_name="$(basename "$next_installer")"
    next_version="${next_name#VelmoraCAD-}"
    next_version="${next_version%-setup.exe}"
    service_args+=(--installer "$next_installer" --installer-name "$next_name" --newest "$next_version")
  elif [ -f "$win/webservice/VelmoraCAD-setup.exe" ]; then
    service_args+=(--installer "$win/webservice/VelmoraCAD-setup.exe")
  fi
  /usr/bin/python3 "$root/webservice/server.py" "${service_args[@]}" \
    </dev/null >"$logs/run-webservice.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$work/port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  port="$(head -n1 "$work/port" 2>/dev/null | tr -dc '0-9')"
  if [ -z "$port" ]; then
    echo "run.sh: the web service did not start (log: $logs/run-webservice.log)"
    exit 1
  fi
  export VELMORA_SERVICE_URL="http://127.0.0.1:$port/"
  echo "== web service on $VELMORA_SERVICE_URL (requests: $logs/run-webservice-requests.log)"
else
  echo "run.sh: webservice/server.py is not there yet; the editor runs without its web service."
fi

# The programs already running in the prefix (the editor of another run) are not this
# run's: what else runs once this editor ended, it started (the update's installer).
editor_started=""
others=" $(velmora_prefix_programs | cut -d' ' -f1 | tr '\n' ' ') "
started_programs() {
  local pid rest
  velmora_prefix_programs | while read -r pid rest; do
    case "$others" in *" $pid "*) ;; *) echo "$pid" ;; esac
  done
}
# wait_for_started: after the editor ended, the programs it started and left running:
# the update's installer replaces the program once the editor is gone.
wait_for_started() {
  local said=0
  while [ -n "$(started_programs)" ]; do
    if [ $said = 0 ]; then
      echo "run.sh: the editor ended; waiting for the programs it started (the update's installer)"
      said=1
    fi
    sleep 0.5
  done
}

echo "== starting the editor on $DISPLAY: VelmoraCAD.exe $*"
(cd "$(dirname "$exe")" && exec wine "$exe" "$@") </dev/null &
editor_pid=$!
editor_started=1

sleep "$delay"
if import -window root "$shot" 2>/dev/null; then
  echo "screenshot: $shot"
else
  echo "run.sh: no screenshot could be taken"
fi

if ! kill -0 "$editor_pid" 2>/dev/null; then
  wait "$editor_pid"
  rc=$?
  editor_pid=""
  echo "run.sh: the editor ended within ${delay} s with exit code $rc"
  wait_for_started
  exit "$rc"
fi

if [ $headless = 1 ] && [ "${VELMORA_KEEP_RUNNING:-0}" != 1 ]; then
  echo "run.sh: the editor is running on a private display; closing it (VELMORA_KEEP_RUNNING=1 keeps it)"
  exit 0
fi

wait "$editor_pid"
rc=$?
editor_pid=""
echo "run.sh: the editor ended with exit code $rc"
wait_for_started
exit "$rc"
