#!/bin/sh
# Signs a Windows program or DLL in place with Authenticode (osslsigncode).
# usage: sign.sh CERT.pem KEY.pem FILE
set -eu
cert="$1" key="$2" file="$3"
tmp="$file.signing"
rm -f "$tmp"
osslsigncode sign -certs "$cert" -key "$key" -h sha256 -n "VelmoraCAD" \
  -i "https://www.velmoracad.com/" -in "$file" -out "$tmp" >/dev/null
mv -f "$tmp" "$file"
