#!/usr/bin/env python3
"""Reads the JSON output of cad_xml_bench and prints MB/s side by side and the
growth exponent of each reader: the slope of log(time) against log(size) over the
drawing-list sizes, by least squares (1.0 is linear)."""
import json
import math
import sys
from collections import defaultdict

data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
lists = defaultdict(dict)   # reader -> size -> (seconds, MB/s)
items = defaultdict(dict)   # item -> reader -> MB/s
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# With repetitions, the median aggregate of each benchmark; else its only run.
medians = {b["run_name"] for b in data["benchmarks"] if b.get("aggregate_name") == "median"}
for b in data["benchmarks"]:
    name = b.get("run_name", b["name"])
    if b.get("run_type") == "aggregate":
        if b.get("aggregate_name") != "median":
            continue
    elif name in medians:
        continue
    seconds = b["real_time"] * scale[b["time_unit"]]
    mbs = b["bytes_per_second"] / 1e6
    parts = name.split("/")
    if parts[0] == "list":
        lists[parts[1]][int(parts[2])] = (seconds, mbs)
    else:
        items[parts[0]][parts[1]] = mbs

readers = ["velmora", "velmora_search", "pugixml", "tinyxml2"]
readers = [r for r in readers if r in lists] + [r for r in lists if r not in readers]
sizes = sorted({s for r in lists.values() for s in r})


def label(size):
    return f"{size >> 20} MB" if size >= 1 << 20 else f"{size >> 10} KB"


print("Drawing-list answers, MB/s")
print(f"{'size':>8} " + " ".join(f"{r:>15}" for r in readers))
for s in sizes:
    print(f"{label(s):>8} " + " ".join(f"{lists[r][s][1]:>15.1f}" if s in lists[r] else f"{'-':>15}" for r in readers))

print("\nGrowth exponent (slope of log time over log size)")
for r in readers:
    pts = [(math.log(s), math.log(t)) for s, (t, _) in sorted(lists[r].items())]
    n = len(pts)
    mx = sum(x for x, _ in pts) / n
    my = sum(y for _, y in pts) / n
    slope = sum((x - mx) * (y - my) for x, y in pts) / sum((x - mx) ** 2 for x, _ in pts)
    print(f"{r:>15}: {slope:.3f}")

print("\nOne 1 MB item, MB/s")
print(f"{'item':>14} " + " ".join(f"{r:>15}" for r in readers))
for item in sorted(items):
    print(f"{item:>14} " + " ".join(f"{items[item].get(r, float('nan')):>15.1f}" for r in readers))
