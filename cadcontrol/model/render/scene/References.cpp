#include <algorithm>
#include <vector>

#include "Builder.h"

namespace cadctl::render {

Context Builder::Inside(const Entity& reference, const Style& s, const Context& ctx) const {
    Context inner = ctx;
    inner.depth = ctx.depth + 1;
    inner.path = path_;
    inner.layer = LayerOf(reference, ctx);
    inner.byBlock.color = s.color;
    inner.byBlock.lineweight = s.lineweight;
    return inner;
}

// A block reference: its block at each place of its array (MINSERT; an array of more
// than 100,000 places draws its first), then its attributes.
void Builder::DrawInsert(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* ig = e.As<InsertGeom>();
    if (!ig) return;
    const InsertGeom& g = *ig;
    const Block* b = d_.FindBlock(g.block);
    if (b && ctx.depth < o_.maxDepth && !Active(b)) {
        active_.push_back(b);
        Context inner = Inside(e, s, ctx);
        inner.byBlock.linetype = ByBlockLinetype(d_, e);
        const Affine ocs = Ocs(e.extrusion);
        const int cols = std::clamp(g.columns, 1, 10000), rows = std::clamp(g.rows, 1, 10000);
        const bool big = static_cast<long long>(cols) * rows > 100000;
        for (int r = 0; r < (big ? 1 : rows); ++r)
            for (int c = 0; c < (big ? 1 : cols); ++c) {
                const Affine place = Affine::Translate(-b->base.x, -b->base.y)
                                         .Then(Affine::Scaling(g.scale.x, g.scale.y))
                                         .Then(Affine::Translate(c * g.columnSpacing, r * g.rowSpacing))
                                         .Then(Affine::Rotation(Rad(g.rotation)))
                                         .Then(Affine::Translate(g.insert.x, g.insert.y))
                                         .Then(ocs)
                                         .Then(ctx.xf);
                inner.xf = place;
                // Each place counts, so that arrays of an empty block end too.
                if (!Visit()) break;
                Entities(b->entities, inner, nullptr);
                if (truncated_) break;
            }
        active_.pop_back();
    }
    // Attributes belong to the reference: layer "0" and ByBlock mean the INSERT's,
    // their geometry is in the INSERT's own space.
    const Context attribs = Inside(e, s, ctx);
    for (const Entity& a : g.attribs) One(a, attribs);
}

// A dimension draws its geometry block.
void Builder::DrawDimension(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* g = e.As<DimensionGeom>();
    if (!g) return;
    const Block* b = d_.FindBlock(g->block);
    if (!b || ctx.depth >= o_.maxDepth || Active(b)) return;
    active_.push_back(b);
    Entities(b->entities, Inside(e, s, ctx), nullptr);
    active_.pop_back();
}

}  // namespace cadctl::render
