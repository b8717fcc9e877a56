/*
 * Builds display lists to be drawn over or in place of the normal picture: recoloured and
 * transformed copies of existing prims, faded copies of the prims on chosen layers, and prims for
 * entities that are not in the drawing. CopyPrim does the copying for both CopyPrims and
 * FadedPrims, appending to the output list and pointing the copy at the data appended there.
 * PreviewList goes another way and builds a scene from a temporary drawing.
 */
#include "OverlayList.h"

#include <cmath>

#include "render/Scene.h"

namespace cadctl::edit {

void CopyPrim(const render::DisplayList& src, std::uint32_t k, const render::Affine& m, render::Rgb rgb,
              std::int16_t lineweight, render::DisplayList& out) {
    const double angle = std::atan2(m.b, m.a);
    const double scale = m.Scale();
    const bool mirror = m.Mirrors();
    const render::Prim& p = src.prims[k];
    // Starts as a full copy, so `count` carries over; it stays right because each case appends as
    // many items as the source has. `first` must be set anew, since it indexes the arrays of `out`
    // and not of `src`.
    render::Prim q = p;
    q.rgb = rgb;
    q.foreground = false;
    q.pattern = 0;
    q.path = 0;
    // The given weight is a minimum: a heavier prim keeps its own.
    q.lineweight = std::max<std::int16_t>(p.lineweight, lineweight);
    q.box = render::Box();
    auto point = [&](render::Vec2 v) {
        const render::Vec2 w = m.Apply(v);
        q.box.Add(w);
        return w;
    };
    switch (p.kind) {
        case render::PrimKind::kStroke:
        case render::PrimKind::kSegments:
            q.first = static_cast<std::uint32_t>(out.points.size());
            for (std::uint32_t i = 0; i < p.count; ++i) out.points.push_back(point(src.points[p.first + i]));
            break;
        case render::PrimKind::kPoint:
            q.first = static_cast<std::uint32_t>(out.points.size());
            out.points.push_back(point(src.points[p.first]));
            break;
        case render::PrimKind::kFill:
            q.first = static_cast<std::uint32_t>(out.rings.size());
            for (std::uint32_t i = 0; i < p.count; ++i) {
                const render::Ring& ring = src.rings[p.first + i];
                // The ring's start is taken before its points are appended, so it points at the
                // first of them.
                render::Ring nr{static_cast<std::uint32_t>(out.points.size()), ring.count};
                for (std::uint32_t j = 0; j < ring.count; ++j)
                    out.points.push_back(point(src.points[ring.first + j]));
                out.rings.push_back(nr);
            }
            break;
        case render::PrimKind::kCurve: {
            q.first = static_cast<std::uint32_t>(out.points.size());
            const render::Vec2 c = m.Apply(src.points[p.first]);
            // The two axis vectors are directions from the centre, so they go through ApplyVector
            // and not Apply. The fourth point is carried over untransformed.
            const render::Vec2 u = m.ApplyVector(src.points[p.first + 1]);
            const render::Vec2 v = m.ApplyVector(src.points[p.first + 2]);
            out.points.push_back(c);
            out.points.push_back(u);
            out.points.push_back(v);
            out.points.push_back(src.points[p.first + 3]);
            // No point of the curve lies farther from the centre than the two axis lengths
            // together. With axes of 3 and 4 the box reaches 7 each way, larger than needed but
            // found without tracing the curve.
            const double rad = render::Length(u) + render::Length(v);
            q.box.Add(render::Vec2{c.x - rad, c.y - rad});
            q.box.Add(render::Vec2{c.x + rad, c.y + rad});
            break;
        }
        case render::PrimKind::kText: {
            render::TextItem t = src.texts[p.first];
            t.at = m.Apply(t.at);
            t.height *= scale;
            // Mirroring reverses the sense of rotation: across the x axis `angle` is 0, and text
            // at 30 degrees comes out at -30 with mirrorY flipped.
            t.rotation = mirror ? angle - t.rotation : angle + t.rotation;
            if (mirror) t.mirrorY = !t.mirrorY;
            q.first = static_cast<std::uint32_t>(out.texts.size());
            out.texts.push_back(std::move(t));
            // All four corners are needed once the box is turned. A unit square turned by 45
            // degrees has two opposite corners on one vertical line, and these alone would give a
            // box of no width.
            q.box.Add(m.Apply({p.box.minX, p.box.minY}));
            q.box.Add(m.Apply({p.box.maxX, p.box.maxY}));
            q.box.Add(m.Apply({p.box.minX, p.box.maxY}));
            q.box.Add(m.Apply({p.box.maxX, p.box.minY}));
            break;
        }
    }
    out.prims.push_back(q);
}

void CopyPrims(const render::DisplayList& src, const std::vector<EntityId>& ids, const render::Affine& m,
               render::Rgb rgb, std::int16_t lineweight, size_t maxPrims, render::DisplayList& out) {
    size_t copied = 0;
    for (EntityId id : ids) {
        const render::PrimRange r = src.PrimsOf(id);
        // maxPrims limits the whole call, not each entity, so ids early in the list are served
        // first. Hidden prims are skipped and not counted.
        for (std::uint32_t k = r.first; k < r.first + r.count && copied < maxPrims; ++k) {
            if (!src.Shown(src.prims[k])) continue;
            CopyPrim(src, k, m, rgb, lineweight, out);
            ++copied;
        }
        if (copied >= maxPrims) break;
    }
}

void FadedPrims(const render::DisplayList& src, const std::vector<std::uint8_t>& faded,
                render::Rgb background, render::DisplayList& out) {
    // Foreground prims have no fixed colour of their own here: they count as white on a pure black
    // background and as black on any other.
    const render::Rgb fg = background == 0x000000 ? 0xFFFFFF : 0x000000;
    auto blend = [&](render::Rgb c) {
        render::Rgb r = 0;
        for (int shift : {16, 8, 0}) {
            const int a = (c >> shift) & 255, b = (background >> shift) & 255;
            // Each channel becomes the mean of colour and background, halves rounded up: 255 over
            // 0 gives 128, so white on black fades to 0x808080.
            r |= static_cast<render::Rgb>((a + b + 1) / 2) << shift;
        }
        return r;
    };
    for (std::uint32_t k = 0; k < src.prims.size(); ++k) {
        const render::Prim& p = src.prims[k];
        const std::uint32_t layer = src.LayerOf(p);
        // A layer index past the end of `faded` counts as not faded.
        if (layer >= faded.size() || !faded[layer] || !src.Shown(p)) continue;
        CopyPrim(src, k, render::Affine(), blend(p.foreground ? fg : p.rgb), p.lineweight, out);
        out.prims.back().pattern = 0;
    }
}

render::DisplayList PreviewList(const Drawing& d, const std::vector<Entity>& entities, render::Rgb rgb,
                                std::int16_t lineweight) {
    Drawing tmp;
    tmp.header = d.header;
    tmp.layers = d.layers;
    tmp.linetypes = d.linetypes;
    tmp.styles = d.styles;
    bool blocks = false;
    // Block definitions can be large and are copied only when an insert or a dimension is among
    // the entities, as these may draw through blocks.
    for (const Entity& e : entities) blocks = blocks || e.As<InsertGeom>() || e.As<DimensionGeom>();
    if (blocks) tmp.blocks = d.blocks;
    tmp.entities = entities;
    for (Entity& e : tmp.entities) {
        e.id = kNoEntity;
        e.layer = "0";  // shown whatever the layer's state
    }
    // The tables were filled by plain assignment, so they are indexed before BuildScene uses the
    // drawing.
    tmp.IndexTables();
    render::DisplayList list = render::BuildScene(tmp);
    for (render::Prim& p : list.prims) {
        p.rgb = rgb;
        p.foreground = false;
        p.lineweight = std::max<std::int16_t>(p.lineweight, lineweight);
    }
    return list;
}

}  // namespace cadctl::edit
