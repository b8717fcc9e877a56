#!/usr/bin/python3
"""What the drawing control's view draws of the DXF corpus, per entity kind.

The corpus is the one of check_corpus.py: the DXF files of Debian's librecad-data
and openscad-testing-data and the files make_ezdxf_corpus.py writes with
python3-ezdxf. Each file is read and built into a display list by dxf_probe
--render; for every DXF type it counts the entities met in model space (those
inside blocks as often as block references and dimensions draw them), those that
gave at least one visible primitive, those not meant to show (layer off or frozen,
the invisible flag, invisible attributes, empty texts, degenerate shapes) and,
with their reasons, the others. At least 99 % of the entities meant to show must
be drawn. The table goes to WORK/drawn.txt.

With --set cad the corpus is the drawings of CAD programs (cad/SOURCES); --min-share
sets the share that must be drawn (99 by default).

usage: drawn_corpus.py --probe PATH --work DIR [--set debian|cad] [--min-share P] [--limit N]
"""
import argparse
import collections
import multiprocessing
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_corpus import corpus_files  # noqa: E402

PROBE = None


def probe(path):
    r = subprocess.run([PROBE, path, "--render"], capture_output=True, timeout=600)
    out = r.stdout.decode("utf-8", "replace")
    kinds, why = {}, collections.Counter()
    if not out.startswith("read ok"):
        return path, None, None
    for line in out.splitlines():
        parts = line.split(" ")
        if parts[0] == "render":
            kinds[parts[1]] = tuple(int(v) for v in parts[2:5])
        elif parts[0] == "notdrawn":
            why[(parts[1], " ".join(parts[3:]))] += int(parts[2])
    return path, kinds, why


def main():
    global PROBE
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--limit", type=int, default=0)
    ap.add_argument("--set", default="debian", choices=["debian", "cad"])
    ap.add_argument("--min-share", type=float, default=99.0)
    args = ap.parse_args()
    PROBE = args.probe
    os.makedirs(args.work, exist_ok=True)
    files = corpus_files(args.work, args.limit, args.set)
    if not files:
        print("corpus: no files\n0 passed, 1 failed")
        return 1
    with multiprocessing.Pool(4, initializer=globals().update, initargs=({"PROBE": PROBE},)) as pool:
        results = pool.map(probe, files, chunksize=8)

    walked, drawn, hidden = collections.Counter(), collections.Counter(), collections.Counter()
    why, worst = collections.Counter(), collections.defaultdict(collections.Counter)
    unread = []
    for path, kinds, reasons in results:
        if kinds is None:
            unread.append(path)
            continue
        for k, (w, d, h) in kinds.items():
            walked[k] += w
            drawn[k] += d
            hidden[k] += h
        for key, n in reasons.items():
            why[key] += n
            worst[key][path] += n

    lines = ["Drawn by the view: %d files (%d not read)" % (len(files) - len(unread), len(unread)), "",
             "| kind | in the files | hidden | to draw | drawn | not drawn |", "|---|---:|---:|---:|---:|---|"]
    tw = td = th = 0
    for k in sorted(walked, key=lambda k: -walked[k]):
        w, d, h = walked[k], drawn[k], hidden[k]
        tw, td, th = tw + w, td + d, th + h
        reasons = ", ".join("%d %s" % (n, r) for (kk, r), n in sorted(why.items(), key=lambda x: -x[1]) if kk == k)
        lines.append("| %s | %d | %d | %d | %d | %s |" % (k, w, h, w - h, d, reasons or "0"))
    share = 100.0 * td / (tw - th) if tw > th else 100.0
    lines.append("| all | %d | %d | %d | %d (%.2f %%) | %d |" % (tw, th, tw - th, td, share, tw - th - td))
    if why:
        lines += ["", "Files with the most entities not drawn:"]
        for key in sorted(why, key=lambda x: -why[x])[:12]:
            path, n = worst[key].most_common(1)[0]
            lines.append("  %s, %s: %d of %d in %s" % (key[0], key[1], n, why[key], path))
    lines += ["not read: " + p for p in unread]
    failed = share < args.min_share
    if failed:
        lines.append("FAILED: only %.2f %% of the entities meant to show are drawn (at least %.2f %% must be)"
                     % (share, args.min_share))
    report = "\n".join(lines) + "\n"
    with open(os.path.join(args.work, "drawn.txt"), "w") as f:
        f.write(report)
    print(report)
    print("%d passed, %d failed" % (0 if failed else 1, 1 if failed else 0))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
