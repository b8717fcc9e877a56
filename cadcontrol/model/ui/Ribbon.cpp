/*
 * Holds the toolbar's fixed table of tools with their icons, and computes where the buttons go and
 * which one a point hits. MakeGroups builds the icons from small stroke helpers; RibbonGroups runs
 * it once, clamps the points into the icon box and hands out the same table from then on.
 * LayoutRibbon measures those groups with MetricsForDpi, collapses some if the width is short, and
 * emits boxes that refer back by group and tool index, so they depend on the table's order.
 * HitButton then works on that layout alone.
 */
#include "Ribbon.h"

#include <algorithm>
#include <cmath>

namespace cadctl::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Strokes = std::vector<IconStroke>;

IconStroke Line(double x0, double y0, double x1, double y1, bool accent = false) {
    IconStroke s;
    s.points = {{x0, y0}, {x1, y1}};
    s.accent = accent;
    return s;
}

IconStroke Poly(std::vector<Point2> pts, bool closed = false, bool filled = false, bool accent = false) {
    IconStroke s;
    s.points = std::move(pts);
    s.closed = closed;
    s.filled = filled;
    s.accent = accent;
    return s;
}

// An arc from a0 to a1 (degrees, counter-clockwise on the screen, y down).
IconStroke Arc(double cx, double cy, double r, double a0, double a1, bool accent = false) {
    IconStroke s;
    // One segment for each full 15 degrees, but at least 4: a full circle gets 24, a 30 degree arc
    // 4. fabs allows a1 below a0, as in the polyline icon, whose arc runs from 180 down to 0 over
    // the top.
    const int n = std::max(4, static_cast<int>(std::fabs(a1 - a0) / 15));
    for (int i = 0; i <= n; ++i) {
        const double a = (a0 + (a1 - a0) * i / n) * kPi / 180;
        // The sine is subtracted because y grows downwards: 90 degrees lies above the centre.
        s.points.push_back({cx + r * std::cos(a), cy - r * std::sin(a)});
    }
    s.accent = accent;
    return s;
}

IconStroke Circle(double cx, double cy, double r, bool filled = false, bool accent = false) {
    IconStroke s = Arc(cx, cy, r, 0, 360, accent);
    // At 360 degrees the last point repeats the first; closed already stands for that joining
    // edge, so 24 distinct points remain.
    s.points.pop_back();
    s.closed = true;
    s.filled = filled;
    return s;
}

IconStroke Dot(double x, double y, bool accent = true) { return Circle(x, y, 1.2, true, accent); }

// A filled arrowhead at (x, y) pointing along (dx, dy).
IconStroke Arrow(double x, double y, double dx, double dy) {
    // A direction of any length will do, as it is brought to 1 here, but (0, 0) must not be
    // passed: it would divide by zero.
    const double l = std::hypot(dx, dy);
    dx /= l;
    dy /= l;
    // The tip is (x, y) itself; the base lies 3 units back and 1.3 to either side. Arrow(8, 1, 0,
    // -1) gives (8, 1), (9.3, 4) and (6.7, 4), which points up.
    return Poly({{x, y},
                 {x - 3 * dx - 1.3 * dy, y - 3 * dy + 1.3 * dx},
                 {x - 3 * dx + 1.3 * dy, y - 3 * dy - 1.3 * dx}},
                true, true);
}

// h is the height, 0.7 h the width. At 0.6 h down the legs stand at 0.14 h and 0.56 h, so a bar
// from 0.15 h to 0.55 h just meets them.
Strokes TextGlyph(double x, double y, double h) {
    // A capital A of strokes.
    return {Poly({{x, y + h}, {x + h * 0.35, y}, {x + h * 0.7, y + h}}),
            Line(x + h * 0.15, y + h * 0.6, x + h * 0.55, y + h * 0.6)};
}

Strokes Join(std::initializer_list<Strokes> parts) {
    Strokes out;
    for (const Strokes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The coordinates are tuned to one another, so moving a stroke means moving those that touch it.
// Group and tool positions become the indices in GroupBox and ButtonBox, and the groups at the end
// are the first to collapse.
std::vector<Group> MakeGroups() {
    std::vector<Group> g;
    g.push_back(
        {"Draw",
         "绘图",
         {
             {"RECENT",
              "Recent files",
              "最近的文件",
              {Poly({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}, true), Circle(8, 9, 3.5, false, true),
               Poly({{8, 7}, {8, 9}, {10, 10}}, false, false, true)}},
             {"LINE", "Line", "直线", {Line(2, 13, 14, 3), Dot(2, 13), Dot(14, 3)}},
             {"PLINE",
              "Polyline",
              "多段线",
              {Poly({{1, 13}, {5, 4}, {10, 11}}), Arc(12.5, 11, 2.5, 180, 0), Dot(1, 13), Dot(15, 11)}},
             {"RECTANG",
              "Rectangle",
              "矩形",
              {Poly({{2, 4}, {14, 4}, {14, 12}, {2, 12}}, true), Dot(2, 12), Dot(14, 4)}},
             {"POLYGON",
              "Polygon",
              "正多边形",
              {Poly({{8, 1.5}, {14, 5.5}, {12, 14}, {4, 14}, {2, 5.5}}, true), Dot(8, 8)}},
             {"CIRCLE", "Circle", "圆", {Circle(8, 8, 6), Dot(8, 8), Line(8, 8, 14, 8, true)}},
             {"ARC", "Arc", "圆弧", {Arc(8, 11, 6, 0, 180), Dot(2, 11), Dot(8, 5), Dot(14, 11)}},
             {"ELLIPSE",
              "Ellipse",
              "椭圆",
              {[] {
                   // i stops at 23, in steps of 15 degrees, since closed supplies the edge back to
                   // the start.
                   IconStroke s;
                   for (int i = 0; i < 24; ++i)
                       s.points.push_back(
                           {8 + 6.5 * std::cos(i * kPi / 12), 8 + 3.8 * std::sin(i * kPi / 12)});
                   s.closed = true;
                   return s;
               }(),
               Dot(8, 8)}},
             {"SPLINE",
              "Spline",
              "样条曲线",
              {[] {
                   // One sine period from x = 1 to 15, subtracted as y grows downwards: t = 0.25
                   // gives (4.5, 3) and t = 0.75 gives (11.5, 13), where the dots are set. The
                   // stroke stays open, so its 17 points include both ends.
                   IconStroke s;
                   for (int i = 0; i <= 16; ++i) {
                       const double t = i / 16.0;
                       s.points.push_back({1 + 14 * t, 8 - 5 * std::sin(t * 2 * kPi)});
                   }
                   return s;
               }(),
               Dot(1, 8), Dot(4.5, 3), Dot(11.5, 13), Dot(15, 8)}},
             {"POINT", "Point", "点", {Line(4, 8, 12, 8), Line(8, 4, 8, 12), Dot(8, 8)}},
             {"HATCH",
              "Hatch",
              "图案填充",
              {Poly({{2, 2}, {14, 2}, {14, 14}, {2, 14}}, true), Line(2, 8, 8, 2, true),
               Line(2, 14, 14, 2, true), Line(8, 14, 14, 8, true)}},
             {"REVCLOUD",
              "Revision cloud",
              "修订云线",
              {Arc(4, 6, 2.5, 60, 240), Arc(8, 4, 2.5, 20, 160), Arc(12, 6, 2.5, -60, 120),
               Arc(11, 11, 2.5, -150, 30), Arc(6, 11, 2.5, 180, 330)}},
             {"INSERT",
              "Insert block",
              "插入块",
              {Poly({{5, 5}, {14, 5}, {14, 14}, {5, 14}}, true), Line(1, 1, 8, 8, true), Arrow(8, 8, 1, 1)}},
             {"BLOCK",
              "Make block",
              "创建块",
              {Poly({{2, 2}, {14, 2}, {14, 14}, {2, 14}}, true), Circle(6, 6, 2, false, true),
               Line(8, 12, 12, 8, true), Line(9, 6, 12, 6)}},
         }});
    // ROTATE's arrow tip (13.2, 5) is the start of its arc: 30 degrees on radius 6 around (8, 8)
    // is (8 + 5.2, 8 - 3). Another radius or angle needs a new tip.
    g.push_back(
        {"Modify",
         "修改",
         {
             {"MOVE",
              "Move",
              "移动",
              {Line(8, 1, 8, 15), Line(1, 8, 15, 8), Arrow(8, 1, 0, -1), Arrow(8, 15, 0, 1),
               Arrow(1, 8, -1, 0), Arrow(15, 8, 1, 0)}},
             {"COPY",
              "Copy",
              "复制",
              {Poly({{1, 1}, {10, 1}, {10, 10}, {1, 10}}, true),
               Poly({{6, 6}, {15, 6}, {15, 15}, {6, 15}}, true, false, true)}},
             {"ROTATE", "Rotate", "旋转", {Arc(8, 8, 6, 30, 330), Arrow(13.2, 5, 0.5, 1), Dot(8, 8)}},
             {"SCALE",
              "Scale",
              "缩放",
              {Poly({{1, 9}, {7, 9}, {7, 15}, {1, 15}}, true),
               Poly({{1, 1}, {15, 1}, {15, 15}, {1, 15}}, true, false, true), Line(7, 9, 13, 3),
               Arrow(13, 3, 1, -1)}},
             {"MIRROR",
              "Mirror",
              "镜像",
              {Line(8, 1, 8, 15, true), Poly({{1, 4}, {6, 8}, {1, 12}}, true),
               Poly({{15, 4}, {10, 8}, {15, 12}}, true)}},
             {"OFFSET", "Offset", "偏移", {Arc(8, 14, 6, 0, 180), Arc(8, 14, 10, 15, 165, true)}},
             {"TRIM",
              "Trim",
              "修剪",
              {Line(8, 1, 8, 15, true), Line(1, 8, 8, 8), Line(10, 5, 14, 11), Line(14, 5, 10, 11)}},
             {"EXTEND", "Extend", "延伸", {Line(14, 1, 14, 15, true), Line(1, 8, 9, 8), Arrow(13, 8, 1, 0)}},
             {"ERASE",
              "Erase",
              "删除",
              {Poly({{3, 4}, {13, 4}, {12, 15}, {4, 15}}, true), Line(2, 4, 14, 4), Line(6, 2, 10, 2),
               Line(6, 7, 6, 13, true), Line(10, 7, 10, 13, true)}},
             {"EXPLODE",
              "Explode",
              "分解",
              {Poly({{5, 5}, {11, 5}, {11, 11}, {5, 11}}, true), Line(1, 1, 4, 4, true),
               Line(15, 1, 12, 4, true), Line(1, 15, 4, 12, true), Line(15, 15, 12, 12, true)}},
         }});
    // At 45 degrees a radius of 6 reaches 4.24 along each axis, hence the tip (12.2, 3.8) on the
    // circle in the radius and diameter icons. DIMANGULAR's arc starts at its arrow tip (11, 14),
    // 9 to the right of the corner.
    g.push_back(
        {"Annotate",
         "注释",
         {
             {"TEXT", "Text", "单行文字", Join({TextGlyph(3, 3, 10), {Line(1, 15, 15, 15, true)}})},
             {"MTEXT", "Paragraph text", "多行文字",
              Join({TextGlyph(1, 1, 7),
                    {Line(9, 3, 15, 3), Line(9, 7, 15, 7), Line(1, 11, 15, 11), Line(1, 15, 11, 15)}})},
             {"DIMLINEAR",
              "Linear dimension",
              "线性标注",
              {Line(2, 2, 2, 12), Line(14, 2, 14, 12), Line(2, 10, 14, 10, true), Arrow(2, 10, -1, 0),
               Arrow(14, 10, 1, 0), Line(6, 6, 10, 6)}},
             {"DIMALIGNED",
              "Aligned dimension",
              "对齐标注",
              {Line(2, 14, 14, 2, true), Arrow(2, 14, -1, 1), Arrow(14, 2, 1, -1), Line(1, 9, 5, 13),
               Line(9, 1, 13, 5)}},
             {"DIMRADIUS",
              "Radius dimension",
              "半径标注",
              {Circle(8, 8, 6), Line(8, 8, 12.2, 3.8, true), Arrow(12.2, 3.8, 1, -1), Dot(8, 8)}},
             {"DIMDIAMETER",
              "Diameter dimension",
              "直径标注",
              {Circle(8, 8, 6), Line(3.8, 12.2, 12.2, 3.8, true), Arrow(12.2, 3.8, 1, -1),
               Arrow(3.8, 12.2, -1, 1)}},
             {"DIMANGULAR",
              "Angular dimension",
              "角度标注",
              {Line(2, 14, 15, 14), Line(2, 14, 11, 3), Arc(2, 14, 9, 0, 50, true), Arrow(11, 14, 0, 1)}},
             {"LEADER",
              "Leader",
              "引线",
              {Poly({{2, 14}, {9, 5}, {15, 5}}), Arrow(2, 14, -1, 1), Line(10, 2, 15, 2, true)}},
         }});
    g.push_back(
        {"Layers",
         "图层",
         {
             {"LAYER",
              "Layers panel",
              "图层面板",
              {Poly({{8, 1}, {15, 4}, {8, 7}, {1, 4}}, true, false, true), Poly({{1, 8}, {8, 11}, {15, 8}}),
               Poly({{1, 12}, {8, 15}, {15, 12}})}},
             {"PROPERTIES",
              "Properties panel",
              "特性面板",
              {Poly({{2, 1}, {14, 1}, {14, 15}, {2, 15}}, true), Line(4, 4, 7, 4, true), Line(9, 4, 12, 4),
               Line(4, 8, 7, 8, true), Line(9, 8, 12, 8), Line(4, 12, 7, 12, true), Line(9, 12, 12, 12)}},
         }});
    // ZOOMIN and ZOOMOUT share lens and handle and differ by the upright bar alone, so change them
    // together.
    g.push_back({"View",
                 "视图",
                 {
                     {"ZOOMEXTENTS",
                      "Zoom extents",
                      "范围缩放",
                      {Poly({{1, 5}, {1, 1}, {5, 1}}), Poly({{11, 1}, {15, 1}, {15, 5}}),
                       Poly({{15, 11}, {15, 15}, {11, 15}}), Poly({{5, 15}, {1, 15}, {1, 11}}),
                       Poly({{5, 5}, {11, 5}, {11, 11}, {5, 11}}, true, false, true)}},
                     {"ZOOMIN",
                      "Zoom in",
                      "放大",
                      {Circle(7, 7, 5), Line(11, 11, 15, 15), Line(4.5, 7, 9.5, 7, true),
                       Line(7, 4.5, 7, 9.5, true)}},
                     {"ZOOMOUT",
                      "Zoom out",
                      "缩小",
                      {Circle(7, 7, 5), Line(11, 11, 15, 15), Line(4.5, 7, 9.5, 7, true)}},
                     {"PAN",
                      "Pan",
                      "平移",
                      {Poly({{5, 15},
                             {3, 9},
                             {4, 8},
                             {6, 10},
                             {6, 3},
                             {8, 3},
                             {8, 8},
                             {8, 2},
                             {10, 2},
                             {10, 8},
                             {10, 3},
                             {12, 3},
                             {12, 9},
                             {12, 5},
                             {14, 5},
                             {13, 15}},
                            true)}},
                 }});
    // AREA lists the same four corners twice, first filled in the accent colour and then as an ink
    // outline, so the outline ends up on top when strokes are drawn in order.
    g.push_back(
        {"Measure",
         "测量",
         {
             {"DIST",
              "Distance",
              "距离",
              {Line(1, 12, 15, 12), Line(1, 9, 1, 15), Line(15, 9, 15, 15), Line(4, 12, 4, 14),
               Line(8, 12, 8, 15), Line(12, 12, 12, 14), Line(2, 5, 14, 5, true), Arrow(2, 5, -1, 0),
               Arrow(14, 5, 1, 0)}},
             {"AREA",
              "Area",
              "面积",
              {Poly({{2, 3}, {12, 1}, {15, 10}, {6, 15}}, true, true, true),
               Poly({{2, 3}, {12, 1}, {15, 10}, {6, 15}}, true)}},
             {"MEASUREANGLE",
              "Angle",
              "角度",
              {Line(2, 14, 15, 14), Line(2, 14, 12, 2), Arc(2, 14, 7, 0, 50, true)}},
             {"MEASURERADIUS",
              "Radius",
              "半径",
              {Arc(8, 8, 6, -60, 200), Line(8, 8, 14, 8, true), Dot(8, 8)}},
             {"LIST",
              "List",
              "列表",
              {Line(5, 3, 15, 3), Line(5, 8, 15, 8), Line(5, 13, 15, 13), Dot(2, 3), Dot(2, 8), Dot(2, 13)}},
             {"ID",
              "Point coordinates",
              "点坐标",
              {Line(1, 15, 15, 15), Line(1, 15, 1, 1), Line(1, 6, 10, 6, true), Line(10, 6, 10, 15, true),
               Dot(10, 6)}},
         }});
    return g;
}

// Folds ASCII letters to upper case, so "line" matches "LINE". The size test comes first and also
// keeps b[i] in range.
bool SameCommand(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

const std::vector<Group>& RibbonGroups() {
    // Built on the first call and not changed afterwards, so references to the groups, and the
    // pointers FindTool returns, stay valid while the program runs. C++ guarantees a single
    // initialisation even if several threads make the first call at once.
    static const std::vector<Group> groups = [] {
        std::vector<Group> g = MakeGroups();
        // Marks drawn at the edge of the box stay inside it.
        for (Group& group : g)
            for (Tool& t : group.tools)
                for (IconStroke& s : t.icon)
                    for (Point2& p : s.points) {
                        // Moves single points, not the whole stroke, so a shape over the edge is
                        // flattened there: a dot centred at x = 15 reaches 16.2 and is cut to 16.
                        p.x = std::clamp(p.x, 0.0, 16.0);
                        p.y = std::clamp(p.y, 0.0, 16.0);
                    }
        return g;
    }();
    return groups;
}

// The first match in table order wins, so command names must stay unique across the groups.
const Tool* FindTool(const std::string& command) {
    for (const Group& g : RibbonGroups())
        for (const Tool& t : g.tools)
            if (SameCommand(t.command, command)) return &t;
    return nullptr;
}

RibbonMetrics MetricsForDpi(int dpi) {
    if (dpi <= 0) dpi = 96;
    auto s = [dpi](int v) { return (v * dpi + 48) / 96; };
    RibbonMetrics m;
    m.button = s(24);
    m.gap = s(2);
    m.groupGap = s(8);
    m.labelHeight = s(14);
    m.padding = s(3);
    // Summed from the rounded parts so that they fit exactly: at 120 DPI 4 + 30 + 3 + 18 is 55,
    // while scaling the 43 of 96 DPI in one go would give 54, a pixel short.
    m.height = m.padding + m.button + m.gap + m.labelHeight;
    return m;
}

RibbonLayout LayoutRibbon(int width, int dpi, const std::vector<int>& labelWidths) {
    RibbonLayout out;
    out.metrics = MetricsForDpi(dpi);
    const RibbonMetrics& m = out.metrics;
    const std::vector<Group>& groups = RibbonGroups();
    const size_t n = groups.size();
    auto label = [&](size_t i) { return i < labelWidths.size() ? std::max(0, labelWidths[i]) : 0; };
    std::vector<int> full(n), small(n);
    for (size_t i = 0; i < n; ++i) {
        const int count = static_cast<int>(groups[i].tools.size());
        // There is one gap fewer than buttons: Draw's 14 tools at 96 DPI take 14 * 24 + 13 * 2 =
        // 362 pixels. A label wider than that sets the width instead.
        full[i] = std::max(count * m.button + (count - 1) * m.gap, label(i));
        small[i] = std::max(m.button, label(i));
    }
    std::vector<bool> collapsed(n, false);
    // Must add up just as the placing loop below does: padding on the left, and a group gap
    // between groups but not after the last.
    auto total = [&]() {
        int w = m.padding;
        for (size_t i = 0; i < n; ++i)
            w += (collapsed[i] ? small[i] : full[i]) + (i + 1 < n ? m.groupGap : 0);
        return w;
    };
    // Collapses one group per pass and measures again, so it stops at the first state that fits.
    // At 96 DPI with no label widths given, the open groups need 1175; in 1100 Measure shrinks
    // from 154 to 24, the total becomes 1045 and the rest stay open. k is lowered inside the test,
    // so the body sees n - 1 down to 0.
    for (size_t k = n; k-- > 0 && total() > width;) collapsed[k] = true;
    int x = m.padding;
    for (size_t i = 0; i < n; ++i) {
        GroupBox g;
        g.group = i;
        g.x = x;
        g.collapsed = collapsed[i];
        g.width = collapsed[i] ? small[i] : full[i];
        out.groups.push_back(g);
        if (collapsed[i]) {
            // The single button is centred when the label is wider: in a group width of 40 a
            // button of 24 starts 8 in.
            out.buttons.push_back({i, -1, x + (g.width - m.button) / 2, m.padding, m.button});
        } else {
            const int count = static_cast<int>(groups[i].tools.size());
            const int used = count * m.button + (count - 1) * m.gap;
            // Differs from x only when the label is wider than the buttons: Layers uses 50 at 96
            // DPI, so a label of 60 shifts them by 5.
            int bx = x + (g.width - used) / 2;
            for (int t = 0; t < count; ++t) {
                out.buttons.push_back({i, t, bx, m.padding, m.button});
                bx += m.button + m.gap;
            }
        }
        x += g.width + m.groupGap;
    }
    return out;
}

// Right and lower edges count as outside, and gaps hit nothing: at 96 DPI a button at x = 3 covers
// 3 to 26 and the next starts at 29. The result points into layout.buttons, so it must not outlive
// the layout or a change to that vector.
const ButtonBox* HitButton(const RibbonLayout& layout, int x, int y) {
    for (const ButtonBox& b : layout.buttons)
        if (x >= b.x && x < b.x + b.size && y >= b.y && y < b.y + b.size) return &b;
    return nullptr;
}

std::string Tooltip(const Tool& tool, bool chinese) {
    return (chinese ? tool.chinese : tool.english) + " (" + tool.command + ")";
}

}  // namespace cadctl::ui
