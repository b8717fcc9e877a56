#!/usr/bin/python3
"""Editing in the drawing control as a user does it, in the real editor: a window and a
crossing selection by mouse drags, a move by a typed @10,0 from an endpoint snap, a trim
of a line at a circle, an erase with the Delete key, undo twice and redo once with the
editor's keys, a save; then ezdxf reads the file and finds exactly the entities and
coordinates expected, the untouched ones byte for byte, and its audit is clean.

Screenshots of the selection with its grips, the snap marker and the command line go
to the scenario's work folder (build/win/tests/e2e/runs/editing)."""
import argparse
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Config, Failure, Session, check, dos_path, run, screenshot, wait_for, xdotool  # noqa: E402

BOTTOM = 3 * 17 + 17 + 22 + 2  # the command line (3 lines and the prompt) and the status bar at 96 DPI

MAKE = r'''
import ezdxf, sys
doc = ezdxf.new("R2000")
m = doc.modelspace()
m.add_line((0, 0), (100, 0))          # A: selected by a window, moved
m.add_line((0, 40), (100, 40))        # B: selected by a crossing, moved
m.add_circle((200, 20), 20)           # C: the cutting edge
m.add_line((150, 20), (250, 20))      # D: trimmed inside the circle
m.add_line((300, 0), (300, 40))       # E: erased, then back by undo
doc.layers.add("LOCKED", color=1).lock()
m.add_line((0, 20), (100, 20), dxfattribs={"layer": "LOCKED"})  # F: locked, shown faded
doc.saveas(sys.argv[1])
print(" ".join(e.dxf.handle for e in m))
'''

READ = r'''
import ezdxf, json, sys
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    d = {"type": e.dxftype(), "handle": e.dxf.handle}
    if e.dxftype() == "LINE":
        d["p"] = [e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y]
    elif e.dxftype() == "CIRCLE":
        d["p"] = [e.dxf.center.x, e.dxf.center.y, e.dxf.radius]
    out.append(d)
auditor = doc.audit()
print(json.dumps({"entities": out, "errors": len(auditor.errors), "fixes": len(auditor.fixes)}))
'''


class Mapping:
    """Drawing coordinates to screen pixels, as the view fits a drawing at the start."""

    def __init__(self, view, box):
        self.left, self.top, right, bottom = view
        w, h = right - self.left, bottom - self.top - BOTTOM
        self.w, self.h = w, h
        bw, bh = box[2] - box[0], box[3] - box[1]
        self.scale = min(w * 0.9 / bw, h * 0.9 / bh)
        self.cx, self.cy = (box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0

    def __call__(self, x, y):
        return (int(round(self.left + self.w / 2.0 + (x - self.cx) * self.scale)),
                int(round(self.top + self.h / 2.0 - (y - self.cy) * self.scale)))


def drag(a, b, steps=8):
    xdotool("mousemove", a[0], a[1])
    time.sleep(0.2)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        xdotool("mousemove", a[0] + (b[0] - a[0]) * i // steps, a[1] + (b[1] - a[1]) * i // steps)
        time.sleep(0.05)
    time.sleep(0.2)
    xdotool("mouseup", 1)
    time.sleep(0.3)


def click(p, settle=0.3):
    xdotool("mousemove", p[0], p[1])
    time.sleep(0.2)
    xdotool("click", 1)
    time.sleep(settle)


def typed(text):
    xdotool("type", "--delay", "40", text)
    xdotool("key", "Return")
    time.sleep(0.3)


def editing(cfg, work):
    files = os.path.join(work, "files")
    os.makedirs(files)
    dxf = os.path.join(files, "edit.dxf")
    r = run(["/usr/bin/python3", "-c", MAKE, dxf], timeout=60)
    check(r.returncode == 0, "ezdxf cannot write the drawing: " + r.stderr[-400:])
    handles = r.stdout.split()
    original = open(dxf, "rb").read()
    with Session(cfg, work, argv=[dos_path(dxf)]) as s:
        _, (_, bar) = s.settled()
        hits = s.wait_command("<load ")
        check(hits[0][1] == "OK", "load: %r" % (hits[0],))
        time.sleep(1.0)
        rect = [int(v) for v in s.wintool("rect", "MainWnd").split()]
        # The control fills the main window's client area (inside a 4-pixel frame) below the bar.
        rect = [rect[0] + 4, bar[1] + bar[3], rect[2] - 4, rect[3] - 4]
        # The circle reaches y = 0..40, the lines x = 0..300: the drawing's extents.
        at = Mapping(rect, (0, 0, 300, 40))
        # A window, left to right: only line A lies wholly inside.
        drag(at(-10, -8), at(110, 8))
        # Ctrl+A takes what is not on a locked layer (F stays out), Esc clears.
        xdotool("key", "ctrl+a")
        time.sleep(0.3)
        screenshot(os.path.join(work, "select-all.png"))
        xdotool("key", "Escape")
        drag(at(-10, -8), at(110, 8))
        # A crossing, right to left: line B crosses it.
        drag(at(60, 48), at(40, 30))
        screenshot(os.path.join(work, "selection-grips.png"))
        # Move: the base point snapped to A's end (the pointer a little off it), then @10,0.
        typed("M")
        near = at(100, 0)
        xdotool("mousemove", near[0] + 3, near[1] - 2)
        time.sleep(0.5)
        screenshot(os.path.join(work, "snap-marker.png"))
        xdotool("click", 1)
        time.sleep(0.3)
        # The selection follows the pointer, the rubber band tells length and angle.
        p = at(140, 15)
        xdotool("mousemove", p[0], p[1])
        time.sleep(0.5)
        screenshot(os.path.join(work, "move-preview.png"))
        typed("@10,0")
        # Trim D inside the circle: every object cuts.
        typed("TR")
        typed("")
        click(at(195, 20))
        typed("")
        # Erase E with the Delete key.
        click(at(300, 30))
        xdotool("key", "Delete")
        time.sleep(0.5)
        screenshot(os.path.join(work, "after-erase.png"))
        # Undo twice (the erase and the trim), redo once (the trim), with the editor's keys.
        xdotool("key", "ctrl+z")
        s.wait_command('<command text="Undo"/>')
        xdotool("key", "ctrl+z")
        s.wait_command('<command text="Undo"/>', count=2)
        xdotool("key", "ctrl+y")
        s.wait_command('<command text="Redo"/>')
        time.sleep(0.5)
        screenshot(os.path.join(work, "before-save.png"))
        xdotool("key", "ctrl+s")
        s.wait_command('<command text="Save"/>')
        failed = [c for c in s.commands() if c[1] is not None and not (c[1].startswith("OK") or c[1].startswith("NOOP"))]
        check(not failed, "failed commands: %r" % failed)
    chinese_command_line(cfg, os.path.join(work, "first"))
    r = run(["/usr/bin/python3", "-c", READ, dxf], timeout=60)
    check(r.returncode == 0, "ezdxf cannot read the saved drawing: " + r.stderr[-400:])
    got = json.loads(r.stdout)
    check(got["errors"] == 0, "ezdxf's audit found errors: %r" % got)
    ents = got["entities"]
    a, b, c, d, e, f = handles
    expected = [
        ("LINE", a, [10, 0, 110, 0]),
        ("LINE", b, [10, 40, 110, 40]),
        ("CIRCLE", c, [200, 20, 20]),
        ("LINE", d, [150, 20, 180, 20]),
        ("LINE", e, [300, 0, 300, 40]),
        ("LINE", f, [0, 20, 100, 20]),
        ("LINE", None, [220, 20, 250, 20]),
    ]
    check(len(ents) == len(expected), "saved entities: %r" % ents)
    for (typ, handle, p), g in zip(expected, ents):
        check(g["type"] == typ and (handle is None or g["handle"] == handle), "entity %r, expected %s %s" % (g, typ, handle))
        check(all(abs(u - v) < 1e-9 for u, v in zip(g["p"], p)), "coordinates %r, expected %r" % (g["p"], p))
    check(ents[-1]["handle"] not in handles, "the new line took an old handle: %r" % ents[-1])
    # The entities nobody touched are the file's bytes as they were.
    saved = open(dxf, "rb").read()
    for h in (c, e, f):
        i = original.find(b"\n  5\n" + h.encode() + b"\n")
        check(i > 0, "handle %s not in the original" % h)
        start = original.rfind(b"\n  0\n", 0, i)
        end = original.find(b"\n  0\n", i)
        check(original[start:end] in saved, "entity %s was not kept byte for byte" % h)


def chinese_command_line(cfg, work):
    """The first start speaks Chinese: the command line's prompts and options too."""
    with Session(cfg, work, argv=["first"]) as s:
        s.windows()
        s.wait_command("SetLanguage Chinese")
        (_, g), (_, bar) = s.settled()
        # Focus the drawing (a click on empty paper below the welcome text, clear of the
        # tab bar and toolbar the first start shows), then select all and start a rotation.
        click((g[0] + 60, g[1] + g[3] - 160))
        xdotool("key", "Escape")
        xdotool("key", "ctrl+a")
        time.sleep(0.3)
        typed("RO")
        time.sleep(0.5)
        shot = screenshot(os.path.join(work, "command-line-chinese.png"))
        xdotool("key", "Escape")
        time.sleep(0.3)
        return shot


SCENARIOS = {"editing": editing}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    args = p.parse_args()
    cfg = Config(args)
    work = os.path.join(cfg.build, "tests", "e2e", "runs", args.scenario)
    shutil.rmtree(work, ignore_errors=True)
    t0 = time.monotonic()
    try:
        SCENARIOS[args.scenario](cfg, work)
    except Failure as e:
        print("FAILED:", e)
        print("work folder (logs, screenshots):", work)
        return 1
    print("passed in %.1f s; screenshots in %s" % (time.monotonic() - t0, work))
    return 0


if __name__ == "__main__":
    sys.exit(main())
