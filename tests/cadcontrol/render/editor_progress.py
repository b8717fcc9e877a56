#!/usr/bin/python3
"""The progress of reading a big drawing in the running editor, the control's strip
hidden (as it is after any start but the first): a generated file of about 125 MB
(400,000 lines and a large section the reader passes over) is opened with the open
button, and screenshots are taken while it is read. Some of them must show the
progress bar (its blue, RGB 0,120,215) in the top band of the drawing area, and none
after the drawing is shown (no strip left behind).

usage: editor_progress.py --source SRC --build BUILD   (under scripts/test.sh)
"""
import argparse
import os
import shutil
import sys
import time

BAR = bytes((0, 120, 215))
BAND = 26  # the strip's height in pixels


def write_big(path, entities=400000, padding_mb=100):
    with open(path, "w", newline="\n") as f:
        f.write("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n")
        f.write("  0\nSECTION\n  2\nENTITIES\n")
        side = int(entities ** 0.5)
        for i in range(entities):
            x, y = (i % side) * 10.0, (i // side) * 10.0
            f.write("  0\nLINE\n  8\n0\n 10\n%g\n 20\n%g\n 11\n%g\n 21\n%g\n" % (x, y, x + 8, y + 6))
        f.write("  0\nENDSEC\n")
        # A section no reader knows: passed over and kept, and slow enough to watch.
        f.write("  0\nSECTION\n  2\nVELMORA_PADDING\n")
        chunk = "  1\n" + "x" * 250 + "\n"
        f.write(chunk * (padding_mb * 1024 * 1024 // len(chunk)))
        f.write("  0\nENDSEC\n  0\nEOF\n")


def has_bar(rgb):
    return any(rgb[i:i + 3] == BAR for i in range(0, len(rgb), 3))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    args = p.parse_args()
    sys.path.insert(0, os.path.join(os.path.abspath(args.source), "tests", "e2e"))
    import driver as d
    from scenarios import OPEN_DIALOG

    cfg = d.Config(args)
    work = os.path.join(cfg.build, "tests", "cadcontrol", "editor-progress")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    dxf = os.path.join(work, "big.dxf")
    write_big(dxf)
    try:
        with d.Session(cfg, work) as s:
            (main, g), (bar, bg) = s.windows()
            # The drawing area's top band, below the overlay toolbar.
            top = bg[1] + bg[3] - g[1]
            band = "%dx%d+%d+%d" % (g[2] - 20, BAND, g[0] + 10, g[1] + top)
            s.click_button("openbtn")
            w, _ = s.dialog(OPEN_DIALOG)
            s.type_path(w, dxf)
            shots, seen = 0, 0
            end = time.monotonic() + 120
            while time.monotonic() < end:
                done = [c for c in s.commands() if '<command text="Open"/>' in c[0] and c[1] is not None]
                if done:
                    break
                path = os.path.join(work, "reading-%02d.png" % shots)
                d.screenshot(path)
                shots += 1
                if has_bar(d.pixels(path, band)):
                    seen += 1
                time.sleep(0.2)
            hits = s.wait_command('<command text="Open"/>', timeout=30)
            d.check(hits[0][1] == "OK", "open: %r" % (hits[0],))
            time.sleep(1.5)
            after = d.screenshot(os.path.join(work, "read.png"))
            d.check(seen > 0, "no progress bar in %d screenshots taken while reading" % shots)
            d.check(not has_bar(d.pixels(after, band)), "the progress bar stayed after the drawing was read")
            print("progress bar in %d of %d screenshots while reading" % (seen, shots))
    except d.Failure as e:
        print("FAILED:", e)
        print("work folder:", work)
        return 1
    print("ok; screenshots in", work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
