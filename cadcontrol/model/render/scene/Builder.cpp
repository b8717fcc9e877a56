#include "Builder.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "ReferenceBox.h"

namespace cadctl::render {

Affine Ocs(const Point3& n) {
    double nx = n.x, ny = n.y, nz = n.z;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(len > 1e-12) || !std::isfinite(len) || (std::fabs(nx) < 1e-12 && std::fabs(ny) < 1e-12 && nz > 0))
        return Affine();
    nx /= len, ny /= len, nz /= len;
    double ax, ay, az;
    if (std::fabs(nx) < 1.0 / 64 && std::fabs(ny) < 1.0 / 64) {  // Wy x N
        ax = nz, ay = 0, az = -nx;
    } else {  // Wz x N
        ax = -ny, ay = nx, az = 0;
    }
    const double al = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= al, ay /= al, az /= al;
    // Ay = N x Ax
    const double bx = ny * az - nz * ay, by = nz * ax - nx * az;
    return {ax, ay, bx, by, 0, 0};
}

Affine OcsAt(const Point3& n, double z) {
    Affine m = Ocs(n);
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // The plane lies `z` along the normal: in a tilted system that moves it in x and y.
    if (z != 0 && std::isfinite(z) && len > 1e-12 && std::isfinite(len)) {
        m.e += n.x / len * z;
        m.f += n.y / len * z;
    }
    return m;
}

Builder::Builder(const Drawing& d, const SceneOptions& o, Sink& sink)
    : d_(d), o_(o), sink_(sink), out_(sink.list) {
    if (out_.chordTolerance > 0) {  // a partial update: the chords of the first build
        tolerance_ = out_.chordTolerance;
        farLength_ = out_.farLength;
        ResumePaths();
    } else {
        const Box ex = ReferenceBox(d);
        const double diag = ex.Empty() ? 1 : std::hypot(ex.Width(), ex.Height());
        tolerance_ = std::isfinite(diag) && diag > 0 ? diag * o.relativeTolerance : 1e-3;
        farLength_ = std::isfinite(diag) && diag > 0 ? diag * 1e4 : 1e6;
        out_.chordTolerance = tolerance_;
        out_.farLength = farLength_;
    }
    ltscale_ = d.header.ltscale > 0 && std::isfinite(d.header.ltscale) ? d.header.ltscale : 1;
    budget_ = o.budget ? o.budget : &ownBudget_;
    for (const DashPattern& p : out_.patterns) patternElements_ += p.elements.size();
    top_.byBlock.color.foreground = true;
    top_.byBlock.color.aci = 7;
}

void Builder::Entities(const std::vector<Entity>& list, const Context& ctx, SceneStats* stats) {
    for (const Entity& e : list) {
        if (ctx.depth == 0) {
            if (!Top(e, stats)) return;
        } else {
            if (out_.prims.size() >= o_.maxPrimitives || !Visit()) {
                truncated_ = true;
                return;
            }
            One(e, ctx);
        }
    }
}

// Every entity met counts, at any depth and whether it draws or not (hidden, empty),
// against the bytes the list holds and the stop flag.
bool Builder::Visit(bool top) {
    const size_t bytes = out_.prims.capacity() * sizeof(Prim) + out_.points.capacity() * sizeof(Vec2) +
                         out_.rings.capacity() * sizeof(Ring) + out_.texts.capacity() * sizeof(TextItem) +
                         patternElements_ * sizeof(double);
    if (top ? budget_->Top(bytes) : budget_->Visit(bytes)) return true;
    truncated_ = true;
    return false;
}

// One model-space entity with all it expands to (its primitives follow one another);
// false when the list is full.
bool Builder::Top(const Entity& e, SceneStats* stats) {
    if (out_.prims.size() >= o_.maxPrimitives || !Visit(true)) {
        truncated_ = true;
        return false;
    }
    const size_t before = out_.prims.size();
    entity_ = e.id;
    One(e, top_);
    entity_ = kNoEntity;
    if (stats) {
        // Drawn: something that shows under the layers' state now.
        bool shown = false;
        for (size_t i = before; i < out_.prims.size() && !shown; ++i)
            shown = !hiddenAtBuild_[out_.prims[i].path];
        if (shown)
            ++stats->entities;
        else
            ++stats->skipped;
    }
    sink_.EntityDone(before);
    return true;
}

// Adding to a list that has patterns: a pattern equal to one of them is shared.
void Builder::ReusePatterns() {
    for (size_t k = 1; k < out_.patterns.size(); ++k)
        patternsByShape_.emplace(out_.patterns[k].elements, static_cast<std::uint16_t>(k));
}

bool Builder::Active(const Block* b) const {
    return std::find(active_.begin(), active_.end(), b) != active_.end();
}

void Builder::One(const Entity& e, const Context& ctx) {
    const char* why = HiddenWhy(e, ctx);
    // On a layer hidden now: drawn all the same when the list is to keep it (the
    // layer mask hides it), not tallied as drawn.
    const bool masked = why && std::string_view(why) == kLayerHidden && o_.hiddenLayers;
    if (!tally_) {
        if (!why || masked) Draw(e, ctx);
        return;
    }
    if (why) {
        TallyHidden(e, 1);
        if (masked) {
            SceneStats* tally = tally_;
            tally_ = nullptr;
            Draw(e, ctx);
            tally_ = tally;
        }
        return;
    }
    const size_t first = out_.prims.size();
    why_ = nullptr;
    hiddenWhy_ = false;
    if (CountedAsItself(e)) {
        // Drawn from its proxy graphics (or a multileader's own data), or a table from
        // its *T block: tallied as the entity it is, not as what the block holds.
        SceneStats* tally = tally_;
        tally_ = nullptr;
        Draw(e, ctx);
        tally_ = tally;
        TallyLeaf(e, first);
        return;
    }
    Draw(e, ctx);
    if (Counted(e) && !Expands(e)) TallyLeaf(e, first);
}

// A table, or a reference of a block the reader made from an entity's proxy graphics.
bool Builder::CountedAsItself(const Entity& e) const {
    if (e.kind != EntityKind::kInsert) return false;
    if (e.typeName == "ACAD_TABLE") return true;
    const auto* g = e.As<InsertGeom>();
    const Block* b = g ? d_.FindBlock(g->block) : nullptr;
    return b && b->proxyGraphics;
}

void Builder::Draw(const Entity& e, const Context& ctx) {
    const Layer* own = FindLayer(e.layer);
    const Layer* layer = ctx.depth > 0 && ctx.layer && e.layer == "0" ? ctx.layer : own;  // as LayerOf
    const std::uint32_t outer = path_;
    path_ = PathOf(LayerIndex(own), LayerIndex(layer), ctx.path);
    if (path_ != 0 || !overflowHidden_) {
        if (std::holds_alternative<std::monostate>(e.geometry)) Missing("no geometry read");
        if (e.kind == EntityKind::kOther)
            Missing(e.typeName == "3DSOLID" || e.typeName == "REGION" || e.typeName == "BODY" ||
                            e.typeName == "SURFACE" || e.typeName == "EXTRUDEDSURFACE" ||
                            e.typeName == "LOFTEDSURFACE" || e.typeName == "REVOLVEDSURFACE" ||
                            e.typeName == "SWEPTSURFACE" || e.typeName == "PLANESURFACE"
                        ? "ACIS solid data without proxy graphics"
                        : "a kind that is not drawn");
        const Style s = StyleOf(e, layer, ctx);
        const Affine ocs = Ocs(e.extrusion).Then(ctx.xf);
        const auto kind = static_cast<size_t>(e.kind);
        if (kind < kKinds && Table()[kind]) (this->*Table()[kind])(e, s, ctx, ocs);
    }
    path_ = outer;
}

const std::array<Builder::DrawFn, Builder::kKinds>& Builder::Table() {
    static const std::array<DrawFn, kKinds> table = [] {
        std::array<DrawFn, kKinds> t{};
        auto set = [&t](EntityKind k, DrawFn f) { t[static_cast<size_t>(k)] = f; };
        set(EntityKind::kLine, &Builder::DrawLine);
        set(EntityKind::kXLine, &Builder::DrawRay);
        set(EntityKind::kRay, &Builder::DrawRay);
        set(EntityKind::kPoint, &Builder::DrawPoint);
        set(EntityKind::kCircle, &Builder::DrawCircle);
        set(EntityKind::kArc, &Builder::DrawArc);
        set(EntityKind::kEllipse, &Builder::DrawEllipse);
        set(EntityKind::kLwPolyline, &Builder::DrawPolyline);
        set(EntityKind::kPolyline, &Builder::DrawPolyline);
        set(EntityKind::kSpline, &Builder::DrawSpline);
        set(EntityKind::kText, &Builder::DrawText);
        set(EntityKind::kAttrib, &Builder::DrawText);
        set(EntityKind::kAttdef, &Builder::DrawAttdef);
        set(EntityKind::kMText, &Builder::DrawMText);
        set(EntityKind::kInsert, &Builder::DrawInsert);
        set(EntityKind::kDimension, &Builder::DrawDimension);
        set(EntityKind::kLeader, &Builder::DrawLeader);
        set(EntityKind::kHatch, &Builder::DrawHatch);
        set(EntityKind::kSolid, &Builder::DrawSolid);
        set(EntityKind::kTrace, &Builder::DrawSolid);
        set(EntityKind::k3DFace, &Builder::Draw3DFace);
        set(EntityKind::kWipeout, &Builder::DrawImage);
        set(EntityKind::kImage, &Builder::DrawImage);
        return t;  // VIEWPORT and the kinds not drawn: none
    }();
    return table;
}

Style Builder::StyleOf(const Entity& e, const Layer* layer, const Context& ctx) {
    Style s = ResolveStyle(d_, e, layer, ctx.byBlock, ltscale_, ctx.xf.Scale());
    s.pattern = PatternIndex(s.linetype, s.patternScale);
    return s;
}

std::uint16_t Builder::PatternIndex(const Linetype* lt, double scale) {
    if (!lt || lt->elements.empty() || !(scale > 0) || !std::isfinite(scale)) return 0;
    auto key = std::make_pair(lt, scale);
    auto it = patternIds_.find(key);
    if (it != patternIds_.end()) return it->second;
    // A pattern of thousands of elements is a drawing made to fill memory (one copy is
    // kept per linetype and scale): drawn continuous, as are the patterns past the
    // list's share for them.
    if (lt->elements.size() > kMaxPatternElements ||
        patternElements_ + lt->elements.size() > kMaxListPatternElements)
        return patternIds_[key] = 0;
    DashPattern p;
    for (const LinetypeElement& el : lt->elements) p.elements.push_back(el.length * scale);
    auto same = patternsByShape_.find(p.elements);
    if (same != patternsByShape_.end()) return patternIds_[key] = same->second;
    if (!p.Dashed() || out_.patterns.size() >= 65535) return patternIds_[key] = 0;
    patternElements_ += p.elements.size();
    out_.patterns.push_back(std::move(p));
    return patternIds_[key] = static_cast<std::uint16_t>(out_.patterns.size() - 1);
}

}  // namespace cadctl::render
