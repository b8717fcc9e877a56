#include "Drawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Utf.h"

namespace cadctl {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

std::string UpperAscii(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

template <typename T>
const T* FindByName(const std::map<std::string, size_t>& index, const std::vector<T>& items,
                    std::string_view name) {
    auto it = index.find(UpperAscii(name));
    if (it == index.end() || it->second >= items.size()) return nullptr;
    return &items[it->second];
}

template <typename T>
void Index(std::map<std::string, size_t>& index, const std::vector<T>& items) {
    index.clear();
    for (size_t i = 0; i < items.size(); ++i) index.emplace(UpperAscii(items[i].name), i);  // first one wins
}

}  // namespace

Entity Entity::MakeLine(Point3 a, Point3 b) {
    Entity e;
    e.kind = EntityKind::kLine;
    e.typeName = "LINE";
    e.geometry = LineGeom{a, b};
    return e;
}

Entity Entity::MakeText(Point3 at, double height, std::string text, double rotation) {
    Entity e;
    e.kind = EntityKind::kText;
    e.typeName = "TEXT";
    TextGeom t;
    t.insert = at;
    t.height = height;
    t.rotation = rotation;
    t.text = std::move(text);
    e.geometry = std::move(t);
    return e;
}

int Header::VersionNumber() const {
    if (version.size() != 6 || version.compare(0, 2, "AC") != 0) return 0;
    int n = 0;
    for (size_t i = 2; i < 6; ++i) {
        if (version[i] < '0' || version[i] > '9') return 0;
        n = n * 10 + (version[i] - '0');
    }
    return n;
}

void Extents::Add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (empty) {
        minX = maxX = x;
        minY = maxY = y;
        empty = false;
        return;
    }
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
}

bool IsWideChar(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

double EstimateTextWidth(const std::string& utf8) {
    double w = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (!NextUtf8(utf8, i, cp)) {
            ++i;
            cp = '?';
        }
        w += IsWideChar(cp) ? 1.0 : 0.6;
    }
    return w;
}

const Block* Drawing::FindBlock(std::string_view name) const { return FindByName(blockIndex_, blocks, name); }
const Layer* Drawing::FindLayer(std::string_view name) const { return FindByName(layerIndex_, layers, name); }
const Linetype* Drawing::FindLinetype(std::string_view name) const {
    return FindByName(linetypeIndex_, linetypes, name);
}
const TextStyle* Drawing::FindStyle(std::string_view name) const {
    return FindByName(styleIndex_, styles, name);
}

std::uint64_t Drawing::NextRevision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void Drawing::AssignIds() {
    for (auto* list : {&entities, &paperEntities})
        for (const Entity& e : *list) lastId_ = std::max(lastId_, e.id);
    for (auto* list : {&entities, &paperEntities})
        for (Entity& e : *list)
            if (e.id == kNoEntity) e.id = NewId();
}

EntityId Drawing::Add(Entity e) {
    e.id = NewId();
    entities.push_back(std::move(e));
    EntitiesChanged({lastId_});
    return lastId_;
}

size_t Drawing::IndexOf(EntityId id) const {
    if (id == kNoEntity) return SIZE_MAX;
    auto it = std::lower_bound(entities.begin(), entities.end(), id,
                               [](const Entity& e, EntityId want) { return e.id < want; });
    if (it != entities.end() && it->id == id) return static_cast<size_t>(it - entities.begin());
    for (size_t i = 0; i < entities.size(); ++i)  // the ids do not ascend (reordered)
        if (entities[i].id == id) return i;
    return SIZE_MAX;
}

const Entity* Drawing::Find(EntityId id) const {
    const size_t i = IndexOf(id);
    return i == SIZE_MAX ? nullptr : &entities[i];
}

Entity* Drawing::Find(EntityId id) {
    const size_t i = IndexOf(id);
    return i == SIZE_MAX ? nullptr : &entities[i];
}

void Drawing::Record(ChangeRecord r) {
    constexpr size_t kKept = 256;
    r.from = revision_;
    r.to = revision_ = NextRevision();
    if (log_.size() >= kKept) log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(kKept / 2));
    log_.push_back(std::move(r));
}

void Drawing::Changed() {
    ChangeRecord r;
    r.all = true;
    Record(std::move(r));
}

void Drawing::EntitiesChanged(const std::vector<EntityId>& ids) {
    ChangeRecord r;
    r.entities = ids;
    Record(std::move(r));
}

void Drawing::LayersChanged() {
    ChangeRecord r;
    r.layers = true;
    Record(std::move(r));
}

DrawingChanges Drawing::ChangesSince(std::uint64_t revision) const {
    DrawingChanges c;
    if (revision == revision_) return c;
    size_t first = log_.size();
    while (first > 0 && log_[first - 1].from != revision && log_[first - 1].to > revision) --first;
    if (first == 0 || log_[first - 1].from != revision) {
        c.all = true;
        return c;
    }
    for (size_t i = first - 1; i < log_.size(); ++i) {
        const ChangeRecord& r = log_[i];
        if (r.all) {
            c.all = true;
            c.entities.clear();
            return c;
        }
        c.layers |= r.layers;
        c.entities.insert(c.entities.end(), r.entities.begin(), r.entities.end());
    }
    std::sort(c.entities.begin(), c.entities.end());
    c.entities.erase(std::unique(c.entities.begin(), c.entities.end()), c.entities.end());
    return c;
}

void Drawing::IndexTables() {
    Index(blockIndex_, blocks);
    Index(layerIndex_, layers);
    Index(linetypeIndex_, linetypes);
    Index(styleIndex_, styles);
}

namespace {

// A 2D affine map (block references), applied to x/y only.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    Affine Then(const Affine& outer) const {  // this first, then outer
        Affine r;
        r.a = outer.a * a + outer.c * b;
        r.b = outer.b * a + outer.d * b;
        r.c = outer.a * c + outer.c * d;
        r.d = outer.b * c + outer.d * d;
        r.tx = outer.a * tx + outer.c * ty + outer.tx;
        r.ty = outer.b * tx + outer.d * ty + outer.ty;
        return r;
    }
};

struct BoundsWalker {
    const Drawing& d;
    bool texts;
    // Extents of each block in its own coordinates, found once; a block that refers
    // to itself (directly or not) counts without that reference.
    std::map<const Block*, Extents> blockExtents;
    std::map<const Block*, bool> inProgress;

    static void Add(Extents& ex, const Affine& m, double x, double y) {
        double ox, oy;
        m.Apply(x, y, ox, oy);
        ex.Add(ox, oy);
    }
    static void Box(Extents& ex, const Affine& m, double cx, double cy, double r) {
        Add(ex, m, cx - r, cy - r);
        Add(ex, m, cx + r, cy - r);
        Add(ex, m, cx + r, cy + r);
        Add(ex, m, cx - r, cy + r);
    }
    static void AddBox(Extents& ex, const Affine& m, const Extents& box) {
        if (box.empty) return;
        Add(ex, m, box.minX, box.minY);
        Add(ex, m, box.maxX, box.minY);
        Add(ex, m, box.maxX, box.maxY);
        Add(ex, m, box.minX, box.maxY);
    }
    const Extents* BlockExtents(const Block* b) {
        auto it = blockExtents.find(b);
        if (it != blockExtents.end()) return &it->second;
        if (inProgress[b]) return nullptr;
        inProgress[b] = true;
        Extents ex;
        Walk(ex, b->entities, Affine());
        inProgress[b] = false;
        return &(blockExtents[b] = ex);
    }
    void Walk(Extents& ex, const std::vector<Entity>& list, const Affine& m) {
        for (const Entity& e : list) One(ex, e, m);
    }
    void One(Extents& ex, const Entity& e, const Affine& m) {
        if (const auto* l = e.As<LineGeom>()) {
            Add(ex, m, l->start.x, l->start.y);
            Add(ex, m, l->end.x, l->end.y);
        } else if (const auto* p = e.As<PointGeom>()) {
            Add(ex, m, p->position.x, p->position.y);
        } else if (const auto* c = e.As<CircleGeom>()) {
            Box(ex, m, c->center.x, c->center.y, c->radius);
        } else if (const auto* a = e.As<ArcGeom>()) {
            Box(ex, m, a->center.x, a->center.y, a->radius);
        } else if (const auto* el = e.As<EllipseGeom>()) {
            Box(ex, m, el->center.x, el->center.y, std::hypot(el->majorAxis.x, el->majorAxis.y));
        } else if (const auto* pl = e.As<PolylineGeom>()) {
            for (const PolyVertex& v : pl->vertices) Add(ex, m, v.position.x, v.position.y);
        } else if (const auto* s = e.As<SplineGeom>()) {
            for (const Point3& q : s->controlPoints) Add(ex, m, q.x, q.y);
            for (const Point3& q : s->fitPoints) Add(ex, m, q.x, q.y);
        } else if (const auto* t = e.As<TextGeom>()) {
            if (!texts || e.kind == EntityKind::kAttdef) return;
            const Point3& at = t->hasAlign && (t->hAlign != 0 || t->vAlign != 0) ? t->align : t->insert;
            const double w = EstimateTextWidth(t->text) * t->height * t->widthFactor;
            const double h = t->height;
            const double r = t->rotation * kDegree;
            const double cs = std::cos(r), sn = std::sin(r);
            const double corners[4][2] = {{0, -0.25 * h}, {w, -0.25 * h}, {w, h}, {0, h}};
            for (const auto& k : corners)
                Add(ex, m, at.x + k[0] * cs - k[1] * sn, at.y + k[0] * sn + k[1] * cs);
        } else if (const auto* mt = e.As<MTextGeom>()) {
            if (!texts) return;
            Add(ex, m, mt->insert.x, mt->insert.y);
            if (mt->refWidth > 0) Add(ex, m, mt->insert.x + mt->refWidth, mt->insert.y - mt->height);
        } else if (const auto* f = e.As<FaceGeom>()) {
            for (const Point3& q : f->corners) Add(ex, m, q.x, q.y);
        } else if (const auto* ld = e.As<LeaderGeom>()) {
            for (const Point3& q : ld->vertices) Add(ex, m, q.x, q.y);
        } else if (const auto* h = e.As<HatchGeom>()) {
            for (const HatchPath& path : h->paths) {
                for (const PolyVertex& v : path.polyline) Add(ex, m, v.position.x, v.position.y);
                for (const HatchEdge& edge : path.edges) {
                    if (edge.type == HatchEdgeType::kLine) {
                        Add(ex, m, edge.p0.x, edge.p0.y);
                        Add(ex, m, edge.p1.x, edge.p1.y);
                    } else if (edge.type == HatchEdgeType::kArc) {
                        Box(ex, m, edge.p0.x, edge.p0.y, edge.radius);
                    } else if (edge.type == HatchEdgeType::kEllipse) {
                        Box(ex, m, edge.p0.x, edge.p0.y, std::hypot(edge.p1.x, edge.p1.y));
                    } else {
                        for (const Point2& q : edge.controlPoints) Add(ex, m, q.x, q.y);
                    }
                }
            }
        } else if (const auto* im = e.As<ImageGeom>()) {
            const Point3& o = im->insert;
            const double ux = im->u.x * im->size.x, uy = im->u.y * im->size.x;
            const double vx = im->v.x * im->size.y, vy = im->v.y * im->size.y;
            Add(ex, m, o.x, o.y);
            Add(ex, m, o.x + ux, o.y + uy);
            Add(ex, m, o.x + vx, o.y + vy);
            Add(ex, m, o.x + ux + vx, o.y + uy + vy);
        } else if (const auto* ins = e.As<InsertGeom>()) {
            const Block* b = d.FindBlock(ins->block);
            const Extents* box = b ? BlockExtents(b) : nullptr;
            if (box && !box->empty) {
                const double r = ins->rotation * kDegree;
                const double cs = std::cos(r), sn = std::sin(r);
                // The corners of a block reference array: its first and last rows and columns.
                const int rows[2] = {0, std::max(1, ins->rows) - 1};
                const int cols[2] = {0, std::max(1, ins->columns) - 1};
                for (int row : rows)
                    for (int col : cols) {
                        Affine local;
                        local.a = ins->scale.x;
                        local.d = ins->scale.y;
                        local.tx = -b->base.x * ins->scale.x + col * ins->columnSpacing;
                        local.ty = -b->base.y * ins->scale.y + row * ins->rowSpacing;
                        Affine place{cs, sn, -sn, cs, ins->insert.x, ins->insert.y};
                        AddBox(ex, local.Then(place).Then(m), *box);
                    }
            } else {
                Add(ex, m, ins->insert.x, ins->insert.y);
            }
            Walk(ex, ins->attribs, m);
        } else if (const auto* dim = e.As<DimensionGeom>()) {
            const Block* b = d.FindBlock(dim->block);
            const Extents* box = b ? BlockExtents(b) : nullptr;
            if (box && !box->empty)
                AddBox(ex, m, *box);
            else
                Add(ex, m, dim->definitionPoint.x, dim->definitionPoint.y);
        }
    }
};

}  // namespace

Extents Drawing::Bounds(bool includeTexts) const {
    Extents ex;
    BoundsWalker w{*this, includeTexts, {}, {}};
    w.Walk(ex, entities, Affine());
    return ex;
}

}  // namespace cadctl
