#!/usr/bin/python3
"""The control's rendering beside ezdxf's (its drawing add-on with matplotlib).

For each DXF file: ezdxf draws it on white, the control draws it on white
(cadcontrol_snapshot under Wine), both fitted to the same box (ezdxf's extents of
model space) in the same picture size, and the overlap of the inked pixels is
measured: the share of inked pixels of each picture that have ink of the other
within 2 pixels (1.0: the same lines). A side-by-side picture per file goes to
OUT_DIR.

The overlaps, lowest first, and a summary (median, files below 0.5 and 0.7) go to
OUT_DIR/overlap.txt as well.

usage: compare.py --snapshot SNAPSHOT.EXE --out OUT_DIR [--jobs N] FILE.dxf ...
(run with Wine's variables set, e.g. from scripts/run.sh's environment)
"""
import argparse
import multiprocessing
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw

W, H = 1200, 900


def extents(dxf):
    import ezdxf
    from ezdxf import bbox
    doc = ezdxf.readfile(dxf)
    b = bbox.extents(doc.modelspace(), fast=True)
    if not b.has_data:
        return None
    return (b.extmin.x, b.extmin.y, b.extmax.x, b.extmax.y)


def fit_limits(box):
    """The view the control fits to a box (5 % margins, centred), as axis limits."""
    x0, y0, x1, y1 = box
    w, h = max(x1 - x0, 1e-9), max(y1 - y0, 1e-9)
    scale = min(W * 0.9 / w, H * 0.9 / h)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    return (cx - W / 2 / scale, cx + W / 2 / scale), (cy - H / 2 / scale, cy + H / 2 / scale)


def ezdxf_png(dxf, png, box):
    import ezdxf
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    from ezdxf.addons.drawing.properties import LayoutProperties

    doc = ezdxf.readfile(dxf)
    msp = doc.modelspace()
    fig = plt.figure(figsize=(W / 100, H / 100), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ctx = RenderContext(doc)
    props = LayoutProperties.from_layout(msp)
    props.set_colors("#FFFFFF")
    Frontend(ctx, MatplotlibBackend(ax)).draw_layout(msp, finalize=True, layout_properties=props)
    xl, yl = fit_limits(box)
    ax.set_xlim(*xl)
    ax.set_ylim(*yl)
    ax.set_aspect("auto")
    ax.set_position([0, 0, 1, 1])
    ax.axis("off")
    fig.set_size_inches(W / 100, H / 100)
    fig.savefig(png, dpi=100, facecolor="#FFFFFF")
    plt.close(fig)


def ink(path):
    a = np.asarray(Image.open(path).convert("RGB")).astype(int)
    return (np.abs(a - 255).sum(axis=2) > 60)


def crop_scale(mask, size):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return np.zeros(size[::-1], bool)
    m = mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    img = Image.fromarray((m * 255).astype(np.uint8)).resize(size, Image.BOX)
    return np.asarray(img) > 40


def dilate(m, r):
    out = m.copy()
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            out |= np.roll(np.roll(m, dy, axis=0), dx, axis=1)
    return out


def overlap(a, b, r=2):
    if a.sum() == 0 or b.sum() == 0:
        return 0.0
    return float((a & dilate(b, r)).sum() + (b & dilate(a, r)).sum()) / float(a.sum() + b.sum())


def compare_one(job):
    """One file: ezdxf's picture, the control's, their overlap and the pair side by side."""
    dxf, out, snapshot = job
    name = os.path.splitext(os.path.basename(dxf))[0]
    ours_bmp = os.path.join(out, name + ".control.bmp")
    theirs = os.path.join(out, name + ".ezdxf.png")
    try:
        box = extents(dxf)
        if box is None:
            return name, None, "ezdxf finds nothing in model space"
        ezdxf_png(dxf, theirs, box)
    except Exception as e:  # a file ezdxf cannot draw is left out
        return name, None, "ezdxf: %s" % e
    win = lambda p: "Z:" + os.path.abspath(p).replace("/", "\\")
    try:
        r = subprocess.run(["wine", snapshot, win(dxf), win(ours_bmp), str(W), str(H), "white"] +
                           ["%.9g" % v for v in box],
                           capture_output=True, text=True, timeout=300)
    except subprocess.TimeoutExpired:
        return name, 0.0, "control: no picture within 300 s"
    if r.returncode != 0 or not os.path.exists(ours_bmp):
        return name, 0.0, "control: %s" % r.stderr.strip()[-300:]
    # Both pictures show the same box of the drawing (ezdxf's extents), pixel for pixel.
    score = overlap(ink(ours_bmp), ink(theirs))
    pair = Image.new("RGB", (2 * W + 10, H + 30), "white")
    pair.paste(Image.open(ours_bmp).convert("RGB"), (0, 30))
    pair.paste(Image.open(theirs).convert("RGB").resize((W, H)), (W + 10, 30))
    d = ImageDraw.Draw(pair)
    d.text((10, 8), "control: %s   overlap with ezdxf %.2f" % (name, score), fill="black")
    d.text((W + 20, 8), "ezdxf drawing add-on (matplotlib)", fill="black")
    pair.save(os.path.join(out, name + ".side-by-side.png"))
    os.remove(ours_bmp)
    return name, score, ""


def summary(rows):
    """The median, mean and lowest overlap and the files below 0.5 and 0.7."""
    good = sorted(s for _, s, _ in rows if s is not None)
    if not good:
        return "no file compared"
    n = len(good)
    median = good[n // 2] if n % 2 else (good[n // 2 - 1] + good[n // 2]) / 2
    return ("files %d, median overlap %.3f, mean %.3f, lowest %.3f, below 0.5: %d, below 0.7: %d" %
            (n, median, sum(good) / n, good[0], sum(1 for s in good if s < 0.5), sum(1 for s in good if s < 0.7)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--snapshot", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--jobs", type=int, default=1, help="files compared at once")
    ap.add_argument("--min-median", type=float, default=None,
                    help="as a test: the median overlap must be at least this")
    ap.add_argument("--known-low", default=None,
                    help="as a test: a file naming the files that may stay below 0.5 and why")
    ap.add_argument("--corpus-work", default=None,
                    help="compare the CAD corpus (cad_corpus.py) fetched into this folder")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    if args.corpus_work:
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus"))
        from cad_corpus import cad_files
        args.files = args.files + cad_files(args.corpus_work)
    os.makedirs(args.out, exist_ok=True)
    jobs = [(f, args.out, args.snapshot) for f in args.files]
    # Each file is drawn by ezdxf in a process of its own: one file's picture can
    # depend on the files drawn before it in the same process.
    with multiprocessing.Pool(max(1, args.jobs), maxtasksperchild=1) as pool:
        rows = pool.map(compare_one, jobs, chunksize=1)
    with open(os.path.join(args.out, "overlap.txt"), "w") as f:
        for name, score, why in sorted(rows, key=lambda r: (r[1] is None, r[1] or 0)):
            line = "%-50s %s %s" % (name, "-" if score is None else "%.3f" % score, why)
            print(line.rstrip())
            f.write(line.rstrip() + "\n")
        f.write(summary(rows) + "\n")
    print(summary(rows))
    if args.min_median is None and args.known_low is None:
        return 0
    # As a test: the median at least as given, no file below 0.5 but those named (with
    # the reason, where ezdxf's own picture is wrong), every file drawn by the control.
    known = {}
    if args.known_low:
        with open(args.known_low, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    name, _, why = line.partition(" ")
                    known[name] = why.strip()
    problems = []
    good = sorted(sc for _, sc, _ in rows if sc is not None)
    if not good:
        problems.append("no file compared")
    else:
        n = len(good)
        median = good[n // 2] if n % 2 else (good[n // 2 - 1] + good[n // 2]) / 2
        if args.min_median is not None and median < args.min_median:
            problems.append("median overlap %.3f is below %.3f" % (median, args.min_median))
    for name, score, why in rows:
        if score is not None and score < 0.5 and name not in known:
            problems.append("%s: overlap %.3f %s" % (name, score, why))
    for p in problems:
        print("FAILED " + p)
    checks = 1 + len(rows)
    print("%d passed, %d failed" % (checks - len(problems), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
