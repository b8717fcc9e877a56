#!/usr/bin/env python3
"""Builds the toolkit tests' fixture archives with Info-ZIP's zip.

make_fixtures.py OUTDIR PASSWORD SKIN_SRC_DIR

OUTDIR/core/   archives for the reader's tests (stored, deflated, encrypted)
OUTDIR/gui/    skin.zip: the layouts of SKIN_SRC_DIR plus generated solid-colour PNGs
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib


def png(path, width, height, rgba):
    raw = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def ico(path, size, bgra):
    """An icon with one 32-bit image (DIB form)."""
    pixels = bytes(bgra) * (size * size)
    mask = b"\x00" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16))
        f.write(image)


def zip_into(cwd, archive, files, *options):
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run(["zip", "-q", "-X", *options, archive, *files], cwd=cwd, check=True)


def main():
    out, password, skin_src = sys.argv[1], sys.argv[2], sys.argv[3]
    core = os.path.join(out, "core")
    os.makedirs(core, exist_ok=True)
    with open(os.path.join(core, "hello.txt"), "w") as f:
        f.write("Hello, archive!\n")
    with open(os.path.join(core, "big.txt"), "w") as f:
        for i in range(2000):
            f.write(f"line {i:05d}: the quick brown fox jumps over the lazy dog\n")
    files = ["hello.txt", "big.txt"]
    zip_into(core, os.path.abspath(os.path.join(core, "stored.zip")), files, "-0")
    zip_into(core, os.path.abspath(os.path.join(core, "deflated.zip")), files, "-9")
    zip_into(core, os.path.abspath(os.path.join(core, "enc.zip")), files, "-9", "-P", password)
    zip_into(core, os.path.abspath(os.path.join(core, "enc-stored.zip")), files, "-0", "-P", password)

    gui = os.path.join(out, "gui")
    stage = os.path.join(gui, "stage")
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(os.path.join(stage, "img"))
    for name in os.listdir(skin_src):
        if name.endswith(".xml"):
            shutil.copy(os.path.join(skin_src, name), stage)
    # Button state images: one solid colour each, easy to tell apart by a pixel.
    png(os.path.join(stage, "img", "btn_normal.png"), 40, 24, (0x20, 0x40, 0xC0, 0xFF))
    # Its rendering for 150 %, in another blue so that a test sees which one is drawn.
    png(os.path.join(stage, "img", "btn_normal@150.png"), 60, 36, (0x30, 0x50, 0xD0, 0xFF))
    png(os.path.join(stage, "img", "btn_hover.png"), 40, 24, (0x20, 0xC0, 0x40, 0xFF))
    png(os.path.join(stage, "img", "btn_pushed.png"), 40, 24, (0xC0, 0x20, 0x40, 0xFF))
    png(os.path.join(stage, "img", "half.png"), 8, 8, (0xFF, 0x00, 0x00, 0x80))
    archive = os.path.abspath(os.path.join(gui, "skin.zip"))
    names = sorted(os.path.relpath(os.path.join(r, f), stage) for r, _, fs in os.walk(stage) for f in fs)
    zip_into(stage, archive, names, "-9", "-P", password)
    ico(os.path.join(gui, "test.ico"), 32, (0x40, 0x80, 0xC0, 0xFF))
    # The same image as a file outside the skin (absolute-path image descriptions).
    png(os.path.join(gui, "outside.png"), 40, 24, (0xF0, 0xD0, 0x10, 0xFF))
    # In a folder whose name has a quote (a user folder such as C:\Users\O'Brien).
    os.makedirs(os.path.join(gui, "O'Brien"), exist_ok=True)
    png(os.path.join(gui, "O'Brien", "outside.png"), 40, 24, (0x10, 0xD0, 0xF0, 0xFF))
    # Wider than pictures from outside the skin may be by default (2048 pixels).
    png(os.path.join(gui, "wide_outside.png"), 2100, 4, (0x80, 0x10, 0x90, 0xFF))


if __name__ == "__main__":
    main()
