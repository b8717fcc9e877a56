#!/usr/bin/python3
"""The drawing in the running editor: a drawing with blocks, hatches, dimensions and
MTEXT (written by ezdxf) opened with the open button, zoomed in with the wheel about
the pointer, panned with the middle button, fitted again with a middle double-click.
Screenshots of each step go to the work folder; with --keep the zoomed one is copied
to docs/screenshots/drawing-zoomed.png.

With --many N the drawing is N small lines, circles, arcs and bulged polylines
(make_samples.py's many.dxf), most of them a pixel or two at the fitted scale.

usage: editor_view.py --source SRC --build BUILD [--keep] [--file DXF | --many N]   (under scripts/test.sh)
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--keep", action="store_true")
    p.add_argument("--file", help="a DXF file to open instead of the generated plan")
    p.add_argument("--many", type=int, help="open a generated drawing of this many small entities")
    args = p.parse_args()
    sys.path.insert(0, os.path.join(os.path.abspath(args.source), "tests", "e2e"))
    import driver as d
    from scenarios import OPEN_DIALOG

    cfg = d.Config(args)
    work = os.path.join(cfg.build, "tests", "cadcontrol", "editor-view" + ("-%d" % args.many if args.many else ""))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    r = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "make_samples.py"), work] +
                       ([str(args.many)] if args.many else []), capture_output=True, text=True, timeout=120)
    d.check(r.returncode == 0, "make_samples: " + r.stderr)
    dxf = os.path.abspath(args.file) if args.file else os.path.join(work, "many.dxf" if args.many else "plan.dxf")
    shots = {k: os.path.join(work, k + ".png") for k in ("fitted", "zoomed", "panned", "refitted")}
    try:
        with d.Session(cfg, work) as s:
            s.click_button("openbtn")
            w, _ = s.dialog(OPEN_DIALOG)
            s.type_path(w, dxf)
            hits = s.wait_command('<command text="Open"/>', timeout=120)
            d.check(hits[0][1] == "OK", "open: %r" % (hits[0],))
            (main, g), _ = s.windows()
            # The drawing area: below the overlay, above the command line and status bar.
            box = "%dx%d+%d+%d" % (g[2] - 80, g[3] - 80 - 110, g[0] + 40, g[1] + 80)

            def settled_shot(path, timeout=60):
                # A big drawing is built for the view after it is read: the picture is
                # taken once two in a row are the same.
                last = None
                end = time.monotonic() + timeout
                while True:
                    time.sleep(0.5)
                    d.screenshot(path)
                    now = d.pixels(path, box)
                    if now == last or time.monotonic() > end:
                        return
                    last = now

            # The drawing area: the middle of the main window below the overlay.
            cx, cy = g[0] + g[2] // 2, g[1] + g[3] // 2 + 20
            settled_shot(shots["fitted"])
            # Zoom about a point left of the middle (the door blocks), three notches.
            zx, zy = cx - g[2] // 6, cy + g[3] // 10
            d.xdotool("mousemove", zx, zy)
            time.sleep(0.3)
            for _ in range(5):
                d.xdotool("click", "4")
                time.sleep(0.25)
            settled_shot(shots["zoomed"])
            # Pan with the middle button.
            d.xdotool("mousedown", "2")
            for i in range(1, 7):
                time.sleep(0.08)
                d.xdotool("mousemove", zx + 20 * i, zy + 8 * i)
            d.xdotool("mouseup", "2")
            settled_shot(shots["panned"])
            d.xdotool("click", "--repeat", "2", "--delay", "80", "2")
            # The pointer off the view: the entity under it would show highlighted.
            time.sleep(0.3)
            d.xdotool("mousemove", g[0] + g[2] // 2, g[1] + 10)
            settled_shot(shots["refitted"])
            px = {k: d.pixels(v, box) for k, v in shots.items()}
            d.check(px["zoomed"] != px["fitted"], "the wheel changed nothing")
            d.check(px["panned"] != px["zoomed"], "the middle-button drag changed nothing")
            if px["refitted"] != px["fitted"]:
                a, b = px["refitted"], px["fitted"]
                differ = sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])
                d.check(False, "the middle double-click did not fit the drawing again (%d pixels differ)" % differ)
            failed = [c for c in s.commands() if c[1] and c[1].startswith("FAILED")]
            d.check(not failed, "failed commands: %r" % failed)
    except d.Failure as e:
        print("FAILED:", e)
        print("work folder:", work)
        return 1
    if args.keep:
        shutil.copy(shots["zoomed"], os.path.join(cfg.shots, "drawing-zoomed.png"))
        shutil.copy(shots["fitted"], os.path.join(cfg.shots, "drawing-fitted.png"))
    print("ok; screenshots in", work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
