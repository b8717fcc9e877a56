"""Writes DXF drawings with ezdxf (not by hand): every entity kind the control draws,
blocks nested in blocks, hatches with islands and patterns, dimensions and MTEXT.
    /usr/bin/python3 make_samples.py OUT_DIR"""
import math
import os
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment


def plan(path):
    doc = ezdxf.new("R2010", setup=True)
    msp = doc.modelspace()
    doc.layers.add("WALLS", color=7)
    doc.layers.add("DOORS", color=3)
    doc.layers.add("HATCH", color=8)
    doc.layers.add("DIMS", color=1)
    doc.layers.add("TEXT", color=5)
    # Walls: a closed polyline with a bulge and widths elsewhere.
    msp.add_lwpolyline([(0, 0), (120, 0), (120, 80, 0, 0, 0.5), (60, 100), (0, 80)], close=True,
                       format="xyseb", dxfattribs={"layer": "WALLS"})
    msp.add_lwpolyline([(10, 10), (50, 10), (50, 40)], dxfattribs={"layer": "WALLS", "const_width": 1.5})
    # A door block with an arc, nested in a "room" block, inserted turned and scaled.
    door = doc.blocks.new("DOOR")
    door.add_line((0, 0), (10, 0))
    door.add_arc((0, 0), 10, 0, 90)
    door.add_line((0, 0), (0, 10), dxfattribs={"color": 0})
    room = doc.blocks.new("ROOM", base_point=(5, 5))
    room.add_blockref("DOOR", (5, 5))
    room.add_circle((20, 20), 4, dxfattribs={"color": 2})
    room.add_attdef("NAME", (5, 30), dxfattribs={"height": 2.5})
    for i, (x, y, a, s) in enumerate([(70, 10, 0, 1), (90, 40, 90, 0.8), (20, 50, 200, 1.2)]):
        ref = msp.add_blockref("ROOM", (x, y), dxfattribs={"rotation": a, "xscale": s, "yscale": s,
                                                          "layer": "DOORS", "color": 6})
        ref.add_auto_attribs({"NAME": "Room %d" % (i + 1)})
    mins = msp.add_blockref("DOOR", (130, 0))
    mins.grid(size=(3, 2), spacing=(12, 15))
    # Hatches: solid with an island, ANSI31 with an island of arcs.
    h = msp.add_hatch(color=4, dxfattribs={"layer": "HATCH"})
    h.paths.add_polyline_path([(130, 40), (170, 40), (170, 70), (130, 70)], is_closed=True, flags=1)
    h.paths.add_polyline_path([(140, 50), (160, 50), (160, 60), (140, 60)], is_closed=True, flags=16)
    h2 = msp.add_hatch(dxfattribs={"layer": "HATCH"})
    h2.set_pattern_fill("ANSI31", scale=0.5)
    ep = h2.paths.add_edge_path(flags=1)
    ep.add_line((0, -40), (60, -40))
    ep.add_arc((60, -25), 15, -90, 90)
    ep.add_line((60, -10), (0, -10))
    ep.add_line((0, -10), (0, -40))
    h2.paths.add_polyline_path([(20, -30), (35, -30), (35, -20), (20, -20)], is_closed=True, flags=16)
    # Dimensions through their blocks.
    dim = msp.add_linear_dim(base=(0, -50), p1=(0, -40), p2=(60, -40), dxfattribs={"layer": "DIMS"})
    dim.render()
    dim = msp.add_radius_dim(center=(20, 20), radius=4, angle=45, dimstyle="EZ_RADIUS",
                             dxfattribs={"layer": "DIMS"})
    dim.render()
    dim = msp.add_aligned_dim(p1=(120, 0), p2=(120, 80), distance=8, dxfattribs={"layer": "DIMS"})
    dim.render()
    # Texts and MTEXT.
    msp.add_text("PLAN 1:100", height=5, dxfattribs={"layer": "TEXT"}).set_placement(
        (60, 110), align=TextEntityAlignment.BOTTOM_CENTER)
    msp.add_text("right", height=3, dxfattribs={"rotation": 30}).set_placement(
        (170, 100), align=TextEntityAlignment.RIGHT)
    mt = msp.add_mtext("Notes:\\P{\\C1;red} and \\H1.5x;big\\H0.667x; text\\PFraction \\S1/2; done "
                       "and a long line that wraps at the width", dxfattribs={"layer": "TEXT", "char_height": 2.5})
    mt.dxf.insert = (130, 130)
    mt.dxf.width = 50
    mt.dxf.attachment_point = 1
    # Curves and the rest.
    msp.add_ellipse((200, 20), major_axis=(20, 5), ratio=0.4)
    msp.add_ellipse((200, 60), major_axis=(0, 15), ratio=0.5, start_param=0.5, end_param=4)
    msp.add_spline([(180, 90), (190, 110), (210, 95), (230, 120)])
    msp.add_spline_control_frame([(180, 130), (200, 150), (220, 125), (240, 145)])
    msp.add_point((240, 0))
    msp.add_solid([(230, 20), (245, 20), (230, 35), (245, 35)], dxfattribs={"color": 30})
    msp.add_3dface([(230, 50), (245, 50), (245, 65), (230, 62)])
    msp.add_line((0, 150), (100, 150), dxfattribs={"linetype": "DASHED", "ltscale": 0.5})
    msp.add_line((0, 155), (100, 155), dxfattribs={"linetype": "CENTER", "ltscale": 0.5})
    msp.add_circle((-30, 40), 20, dxfattribs={"linetype": "HIDDEN", "ltscale": 0.3, "true_color": 0x2080C0})
    msp.add_leader([(-30, 80), (-10, 95), (10, 95)])
    doc.saveas(path)


def many(path, n):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    side = int(math.sqrt(n))
    for i in range(n):
        x, y = (i % side) * 10.0, (i // side) * 10.0
        k = i % 4
        if k == 0:
            msp.add_line((x, y), (x + 8, y + 6))
        elif k == 1:
            msp.add_circle((x + 4, y + 4), 3)
        elif k == 2:
            msp.add_arc((x + 4, y + 4), 3, 30, 250)
        else:
            msp.add_lwpolyline([(x, y), (x + 6, y), (x + 6, y + 6, 0, 0, 0.4)])
    doc.saveas(path)


def marks(path):
    """Underlined and overlined texts, point symbols, wide polylines and a linetype
    with text in its pattern."""
    doc = ezdxf.new("R2010", setup=True)
    msp = doc.modelspace()
    doc.header["$PDMODE"] = 35
    doc.header["$PDSIZE"] = 2
    msp.add_text("%%uUnder%%u and %%oover%%o", dxfattribs={"height": 2.5, "insert": (0, 40)})
    msp.add_mtext("\\LUnderlined\\l and \\Ooverlined\\o", dxfattribs={"char_height": 2.5, "insert": (0, 35)})
    for i in range(5):
        msp.add_point((5 + 8 * i, 25))
    msp.add_lwpolyline([(0, 0), (20, 0), (20, 15), (40, 15)], dxfattribs={"const_width": 2})
    msp.add_lwpolyline([(45, 0, 0, 3, 0.5), (60, 0, 3, 3, 0), (60, 15)], format="xyseb")
    msp.add_lwpolyline([(70, 0, 1, 1, 0), (80, 0, 1, 1, 0), (80, 10, 1, 1, 0)], format="xyseb", close=True)
    doc.linetypes.add("GAS_LINE", pattern='A,.5,-.2,["GAS",STANDARD,S=.1,U=0.0,X=-0.1,Y=-.05],-.25',
                      description="Gas line ----GAS----GAS----", length=1)
    msp.add_line((0, -10), (80, -10), dxfattribs={"linetype": "GAS_LINE", "ltscale": 10})
    doc.saveas(path)


if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    plan(os.path.join(out, "plan.dxf"))
    marks(os.path.join(out, "marks.dxf"))
    if len(sys.argv) > 2:
        many(os.path.join(out, "many.dxf"), int(sys.argv[2]))
