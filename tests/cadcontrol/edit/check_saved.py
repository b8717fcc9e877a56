"""Prints what ezdxf reads of a DXF file the control saved: one line per model-space
entity (type, layer, colour and what identifies its geometry), the layers, then the
audit's errors and fixes. Used by the native tests of the drawing tools."""
import sys

import ezdxf


def describe(e):
    t = e.dxftype()
    head = f"{t} {e.dxf.layer} {e.dxf.get('color', 256)}"
    if e.dxf.hasattr("true_color"):
        head += f" #{e.dxf.true_color:06X}"
    if t == "HATCH":
        paths = e.paths.paths
        kinds = ",".join(type(p).__name__ for p in paths)
        return f"{head} {e.dxf.pattern_name} solid={e.dxf.solid_fill} paths={len(paths)} {kinds} lines={len(e.pattern.lines) if e.pattern else 0}"
    if t == "DIMENSION":
        block = e.get_geometry_block()
        count = len(block) if block is not None else -1
        m = e.get_measurement()
        m = round(m, 6) if isinstance(m, float) else m
        return f"{head} type={e.dimtype} block={e.dxf.geometry} parts={count} measurement={m}"
    if t == "MTEXT":
        # Files before R2007 keep non-ASCII characters as \U+XXXX.
        return f"{head} {ezdxf.decode_dxf_unicode(e.plain_text()).replace(chr(10), '|')}"
    if t == "TEXT":
        return f"{head} {ezdxf.decode_dxf_unicode(e.dxf.text)}"
    if t == "LWPOLYLINE":
        return f"{head} n={len(e)} closed={e.closed}"
    if t == "POLYLINE":
        return f"{head} n={len(e)} closed={e.is_closed}"
    if t == "INSERT":
        return f"{head} {e.dxf.name} entities={len(e.block())}"
    if t == "SPLINE":
        return f"{head} control={e.control_point_count()} fit={e.fit_point_count()}"
    return head


doc = ezdxf.readfile(sys.argv[1])
print("VERSION", doc.dxfversion)
for e in doc.modelspace():
    print(describe(e))
for layer in sorted(doc.layers, key=lambda l: l.dxf.name.lower()):
    print(f"LAYER {layer.dxf.name} color={layer.dxf.color} on={layer.is_on()} frozen={layer.is_frozen()} locked={layer.is_locked()}")
auditor = doc.audit()
for err in auditor.errors:
    print("AUDIT-ERROR", err.message)
for fix in auditor.fixes:
    print("AUDIT-FIX", fix.message)
