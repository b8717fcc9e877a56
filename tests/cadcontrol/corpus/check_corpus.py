#!/usr/bin/python3
"""The drawing control's DXF corpus check.

The corpus: the DXF drawings and symbol libraries Debian's packages ship
(librecad-data, openscad-testing-data; scripts/setup.sh installs them) and the
files make_ezdxf_corpus.py writes with python3-ezdxf in every version. For every
file that ezdxf reads:
  - the control's reader (dxf_probe) reads it;
  - the entities drawn in model space (block references and dimensions counted as
    what they draw) are counted per kind against ezdxf's, and the share the reader
    took into typed geometry must be at least 99 %;
  - saved unchanged, the file comes back byte for byte;
  - saved with an added line and text, ezdxf reads it with the same entities by type
    and handle plus the two added ones, and its audit finds no error the original
    did not have.
Prints the table per kind and writes it to WORK/report.txt.

With --set cad the corpus is instead the drawings written by CAD programs that
cad/SOURCES lists (fetched by cad_corpus.py).

usage: check_corpus.py --probe PATH --work DIR [--set debian|cad] [--limit N]
"""
import argparse
import collections
import multiprocessing
import os
import subprocess
import sys

import ezdxf

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = ["librecad-data", "openscad-testing-data"]
DRAWN = ["LINE", "XLINE", "RAY", "POINT", "CIRCLE", "ARC", "ELLIPSE", "LWPOLYLINE", "POLYLINE", "SPLINE", "TEXT",
         "MTEXT", "ATTRIB", "LEADER", "HATCH", "SOLID", "TRACE", "3DFACE", "WIPEOUT", "IMAGE"]
PROBE = None


def package_files():
    files = []
    for p in PACKAGES:
        r = subprocess.run(["dpkg", "-L", p], capture_output=True, text=True)
        if r.returncode != 0:
            print("corpus: package %s is not installed (scripts/setup.sh installs it)" % p)
            continue
        files += [f for f in r.stdout.splitlines() if f.lower().endswith(".dxf") and os.path.isfile(f)]
    return sorted(files)


def corpus_files(work, limit=0, which="debian"):
    """The files ezdxf writes (into work/ezdxf) followed by the packages' files; or,
    for the set "cad", the drawings of CAD programs."""
    if which == "cad":
        sys.path.insert(0, HERE)
        from cad_corpus import cad_files
        files = cad_files(work)
        return files[:limit] if limit else files
    generated = os.path.join(work, "ezdxf")  # main() counts these by this prefix
    subprocess.run([sys.executable, os.path.join(HERE, "make_ezdxf_corpus.py"), generated], check=True)
    files = sorted(os.path.join(generated, f) for f in os.listdir(generated)) + package_files()
    return files[:limit] if limit else files


def ezdxf_counts(doc):
    memo, busy = {}, set()

    def block(name):
        if not name:
            return None
        key = name.upper()
        if key in memo:
            return memo[key]
        if key in busy:
            return None
        blk = doc.blocks.get(name)
        if blk is None:
            return None
        busy.add(key)
        c = walk(blk)
        busy.discard(key)
        memo[key] = c
        return c

    def walk(entities):
        c = collections.Counter()
        for e in entities:
            t = e.dxftype()
            if t == "INSERT":
                inner = block(e.dxf.get("name"))
                if inner:
                    n = max(1, e.dxf.get("row_count", 1)) * max(1, e.dxf.get("column_count", 1))
                    for k, v in inner.items():
                        c[k] += v * n
                c["ATTRIB"] += len(e.attribs)
            elif t == "DIMENSION":
                inner = block(e.dxf.get("geometry"))
                if inner:
                    c.update(inner)
            elif t in ("ATTDEF", "VIEWPORT"):
                continue
            else:
                c[t] += 1
        return c

    return walk(doc.modelspace())


def audit_errors(doc):
    auditor = doc.audit()
    return sorted(set(str(e.code) for e in auditor.errors))


def probe(path, *args):
    r = subprocess.run([PROBE, path] + list(args), capture_output=True)
    out = r.stdout.decode("utf-8", "replace")
    info = {"ok": out.startswith("read ok"), "message": out.splitlines()[0] if out else r.stderr.decode(),
            "drawn": {}, "entities": []}
    for line in out.splitlines():
        parts = line.split(" ")
        if parts[0] == "drawn":
            info["drawn"][parts[1]] = (float(parts[2]), float(parts[3]))
        elif parts[0] == "entity":
            info["entities"].append((parts[1], parts[2]))
    return info


def check(task):
    path, work = task
    res = {"path": path, "problems": [], "ezdxf": collections.Counter(), "ours": collections.Counter(),
           "found": collections.Counter(), "skipped": None}
    try:
        doc = ezdxf.readfile(path)
    except Exception as ex:  # ezdxf refuses it: not part of the check, only reported
        info = probe(path)
        res["skipped"] = "ezdxf refuses it (%s); the control: %s" % (
            str(ex)[:70], "reads %d entities" % len(info["entities"]) if info["ok"] else info["message"])
        return res
    theirs = ezdxf_counts(doc)
    res["ezdxf"] = theirs
    base = os.path.join(work, "saved", "%08x" % (hash(path) & 0xFFFFFFFF))
    plain, edited = base + "-plain.dxf", base + "-edited.dxf"
    info = probe(path, "--save", plain)
    if not info["ok"]:
        res["problems"].append("not read: " + info["message"])
        return res
    for k, (read, total) in info["drawn"].items():
        res["ours"][k] += read
        res["found"][k] += total
    with open(path, "rb") as f, open(plain, "rb") as g:
        if f.read() != g.read():
            res["problems"].append("saved unchanged, the file differs from the original")
    info2 = probe(path, "--add", "--save", edited)
    try:
        back = ezdxf.readfile(edited)
    except Exception as ex:
        res["problems"].append("ezdxf refuses the saved file: %s" % ex)
        return res
    before = [(e.dxftype(), e.dxf.handle) for e in doc.modelspace()]
    after = [(e.dxftype(), e.dxf.handle) for e in back.modelspace()]
    ours_handles = [h for _, h in info2["entities"]]
    if len(after) != len(before) + 2 or [t for t, _ in after[:-2]] != [t for t, _ in before] or \
            [t for t, _ in after[-2:]] != ["LINE", "TEXT"]:
        res["problems"].append("saved with edits: entity types differ (%d -> %d)" % (len(before), len(after)))
    else:
        for (t, h1), (_, h2), mine in zip(before, after, ours_handles):
            if mine != "0" and (h1 or "").upper() != (h2 or "").upper():
                res["problems"].append("saved with edits: handle %s of a %s became %s" % (h1, t, h2))
                break
        new = [h for _, h in after[-2:]]
        # The two added entities take handles no entity had (a file may repeat its own).
        if len(set(h.upper() for _, h in after)) != len(set((h or "").upper() for _, h in before)) + 2:
            res["problems"].append("saved with edits: handles repeat (%s)" % new)
    new_errors = sorted(set(audit_errors(back)) - set(audit_errors(doc)))
    if new_errors:
        res["problems"].append("saved with edits: ezdxf's audit finds errors %s" % new_errors)
    for p in (plain, edited):
        try:
            os.remove(p)
        except OSError:
            pass
    return res


def main():
    global PROBE
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--limit", type=int, default=0)
    ap.add_argument("--set", default="debian", choices=["debian", "cad"])
    args = ap.parse_args()
    PROBE = args.probe
    os.makedirs(os.path.join(args.work, "saved"), exist_ok=True)
    generated = os.path.join(args.work, "ezdxf")
    files = corpus_files(args.work, args.limit, args.set)
    if not files:
        print("corpus: no files\n0 passed, 1 failed")
        return 1
    with multiprocessing.Pool(4, initializer=globals().update, initargs=({"PROBE": PROBE},)) as pool:
        results = pool.map(check, [(f, args.work) for f in files], chunksize=8)

    theirs, ours, found = collections.Counter(), collections.Counter(), collections.Counter()
    failed, skipped, checked = [], [], 0
    for r in results:
        if r["skipped"]:
            skipped.append("%s: %s" % (r["path"], r["skipped"]))
            continue
        checked += 1
        theirs.update(r["ezdxf"])
        ours.update(r["ours"])
        found.update(r["found"])
        if r["problems"]:
            failed.append("%s: %s" % (r["path"], "; ".join(r["problems"])))

    if args.set == "cad":
        title = "DXF corpus of CAD programs' drawings: %d files, %d read by ezdxf" % (len(files), checked)
    else:
        title = ("DXF corpus: %d files (%d written by ezdxf, %d from Debian packages), %d read by ezdxf"
                 % (len(files), len([f for f in files if f.startswith(generated)]),
                    len([f for f in files if not f.startswith(generated)]), checked))
    lines = [title,
             "", "| kind | in the corpus (ezdxf) | found by the control | read into typed geometry |",
             "|---|---:|---:|---:|"]
    total_theirs = total_ours = 0
    for k in DRAWN:
        t, o = int(theirs.get(k, 0)), int(min(ours.get(k, 0), theirs.get(k, 0)))
        total_theirs += t
        total_ours += o
        lines.append("| %s | %d | %d | %d |" % (k, t, int(found.get(k, 0)), o))
    share = 100.0 * total_ours / total_theirs if total_theirs else 100.0
    lines.append("| all drawn kinds | %d | %d | %d (%.2f %%) |" % (total_theirs, sum(int(found.get(k, 0)) for k in DRAWN),
                                                         total_ours, share))
    others = {k: v for k, v in theirs.items() if k not in DRAWN}
    if others:
        lines.append("")
        lines.append("Other kinds (kept and saved, not drawn): " +
                     ", ".join("%s %d" % (k, v) for k, v in sorted(others.items())))
    lines.append("")
    lines += ["ezdxf refuses (not counted): " + s for s in skipped]
    lines += ["FAILED " + f for f in failed]
    if share < 99.0:
        lines.append("FAILED: only %.2f %% of the drawn entities read" % share)
        failed.append("share")
    report = "\n".join(lines) + "\n"
    with open(os.path.join(args.work, "report.txt"), "w") as f:
        f.write(report)
    print(report)
    print("%d passed, %d failed" % (checked - len([f for f in failed if f != "share"]), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
