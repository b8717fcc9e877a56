#!/usr/bin/python3
"""Small seeds for the DXF fuzzer: python3-ezdxf writes drawings with one of each
entity kind; the seeds keep a short HEADER ($ACADVER, $DWGCODEPAGE) and the ENTITIES
section, in ASCII and in binary DXF, so that mutations reach the entities at once.

usage: make_dxf_seeds.py OUTDIR
"""
import os
import struct
import sys

import ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader
from ezdxf.lldxf.types import BINARY_DATA, BYTES, DOUBLE, INT16, INT32, INT64


def drawing(version):
    doc = ezdxf.new(version)
    m = doc.modelspace()
    m.add_line((0, 0), (1, 1))
    m.add_circle((0, 0), 1)
    m.add_arc((0, 0), 1, 0, 90)
    m.add_text("T %%d %%u\\U+4E2D", dxfattribs={"height": 1, "halign": 1, "align_point": (1, 1)})
    m.add_polyline2d([(0, 0), (1, 1), (2, 0)])
    face = m.add_polyface()
    face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    b = doc.blocks.new("B")
    b.add_line((0, 0), (1, 0))
    b.add_attdef("A", (0, 0))
    m.add_blockref("B", (1, 1)).add_auto_attribs({"A": "x"})
    if version != "R12":
        m.add_lwpolyline([(0, 0, 0, 0, 0.5), (1, 1)])
        m.add_ellipse((0, 0), (2, 0), 0.5)
        m.add_spline([(0, 0), (1, 2), (3, 1), (4, 4)])
        m.add_mtext("a\\Pb{\\H2x;c}", dxfattribs={"width": 3})
        h = m.add_hatch()
        h.paths.add_polyline_path([(0, 0), (1, 0, 0.5), (1, 1)])
        h2 = m.add_hatch()
        h2.set_pattern_fill("ANSI31")
        e = h2.paths.add_edge_path()
        e.add_line((0, 0), (1, 0))
        e.add_arc((1, 1), 1, 270, 90)
        e.add_ellipse((0, 1), (1, 0), 0.5)
        e.add_spline(control_points=[(0, 2), (0, 1), (0, 0)], degree=2)
        m.add_leader([(0, 0), (1, 1)])
        m.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    return doc


def trimmed_tags(path, version):
    with open(path, "rt", encoding="cp1252", errors="surrogateescape") as f:
        tags = list(ascii_tags_loader(f))
    out = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, ezdxf.const.acad_release_to_dxf_version[version]),
           (9, "$DWGCODEPAGE"), (3, "ANSI_936"), (0, "ENDSEC")]
    inside = False
    for i, t in enumerate(tags):
        if t.code == 2 and t.value == "ENTITIES" and tags[i - 1].value == "SECTION":
            inside = True
            out += [(0, "SECTION"), (2, "ENTITIES")]
            continue
        if inside:
            if t.code == 0 and t.value == "ENDSEC":
                break
            out.append((t.code, t.value))
    out += [(0, "ENDSEC"), (0, "EOF")]
    return out


def ascii_file(tags):
    return "".join("%3d\n%s\n" % (c, v) for c, v in tags).encode("cp1252", "surrogateescape")


def binary_file(tags, r12):
    b = bytearray(b"AutoCAD Binary DXF\r\n\x1a\x00")
    for code, value in tags:
        if r12:
            b += bytes([code]) if code < 255 else b"\xff" + struct.pack("<H", code)
        else:
            b += struct.pack("<H", code)
        if code in BINARY_DATA:
            data = bytes.fromhex(value)
            b += bytes([len(data)]) + data
        elif code in INT16:
            b += struct.pack("<h", int(float(value)))
        elif code in INT32:
            b += struct.pack("<i", int(float(value)))
        elif code in INT64:
            b += struct.pack("<q", int(float(value)))
        elif code in DOUBLE:
            b += struct.pack("<d", float(value))
        elif code in BYTES:
            b += bytes([int(float(value)) & 0xFF])
        else:
            b += value.encode("cp1252", "surrogateescape") + b"\x00"
    return bytes(b)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for v in ["R12", "R2000", "R2018"]:
        path = os.path.join(out, "full.tmp")
        drawing(v).saveas(path)
        tags = trimmed_tags(path, v)
        os.remove(path)
        with open(os.path.join(out, "ezdxf-entities-%s" % v), "wb") as f:
            f.write(ascii_file(tags))
        with open(os.path.join(out, "ezdxf-entities-%s-binary" % v), "wb") as f:
            f.write(binary_file(tags, v == "R12"))


if __name__ == "__main__":
    main()
