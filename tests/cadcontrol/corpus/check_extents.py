#!/usr/bin/python3
"""The drawing's extents in the HEADER of a saved file.

python3-ezdxf writes a drawing in every version R12 to R2018, ASCII and binary
(arcs whose box is not their circle's, a bulged polyline, a rotated block
reference, in newer versions an ellipse and a spline). The control's reader
(dxf_probe) reads it and saves it:
  - unchanged: byte for byte, whatever the extents say;
  - with added lines that widen the drawing: ezdxf reads $EXTMIN/$EXTMAX equal to
    its own ezdxf.bbox.extents of model space (within a small share of the size),
    and its audit finds no error the original did not have;
  - the same from a HEADER without $EXTMIN/$EXTMAX (ASCII R2000): they are added;
  - and from a file with CR LF line ends, which the new values keep.

usage: check_extents.py --probe PATH --work DIR
"""
import argparse
import os
import re
import subprocess
import sys

import ezdxf
import ezdxf.bbox

VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]
# Lines the probe adds: one below and left of everything, one beyond the right edge
# (the top stays an arc's, whose circle reaches higher).
ADDED = ["-30,-12,-25,-10", "140,20,155,70"]


def make(version, path, binary):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 0))
    # Arcs whose box is a small part of their circle's.
    msp.add_arc((50, 50), radius=40, start_angle=30, end_angle=60)
    msp.add_arc((20, 80), radius=10, start_angle=200, end_angle=250)
    msp.add_circle((90, 60), radius=5)
    blk = doc.blocks.new("MARK")
    blk.add_line((0, 0), (10, 0))
    blk.add_line((10, 0), (10, 4))
    msp.add_blockref("MARK", (60, -5), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2})
    if version == "R12":
        msp.add_polyline2d([(0, 10, 0, 0, 1), (20, 10, 0, 0, 0)], format="xyseb")
    else:
        msp.add_lwpolyline([(0, 10, 0, 0, 1), (20, 10, 0, 0, 0)], format="xyseb")
        msp.add_ellipse((110, 40), major_axis=(8, 6), ratio=0.4, start_param=0.3, end_param=2.5)
        msp.add_spline([(100, 100), (110, 120), (125, 95), (130, 110)])
    if binary:
        doc.saveas(path, fmt="bin")
    else:
        doc.saveas(path)


def probe(args, src, out, lines):
    cmd = [args.probe, src, "--save", out]
    for line in lines:
        cmd += ["--add-line", line]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0 or not r.stdout.startswith("read ok"):
        raise RuntimeError("dxf_probe failed on %s: %s %s" % (src, r.stdout[:200], r.stderr[:200]))


def audit_errors(doc):
    auditor = doc.audit()
    return {str(e.code) + " " + str(e.message) for e in auditor.errors}


def check_extents(src, saved):
    """The saved file's header extents against ezdxf's; a list of problems."""
    problems = []
    doc = ezdxf.readfile(saved)
    if "$EXTMIN" not in doc.header or "$EXTMAX" not in doc.header:
        return ["the header has no $EXTMIN/$EXTMAX"]
    got_min, got_max = doc.header["$EXTMIN"], doc.header["$EXTMAX"]
    box = ezdxf.bbox.extents(doc.modelspace())
    size = max(box.size.x, box.size.y)
    for axis, i in (("x", 0), ("y", 1), ("z", 2)):
        for name, got, want in (("$EXTMIN", got_min, box.extmin), ("$EXTMAX", got_max, box.extmax)):
            if abs(got[i] - want[i]) > 1e-3 * size:
                problems.append("%s.%s is %.6g, ezdxf's extents say %.6g" % (name, axis, got[i], want[i]))
    new_errors = audit_errors(doc) - audit_errors(ezdxf.readfile(src))
    if new_errors:
        problems.append("audit: %s" % sorted(new_errors))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--work", required=True)
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    failures = []
    cases = [(v, b) for v in VERSIONS for b in (False, True)]
    for version, binary in cases:
        name = "%s-%s" % (version, "binary" if binary else "ascii")
        src = os.path.join(args.work, name + ".dxf")
        make(version, src, binary)

        same = os.path.join(args.work, name + "-same.dxf")
        probe(args, src, same, [])
        if open(src, "rb").read() != open(same, "rb").read():
            failures.append("%s: saved unchanged, the file is not the same bytes" % name)

        saved = os.path.join(args.work, name + "-added.dxf")
        probe(args, src, saved, ADDED)
        for p in check_extents(src, saved):
            failures.append("%s: %s" % (name, p))
        print("%-14s checked" % name)

    # A HEADER without the extents gets them.
    src = os.path.join(args.work, "R2000-ascii.dxf")
    text = open(src, "rb").read().decode("cp1252")
    nl = "\r\n" if "\r\n" in text else "\n"
    stripped = re.sub(r"  9%s\$EXTM(IN|AX)%s(?: [123]0%s[^\r\n]*%s){3}" % ((re.escape(nl),) * 4), "", text)
    if "$EXTMIN" in stripped or "$EXTMAX" in stripped:
        failures.append("the test could not remove the extents from its file")
    else:
        bare = os.path.join(args.work, "R2000-no-extents.dxf")
        open(bare, "wb").write(stripped.encode("cp1252"))
        saved = os.path.join(args.work, "R2000-no-extents-added.dxf")
        probe(args, bare, saved, ADDED)
        for p in check_extents(bare, saved):
            failures.append("R2000 without extents: %s" % p)
        print("%-14s checked" % "no extents")

    # CR LF line ends stay CR LF in the values written.
    crlf = os.path.join(args.work, "R2000-crlf.dxf")
    open(crlf, "wb").write(text.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp1252"))
    saved = os.path.join(args.work, "R2000-crlf-added.dxf")
    probe(args, crlf, saved, ADDED)
    body = open(saved, "rb").read()
    if body.count(b"\n") != body.count(b"\r\n"):
        failures.append("R2000 with CR LF: a line end without CR in the saved file")
    for p in check_extents(crlf, saved):
        failures.append("R2000 with CR LF: %s" % p)
    print("%-14s checked" % "CR LF")

    for f in failures:
        print("FAIL " + f)
    print("%d files, %d failures" % (len(cases) + 2, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
