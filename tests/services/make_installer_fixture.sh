#!/usr/bin/env bash
# Makes a P-256 key pair, a sample "installer", its SHA-256 and its signatures (DER and
# raw r‖s), and writes them as a C header for the installer-check tests.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
openssl ecparam -name prime256v1 -genkey -noout -out key.pem 2>/dev/null
openssl ec -in key.pem -pubout -outform DER -out pub.der 2>/dev/null
head -c 100000 /dev/urandom > sample-setup.exe
openssl dgst -sha256 -sign key.pem -out sig.der sample-setup.exe
rm -f key.pem
/usr/bin/python3 - <<'PY'
import base64, hashlib
data = open("sample-setup.exe", "rb").read()
der = open("sig.der", "rb").read()
pub = open("pub.der", "rb").read()[-64:]
# DER SEQUENCE { INTEGER r, INTEGER s } -> 32-byte r || 32-byte s
def ints(b):
    assert b[0] == 0x30
    pos, out = 2, []
    while pos < len(b):
        assert b[pos] == 0x02
        n = b[pos + 1]
        out.append(int.from_bytes(b[pos + 2:pos + 2 + n], "big"))
        pos += 2 + n
    return out
r, s = ints(der)
raw = r.to_bytes(32, "big") + s.to_bytes(32, "big")
with open("InstallerFixture.h.tmp", "w") as f:
    f.write("// Generated at build time; never committed.\n#pragma once\n")
    f.write('static const char kFixtureSha256[] = "%s";\n' % hashlib.sha256(data).hexdigest())
    f.write('static const char kFixtureSigDer[] = "%s";\n' % base64.b64encode(der).decode())
    f.write('static const char kFixtureSigRaw[] = "%s";\n' % base64.b64encode(raw).decode())
    f.write('static const char kFixturePubHex[] = "%s";\n' % pub.hex())
PY
mv InstallerFixture.h.tmp InstallerFixture.h
