#!/usr/bin/env python3
"""Prints the centre of every named control of an overlay layout laid out at a width.

    button_centers.py cover.xml WIDTH [maximised]  ->  lines "name x y" (client coordinates)

With "maximised" the restore button shows in place of the maximise button.

The overlay's layout is one HorizontalLayout: fixed-width children first, the children
without a width share what remains; padding is the outer margin "l,t,r,b"; invisible
children take no room. The height of a child without one is the bar's (36).
"""
import sys
import xml.etree.ElementTree as ET


def ints(text, count):
    parts = [int(p) for p in (text or "").split(",") if p.strip()]
    return (parts + [0] * count)[:count]


def main():
    root = ET.parse(sys.argv[1]).getroot()
    width = int(sys.argv[2])
    bar_height = 36
    row = next(child for child in root if child.tag == "HorizontalLayout")
    maximised = len(sys.argv) > 3 and sys.argv[3] == "maximised"

    def visible(c):
        if maximised and c.get("name") in ("max1btn", "restorebtn"):
            return c.get("name") == "restorebtn"
        return c.get("visible", "true") != "false"

    children = [c for c in row if visible(c)]
    fixed = 0
    flexible = 0
    for c in children:
        l, _, r, _ = ints(c.get("padding"), 4)
        w = int(c.get("width", "0"))
        fixed += l + r + w
        if w == 0:
            flexible += 1
    share = max(0, width - fixed) // flexible if flexible else 0
    x = 0
    for c in children:
        l, t, r, _ = ints(c.get("padding"), 4)
        w = int(c.get("width", "0")) or share
        h = int(c.get("height", "0")) or (bar_height - t)
        x += l
        name = c.get("name")
        if name:
            print(name, x + w // 2, t + h // 2)
        x += w + r


if __name__ == "__main__":
    main()
