#!/bin/sh
# Packs one version of the program into its signed installer.
# usage: build-installer.sh NSI VERSION OUTFILE ICON CERT KEY EXE DUILIB SONDREL INI CADEDITOR
# The files are copied into a staging folder beside OUTFILE and signed there; makensis
# packs them (the uninstaller is signed before it is packed), then the installer itself
# is signed. Any failure removes OUTFILE, so a half-made installer never stays.
# VELMORA_NSIS_COMPRESSOR (zlib, lzma, ...) picks makensis's compressor (default zlib).
set -eu
nsi="$1" version="$2" out="$3" icon="$4" cert="$5" key="$6"
shift 6
here="$(cd "$(dirname "$0")" && pwd)"
stage="$out.stage"
rm -rf "$stage" "$out"
trap 'rm -f "$out.tmp"' EXIT
mkdir -p "$stage"
for f in "$@"; do
  cp -f "$f" "$stage/"
done
for f in "$stage"/*.exe "$stage"/*.dll; do
  sh "$here/sign.sh" "$cert" "$key" "$f"
done
makensis -V2 -INPUTCHARSET UTF8 "-DCOMPRESSOR=${VELMORA_NSIS_COMPRESSOR:-zlib}" \
  "-DVERSION=$version" "-DSTAGE=$stage" "-DOUTFILE=$out.tmp" "-DICON=$icon" \
  "-DSIGN_SCRIPT=$here/sign.sh" "-DSIGN_CERT=$cert" "-DSIGN_KEY=$key" "$nsi"
sh "$here/sign.sh" "$cert" "$key" "$out.tmp"
osslsigncode verify -in "$out.tmp" -CAfile "$cert" >/dev/null
mv -f "$out.tmp" "$out"
