#!/usr/bin/env python3
"""Builds the skin on its own with a throw-away password and checks that the password
shows nowhere in the configure and build output (also with VERBOSE=1), that the archive
opens with it, and that the generated header spells it as a C wide string literal.

usage: check_build_log.py CMAKE SKIN_SOURCE_DIR WORK_DIR [CXX_COMPILER]
"""
import os
import secrets
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    return result.returncode, result.stdout.decode("utf-8", "replace")


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    cmake, source, work = argv[1], Path(argv[2]), Path(argv[3])
    compiler = argv[4] if len(argv) == 5 else ""
    # A quote and a backslash check the header's escaping; the random part makes a
    # match in the logs impossible by chance.
    password = 'Qv"7\\' + secrets.token_hex(8)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    env = {k: v for k, v in os.environ.items() if k not in ("VERBOSE", "MAKEFLAGS")}
    faults = []

    code, configure_log = run([cmake, "-S", str(source), "-B", str(work), f"-DVELMORA_SKIN_PASSWORD={password}"], env=env)
    if code != 0:
        print(configure_log)
        print("FAULT the stand-alone skin build does not configure")
        return 1
    code, build_log = run([cmake, "--build", str(work)], env=env)
    if code != 0:
        print(build_log)
        print("FAULT the stand-alone skin build fails")
        return 1
    # Rebuild the archive with every command line shown.
    (work / "skin" / "skin.zip").unlink()
    code, verbose_log = run([cmake, "--build", str(work), "--verbose"], env=env)
    if code != 0:
        print("FAULT the verbose rebuild fails")
        return 1
    if "Packing the skin archive" not in build_log + verbose_log:
        faults.append("the build did not pack the archive")
    for label, log in (("configure", configure_log), ("build", build_log), ("verbose build", verbose_log)):
        if password in log or password[5:] in log:
            faults.append(f"the password appears in the {label} output")

    archive = work / "skin" / "skin.zip"
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            try:
                z.read(info, pwd=password.encode())
            except (RuntimeError, zipfile.BadZipFile) as e:
                faults.append(f"{info.filename}: does not open with the configured password ({e})")
                break

    header = work / "skin" / "generated" / "include" / "SkinPassword.h"
    if compiler:
        probe = work / "probe.cpp"
        probe.write_text('#include "SkinPassword.h"\n#include <cstdio>\n'
                         "int main() { for (const wchar_t* p = VELMORA_SKIN_PASSWORD; *p; ++p) "
                         'std::printf("%04x", (unsigned)*p); }\n')
        code, log = run([compiler, "-I", str(header.parent), str(probe), "-o", str(work / "probe")])
        if code != 0:
            faults.append(f"SkinPassword.h does not compile: {log.strip()}")
        else:
            code, out = run([str(work / "probe")])
            if out != "".join(f"{ord(c):04x}" for c in password):
                faults.append("VELMORA_SKIN_PASSWORD in SkinPassword.h is not the configured password")
    elif f'L"{password.replace(chr(92), chr(92) * 2).replace(chr(34), chr(92) + chr(34))}"' not in header.read_text():
        faults.append("VELMORA_SKIN_PASSWORD in SkinPassword.h is not the configured password")

    for fault in faults:
        print(f"FAULT {fault}")
    print(f"stand-alone skin build checked, {len(faults)} faults")
    if not faults:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
