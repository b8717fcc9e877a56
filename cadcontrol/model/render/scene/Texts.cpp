#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "../MText.h"
#include "Builder.h"

namespace cadctl::render {

// TEXT and ATTRIB (an invisible attribute is not drawn).
void Builder::DrawText(const Entity& e, const Style& s, const Context&, const Affine& ocs) {
    const auto* g = e.As<TextGeom>();
    if (!g) return;
    if (e.kind == EntityKind::kAttrib && (g->attribFlags & 1)) return Hide("invisible attribute");
    TextItem t = FromText(*g, FontOf(g->style));
    if (!g->marks.empty() && o_.texts) TextMarks(s, g->marks, t, ocs);
    Text(s, std::move(t), ocs);
}

// An ATTDEF shows its tag in model space; inside blocks the references' ATTRIBs show.
void Builder::DrawAttdef(const Entity& e, const Style& s, const Context& ctx, const Affine& ocs) {
    const auto* g = e.As<TextGeom>();
    if (!g || ctx.depth > 0 || (g->attribFlags & 1)) return;
    TextGeom tag = *g;
    tag.text = g->tag;
    Text(s, FromText(tag, FontOf(g->style)), ocs);
}

void Builder::DrawMText(const Entity& e, const Style& s, const Context& ctx, const Affine&) {
    const auto* mg = e.As<MTextGeom>();
    if (!mg) return;
    const MTextGeom& g = *mg;
    MTextStyle base;
    base.height = g.height > 0 ? g.height : 1;
    base.font = FontOf(g.style);
    std::vector<MTextParagraph> paras = ParseMText(g.text, base);
    const MTextColumnLayout columns = ColumnsOf(g);
    MTextLayout lay = LayoutMText(paras, g.refWidth, g.attachment, g.lineSpacingFactor, o_.measure,
                                  columns.count ? &columns : nullptr);
    const double rot = g.hasDirection && (g.xDirection.x != 0 || g.xDirection.y != 0)
                           ? std::atan2(g.xDirection.y, g.xDirection.x)
                           : Rad(g.rotation);
    const Affine frame = Affine::Rotation(rot).Then(Affine::Translate(g.insert.x, g.insert.y)).Then(ctx.xf);
    // Behind the text its background (90: 1 filled in colour 63, 2 in the drawing's
    // background colour), reaching past the frame by the border factor (45) times the
    // height; around it the text frame (90: 16).
    // A column each (the frame as high as the defined height where that is more, for
    // texts hanging from their top).
    std::vector<std::pair<Vec2, Vec2>> boxes;
    if (!lay.texts.empty() && (g.backgroundFlags & 19)) {
        Vec2 lo = lay.frameMin;
        const Vec2 hi = lay.frameMax;
        if ((g.attachment - 1) / 3 == 0 && g.definedHeight > hi.y - lo.y &&
            g.definedHeight < 1e6 * base.height)
            lo.y = hi.y - g.definedHeight;
        const int n = columns.count ? columns.count : 1;
        const double w = columns.count ? columns.width : hi.x - lo.x;
        for (int c = 0; c < n; ++c) {
            const double x0 = lo.x + c * (w + (columns.count ? columns.gutter : 0));
            boxes.push_back({{x0, lo.y}, {x0 + w, hi.y}});
        }
    }
    if (g.backgroundFlags & 3) {
        const double border = std::clamp(g.backgroundScale, 1.0, 5.0) - 1;
        const double pad = border * base.height / 2;
        Style bs = s;
        bs.pattern = 0;
        const bool useBackground = (g.backgroundFlags & 2) != 0;
        if (!useBackground) bs.color = Resolve(g.backgroundColor, -1, s.color, ctx.byBlock.color);
        for (const auto& [lo, hi] : boxes) {
            const Vec2 a{lo.x - pad, lo.y - pad}, b{hi.x + pad, hi.y + pad};
            Fill(bs, {{a, {b.x, a.y}, b, {a.x, b.y}}}, frame, false, useBackground);
        }
    }
    if (g.backgroundFlags & 16) {
        Style fs = s;
        fs.pattern = 0;
        for (const auto& [a, b] : boxes) Stroke(fs, {a, {b.x, a.y}, b, {a.x, b.y}}, frame, true);
    }
    for (const PlacedText& pt : lay.texts) {
        TextItem t;
        t.at = pt.baseline;
        t.height = pt.style.height;
        t.widthFactor = pt.style.widthFactor;
        t.oblique = pt.style.oblique;
        t.text = pt.text;
        t.font = pt.style.font;
        t.bold = pt.style.bold;
        t.italic = pt.style.italic;
        Style rs = s;
        if (pt.style.aci >= 0 || pt.style.trueColor >= 0)
            rs.color = Resolve(pt.style.trueColor >= 0 ? 1 : pt.style.aci, pt.style.trueColor, s.color,
                               ctx.byBlock.color);
        Text(rs, std::move(t), frame);
    }
    for (const PlacedLine& pl : lay.lines) {
        Style rs = s;
        rs.pattern = 0;
        if (pl.aci >= 0 || pl.trueColor >= 0)
            rs.color = Resolve(pl.trueColor >= 0 ? 1 : pl.aci, pl.trueColor, s.color, ctx.byBlock.color);
        Stroke(rs, {pl.a, pl.b}, frame, false);
    }
}

TextItem Builder::FromText(const TextGeom& g, const std::string& font) const {
    TextItem t;
    t.height = g.height;
    t.rotation = Rad(g.rotation);
    t.widthFactor = g.widthFactor > 0 && g.widthFactor < 100 ? g.widthFactor : 1;
    t.oblique = g.oblique;
    t.mirrorX = (g.generation & 2) != 0;
    t.mirrorY = (g.generation & 4) != 0;
    t.text = g.text;
    t.font = font;
    const bool aligned = g.hasAlign && (g.hAlign != 0 || g.vAlign != 0);
    t.at = V(aligned ? g.align : g.insert);
    if (!aligned) return t;
    switch (g.hAlign) {
        case 1:
            t.hAlign = 1;
            break;
        case 2:
            t.hAlign = 2;
            break;
        case 4:
            t.hAlign = 1;
            t.vAlign = 2;
            break;
        case 3:
        case 5: {
            // Between the two points: centred, the width (and for "aligned" the height)
            // stretched to fit.
            const Vec2 a = V(g.insert), b = V(g.align);
            const double dist = Length(b - a);
            const double em = Advance(t);
            const double adv = em * g.height;
            t.at = (a + b) * 0.5;
            t.hAlign = 1;
            if (dist > 0) t.rotation = std::atan2(b.y - a.y, b.x - a.x);
            if (dist > 0 && adv > 0) {
                if (g.hAlign == 3)  // aligned: the height follows, the width factor stays
                    t.height = dist / (em * t.widthFactor);
                else  // fit: the width factor follows, the height stays
                    t.widthFactor = dist / adv;
            }
            break;
        }
        default:
            break;
    }
    if (g.hAlign != 4) t.vAlign = static_cast<std::uint8_t>(std::clamp(g.vAlign, 0, 3));
    return t;
}

// The %%u and %%o switches of a single-line text: lines under and over the runs
// they cover (each mark toggles one of them; an open one runs to the end), drawn
// in the text's frame as the view places the text (estimated advances).
void Builder::TextMarks(const Style& s, const std::vector<TextMark>& marks, const TextItem& t,
                        const Affine& xf) {
    if (!(t.height > 0) || !std::isfinite(t.height) || t.text.empty()) return;
    const double unit = t.height * t.widthFactor;
    const double w = Advance(t) * unit;
    const double x0 = t.hAlign == 0 ? 0 : t.hAlign == 1 ? -w / 2 : -w;
    const double base = t.vAlign == 1   ? 0.3 * t.height
                        : t.vAlign == 2 ? -t.height / 2
                        : t.vAlign == 3 ? -t.height
                                        : 0;
    const Affine frame = Affine::Rotation(t.rotation).Then(Affine::Translate(t.at.x, t.at.y)).Then(xf);
    auto xAt = [&](uint32_t offset) {
        const size_t n = std::min<size_t>(offset, t.text.size());
        return x0 + Advance(t, std::string_view(t.text).substr(0, n)) * unit;
    };
    Style ls = s;
    ls.pattern = 0;
    for (bool over : {false, true}) {
        const double y = base + (over ? 1.1 : -0.15) * t.height;
        bool on = false;
        double from = 0;
        auto line = [&](double a, double b) {
            if (!(b > a)) return;
            Vec2 p{a, y}, q{b, y};
            if (t.mirrorX) p.x = -p.x, q.x = -q.x;
            if (t.mirrorY) p.y = -p.y, q.y = -q.y;
            Stroke(ls, {p, q}, frame, false);
        };
        for (const TextMark& m : marks) {
            if (m.overline != over) continue;
            if (on) line(from, xAt(m.offset));
            on = !on;
            from = xAt(m.offset);
        }
        if (on) line(from, x0 + w);
    }
}

std::string Builder::FontOf(const std::string& styleName) const {
    const TextStyle* st = d_.FindStyle(styleName);
    if (!st) return std::string();
    if (!st->fontFamily.empty()) return st->fontFamily;
    std::string f = st->font;
    std::string lower;
    for (char c : f) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // TrueType files are named by their face (arial.ttf -> Arial); shape fonts (.shx)
    // and unknown files get the default face, which has Chinese glyphs.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".ttf") == 0) {
        std::string face = f.substr(0, f.size() - 4);
        if (!face.empty()) face[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(face[0])));
        return face;
    }
    return std::string();
}

}  // namespace cadctl::render
