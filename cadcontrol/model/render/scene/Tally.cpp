// The tally of what the entities of each DXF type became (SceneOptions::tally).
#include <algorithm>

#include "Builder.h"

namespace cadctl::render {

bool Builder::Counted(const Entity& e) {
    return e.kind != EntityKind::kAttdef && e.kind != EntityKind::kViewport;
}

bool Builder::Expands(const Entity& e) {
    return e.kind == EntityKind::kInsert || e.kind == EntityKind::kDimension;
}

KindTally& Builder::TallyOf(const Entity& e) {
    return tally_->kinds[e.typeName.empty() ? std::string("?") : e.typeName];
}

// Not drawn, and not meant to be (the reason is for the reader of the tally).
void Builder::Hide(const char* why) {
    why_ = why;
    hiddenWhy_ = true;
}

void Builder::Missing(const char* why) {
    why_ = why;
    hiddenWhy_ = false;
}

bool Builder::Visible(size_t first) const {
    for (size_t i = first; i < out_.prims.size(); ++i) {
        const Prim& p = out_.prims[i];
        if (p.kind != PrimKind::kText) return true;
        for (char c : out_.texts[p.first].text)
            if (c != ' ' && c != '\t') return true;
    }
    return false;
}

void Builder::TallyLeaf(const Entity& e, size_t first) {
    KindTally& t = TallyOf(e);
    ++t.walked;
    if (Visible(first)) {
        ++t.drawn;
    } else if (out_.prims.size() > first) {
        ++t.hidden;  // blanks only
    } else if (hiddenWhy_) {
        ++t.hidden;
    } else {
        ++t.notDrawn[why_ ? why_ : "nothing emitted"];
    }
}

// Everything an entity that is not meant to show would have drawn, as hidden.
void Builder::TallyHidden(const Entity& e, double times) {
    if (!Counted(e)) return;
    const Block* b = nullptr;
    if (const auto* g = e.As<InsertGeom>()) {
        b = d_.FindBlock(g->block);
        times *= std::clamp(g->columns, 1, 10000) * static_cast<double>(std::clamp(g->rows, 1, 10000));
        for (const Entity& a : g->attribs) TallyHidden(a, 1);
    } else if (const auto* g = e.As<DimensionGeom>()) {
        b = d_.FindBlock(g->block);
    } else {
        TallyOf(e).walked += static_cast<size_t>(times);
        TallyOf(e).hidden += static_cast<size_t>(times);
        return;
    }
    if (!b || Active(b) || active_.size() >= static_cast<size_t>(o_.maxDepth)) return;
    active_.push_back(b);
    for (const Entity& inner : b->entities) TallyHidden(inner, times);
    active_.pop_back();
}

}  // namespace cadctl::render
