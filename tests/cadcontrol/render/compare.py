#!/usr/bin/python3
"""The control's rendering beside ezdxf's (its drawing add-on with matplotlib).

For each DXF file: ezdxf draws it on white, the control draws it on white
(cadcontrol_snapshot under Wine), both fitted to the same box (ezdxf's extents of
model space) in the same picture size, and the overlap of the inked pixels is
measured: the share of inked pixels of each picture that have ink of the other
within 2 pixels (1.0: the same lines). A side-by-side picture per file goes to
OUT_DIR.

usage: compare.py --snapshot SNAPSHOT.EXE --out OUT_DIR FILE.dxf ...
(run with Wine's variables set, e.g. from scripts/run.sh's environment)
"""
import argparse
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--snapshot", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rows = []
    for dxf in args.files:
        name = os.path.splitext(os.path.basename(dxf))[0]
        ours_bmp = os.path.join(args.out, name + ".control.bmp")
        theirs = os.path.join(args.out, name + ".ezdxf.png")
        try:
            box = extents(dxf)
            if box is None:
                continue
            ezdxf_png(dxf, theirs, box)
        except Exception as e:  # a file ezdxf cannot draw is left out
            print("%s: ezdxf: %s" % (name, e), file=sys.stderr)
            continue
        win = lambda p: "Z:" + os.path.abspath(p).replace("/", "\\")
        r = subprocess.run(["wine", args.snapshot, win(dxf), win(ours_bmp), str(W), str(H), "white"] +
                           ["%.9g" % v for v in box],
                           capture_output=True, text=True, timeout=300)
        if r.returncode != 0:
            print("%s: control: %s" % (name, r.stderr.strip()[-300:]), file=sys.stderr)
            rows.append((name, None))
            continue
        # Both pictures show the same box of the drawing (ezdxf's extents), pixel for pixel.
        score = overlap(ink(ours_bmp), ink(theirs))
        rows.append((name, score))
        pair = Image.new("RGB", (2 * W + 10, H + 30), "white")
        pair.paste(Image.open(ours_bmp).convert("RGB"), (0, 30))
        pair.paste(Image.open(theirs).convert("RGB").resize((W, H)), (W + 10, 30))
        d = ImageDraw.Draw(pair)
        d.text((10, 8), "control: %s   overlap with ezdxf %.2f" % (name, score), fill="black")
        d.text((W + 20, 8), "ezdxf drawing add-on (matplotlib)", fill="black")
        pair.save(os.path.join(args.out, name + ".side-by-side.png"))
        os.remove(ours_bmp)
        print("%-40s %s" % (name, "%.3f" % score))
    good = [s for _, s in rows if s is not None]
    if good:
        print("files %d, mean overlap %.3f, lowest %.3f" % (len(good), sum(good) / len(good), min(good)))


if __name__ == "__main__":
    main()
