#!/usr/bin/env bash
# Makes a throw-away P-256 key pair, a sample "installer" and signed update records for
# it (a valid one, and ones the editor must refuse for their terms), and writes them as a
# C header for the installer-check tests.
set -euo pipefail
out="$1"
program="${2:-}"   # a real program to sign a record for (the stand-in installer)
mkdir -p "$out"
cd "$out"
openssl ecparam -name prime256v1 -genkey -noout -out key.pem 2>/dev/null
openssl ec -in key.pem -pubout -outform DER -out pub.der 2>/dev/null
head -c 100000 /dev/urandom > sample-setup.exe
if [ -n "$program" ]; then cp -f "$program" program-setup.exe; fi
/usr/bin/python3 - <<'PY'
import base64, hashlib, os, subprocess
data = open("sample-setup.exe", "rb").read()
pub = open("pub.der", "rb").read()[-64:]
sha = hashlib.sha256(data).hexdigest()

def record(version="2.6.0.0", name="sample-setup.exe", size=len(data), digest=sha, expires=4000000000):
    return ("VelmoraCAD-update-record 1\nversion=%s\nname=%s\nsize=%d\nsha256=%s\nexpires=%d\n"
            % (version, name, size, digest, expires))

def sign(text):
    return base64.b64encode(subprocess.run(["openssl", "dgst", "-sha256", "-sign", "key.pem", "-binary"],
                                           input=text.encode(), capture_output=True, check=True).stdout).decode()

def c(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'

records = {
    "Good": record(),
    "Expired": record(expires=1000000000),
    "Old": record(version="2.4.0.0"),        # an older installer, signed long ago
    "Same": record(version="2.5.0.0"),
    "OtherName": record(name="other-setup.exe"),
    "OtherSize": record(size=len(data) + 1),
    "OtherDigest": record(digest=hashlib.sha256(data + b"x").hexdigest()),
}
if os.path.exists("program-setup.exe"):
    prog = open("program-setup.exe", "rb").read()
    records["Program"] = record(name="program-setup.exe", size=len(prog), digest=hashlib.sha256(prog).hexdigest())
with open("InstallerFixture.h.tmp", "w") as f:
    f.write("// Generated at build time; never committed.\n#pragma once\n")
    f.write('static const char kFixturePubHex[] = "%s";\n' % pub.hex())
    f.write('static const char kFixtureName[] = "sample-setup.exe";\n')
    for k, text in records.items():
        f.write("static const char kRecord%s[] = %s;\n" % (k, c(text)))
        f.write('static const char kRecord%sSig[] = "%s";\n' % (k, sign(text)))
PY
rm -f key.pem
mv InstallerFixture.h.tmp InstallerFixture.h
