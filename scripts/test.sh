#!/usr/bin/env bash
# Sets up, builds and tests everything: the native build (build/native, ASan+UBSan), the
# Windows build (build/win, Debug) whose tests run under Wine on a private Xvfb, and the
# Windows Release build (build/win-release: the installers as users get them), against
# which the installer's tests (label installer) run.
# The last line is "N passed, N failed"; the exit code is non-zero on any failure.
#
#   scripts/test.sh                  everything
#   scripts/test.sh -R regex         only tests matching (also -E, -L, -LE; ctest syntax)
#   scripts/test.sh --native-only    only the native build and its tests
#   scripts/test.sh --win-only       only the Windows build and its tests
#   scripts/test.sh --no-build       run the tests of the existing builds
#   scripts/test.sh -j N             N parallel jobs for make and ctest (default: nproc)
#   scripts/test.sh --current-display  run the Windows tests on $DISPLAY, not on a
#                                    private Xvfb (they move the mouse and take focus)
#   scripts/test.sh -- ARGS          ARGS passed to every ctest run as they are
#
# Tests labelled gui (they use the screen) or exclusive (they change state other tests
# read, such as the prefix's registry) run one at a time after the others.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source "$root/scripts/wine-env.sh"

do_native=1 do_win=1 do_build=1 use_display=0
jobs="$(nproc)"
filters=() extra=() exclude_labels=""
while [ $# -gt 0 ]; do
  case "$1" in
    --native-only) do_win=0 ;;
    --win-only) do_native=0 ;;
    --no-build) do_build=0 ;;
    --current-display) use_display=1 ;;
    -j) jobs="$2"; shift ;;
    -j*) jobs="${1#-j}" ;;
    -R|-E|-L) filters+=("$1" "$2"); shift ;;
    -LE) exclude_labels="${exclude_labels:+$exclude_labels|}($2)"; shift ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

# Tests behave the same on every machine: one locale, no proxies, no stdin.
export LANG=C.UTF-8
# The tests' build of the drawing control (tests/cadcontrol, registered in the tests'
# prefix) then explains no failure in a message box; tests read the failure from the
# HRESULT instead (the test of the box itself clears this). The control users get reads
# no such switch.
export CADCONTROL_NO_MESSAGE_BOX=1
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE
exec </dev/null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

passed=0 failed=0 skipped=0
problems=()
note_failure() { failed=$((failed + $1)); problems+=("$2"); }

prefix_pid=""
cleanup() {
  if [ -n "$prefix_pid" ]; then kill "$prefix_pid" 2>/dev/null; wait "$prefix_pid" 2>/dev/null; fi
  velmora_wine_cleanup
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One run at a time in a checkout: they would share the builds and the Wine prefix.
mkdir -p "$root/build"
exec 9>"$root/build/.test.lock"
if ! flock -n 9; then
  echo "test.sh: another test run uses this checkout; waiting for it" >&2
  flock 9
fi

t_start=$SECONDS
step() { echo "== $* ($((SECONDS - t_start)) s)"; }

step "set-up"
if ! bash "$root/scripts/setup.sh"; then
  echo "0 passed, 1 failed"
  exit 1
fi

native="$root/build/native"
win="$root/build/win"

# The Wine prefix is made while the builds run (it needs none of their outputs).
if [ $do_win = 1 ]; then
  mkdir -p "$win"
  velmora_wine_env "$win"
  [ $use_display = 1 ] || unset DISPLAY
  velmora_start_display || { echo "0 passed, 1 failed"; exit 1; }
  ( velmora_prepare_prefix ) >"$win/prefix.log" 2>&1 9>&- &
  prefix_pid=$!
fi

build() {  # build NAME DIR --preset PRESET [--target TARGET] [-DVAR=VALUE...]
  local name="$1" dir="$2" preset="$4" target=()
  shift 4
  if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
  step "configure $name"
  if ! cmake -S "$root" -B "$dir" --preset "$preset" "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"
    note_failure 1 "configure of $name (log: $dir.configure.log)"
    return 1
  fi
  step "build $name"
  # -k: one program that does not compile must not hide the results of all the others;
  # its tests then fail as not built.
  if ! cmake --build "$dir" -j "$jobs" ${target[@]+"${target[@]}"} -- -k --no-print-directory 9>&-; then
    note_failure 1 "build of $name (errors above; its other tests still run)"
  fi
  return 0
}

native_ok=0 win_ok=0
mkdir -p "$root/build"
if [ $do_native = 1 ]; then
  if [ $do_build = 0 ] || build native "$native" --preset native; then native_ok=1; fi
fi
release="$root/build/win-release"
release_ok=0
if [ $do_win = 1 ]; then
  # The configure line of both builds is in CMakePresets.json (run.sh uses the same).
  if [ $do_build = 0 ] || build windows "$win" --preset windows; then win_ok=1; fi
  # The Release build: only what ships (the installers and what is in them), configured
  # as the product is, with the public update key only. Its private half stays outside
  # every build folder; the release's update test signs the offer with it.
  signing="$root/build/release-signing"
  if [ ! -f "$signing/update-key.pem" ] || [ ! -f "$signing/update-key.pub.pem" ]; then
    mkdir -p "$signing" && chmod 700 "$signing"
    (umask 077 && openssl ecparam -name prime256v1 -genkey -noout -out "$signing/update-key.pem" 2>/dev/null &&
     openssl ec -in "$signing/update-key.pem" -pubout -out "$signing/update-key.pub.pem" 2>/dev/null) \
      || echo "test.sh: could not make the release test's update key" >&2
  fi
  if [ $do_build = 0 ] || build "windows release" "$release" --preset windows-release --target velmora_installers \
       "-DVELMORA_UPDATE_PUBKEY_PEM=$signing/update-key.pub.pem"; then
    release_ok=1
  fi
fi

# run_ctest NAME DIR [only|without]: two passes, the tests labelled gui or exclusive one
# at a time in the second; "only" runs the tests labelled installer alone, "without"
# leaves them out.
run_ctest() {
  local name="$1" dir="$2" installer="${3:-}"
  local exclude_labels="$exclude_labels"
  [ "$installer" = without ] && exclude_labels="${exclude_labels:+$exclude_labels|}(installer)"
  local logs="$dir/ctest-logs"
  mkdir -p "$logs"
  step "tests of $name"
  local pass j sel
  for pass in parallel serial; do
    if [ $pass = parallel ]; then
      j="$jobs"
      # Several -LE options would exclude only tests matching all of them: one regex.
      sel=(-LE "^(gui|exclusive)\$${exclude_labels:+|$exclude_labels}")
    else
      j=1
      sel=(-L '^(gui|exclusive)$')
      [ -n "$exclude_labels" ] && sel+=(-LE "$exclude_labels")
    fi
    if [ "$installer" = only ]; then
      # Every installer test uses the screen: the serial pass has them all.
      [ $pass = parallel ] && continue
      sel=(-L '^installer$')
      [ -n "$exclude_labels" ] && sel+=(-LE "$exclude_labels")
    fi
    ctest --test-dir "$dir" -j "$j" --output-on-failure --timeout 600 "${sel[@]}" \
      ${filters[@]+"${filters[@]}"} ${extra[@]+"${extra[@]}"} 9>&- 2>&1 | tee "$logs/$pass.log"
    local rc=${PIPESTATUS[0]}
    # A program whose test list could not be read adds no tests: that is a failure too.
    local bad
    bad="$(grep -c 'Error running test executable' "$logs/$pass.log")"
    [ $pass = parallel ] && [ "$bad" -gt 0 ] && note_failure "$bad" "$bad test program(s) of $name could not list their tests ($pass pass)"
    local line
    line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$logs/$pass.log" | tail -n1)"
    if [ -n "$line" ]; then
      local f total
      f="$(sed -E 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
      total="$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$line")"
      # Skipped tests count in ctest's total as passed (disabled ones do not count).
      local s
      s="$(sed -n '/^The following tests did not run:/,/^$/p' "$logs/$pass.log" | grep -cE '\(Skipped\)$')"
      skipped=$((skipped + s))
      passed=$((passed + total - f - s))
      [ "$f" -gt 0 ] && note_failure "$f" "$f $name test(s) failed ($pass pass, log: $logs/$pass.log)"
    elif [ "$rc" -ne 0 ]; then
      note_failure 1 "ctest of $name ($pass pass) ended with code $rc (log: $logs/$pass.log)"
    fi
  done
}

if [ $do_native = 1 ] && [ $native_ok = 1 ]; then
  run_ctest native "$native"
fi

if [ $do_win = 1 ]; then
  step "waiting for the Wine prefix"
  if ! wait "$prefix_pid"; then
    prefix_pid=""
    cat "$win/prefix.log"
    note_failure 1 "creating the Wine prefix (log: $win/prefix.log)"
    win_ok=0
  fi
  prefix_pid=""
  cat "$win/prefix.log" >&2
  if [ $win_ok = 1 ]; then
    velmora_clear_temp
    velmora_start_wineserver
    step "registering COM servers"
    velmora_register_com "$win"
    com_failed=$?
    [ $com_failed -gt 0 ] && note_failure $com_failed "$com_failed COM registration(s)"
    # The drawing control keeps its settings for the prefix's user (a run of the editor
    # stores the first run's): every test run starts from the control's defaults.
    wine reg delete 'HKCU\Software\VelmoraCAD\CADControl' /f >/dev/null 2>&1 </dev/null
    run_ctest windows "$win" without
    if [ $release_ok = 1 ]; then
      VELMORA_UPDATE_KEY="$signing/update-key.pem" run_ctest "windows release" "$release" only
    fi
  fi
fi

step "done"
if [ ${#problems[@]} -gt 0 ]; then
  echo "Failures:"
  printf '  %s\n' "${problems[@]}"
fi
[ "$skipped" -gt 0 ] && echo "($skipped skipped, not counted as passed)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
