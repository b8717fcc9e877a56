#!/bin/sh
# Packs the staged skin into an archive whose entries are encrypted with the password
# kept in PASSWORD_FILE. The password goes to zip only; nothing here prints it.
# usage: pack.sh PASSWORD_FILE STAGE_DIR ARCHIVE NAME...
set -eu
if [ $# -lt 4 ]; then
  echo "usage: pack.sh PASSWORD_FILE STAGE_DIR ARCHIVE NAME..." >&2
  exit 2
fi
password_file=$1
stage=$2
archive=$3
shift 3
password=$(cat "$password_file")
if [ -z "$password" ]; then
  echo "pack.sh: the skin password is empty" >&2
  exit 1
fi
partial="$archive.partial.zip"
rm -f "$partial"
cd "$stage"
# -X: no extra attributes (owner ids), -D: no folder entries, -q: nothing on the console.
zip -q -X -D -9 -P "$password" "$partial" "$@"
mv -f "$partial" "$archive"
