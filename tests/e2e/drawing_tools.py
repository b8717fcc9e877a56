#!/usr/bin/python3
"""The drawing tools, panels and tabs of the control as a user works them in the real
editor (a first start: Chinese, the strip on), on a drawing opened with Ctrl+O:
a closed polyline typed with @100,0 and @0,50, a hatch by a point picked inside it, a
linear dimension between two endpoint snaps, an MTEXT with a Chinese line, a layer
switched off and on again in the Layers panel, a colour changed in the Properties
panel, a distance measured, the tabs switched between the two drawings, Ctrl+S.
Then ezdxf reads exactly those entities (the hatch's boundary, the dimension's
measurement, the text, colours and layers), its audit is clean, and its picture of the
file matches the control's (overlap at least 0.9, tests/cadcontrol/render/compare.py).

Screenshots of each step go to build/win/tests/e2e/runs/drawing_tools."""
import argparse
import json
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Config, Failure, Session, check, run, screenshot, wait_for, xdotool  # noqa: E402

OPEN_DIALOG = "^(打开图纸|Open drawing)$"
STRIP = 26          # the view's own strip (the drawing's name)
CHROME = 24 + 43    # the tab bar and the toolbar at 96 DPI
BOTTOM = 3 * 17 + 17 + 22 + 2  # the command line and the status bar at 96 DPI
PANEL = 300         # the side panels' width at 96 DPI

MAKE = r'''
import ezdxf, sys
doc = ezdxf.new("R2000")
doc.layers.add("Frame", color=8)
doc.layers.add("Walls", color=1)
m = doc.modelspace()
for a, b in [((0, 0), (200, 0)), ((200, 0), (200, 120)), ((200, 120), (0, 120)), ((0, 120), (0, 0))]:
    m.add_line(a, b, dxfattribs={"layer": "Frame"})
m.add_line((140, 90), (190, 90), dxfattribs={"layer": "Walls"})
doc.saveas(sys.argv[1])
'''

READ = r'''
import ezdxf, json, sys
doc = ezdxf.readfile(sys.argv[1])
out = []
for e in doc.modelspace():
    d = {"type": e.dxftype(), "layer": e.dxf.layer, "color": e.dxf.get("color", 256)}
    if e.dxftype() == "LWPOLYLINE":
        d["points"] = [[p[0], p[1]] for p in e.get_points("xy")]
        d["closed"] = e.closed
    elif e.dxftype() == "HATCH":
        d["paths"] = [[[v[0], v[1]] for v in p.vertices] for p in e.paths.paths if hasattr(p, "vertices")]
        d["pattern"] = e.dxf.pattern_name
    elif e.dxftype() == "DIMENSION":
        d["measurement"] = e.get_measurement()
        d["block"] = e.dxf.geometry
        d["parts"] = len(e.get_geometry_block()) if e.get_geometry_block() is not None else -1
    elif e.dxftype() == "MTEXT":
        d["text"] = ezdxf.decode_dxf_unicode(e.text)  # files before R2007 keep \\U+XXXX
    out.append(d)
layers = {l.dxf.name: {"on": l.is_on(), "color": l.color} for l in doc.layers}
auditor = doc.audit()
print(json.dumps({"entities": out, "layers": layers, "errors": [str(x.message) for x in auditor.errors]},
                 ensure_ascii=False))
'''


class Mapping:
    """Drawing coordinates to screen pixels, as the view fits a drawing when it opens."""

    def __init__(self, area, box):
        self.left, self.top, right, bottom = area
        self.w, self.h = right - self.left, bottom - self.top
        bw, bh = box[2] - box[0], box[3] - box[1]
        self.scale = min(self.w * 0.9 / bw, self.h * 0.9 / bh)
        self.cx, self.cy = (box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0

    def __call__(self, x, y):
        return (int(round(self.left + self.w / 2.0 + (x - self.cx) * self.scale)),
                int(round(self.top + self.h / 2.0 - (y - self.cy) * self.scale)))

    def narrowed(self, by):
        """The same view after the drawing area lost `by` pixels at its right (the
        view keeps its scale and puts the same point in the middle)."""
        m = Mapping.__new__(Mapping)
        m.__dict__.update(self.__dict__)
        m.w = self.w - by
        return m


def click(p, settle=0.4):
    xdotool("mousemove", p[0], p[1])
    time.sleep(0.25)
    xdotool("click", 1)
    time.sleep(settle)


def typed(text, delay=40):
    xdotool("type", "--delay", str(delay), text, timeout=60)
    xdotool("key", "Return")
    time.sleep(0.4)


def drawing_tools(cfg, work):
    files = os.path.join(work, "files")
    os.makedirs(files)
    dxf = os.path.join(files, "tools.dxf")
    r = run(["/usr/bin/python3", "-c", MAKE, dxf], timeout=60)
    check(r.returncode == 0, "ezdxf cannot write the drawing: " + r.stderr[-400:])
    # The side panels start hidden (the user's choice from an earlier run is cleared).
    for name in ("LayersPanel", "PropertiesPanel"):
        run(["wine", "reg", "add", r"HKCU\Software\VelmoraCAD\CADControl", "/v", name, "/t", "REG_DWORD",
             "/d", "0", "/f"], timeout=60)
    with Session(cfg, work, argv=["first"]) as s:
        s.windows()
        s.wait_command("Ribbon on")
        (_, g), (_, bar) = s.settled()
        xdotool("key", "ctrl+o")
        w, _ = s.dialog(OPEN_DIALOG)
        s.type_path(w, dxf)
        hits = s.wait_command('<command text="Open"/>')
        check(hits[0][1] == "OK", "open: %r" % (hits[0],))
        time.sleep(1.0)
        rect = [int(v) for v in s.wintool("rect", "MainWnd").split()]
        view = [rect[0] + 4, bar[1] + bar[3], rect[2] - 4, rect[3] - 4]
        area = [view[0], view[1] + STRIP + CHROME, view[2], view[3] - BOTTOM]
        at = Mapping(area, (0, 0, 200, 120))
        screenshot(os.path.join(work, "opened.png"))
        # Focus the drawing: a click on empty paper.
        click(at(100, 110))
        xdotool("key", "Escape")

        # The closed polyline, typed.
        typed("PLINE")
        typed("20,20")
        typed("@100,0")
        typed("@0,50")
        typed("@-100,0")
        typed("C")
        # A hatch by a point inside it.
        typed("HATCH")
        click(at(60, 40))
        time.sleep(0.5)
        screenshot(os.path.join(work, "hatched.png"))
        # A linear dimension between two endpoints: the snaps take the corners.
        typed("DIMLINEAR")
        typed("END")
        p = at(20, 20)
        click((p[0] + 3, p[1] - 2))
        typed("END")
        p = at(120, 20)
        click((p[0] - 2, p[1] + 3))
        click(at(70, 8))
        time.sleep(0.5)
        # An MTEXT with a Chinese line.
        typed("MTEXT")
        typed("20,110")
        typed("110,95")
        typed("第一行", delay=120)
        typed("second line")
        typed("")
        time.sleep(0.5)
        screenshot(os.path.join(work, "drawn.png"))
        # A distance.
        typed("DIST")
        typed("20,20")
        typed("120,70")
        time.sleep(0.5)
        screenshot(os.path.join(work, "distance.png"))

        # The Layers panel from the toolbar, the Walls layer off and on again.
        s.click_at(*layers_button(view))
        time.sleep(0.8)
        screenshot(os.path.join(work, "layers-panel.png"))
        panel_left = view[2] - PANEL
        at = at.narrowed(PANEL)
        # Rows: "0", "Defpoints" (ezdxf's), "Frame", "Walls" below the title (24) and the
        # column titles (20).
        walls_row_y = view[1] + STRIP + CHROME + 24 + 20 + 3 * 20 + 10
        on_x = panel_left + on_column(PANEL)
        click((on_x, walls_row_y))
        time.sleep(0.5)
        screenshot(os.path.join(work, "layer-off.png"))
        click((on_x, walls_row_y))
        time.sleep(0.5)

        # The Properties panel; the Walls line selected, its colour made green (index 3).
        s.click_at(*properties_button(view))
        time.sleep(0.8)
        click(at(165, 90))
        time.sleep(0.6)
        screenshot(os.path.join(work, "properties-panel.png"))
        props_top = view[1] + STRIP + CHROME + (view[3] - view[1] - STRIP - CHROME) // 2 + 24
        color_row_y = props_top + 20 + 10  # Layer, then Color
        click((panel_left + PANEL * 3 // 4, color_row_y))
        time.sleep(0.5)
        for _ in range(5):  # ByLayer, ByBlock, then indexes 1, 2, 3 (the separator is passed over)
            xdotool("key", "Down")
        xdotool("key", "Return")
        time.sleep(0.6)
        xdotool("key", "Escape")
        screenshot(os.path.join(work, "colour-changed.png"))

        # The tabs: the welcome drawing, then back to the file.
        tabs_y = view[1] + STRIP + 12
        click((view[0] + 30, tabs_y))
        time.sleep(0.6)
        screenshot(os.path.join(work, "tab-welcome.png"))
        click((view[0] + 130, tabs_y))
        time.sleep(0.6)
        screenshot(os.path.join(work, "tab-file.png"))
        # The panels off again: the user's choice is kept, and other scenarios start
        # without them.
        s.click_at(*layers_button(view))
        s.click_at(*properties_button(view))
        time.sleep(0.5)
        xdotool("key", "ctrl+s")
        s.wait_command('<command text="Save"/>')
        time.sleep(0.5)
        failed = [c for c in s.commands() if c[1] is not None and not (c[1].startswith("OK") or c[1].startswith("NOOP"))]
        check(not failed, "failed commands: %r" % failed)
        shot = screenshot(os.path.join(work, "saved.png"))

    r = run(["/usr/bin/python3", "-c", READ, dxf], timeout=60)
    check(r.returncode == 0, "ezdxf cannot read the saved drawing: " + r.stderr[-400:])
    got = json.loads(r.stdout)
    with open(os.path.join(work, "read.json"), "w") as f:
        json.dump(got, f, ensure_ascii=False, indent=1)
    check(not got["errors"], "ezdxf's audit found errors: %r" % got["errors"])
    ents = got["entities"]
    kinds = [e["type"] for e in ents]
    check(kinds == ["LINE"] * 5 + ["LWPOLYLINE", "HATCH", "DIMENSION", "MTEXT"], "saved entities: %r" % kinds)
    pl = ents[5]
    check(pl["closed"] and pl["points"] == [[20, 20], [120, 20], [120, 70], [20, 70]], "polyline: %r" % pl)
    hatch = ents[6]
    check(len(hatch["paths"]) == 1 and sorted(map(tuple, hatch["paths"][0])) ==
          sorted([(20, 20), (120, 20), (120, 70), (20, 70)]), "hatch boundary: %r" % hatch)
    dim = ents[7]
    check(abs(dim["measurement"] - 100) < 1e-9 and dim["parts"] > 0, "dimension: %r" % dim)
    check(ents[8]["text"] == "第一行\\Psecond line", "text: %r" % ents[8])
    check(ents[4]["layer"] == "Walls" and ents[4]["color"] == 3, "the recoloured line: %r" % ents[4])
    check(got["layers"]["Walls"]["on"], "the Walls layer was left off: %r" % got["layers"])
    # The file as ezdxf draws it beside the control's own picture.
    compare = os.path.join(cfg.source, "tests", "cadcontrol", "render", "compare.py")
    snapshot = os.path.join(cfg.build, "tests", "cadcontrol", "cadcontrol_snapshot.exe")
    r = run(["/usr/bin/python3", compare, "--snapshot", snapshot, "--out", os.path.join(work, "compare"), dxf],
            timeout=180)
    check(r.returncode == 0, "compare.py: " + (r.stdout + r.stderr)[-600:])
    overlap = parse_overlap(r.stdout)
    check(overlap is not None and overlap >= 0.9, "overlap with ezdxf's picture: %r\n%s" % (overlap, r.stdout[-600:]))
    return shot


def parse_overlap(text):
    """The score of compare.py's line for the file ("tools 0.953 ...")."""
    for line in text.splitlines():
        words = line.split()
        if len(words) >= 2 and words[0] == "tools":
            try:
                return float(words[1])
            except ValueError:
                return None
    return None


def toolbar_button(view, group, tool):
    """The centre of a tool's button (96 DPI, groups not collapsed at this width)."""
    counts = [14, 10, 8, 2, 4, 6]
    x = view[0] + 3
    for g in range(group):
        x += counts[g] * 24 + (counts[g] - 1) * 2 + 8
    x += tool * 26 + 12
    return (x, view[1] + STRIP + 24 + 3 + 12)


def layers_button(view):
    return toolbar_button(view, 3, 0)


def properties_button(view):
    return toolbar_button(view, 3, 1)


def on_column(width):
    """The middle of the Layers panel's On column (ui/Panels.cpp at 96 DPI)."""
    lineweight = width - 46
    linetype = lineweight - 62
    color = linetype - 22
    locked = color - 22
    frozen = locked - 22
    on = frozen - 22
    return on + 11


SCENARIOS = {"drawing_tools": drawing_tools}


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
