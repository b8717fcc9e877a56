#!/usr/bin/env python3
"""Builds the skin's state images: each glyph of svg/glyphs is placed on the button face
of its style (normal, hover, pushed) and rendered to PNG with rsvg-convert.

usage: compose.py TABLE GLYPH_DIR SVG_OUT_DIR PNG_OUT_DIR RSVG_CONVERT
       compose.py --list TABLE     (prints the image names, one a line)

TABLE lines: "<stem> <style> [<glyph>]"; '#' starts a comment. The images are
<PNG_OUT_DIR>/<stem>_<state>.png for the states normal, hover and pushed, or
<PNG_OUT_DIR>/<stem>.png for a style with one state (a picture, not a button).
Each is also rendered for high-DPI screens at 125, 150 and 200 percent as
<name>@<percent>.png, its size rounded as the toolkit rounds a scaled length (half away
from zero), so that it fills its scaled place pixel for pixel.
"""
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

SVG_NS = "http://www.w3.org/2000/svg"
STATES = ("normal", "hover", "pushed")
SCALES = (125, 150, 200)  # percent; the image itself is 100

# Colours of the overlay bar (#23272E) and its dialogs.
GLYPH = {"normal": "#B8BFCA", "hover": "#FFFFFF", "pushed": "#E6E9EE"}

# Each style: canvas size, where the 24x24 glyph goes, and a face per state. A face is
# a list of SVG elements drawn below the glyph plus the glyph's colour.
STYLES = {
    # Tool buttons: a rounded highlight inside a 32x32 button.
    "tool": {
        "size": (32, 32),
        "glyph_at": (4, 4),
        "normal": ([], GLYPH["normal"]),
        "hover": (['<rect x="1" y="1" width="30" height="30" rx="6" fill="#FFFFFF" fill-opacity="0.10"/>'],
                  GLYPH["hover"]),
        "pushed": (['<rect x="1" y="1" width="30" height="30" rx="6" fill="#000000" fill-opacity="0.25"/>'],
                   GLYPH["pushed"]),
    },
    # Caption buttons: the whole 46x36 cell lights up, as window captions do.
    "caption": {
        "size": (46, 36),
        "glyph_at": (11, 6),
        "normal": ([], GLYPH["normal"]),
        "hover": (['<rect width="46" height="36" fill="#FFFFFF" fill-opacity="0.10"/>'], GLYPH["hover"]),
        "pushed": (['<rect width="46" height="36" fill="#000000" fill-opacity="0.25"/>'], GLYPH["pushed"]),
    },
    # The close button turns red.
    "close": {
        "size": (46, 36),
        "glyph_at": (11, 6),
        "normal": ([], GLYPH["normal"]),
        "hover": (['<rect width="46" height="36" fill="#E81123"/>'], "#FFFFFF"),
        "pushed": (['<rect width="46" height="36" fill="#B50E1C"/>'], "#F4D4D7"),
    },
    # The default avatar: a round badge with a person, 25x25.
    "avatar": {
        "size": (25, 25),
        "glyph_at": (0.5, 0.5),
        "normal": (['<circle cx="12.5" cy="12.5" r="12.5" fill="#4B5360"/>'], "#C3CAD4"),
        "hover": (['<circle cx="12.5" cy="12.5" r="12.5" fill="#5C6676"/>',
                   '<circle cx="12.5" cy="12.5" r="11.9" fill="none" stroke="#FFFFFF" stroke-opacity="0.55" stroke-width="1.2"/>'],
                  "#E8EBF0"),
        "pushed": (['<circle cx="12.5" cy="12.5" r="12.5" fill="#3A414B"/>'], "#A9B1BC"),
    },
    # Pictures with one state: the glyph as drawn, in its own colours.
    "mark20": {"size": (20, 20), "glyph_at": (0, 0), "single": (["<!-- as drawn -->"], "inherit")},
    "mark28": {"size": (28, 28), "glyph_at": (0, 0), "single": (["<!-- as drawn -->"], "inherit")},
    # Dialog buttons, 96x32: the confirming one filled, the other outlined.
    "primary": {
        "size": (96, 32),
        "normal": (['<rect x="0.5" y="0.5" width="95" height="31" rx="4" fill="#2F7CF6" stroke="#2A6FDD"/>'], None),
        "hover": (['<rect x="0.5" y="0.5" width="95" height="31" rx="4" fill="#4A8FF8" stroke="#3F82EA"/>'], None),
        "pushed": (['<rect x="0.5" y="0.5" width="95" height="31" rx="4" fill="#1F63CF" stroke="#1B58B8"/>'], None),
    },
    "secondary": {
        "size": (96, 32),
        "normal": (['<rect x="0.5" y="0.5" width="95" height="31" rx="4" fill="#FFFFFF" stroke="#CDD3DB"/>'], None),
        "hover": (['<rect x="0.5" y="0.5" width="95" height="31" rx="4" fill="#F3F6F9" stroke="#AEB7C3"/>'], None),
        "pushed": (['<rect x="0.5" y="0.5" width="95" height="31" rx="4" fill="#E4E8ED" stroke="#A3ADBA"/>'], None),
    },
}


def glyph_body(path: Path) -> str:
    """The glyph's drawing as a group carrying the root's presentation attributes."""
    ET.register_namespace("", SVG_NS)
    root = ET.parse(path).getroot()
    keep = ("fill", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin", "color")
    attrs = " ".join(f'{k}="{root.get(k)}"' for k in keep if root.get(k) is not None)
    inner = "".join(ET.tostring(child, encoding="unicode") for child in root)
    return f"<g {attrs}>{inner}</g>"


def compose(style: dict, state: str, glyph: str | None) -> str:
    width, height = style["size"]
    under, colour = style[state]
    parts = [f'<svg xmlns="{SVG_NS}" width="{width}" height="{height}" viewBox="0 0 {width} {height}">']
    parts.extend(u for u in under if not u.startswith("<!--"))
    if glyph is not None and colour is not None:
        x, y = style["glyph_at"]
        colour_attr = "" if colour == "inherit" else f' color="{colour}"'
        parts.append(f'<g transform="translate({x},{y})"{colour_attr}>{glyph}</g>')
    parts.append("</svg>\n")
    return "\n".join(parts)


def read_table(path: Path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if len(words) not in (2, 3) or words[1] not in STYLES:
            raise SystemExit(f"{path}:{number}: expected '<stem> <style> [<glyph>]' with a known style")
        yield words[0], words[1], words[2] if len(words) == 3 else None


def outputs(stem: str, style: dict):
    """(state, file stem) of every image a table line makes."""
    if "single" in style:
        return [("single", stem)]
    return [(state, f"{stem}_{state}") for state in STATES]


def scaled(length: int, percent: int) -> int:
    """length * percent / 100 rounded half away from zero (lengths are positive)."""
    return (length * percent * 2 + 100) // 200


def renderings(name: str):
    """(file name, percent) of an image and of its high-DPI renderings."""
    return [(f"{name}.png", 100)] + [(f"{name}@{p}.png", p) for p in SCALES]


def main(argv) -> int:
    if len(argv) == 3 and argv[1] == "--list":
        for stem, style_name, _ in read_table(Path(argv[2])):
            for _, name in outputs(stem, STYLES[style_name]):
                for file, _ in renderings(name):
                    print(f"img/{file}")
        return 0
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    table, glyph_dir, svg_out, png_out, rsvg = Path(argv[1]), Path(argv[2]), Path(argv[3]), Path(argv[4]), argv[5]
    svg_out.mkdir(parents=True, exist_ok=True)
    png_out.mkdir(parents=True, exist_ok=True)
    for stem, style_name, glyph_name in read_table(table):
        style = STYLES[style_name]
        glyph = glyph_body(glyph_dir / f"{glyph_name}.svg") if glyph_name else None
        for state, name in outputs(stem, style):
            svg_file = svg_out / f"{name}.svg"
            svg_file.write_text(compose(style, state, glyph), encoding="utf-8")
            width, height = style["size"]
            for file, percent in renderings(name):
                size = [] if percent == 100 else ["-w", str(scaled(width, percent)), "-h", str(scaled(height, percent))]
                subprocess.run([rsvg, *size, "-o", str(png_out / file), str(svg_file)], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
