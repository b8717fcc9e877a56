#!/bin/sh
# Makes a skin archive for a start-up test from the real skin's staged files:
#   nocontainer  MainUI.xml without the control container
#   nolayout     no MainUI.xml at all
# usage: make_variant_skin.sh PACK_SH PASSWORD_FILE STAGE_DIR MODE ARCHIVE
set -eu
pack=$1 password_file=$2 stage=$3 mode=$4 archive=$5
work="$archive.stage"
rm -rf "$work"
mkdir -p "$work"
cp -R "$stage"/. "$work"/
case "$mode" in
  nocontainer) sed -i '/PDFEditControlAx/d' "$work/MainUI.xml" ;;
  nolayout) rm -f "$work/MainUI.xml" ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
names=$(cd "$work" && find . -type f | sed 's|^\./||' | sort)
# shellcheck disable=SC2086
sh "$pack" "$password_file" "$work" "$archive" $names
