#!/usr/bin/python3
"""Writes DXF files with python3-ezdxf: every DXF version ezdxf writes, ASCII and
binary, each with every entity kind that version has (block references with
attributes, arrays, dimensions, hatches of every boundary kind, splines, texts in
every alignment, ...), and a Chinese drawing in code page 936.

usage: make_ezdxf_corpus.py OUTDIR
"""
import math
import os
import sys

import ezdxf
from ezdxf.math import Vec3

VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]


def attempt(fn):
    try:
        fn()
    except (ezdxf.DXFVersionError, ezdxf.DXFValueError, ezdxf.DXFTypeError, AttributeError, TypeError,
            NotImplementedError):
        pass  # a kind this version does not have


def fill(doc, zh=False):
    msp = doc.modelspace()
    r12 = doc.dxfversion == "AC1009"
    doc.layers.add("WALLS", color=1)
    doc.layers.add("HIDDEN", color=3, linetype="DASHED") if "DASHED" in doc.linetypes else doc.layers.add("HIDDEN")
    if "DASHED" not in doc.linetypes:
        attempt(lambda: doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25], description="Dashed __ __"))
    doc.styles.add("ROMANS", font="romans.shx")
    attempt(lambda: doc.styles.add("ARIALW", font="arial.ttf").dxf.set("width", 0.8))

    msp.add_line((0, 0), (10, 5), dxfattribs={"layer": "WALLS"})
    msp.add_line((0, 0, 1), (3, 4, 5), dxfattribs={"color": 5, "linetype": "DASHED", "ltscale": 2})
    if not r12:
        msp.add_line((1, 1), (2, 9), dxfattribs={"true_color": 0x3366CC, "lineweight": 50})
    attempt(lambda: msp.add_xline((0, 0), (1, 1)))
    attempt(lambda: msp.add_ray((5, 5), (1, 0)))
    msp.add_point((2, 3))
    msp.add_circle((3, 3), 1.5)
    msp.add_circle((3, 3, 0), 1, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_arc((6, 6), 2, 30, 300)
    attempt(lambda: msp.add_ellipse((10, 10), major_axis=(4, 1), ratio=0.4))
    attempt(lambda: msp.add_ellipse((10, 20), major_axis=(0, 3), ratio=0.5, start_param=0.3, end_param=4.0))
    attempt(lambda: msp.add_lwpolyline([(0, 0, 0.2, 0.2, 0.5), (4, 0, 0, 0, 0), (4, 4, 0.1, 0.3, -1)],
                                       format="xyseb", close=True))
    msp.add_polyline2d([(0, 10), (2, 12), (4, 10)], dxfattribs={"closed": True})
    p2 = msp.add_polyline2d([(10, 10), (12, 12), (14, 10)])
    for v in p2.vertices:
        v.dxf.bulge = 0.4
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6)])
    mesh = msp.add_polymesh(size=(3, 4))
    for m in range(3):
        for n in range(4):
            mesh.set_mesh_vertex((m, n), (m, n, math.sin(m + n)))
    face = msp.add_polyface()
    face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    face.append_face([(1, 0, 0), (2, 0, 0), (2, 1, 1)])
    attempt(lambda: msp.add_spline([(0, 0), (3, 4), (6, 2), (9, 7)]))
    attempt(lambda: msp.add_open_spline([(0, 0, 0), (2, 5, 0), (5, 5, 0), (7, 0, 0)], degree=3))
    attempt(lambda: msp.add_rational_spline([(0, 0), (2, 5), (5, 5), (7, 0)], weights=[1, 2, 2, 1], degree=3))
    attempt(lambda: msp.add_closed_spline([(0, 0), (2, 5), (5, 5), (7, 0)]))

    texts = ["Left", "Centre", "Right", "Middle", "Top left", "Aligned", "Fit"]
    aligns = ["LEFT", "CENTER", "RIGHT", "MIDDLE", "TOP_LEFT", "ALIGNED", "FIT"]
    for i, (t, a) in enumerate(zip(texts, aligns)):
        text = msp.add_text(t, dxfattribs={"height": 1.2, "rotation": 15 * i, "style": "ROMANS"})
        if a in ("ALIGNED", "FIT"):
            text.set_placement((0, 30 + 3 * i), (12, 30 + 3 * i), align=ezdxf.enums.TextEntityAlignment[a])
        else:
            text.set_placement((0, 30 + 3 * i), align=ezdxf.enums.TextEntityAlignment[a])
    msp.add_text("%%c25 %%d %%p0.1 %%uunder%%u 100%%%", dxfattribs={"height": 1, "insert": (20, 0)})
    msp.add_text("Oblique wide", dxfattribs={"height": 1, "insert": (20, 3), "oblique": 15, "width": 1.5})
    msp.add_text("Mirrored", dxfattribs={"height": 1, "insert": (20, 6), "text_generation_flag": 2})
    msp.add_text("中文文字 Ünïcødé" if zh else "Ünïcødé ÄÖÜ €", dxfattribs={"height": 2, "insert": (20, 9)})
    attempt(lambda: msp.add_mtext("First line\\PSecond {\\H2x;big} \\C1;red \\S1/2; \\fArial|b1;bold"
                                  + (" 中文" if zh else ""),
                                  dxfattribs={"char_height": 1, "width": 12, "insert": (30, 30),
                                              "attachment_point": 5, "rotation": 10}))
    attempt(lambda: msp.add_mtext("x" * 600, dxfattribs={"char_height": 0.5, "width": 20, "insert": (30, 40)}))

    blk = doc.blocks.new("DOOR", base_point=(0, 0))
    blk.add_line((0, 0), (1, 0))
    blk.add_arc((0, 0), 1, 0, 90)
    blk.add_attdef("TAG", (0, -1), dxfattribs={"height": 0.3, "prompt": "Door tag"})
    inner = doc.blocks.new("WINDOW")
    inner.add_lwpolyline([(0, 0), (1, 0), (1, 1), (0, 1)], close=True) if not r12 else inner.add_polyline2d(
        [(0, 0), (1, 0), (1, 1), (0, 1)], dxfattribs={"closed": True})
    inner.add_blockref("DOOR", (2, 0), dxfattribs={"xscale": 0.5, "yscale": 0.5})
    ref = msp.add_blockref("DOOR", (40, 0), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2})
    ref.add_auto_attribs({"TAG": "D-101"})
    msp.add_blockref("WINDOW", (45, 0))
    msp.add_blockref("WINDOW", (50, 0), dxfattribs={"column_count": 3, "row_count": 2,
                                                    "column_spacing": 2, "row_spacing": 3})

    if not r12:
        attempt(lambda: msp.add_linear_dim(base=(0, -3), p1=(0, 0), p2=(10, 0)).render())
        attempt(lambda: msp.add_aligned_dim(p1=(0, 0), p2=(10, 5), distance=2).render())
        attempt(lambda: msp.add_radius_dim(center=(3, 3), radius=1.5, angle=45).render())
        attempt(lambda: msp.add_diameter_dim(center=(6, 6), radius=2, angle=30).render())
        attempt(lambda: msp.add_angular_dim_2l(base=(5, 5), line1=((0, 0), (10, 0)),
                                               line2=((0, 0), (10, 10))).render())
    else:
        attempt(lambda: msp.add_linear_dim(base=(0, -3), p1=(0, 0), p2=(10, 0)).render())
    attempt(lambda: msp.add_leader([(0, 0), (4, 4), (8, 4)]))

    def hatches():
        h = msp.add_hatch(color=2)
        h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True)
        h.paths.add_polyline_path([(3, 3), (7, 3, 0.5), (7, 7), (3, 7)], is_closed=True)
        h2 = msp.add_hatch(color=3)
        h2.set_pattern_fill("ANSI31", scale=0.5, angle=15)
        ep = h2.paths.add_edge_path()
        ep.add_line((20, 0), (30, 0))
        ep.add_arc((30, 5), 5, -90, 90)
        ep.add_ellipse((25, 10), major_axis=(5, 0), ratio=0.3, start_angle=0, end_angle=180)
        ep.add_spline(control_points=[(20, 10), (18, 6), (22, 3), (20, 0)], degree=3)
        h3 = msp.add_hatch()
        h3.set_pattern_fill("NET", scale=1)
        h3.dxf.hatch_style = 1
        h3.paths.add_polyline_path([(40, 0), (50, 0), (50, 10)], is_closed=True)
        h4 = msp.add_hatch()
        h4.set_gradient((255, 0, 0), (0, 0, 255))
        h4.paths.add_polyline_path([(60, 0), (70, 0), (70, 10)], is_closed=True)
    attempt(hatches)
    msp.add_solid([(0, 50), (5, 50), (0, 55), (5, 55)])
    msp.add_trace([(10, 50), (15, 50), (10, 52), (15, 52)])
    msp.add_3dface([(20, 50, 0), (25, 50, 1), (25, 55, 2), (20, 55, 0)], dxfattribs={"invisible": 2})

    def images():
        msp.add_wipeout([(30, 50), (35, 50), (35, 55), (30, 55)])
        image_def = doc.add_image_def(filename="photo.png", size_in_pixel=(640, 360))
        msp.add_image(image_def, insert=(40, 50), size_in_units=(6.4, 3.6), rotation=10)
    attempt(images)
    paper = doc.layout()
    paper.add_line((0, 0), (100, 100))
    paper.add_text("paper space", dxfattribs={"height": 3, "insert": (10, 10)})


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for v in VERSIONS:
        doc = ezdxf.new(v, setup=True)
        fill(doc)
        doc.saveas(os.path.join(out, "ezdxf-%s.dxf" % v))
        doc.saveas(os.path.join(out, "ezdxf-%s-binary.dxf" % v), fmt="bin")
    for v in ["R12", "R2000", "R2004"]:
        doc = ezdxf.new(v, setup=True)
        doc.header["$DWGCODEPAGE"] = "ANSI_936"
        doc.encoding = "gbk"
        fill(doc, zh=True)
        doc.saveas(os.path.join(out, "ezdxf-%s-gbk.dxf" % v), encoding="gbk")
    doc = ezdxf.new("R2018", setup=True)
    fill(doc, zh=True)
    doc.saveas(os.path.join(out, "ezdxf-R2018-chinese.dxf"))


if __name__ == "__main__":
    main()
