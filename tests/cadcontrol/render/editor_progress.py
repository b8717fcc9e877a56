#!/usr/bin/python3
"""The progress of reading a big drawing in the running editor, the control's strip
hidden (as it is after any start but the first): a generated file of about 125 MB
(1,000,000 lines and a large section the reader passes over) is opened with the open
button, and screenshots are taken while it is read. Some of them must show the
progress bar (its blue, RGB 0,120,215) in the top band of the drawing area, and none
after the drawing is shown (no strip left behind). While the file is read, another
window covers the editor's toolbar and goes away again: the toolbar must be painted
again before the read ends (as it looked before, none of the cover's colour left),
and the drawing area the open dialog covered must not stay unpainted (black).

usage: editor_progress.py --source SRC --build BUILD   (under scripts/test.sh)
"""
import argparse
import atexit
import os
import shutil
import subprocess
import sys
import time

BAR = bytes((0, 120, 215))
BAND = 26  # the strip's height in pixels


def write_big(path, entities=1000000, padding_mb=60):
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


COVER = bytes((255, 0, 255))
BLACK = bytes((0, 0, 0))
# A plain magenta window without a frame over the box given, hidden until told
# "show" on its input, gone again on "hide"; it answers each line when done.
COVER_SCRIPT = """
import sys, tkinter
t = tkinter.Tk()
t.overrideredirect(True)
t.geometry(sys.argv[1])
t.configure(background="#ff00ff")
t.withdraw()
def step():
    line = sys.stdin.readline().strip()
    if line == "show":
        t.deiconify()
        t.lift()
    elif line == "hide":
        t.withdraw()
    else:
        t.destroy()
        return
    t.update()
    t.after(100, lambda: (print(line, flush=True), step()))
t.after(0, step)
t.mainloop()
"""


class Cover:
    def __init__(self, box):
        self.p = subprocess.Popen([sys.executable, "-c", COVER_SCRIPT, box], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)

    def tell(self, what):
        self.p.stdin.write(what + "\n")
        self.p.stdin.flush()
        self.p.stdout.readline()

    def close(self):
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()


def alike(a, b):
    return all(abs(a[k] - b[k]) <= 24 for k in range(3))


def share_drawn(before, after):
    """Of the pixels of `before` that are not its background (its most common colour),
    the share that `after` has alike: the toolbar's buttons and texts drawn again."""
    if len(before) != len(after) or not before:
        return 0.0
    px = [before[i:i + 3] for i in range(0, len(before), 3)]
    ground = max(set(px), key=px.count)
    ink = [i for i, c in enumerate(px) if not alike(c, ground)]
    if not ink:
        return 0.0
    return sum(1 for i in ink if alike(px[i], after[3 * i:3 * i + 3])) / len(ink)


def count_colour(rgb, colour):
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] == colour)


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
            toolbar = "%dx%d+%d+%d" % (bg[2], bg[3], bg[0], bg[1])
            before = d.pixels(d.screenshot(os.path.join(work, "before.png")), toolbar)
            cover = Cover(toolbar)
            atexit.register(cover.close)  # also when a check fails
            s.click_button("openbtn")
            w, _ = s.dialog(OPEN_DIALOG)
            s.type_path(w, dxf)
            cover.tell("show")  # over the toolbar as the read starts
            shots, seen = 0, 0
            uncovered = None  # the toolbar's pixels after the cover went, while reading
            end = time.monotonic() + 120

            def reading():
                return not [c for c in s.commands() if '<command text="Open"/>' in c[0] and c[1] is not None]

            while time.monotonic() < end:
                if not reading():
                    break
                path = os.path.join(work, "reading-%02d.png" % shots)
                d.screenshot(path)
                shots += 1
                if has_bar(d.pixels(path, band)):
                    seen += 1
                    if uncovered is None:
                        # Reading: the cover goes, and the toolbar must come back (also
                        # above the main window, which Wine raised when the dialog closed
                        # and the focus came back to the drawing).
                        cover.tell("show")
                        time.sleep(0.2)
                        cover.tell("hide")
                        time.sleep(0.5)
                        shot = d.screenshot(os.path.join(work, "uncovered.png"))
                        if has_bar(d.pixels(shot, band)):
                            uncovered = d.pixels(shot, toolbar)
                            # Below the strip: the drawing area the open dialog covered.
                            below = "%dx%d+%d+%d" % (g[2] - 20, g[3] - top - BAND - 20, g[0] + 10,
                                                     g[1] + top + BAND + 10)
                            area = d.pixels(shot, below)
                        else:
                            uncovered = b""
                        continue
                time.sleep(0.2)
            cover.close()
            hits = s.wait_command('<command text="Open"/>', timeout=30)
            d.check(hits[0][1] == "OK", "open: %r" % (hits[0],))
            # The strip goes with the first frame of the drawing (building the display
            # list of a million entities takes a few seconds in a Debug build).
            gone_by = time.monotonic() + 10
            while True:
                time.sleep(0.5)
                after = d.screenshot(os.path.join(work, "read.png"))
                if not has_bar(d.pixels(after, band)) or time.monotonic() > gone_by:
                    break
            d.check(seen > 0, "no progress bar in %d screenshots taken while reading" % shots)
            d.check(not has_bar(d.pixels(after, band)), "the progress bar stayed after the drawing was read")
            d.check(uncovered is not None, "the toolbar was never covered while reading")
            d.check(uncovered != b"", "the read ended before the toolbar could be looked at")
            left = count_colour(uncovered, COVER)
            drawn = share_drawn(before, uncovered)
            d.check(left == 0 and drawn >= 0.8,
                    "the toolbar uncovered while reading was not painted: %d pixels of the cover left, "
                    "%.2f of its buttons and texts drawn" % (left, drawn))
            black = count_colour(area, BLACK) / max(1, len(area) // 3)
            d.check(black < 0.05, "the drawing area was left unpainted while reading (%.2f black)" % black)
            print("toolbar painted again while reading: %.2f of its buttons and texts drawn" % drawn)
            print("progress bar in %d of %d screenshots while reading" % (seen, shots))
    except d.Failure as e:
        print("FAILED:", e)
        print("work folder:", work)
        return 1
    print("ok; screenshots in", work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
