/*
 * Turns a fuzzer's bytes into drawings and runs them through scene building and frame preparation.
 * The text, hatch and spline entries decode fields through Input, while the proxy graphics and DXF
 * entries hand the bytes to their own readers. All but FuzzScene end in DrawAt with a drawing of
 * one model space entity. Results are dropped: a fault shows as a crash, a sanitizer report or the
 * trap in FuzzScene. The order of the reads is the input format, so changing it gives saved inputs
 * another meaning.
 */
#include "RenderFuzz.h"

#include <cstring>
#include <string>

#include "Dxf.h"
#include "dxf/ProxyGraphic.h"
#include "render/Budget.h"
#include "render/Curves.h"
#include "render/Frame.h"
#include "render/Hatch.h"
#include "render/MText.h"
#include "render/Scene.h"

namespace {

using namespace cadctl::render;

// Takes values off the front of the input; zeros once it is used up.
class Input {
  public:
    Input(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    std::uint8_t Byte() { return i_ < n_ ? d_[i_++] : 0; }
    double Double() {
        // Mostly small fixed-point numbers, sometimes a raw double (NaN, infinities, huge).
        const std::uint8_t kind = Byte();
        // 240 of the 256 kinds take this way: three bytes in all, giving steps of 1/64 from -512
        // to just under 512. Two value bytes of 0x01 make 257, so 4.015625. The raw way takes nine
        // bytes.
        if (kind < 0xF0) {
            const std::int16_t v = static_cast<std::int16_t>(Byte() | (Byte() << 8));
            return v / 64.0;
        }
        double v = 0;
        std::uint8_t raw[8] = {};
        for (auto& b : raw) b = Byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
    std::string Rest() {
        std::string s(reinterpret_cast<const char*>(d_ + i_), n_ - i_);
        i_ = n_;
        return s;
    }

  private:
    const std::uint8_t* d_;
    // i_ never passes n_: Byte stops there and Rest sets it to n_, so the length in Rest cannot
    // wrap around.
    std::size_t n_, i_ = 0;
};

// The same Frame object serves both calls, so the second also runs over whatever the first left in
// it. Fit gets the bounds as the scene gave them, those of a scene with nothing drawn included.
void DrawAt(const cadctl::Drawing& d, double zoom) {
    const DisplayList list = BuildScene(d);
    Viewport v;
    v.width = 320;
    v.height = 200;
    v.Fit(list.bounds);
    Frame frame;
    PrepareFrame(list, v, FrameOptions(), frame);
    v.ZoomAt({100, 50}, zoom);
    PrepareFrame(list, v, FrameOptions(), frame);
}

}  // namespace

int FuzzMText(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const double width = in.Double();
    // 0 to 10, so values on both sides of the DXF range 1 to 9 come through.
    const int attachment = in.Byte() % 11;
    const double spacing = in.Double();
    // Read last, because Rest uses up the input and later reads would give zeros.
    const std::string text = in.Rest();
    MTextStyle base;
    base.height = 2.5;
    // Parser and layout are called directly first, then the same values go through the whole scene
    // path as an entity.
    const auto paras = ParseMText(text, base);
    LayoutMText(paras, width, attachment, spacing);

    cadctl::Drawing d;
    cadctl::Entity e;
    e.kind = cadctl::EntityKind::kMText;
    cadctl::MTextGeom g;
    g.text = text;
    g.refWidth = width;
    g.attachment = attachment;
    g.lineSpacingFactor = spacing;
    e.geometry = g;
    d.entities.push_back(e);
    DrawAt(d, 16);
    return 0;
}

int FuzzHatch(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    cadctl::HatchGeom h;
    h.solid = in.Byte() & 1;
    h.islandStyle = in.Byte() % 3;
    // Counts are taken modulo a small number, which bounds the loops for any input. Once the input
    // is used up they come out as 0, so the loops that follow do not run.
    const int paths = in.Byte() % 5;
    for (int p = 0; p < paths; ++p) {
        cadctl::HatchPath path;
        // The flag bits and isPolyline come from separate bytes and may contradict each other.
        path.flags = in.Byte();
        path.isPolyline = in.Byte() & 1;
        const int n = in.Byte() % 12;
        for (int k = 0; k < n; ++k) {
            if (path.isPolyline) {
                cadctl::PolyVertex v;
                v.position = {in.Double(), in.Double(), 0};
                v.bulge = in.Double();
                path.polyline.push_back(v);
                continue;
            }
            cadctl::HatchEdge ed;
            // Gives 1 to 4, the edge type codes of DXF: a byte of 6 leaves 2 and becomes 3. The
            // fields below are filled for each type, also where the type has no use for them.
            ed.type = static_cast<cadctl::HatchEdgeType>(1 + in.Byte() % 4);
            ed.p0 = {in.Double(), in.Double()};
            ed.p1 = {in.Double(), in.Double()};
            ed.radius = in.Double();
            ed.ratio = in.Double();
            ed.startAngle = in.Double();
            ed.endAngle = in.Double();
            ed.counterClockwise = in.Byte() & 1;
            if (ed.type == cadctl::HatchEdgeType::kSpline) {
                // Degree, control points and knots are counted independently, so they seldom
                // satisfy knots = points + degree + 1: degree 3 with 5 points would need 9 knots
                // but may get 2.
                ed.degree = in.Byte() % 6;
                const int c = in.Byte() % 8;
                for (int q = 0; q < c; ++q) ed.controlPoints.push_back({in.Double(), in.Double()});
                const int kn = in.Byte() % 14;
                for (int q = 0; q < kn; ++q) ed.knots.push_back(in.Double());
            }
            path.edges.push_back(ed);
        }
        h.paths.push_back(path);
    }
    // Pattern lines are added even when solid is set. Offsets and dashes can be zero, negative or
    // NaN, so rows without spacing occur.
    const int lines = in.Byte() % 4;
    for (int l = 0; l < lines; ++l) {
        cadctl::HatchPatternLine pl;
        pl.angle = in.Double();
        pl.base = {in.Double(), in.Double()};
        pl.offset = {in.Double(), in.Double()};
        const int dashes = in.Byte() % 6;
        for (int k = 0; k < dashes; ++k) pl.dashes.push_back(in.Double());
        h.patternLines.push_back(pl);
    }
    cadctl::Drawing d;
    cadctl::Entity e;
    e.kind = cadctl::EntityKind::kHatch;
    e.geometry = h;
    d.entities.push_back(e);
    DrawAt(d, 8);
    return 0;
}

int FuzzSpline(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    cadctl::SplineGeom s;
    // Ranges from -2 to 17, so negative and zero degrees are covered: a byte of 5 gives 3, and an
    // empty input gives -2 with no points.
    s.degree = in.Byte() % 20 - 2;
    const int c = in.Byte() % 24;
    for (int k = 0; k < c; ++k) s.controlPoints.push_back({in.Double(), in.Double(), 0});
    const int kn = in.Byte() % 32;
    for (int k = 0; k < kn; ++k) s.knots.push_back(in.Double());
    const int w = in.Byte() % 24;
    for (int k = 0; k < w; ++k) s.weights.push_back(in.Double());
    const int f = in.Byte() % 16;
    for (int k = 0; k < f; ++k) s.fitPoints.push_back({in.Double(), in.Double(), 0});
    Nurbs n;
    n.degree = s.degree;
    for (const auto& p : s.controlPoints) n.control.push_back({p.x, p.y});
    n.knots = s.knots;
    n.weights = s.weights;
    for (const auto& p : s.fitPoints) n.fit.push_back({p.x, p.y});
    // The second argument is fuzzed too and may be zero, negative or NaN.
    EvaluateNurbs(n, in.Double());

    cadctl::Drawing d;
    cadctl::Entity e;
    e.kind = cadctl::EntityKind::kSpline;
    e.geometry = s;
    d.entities.push_back(e);
    DrawAt(d, 100);
    return 0;
}

int FuzzProxyGraphic(const std::uint8_t* data, std::size_t size) {
    // The input is the proxy graphics stream itself, drawn as the reader draws it: its
    // entities in a block, referred to from model space.
    cadctl::dxf::ProxyGraphicNames names;
    names.layers = {"0", "WALLS"};
    names.linetypes = {"CONTINUOUS", "DASHED"};
    cadctl::Drawing d;
    for (const std::string& n : names.layers) {
        cadctl::Layer l;
        l.name = n;
        d.layers.push_back(l);
    }
    cadctl::Block b;
    b.name = "*<proxy graphics 1>";
    b.proxyGraphics = true;
    b.entities = cadctl::dxf::ProxyGraphicEntities(
        std::string_view(reinterpret_cast<const char*>(data), size), names, 20000);
    d.blocks.push_back(std::move(b));
    // Runs once the layers and the block are in their tables, before the insert is drawn.
    d.IndexTables();
    cadctl::Entity e;
    e.kind = cadctl::EntityKind::kInsert;
    e.typeName = "MULTILEADER";
    cadctl::InsertGeom ins;
    // Must equal the block's name above; otherwise the insert would not refer to the decoded
    // entities.
    ins.block = "*<proxy graphics 1>";
    e.geometry = ins;
    d.entities.push_back(e);
    DrawAt(d, 32);
    return 0;
}

// Any bytes as a DXF file, through the whole view: read, built under a budget (as the
// view builds it: hidden layers kept, in two parts when there are entities enough) and
// framed at two zooms. Run with -rss_limit_mb=2048 -malloc_limit_mb=2048: no input may
// make the build take more than a 32-bit process has.
int FuzzScene(const std::uint8_t* data, std::size_t size) {
    cadctl::Drawing d;
    std::string error;
    if (!cadctl::ReadDxf(std::string_view(reinterpret_cast<const char*>(data), size), d, error)) return 0;
    BuildBudget budget;
    budget.maxBytes = size_t{64} << 20;
    budget.maxVisits = 1'000'000;
    SceneOptions o;
    o.budget = &budget;
    o.hiddenLayers = true;
    const size_t half = d.entities.size() / 2;
    // With 0 or 1 entities half is 0 and the first build takes all. With 5, half is 2: the first
    // build takes entities 0 and 1, the second 2 to 4.
    o.entityCount = half ? half : d.entities.size();
    SceneStats stats;
    DisplayList first = BuildScene(d, o, &stats);
    DisplayList second;
    if (half) {
        o.firstEntity = half;
        o.entityCount = d.entities.size() - half;
        // Carried over so that both parts are built with the same tolerance and far length, as
        // parts of one picture.
        o.chordTolerance = first.chordTolerance;
        o.farLength = first.farLength;
        second = BuildScene(d, o, &stats);
    }
    // Both lists together are held to the one limit, with 16 MiB of slack: more than 80 MiB traps,
    // which the fuzzer reports as a crash.
    if (first.MemoryBytes() + second.MemoryBytes() > budget.maxBytes + (size_t{16} << 20)) __builtin_trap();
    for (const DisplayList* list : {&first, &second}) {
        Viewport v;
        v.width = 320;
        v.height = 200;
        // Both parts use the first one's bounds, so the second may lie partly or wholly outside
        // the viewport. Without a second build its list is empty and is framed all the same.
        v.Fit(first.bounds);
        Frame frame;
        PrepareFrame(*list, v, FrameOptions(), frame);
        v.ZoomAt({100, 50}, 40);
        PrepareFrame(*list, v, FrameOptions(), frame);
    }
    return 0;
}
