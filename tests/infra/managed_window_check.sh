#!/bin/sh
# managed_window_check.sh EMULATOR PROBE_EXE
# With Managed=N the probe's X window is override-redirect (Wine manages it itself, so
# hiding and destroying windows never waits for a window manager) and covers exactly
# the window rectangle; a click on it by screen coordinates reaches the program.
run="$1" probe="$2"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
"$run" "$probe" &
pid=$!
id="$(timeout 20 xdotool search --sync --onlyvisible --name '^velmora-infra-probe$' | head -n1)"
if [ -z "$id" ]; then
  echo "probe window did not appear"; kill "$pid" 2>/dev/null; wait "$pid"; exit 1
fi
info="$(xwininfo -id "$id")"
status=0
echo "$info" | grep -q 'Override Redirect State: yes' || { echo "X window is managed:"; echo "$info"; status=1; }
echo "$info" | grep -q 'Absolute upper-left X: *100$' || { echo "wrong X position:"; echo "$info"; status=1; }
echo "$info" | grep -q 'Width: 300$' || { echo "wrong width:"; echo "$info"; status=1; }
xdotool mousemove 250 200 click 1
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || { echo "probe exited with $rc (0: clicked, 3: no click arrived)"; status=1; }
exit "$status"
