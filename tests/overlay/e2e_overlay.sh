#!/bin/sh
# The overlay in the real editor, driven as a user drives it (xdotool on the virtual
# screen): placement at start, the tool buttons and the control's command log, the PDF
# export with the save dialog, maximise and restore by the caption buttons, the more
# menu, a close asked for while the control's own dialog is open, and the close
# button's exit code. (Dragging and resizing by the mouse, and minimise and restore from
# outside, are the placement cases of tests/app.)
#
#   e2e_overlay.sh RUN EXE COVER_XML OUTDIR [SHOTDIR]
#
# RUN runs a Windows program (tests/tools/wine-run.sh), EXE is VelmoraCAD.exe, COVER_XML
# the overlay's layout (for the button positions), OUTDIR receives the logs and
# screenshots; with SHOTDIR the screenshots are also copied there.
set -u
RUN=$1 EXE=$2 COVER=$3 OUT=$4 SHOTS=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$OUT"
rm -f "$OUT"/*.log "$OUT"/*.png "$OUT"/*.txt
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "-- $*"; }

dos() { printf 'Z:%s' "$1" | tr '/' '\\'; }

cadlog="$OUT/cad.log"
CADCONTROL_LOG=$(dos "$cadlog")
export CADCONTROL_LOG

work="$OUT/files"
rm -rf "$work"
mkdir -p "$work"

# With the local web service: no newer version, so that the automatic update check
# after six seconds shows no announcement over the bar.
if [ -n "${VELMORA_SERVICE_URL:-}" ]; then
  python3 - "$VELMORA_SERVICE_URL" "${VELMORA_SERVICE_TOKEN:-}" <<'PY' || echo "-- the web service did not take the test data"
import json, sys, urllib.request
req = urllib.request.Request(sys.argv[1] + "_control/data", data=json.dumps({"newest": "0.0.0.1"}).encode(),
                             headers={"Content-Type": "application/json",
                                      "X-Velmora-Control-Token": sys.argv[2]}, method="POST")
urllib.request.urlopen(req, timeout=5).read()
PY
fi

# The drawing control starts from its defaults, not from what an earlier run stored.
"$RUN" reg delete 'HKCU\Software\VelmoraCAD\CADControl' /f >/dev/null 2>&1
"$RUN" "$EXE" >"$OUT/stdout.txt" 2>&1 &
pid=$!
cleanup() {
  if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null; fi
}
trap cleanup EXIT

geometry() {  # window id -> "x y w h" (absolute)
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print x, y, w, h}'
}

# The two windows carry the same title; the overlay is the one 36 pixels high.
find_windows() {
  overlay="" main=""
  for id in $(xdotool search --onlyvisible --name 'VelmoraCAD' 2>/dev/null); do
    set -- $(geometry "$id")
    [ $# -eq 4 ] || continue
    if [ "$4" -eq 36 ]; then overlay=$id; elif [ "$4" -gt 200 ]; then main=$id; fi
  done
  [ -n "$overlay" ] && [ -n "$main" ]
}

i=0
until find_windows; do
  i=$((i + 1))
  if [ $i -gt 150 ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the editor's windows did not appear"; cat "$OUT/stdout.txt"; exit 1
  fi
  sleep 0.2
done
sleep 1.5  # the first paint and the initial requests

read_geometries() {
  set -- $(geometry "$overlay"); ox=$1 oy=$2 ow=$3 oh=$4
  set -- $(geometry "$main"); mx=$1 my=$2 mw=$3 mh=$4
}

expect_overlay_over_main() {  # what
  read_geometries
  if [ "$ox" -ne "$mx" ] || [ "$oy" -ne "$my" ] || [ "$ow" -ne "$mw" ] || [ "$oh" -ne 36 ]; then
    fail "$1: overlay $ox,$oy ${ow}x$oh, main $mx,$my ${mw}x$mh"
  else
    note "$1: overlay over the main window's top 36 px at $ox,$oy width $ow"
  fi
}

center() {  # name [maximised] -> "x y" on the screen
  read_geometries
  python3 "$here/button_centers.py" "$COVER" "$ow" ${2:-} | awk -v n="$1" -v x="$ox" -v y="$oy" \
    '$1 == n {print x + $2, y + $3}'
}

click() {  # name [maximised]
  set -- $(center "$@")
  xdotool mousemove "$1" "$2" sleep 0.15 click 1
  sleep 0.5
}

shot() {  # file
  import -window root "$OUT/$1" 2>/dev/null
}

log_count() {  # fixed text -> number of lines of the command log holding it
  if [ -f "$cadlog" ]; then grep -cF -- "$1" "$cadlog"; else echo 0; fi
}

expect_logged() {  # what text count
  n=$(log_count "$2")
  if [ "$n" -ne "$3" ]; then fail "$1: $n log lines with $2, expected $3"; else note "$1: logged"; fi
}

dialog() {  # title regex -> window id (waits up to 8 s)
  timeout 8 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1
}

no_dialog() {  # title regex: none appears within 2 s
  ! timeout 2 xdotool search --sync --onlyvisible --name "$1" >/dev/null 2>&1
}

cancel_dialog() {  # id
  # A click on its caption first: after a click on the bar the dialog is not the
  # active window, and the key would go elsewhere.
  xdotool mousemove --window "$1" 160 10 click 1
  sleep 0.3
  xdotool windowfocus --sync "$1" 2>/dev/null
  xdotool key Escape
  sleep 0.8
}

type_into_dialog() {  # id text
  xdotool windowfocus --sync "$1" 2>/dev/null
  sleep 0.3
  xdotool key End shift+Home
  xdotool type --delay 30 "$2"
  xdotool key Return
  sleep 1.2
}

cmd() { printf '<command text="%s"/>' "$1"; }

# ---- At start ------------------------------------------------------------------------
expect_overlay_over_main "at start"
shot overlay_normal.png
# Hover over the first tool button.
set -- $(center newbtn)
xdotool mousemove "$1" "$2"
sleep 1.2
shot overlay_hover.png

# ---- Tool buttons and the command log -------------------------------------------------
click newbtn
expect_logged "new" "$(cmd New)" 1
click undobtn
expect_logged "undo" "$(cmd Undo)" 1
click redobtn
expect_logged "redo" "$(cmd Redo)" 1

# The export of a drawing never saved: the list is asked for, no dialog, nothing sent.
lists_before=$(log_count "<getdrawingslist/>")
click savepdfbtn
if no_dialog '^另存为pdf$'; then note "export of an unsaved drawing: no dialog"; else
  fail "export of an unsaved drawing opened the save dialog"; cancel_dialog "$(dialog '^另存为pdf$')"; fi
expect_logged "export of an unsaved drawing asks for the list" "<getdrawingslist/>" $((lists_before + 1))
expect_logged "export of an unsaved drawing sends nothing" "<ExportParams" 0

# Save: the control asks where (a new drawing), then the drawing has a file.
click savebtn
d=$(dialog '图纸另存为|Save drawing as')
if [ -n "$d" ]; then
  type_into_dialog "$d" "$(dos "$work/drawing1.dxf")"
else
  fail "save: the control's save dialog did not appear"
fi
expect_logged "save" "$(cmd Save)" 1
[ -f "$work/drawing1.dxf" ] || fail "save: the drawing was not written"

# Export with a chosen path holding "&": it reaches the control escaped.
click savepdfbtn
d=$(dialog '^另存为pdf$')
if [ -n "$d" ]; then
  shot save_pdf_dialog.png
  type_into_dialog "$d" "$(dos "$work/a&b.pdf")"
  expect_logged "export" "FileName = \"$(dos "$work/a&amp;b.pdf")\" Format = \".pdf\"" 1
else
  fail "export: the save dialog did not appear"
fi
# Cancelled: nothing is sent.
exports_before=$(log_count "<ExportParams")
click savepdfbtn
d=$(dialog '^另存为pdf$')
if [ -n "$d" ]; then cancel_dialog "$d"; else fail "export: the save dialog did not appear the second time"; fi
expect_logged "export cancelled sends nothing" "<ExportParams" "$exports_before"

# Print: the control shows the print dialog; cancelled.
click printbtn
d=$(dialog '^Print$|^打印$')
[ -n "$d" ] && cancel_dialog "$d"
expect_logged "print" "$(cmd Print)" 1

# ---- Maximise and restore --------------------------------------------------------------
click max1btn
sleep 0.5
read_geometries
expect_overlay_over_main "maximised"
shot overlay_maximised.png
click restorebtn maximised
sleep 0.5
expect_overlay_over_main "restored"

# ---- The more menu ---------------------------------------------------------------------
click morebtn
sleep 0.8
shot more_menu.png
xdotool key Escape
sleep 0.5

# ---- Signing in from the avatar, the user menu, signing out ---------------------------
if [ -n "${VELMORA_SERVICE_URL:-}" ]; then
  click userinfobtn
  d=$(dialog '^微信登陆$')
  if [ -n "$d" ]; then
    note "signed out: the avatar opens the sign-in window"
    shot sign_in_window.png
    i=0  # the demo service confirms the sign-in by itself
    while xdotool search --onlyvisible --name '^微信登陆$' >/dev/null 2>&1 && [ $i -lt 60 ]; do
      sleep 0.25; i=$((i + 1))
    done
    if xdotool search --onlyvisible --name '^微信登陆$' >/dev/null 2>&1; then
      fail "the sign-in window did not close"
    else
      sleep 2  # the head image download
      shot signed_in.png
      click userinfobtn
      if no_dialog '^微信登陆$'; then note "signed in: the avatar opens the user menu"; else
        fail "signed in, the avatar opened the sign-in window again"; fi
      shot user_menu.png
      # "exitme": the third row of the user menu, opened right and down from the cursor.
      set -- $(center userinfobtn)
      xdotool mousemove $(($1 + 88)) $(($2 + 61)) sleep 0.3 click 1
      sleep 0.8
      shot signed_out.png
    fi
  else
    fail "signed out, the avatar did not open the sign-in window"
  fi
fi

# ---- A close asked for while the control's open dialog runs --------------------------
click openbtn
d=$(dialog '打开图纸|Open drawing')
if [ -n "$d" ]; then
  click closebtn
  sleep 1
  if kill -0 "$pid" 2>/dev/null; then note "close during the open dialog: waits"; else
    fail "the editor ended while the control's dialog was open"; fi
  cancel_dialog "$d"
else
  fail "open: the control's dialog did not appear"
  click closebtn
fi
expect_logged "open" "$(cmd Open)" 1

# The close carried out after the dialog returned ends the editor with exit code 0.
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
if kill -0 "$pid" 2>/dev/null; then
  fail "the editor did not end after the close button"
else
  wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || fail "exit code $rc after the close button"
  note "closed with exit code $rc"
fi

if [ -n "$SHOTS" ]; then
  mkdir -p "$SHOTS"
  for f in overlay_normal.png overlay_hover.png more_menu.png save_pdf_dialog.png signed_in.png user_menu.png; do
    [ -f "$OUT/$f" ] && cp "$OUT/$f" "$SHOTS/$f"
  done
fi

echo "command log:"; cat "$cadlog" 2>/dev/null | cut -c1-200
[ "$failures" -eq 0 ] && echo "PASS" || echo "$failures failures"
[ "$failures" -eq 0 ]
