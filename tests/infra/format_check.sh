#!/bin/sh
# format_check.sh SOURCE_DIR: every C and C++ file in the repository is formatted as
# .clang-format says; the ones that are not are listed with the first differences.
# Fix with `clang-format -i FILE`.
cd "$1" || exit 2
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/setup.sh installs it)"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list="$(git ls-files -- '*.cpp' '*.h' '*.c' '*.cc' '*.hpp')"
else
  list="$(find . -path ./build -prune -o -path ./.deps -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' -o -name '*.hpp' \) -print)"
fi
[ -n "$list" ] || { echo "no sources found under $1"; exit 1; }
status=0
for f in $list; do
  [ -f "$f" ] || continue  # deleted in the worktree but still tracked
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f"
    clang-format "$f" | diff -u "$f" - | sed -n '3,20p'
    status=1
  fi
done
exit "$status"
