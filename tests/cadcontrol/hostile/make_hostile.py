#!/usr/bin/python3
"""Writes DXF files built to take a viewer down: tiny files that expand to billions of
primitives, entities that flatten into millions of points, line ends and handles that
readers get wrong, and drawings of millions of entities. Each is a few lines here, so
that nothing big is kept in the repository.

usage: make_hostile.py OUTDIR [NAME...]     (no names: the small ones; "big" the 2M and 5M
                                             drawings; "all" everything)
"""
import math
import os
import sys


def tags(*pairs):
    return "".join("%d\n%s\n" % (c, v) for c, v in pairs)


def dxf(entities, blocks="", tables="", header=""):
    out = ""
    if header:
        out += tags((0, "SECTION"), (2, "HEADER")) + header + tags((0, "ENDSEC"))
    if tables:
        out += tags((0, "SECTION"), (2, "TABLES")) + tables + tags((0, "ENDSEC"))
    if blocks:
        out += tags((0, "SECTION"), (2, "BLOCKS")) + blocks + tags((0, "ENDSEC"))
    out += tags((0, "SECTION"), (2, "ENTITIES")) + entities + tags((0, "ENDSEC"), (0, "EOF"))
    return out


def block(name, body):
    return tags((0, "BLOCK"), (8, "0"), (2, name), (70, 0), (10, 0), (20, 0), (30, 0), (3, name)) + body + \
        tags((0, "ENDBLK"), (8, "0"))


def line(layer="0", x=1, y=1):
    return tags((0, "LINE"), (8, layer), (10, 0), (20, 0), (11, x), (21, y))


def insert(name, cols=1, rows=1, step=1, x=0, y=0):
    t = [(0, "INSERT"), (8, "0"), (2, name), (10, x), (20, y)]
    if cols > 1 or rows > 1:
        t += [(70, cols), (71, rows), (44, step), (45, step)]
    return tags(*t)


def layer_table(name, color):
    return tags((0, "TABLE"), (2, "LAYER"), (70, 1), (0, "LAYER"), (2, name), (70, 0), (62, color),
                (6, "CONTINUOUS"), (0, "ENDTAB"))


def nested_minsert():
    # A 300x300 array of a block that is itself a 300x300 array of one line: 8.1e9 lines.
    return dxf(insert("B", 300, 300, 100), block("A", line()) + block("B", insert("A", 300, 300, 1)))


def deep_blocks(levels):
    # Every block inserts the one below ten times: 10^levels lines.
    b = block("L0", line())
    for i in range(1, levels + 1):
        b += block("L%d" % i, "".join(insert("L%d" % (i - 1), x=k) for k in range(10)))
    return dxf(insert("L%d" % levels), b)


def fibonacci_blocks():
    # 40 blocks, each inserting the two before it three times: about 10^24 lines.
    b = block("F0", line()) + block("F1", line())
    for i in range(2, 40):
        b += block("F%d" % i, "".join(insert("F%d" % (i - d), x=k) for d in (1, 2) for k in range(3)))
    return dxf(insert("F39"), b)


def hidden_arrays(levels):
    # Arrays nested `levels` deep whose one line is on a layer that is off: nothing to
    # draw, 300^(2*levels) visits.
    b = block("H0", line("OFF"))
    for i in range(1, levels):
        b += block("H%d" % i, insert("H%d" % (i - 1), 300, 300, 1))
    return dxf(insert("H%d" % (levels - 1), 300, 300, 1), b, layer_table("OFF", -7))


def bulge_polyline():
    # One polyline of 20,000 segments, each a near-full circle of bulge 1e6.
    t = [(0, "POLYLINE"), (8, "0"), (66, 1), (70, 0)]
    ents = tags(*t)
    for i in range(20001):
        ents += tags((0, "VERTEX"), (8, "0"), (10, i % 2), (20, 0), (42, 1e6))
    ents += tags((0, "SEQEND"), (8, "0"))
    return dxf(ents)


def huge_linetype():
    # A linetype of 100,000 elements, applied to 3,000 lines at 3,000 scales.
    n = 100000
    lt = [(0, "TABLE"), (2, "LTYPE"), (70, 1), (0, "LTYPE"), (2, "MANY"), (70, 0), (3, "many"), (72, 65),
          (73, n), (40, n * 0.002)]
    for i in range(n):
        lt.append((49, 0.001 if i % 2 == 0 else -0.001))
    lt.append((0, "ENDTAB"))
    ents = "".join(tags((0, "LINE"), (8, "0"), (6, "MANY"), (48, 1 + i * 0.001), (10, 0), (20, i), (11, 1000),
                        (21, i)) for i in range(3000))
    return dxf(ents, tables=tags(*lt))


def million_fit_spline():
    # A spline given by a million fit points (no control points).
    n = 1000000
    t = [(0, "SPLINE"), (8, "0"), (70, 8), (71, 3), (72, 0), (73, 0), (74, n)]
    head = tags(*t)
    body = "".join("11\n%d\n21\n%g\n31\n0\n" % (i, math.sin(i * 0.01)) for i in range(n))
    return dxf(head + body, header=tags((9, "$ACADVER"), (1, "AC1015")))


def cr_only():
    # Line ends of old Mac programs: CR alone.
    return dxf(line() + tags((0, "CIRCLE"), (8, "0"), (10, 0), (20, 0), (40, 2))).replace("\n", "\r")


def stale_handseed():
    # $HANDSEED below the handles the file already uses; handles that are about to run out.
    ents = tags((0, "LINE"), (5, "A0"), (8, "0"), (10, 0), (20, 0), (11, 1), (21, 1))
    return dxf(ents, header=tags((9, "$ACADVER"), (1, "AC1009"), (9, "$HANDSEED"), (5, "10")))


def exhausted_handseed():
    ents = tags((0, "LINE"), (5, "FFFFFFFFFFFFFFFF"), (8, "0"), (10, 0), (20, 0), (11, 1), (21, 1))
    return dxf(ents, header=tags((9, "$ACADVER"), (1, "AC1009"), (9, "$HANDSEED"), (5, "FFFFFFFFFFFFFFFF")))


def many_entities(count):
    # A drawing of `count` small entities: lines, circles, bulged polylines and texts.
    def parts():
        yield tags((0, "SECTION"), (2, "ENTITIES"))
        side = int(math.sqrt(count)) + 1
        chunk = []
        for i in range(count):
            x, y = (i % side) * 10, (i // side) * 10
            k = i % 5
            if k < 2:
                chunk.append("0\nLINE\n8\n0\n10\n%d\n20\n%d\n11\n%d\n21\n%d\n" % (x, y, x + 8, y + 6))
            elif k == 2:
                chunk.append("0\nCIRCLE\n8\n0\n10\n%d\n20\n%d\n40\n3\n" % (x + 4, y + 4))
            elif k == 3:
                chunk.append("0\nLWPOLYLINE\n8\n0\n90\n3\n70\n0\n10\n%d\n20\n%d\n42\n0.5\n10\n%d\n20\n%d\n"
                             "10\n%d\n20\n%d\n" % (x, y, x + 4, y + 4, x + 8, y))
            else:
                chunk.append("0\nTEXT\n8\n0\n10\n%d\n20\n%d\n40\n2\n1\nT%d\n" % (x, y, i))
            if len(chunk) >= 10000:
                yield "".join(chunk)
                chunk = []
        yield "".join(chunk)
        yield tags((0, "ENDSEC"), (0, "EOF"))
    return parts()


SMALL = {
    "nested-minsert.dxf": nested_minsert,
    "deep-blocks-7.dxf": lambda: deep_blocks(7),
    "deep-blocks-9.dxf": lambda: deep_blocks(9),
    "fibonacci-blocks.dxf": fibonacci_blocks,
    "hidden-arrays-2.dxf": lambda: hidden_arrays(2),
    "hidden-arrays-3.dxf": lambda: hidden_arrays(3),
    "cr-only.dxf": cr_only,
    "stale-handseed.dxf": stale_handseed,
    "exhausted-handseed.dxf": exhausted_handseed,
}
LARGE = {
    "bulge-polyline.dxf": bulge_polyline,
    "huge-linetype.dxf": huge_linetype,
    "million-fit-spline.dxf": million_fit_spline,
}
BIG = {
    "entities-1m.dxf": lambda: many_entities(1000000),
    "entities-2m.dxf": lambda: many_entities(2000000),
    "entities-5m.dxf": lambda: many_entities(5000000),
}


def write(outdir, name, make):
    path = os.path.join(outdir, name)
    text = make()
    with open(path, "w", encoding="ascii", newline="") as f:
        if isinstance(text, str):
            f.write(text)
        else:
            for part in text:
                f.write(part)
    return path


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    names = sys.argv[2:]
    every = dict(SMALL, **LARGE, **BIG)
    if not names:
        chosen = dict(SMALL, **LARGE)
    elif names == ["all"]:
        chosen = every
    elif names == ["big"]:
        chosen = BIG
    else:
        chosen = {n: every[n] for n in names}
    for name, make in chosen.items():
        print(write(outdir, name, make))


if __name__ == "__main__":
    main()
