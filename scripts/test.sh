#!/usr/bin/env bash
# Sets up, builds and tests everything: the native build (build/native, ASan+UBSan) and
# the Windows build (build/win) whose tests run under Wine on a private Xvfb.
# The last line is "N passed, N failed"; the exit code is non-zero on any failure.
#
#   scripts/test.sh                  everything
#   scripts/test.sh -R regex         only tests matching (also -E, -L, -LE; ctest syntax)
#   scripts/test.sh --native-only    only the native build and its tests
#   scripts/test.sh --win-only       only the Windows build and its tests
#   scripts/test.sh --no-build       run the tests of the existing builds
#   scripts/test.sh -j N             N parallel jobs for make and ctest (default: nproc)
#   scripts/test.sh -- ARGS          ARGS passed to every ctest run as they are
#
# Tests labelled gui or with RESOURCE_LOCK display run one at a time after the others.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source "$root/scripts/wine-env.sh"

do_native=1 do_win=1 do_build=1
jobs="$(nproc)"
filters=() extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --native-only) do_win=0 ;;
    --win-only) do_native=0 ;;
    --no-build) do_build=0 ;;
    -j) jobs="$2"; shift ;;
    -j*) jobs="${1#-j}" ;;
    -R|-E|-L|-LE) filters+=("$1" "$2"); shift ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

# Tests behave the same on every machine: one locale, no proxies, no stdin.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE LC_MESSAGES LANGUAGE
exec </dev/null
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

passed=0 failed=0
problems=()
note_failure() { failed=$((failed + $1)); problems+=("$2"); }

prefix_pid=""
cleanup() {
  if [ -n "$prefix_pid" ]; then kill "$prefix_pid" 2>/dev/null; wait "$prefix_pid" 2>/dev/null; fi
  velmora_wine_cleanup
}
trap cleanup EXIT
trap 'exit 130' INT TERM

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
  velmora_start_display || { echo "0 passed, 1 failed"; exit 1; }
  ( velmora_prepare_prefix ) >"$win/prefix.log" 2>&1 &
  prefix_pid=$!
fi

build() {  # build NAME DIR CMAKE-ARGS...
  local name="$1" dir="$2"; shift 2
  step "configure $name"
  if ! cmake -S "$root" -B "$dir" "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"
    note_failure 1 "configure of $name (log: $dir.configure.log)"
    return 1
  fi
  step "build $name"
  if ! cmake --build "$dir" -j "$jobs" -- --no-print-directory; then
    note_failure 1 "build of $name"
    return 1
  fi
}

native_ok=0 win_ok=0
mkdir -p "$root/build"
if [ $do_native = 1 ]; then
  if [ $do_build = 0 ] || build native "$native" -DCMAKE_BUILD_TYPE=Debug; then native_ok=1; fi
fi
if [ $do_win = 1 ]; then
  if [ $do_build = 0 ] || build windows "$win" -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -Djsoncpp_DIR="$root/.deps/jsoncpp-mingw/lib/cmake/jsoncpp"; then win_ok=1; fi
fi

# run_ctest NAME DIR: two passes, the screen-using tests one at a time in the second.
run_ctest() {
  local name="$1" dir="$2"
  local split="$dir/ctest-split"
  mkdir -p "$split"
  step "tests of $name"
  if ! ctest --test-dir "$dir" --show-only=json-v1 >"$split/tests.json" 2>"$split/list.log"; then
    cat "$split/list.log" "$split/tests.json"
    note_failure 1 "listing the tests of $name"
    return
  fi
  /usr/bin/python3 - "$split" <<'EOF'
import json, sys
d = sys.argv[1]
tests = json.load(open(d + "/tests.json")).get("tests", [])
serial, parallel = [], []
for i, t in enumerate(tests, 1):
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    labels = props.get("LABELS", [])
    locks = props.get("RESOURCE_LOCK", [])
    (serial if "gui" in labels or "display" in locks else parallel).append(str(i))
for name, nums in (("serial", serial), ("parallel", parallel)):
    with open(f"{d}/{name}.txt", "w") as f:
        # ctest -I START,END,STRIDE,N,...: the first number as a one-test range.
        f.write(f"{nums[0]},{nums[0]},1," + ",".join(nums[1:]) if nums else "")
EOF
  local pass list j
  for pass in parallel serial; do
    list="$split/$pass.txt"
    [ -s "$list" ] || continue
    j="$jobs"; [ $pass = serial ] && j=1
    ctest --test-dir "$dir" -j "$j" --output-on-failure --timeout 600 -I "$(cat "$list")" \
      ${filters[@]+"${filters[@]}"} ${extra[@]+"${extra[@]}"} 2>&1 | tee "$split/$pass.log"
    local rc=${PIPESTATUS[0]}
    local line
    line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$split/$pass.log" | tail -n1)"
    if [ -n "$line" ]; then
      local f total
      f="$(sed -E 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
      total="$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$line")"
      passed=$((passed + total - f))
      [ "$f" -gt 0 ] && note_failure "$f" "$f $name test(s) failed ($pass pass)"
    elif [ "$rc" -ne 0 ]; then
      note_failure 1 "ctest of $name ($pass pass) ended with code $rc"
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
    velmora_start_wineserver
    step "registering COM servers"
    velmora_register_com "$win"
    com_failed=$?
    [ $com_failed -gt 0 ] && note_failure $com_failed "$com_failed COM registration(s)"
    run_ctest windows "$win"
  fi
fi

step "done"
if [ ${#problems[@]} -gt 0 ]; then
  echo "Failures:"
  printf '  %s\n' "${problems[@]}"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
