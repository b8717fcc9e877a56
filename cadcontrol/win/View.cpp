#include "View.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Chrome.h"
#include "Ids.h"
#include "Interaction.h"
#include "Module.h"
#include "SidePanels.h"
#include "TextMeasure.h"
#include "ViewScene.h"
#include "Utf.h"
#include "Xml.h"
#include "render/Scene.h"
#include "velmora/win/Owned.h"

using namespace velmora::win;
namespace render = cadctl::render;

namespace {

const wchar_t kViewClass[] = L"VelmoraCadView";
// Nonzero once this module has registered the window class, which also tells UnregisterViewClass
// that there is something to undo.
ATOM g_viewAtom = 0;

// Copies UTF-16 units one to one, which is right because wchar_t has 16 bits on Windows; a
// surrogate pair stays two units.
std::wstring Wide(const std::string& utf8) {
    std::u16string u = cadctl::Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

// A face that has Chinese glyphs, found once by asking GDI for GB2312 fonts.
int CALLBACK OnFont(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
    auto* faces = reinterpret_cast<std::vector<std::wstring>*>(param);
    if (lf->lfFaceName[0] != L'@') faces->push_back(lf->lfFaceName);  // '@': vertical variants
    // A nonzero result continues the enumeration; 0 would stop it after this face.
    return 1;
}

// Takes the first of the preferred faces that is installed, else the first face GDI reported, else
// the name SimSun, which GDI replaces by a similar font if it is missing. The result is static, so
// a font installed later is not noticed until the module is loaded again.
const std::wstring& TextFace() {
    static std::wstring face;
    if (face.empty()) {
        std::vector<std::wstring> faces;
        WindowDc dc(nullptr);
        LOGFONTW lf = {};
        lf.lfCharSet = GB2312_CHARSET;
        EnumFontFamiliesExW(dc.get(), &lf, OnFont, reinterpret_cast<LPARAM>(&faces), 0);
        for (const wchar_t* preferred : {L"Microsoft YaHei", L"WenQuanYi Micro Hei", L"SimSun"}) {
            if (std::find(faces.begin(), faces.end(), preferred) != faces.end()) {
                face = preferred;
                break;
            }
        }
        if (face.empty()) face = faces.empty() ? L"SimSun" : faces.front();
    }
    return face;
}

// The nearest integer by the SSE2 conversion: no x87 control-word change, no runtime call.
int Round(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }

// Swaps red and blue: Rgb has red in the high byte, COLORREF has it in the low one. 0x0078D7
// becomes RGB(0, 120, 215), which is 0x00D77800. Pixels of a 32-bit DIB use the Rgb order, so
// direct writes take the value without this step.
COLORREF Ref(render::Rgb rgb) { return RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

// From 0x2E80 on come the CJK blocks. Surrogate halves start at 0xD800, so characters beyond the
// 16-bit range count as wide too. One such character is enough to switch the face of the whole
// text.
bool HasWide(const std::wstring& t) {
    for (wchar_t c : t)
        if (c >= 0x2E80) return true;
    return false;
}

// GDI objects of one frame, made once per kind.
class GdiCache {
  public:
    explicit GdiCache(HDC dc) : dc_(dc) {}

    HPEN Pen(render::Rgb rgb, int width) {
        auto& p = pens_[{rgb, width}];
        if (!p) {
            if (width <= 1) {
                p.reset(CreatePen(PS_SOLID, 1, Ref(rgb)));
            } else {
                LOGBRUSH lb = {BS_SOLID, Ref(rgb), 0};
                p.reset(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                     static_cast<DWORD>(width), &lb, 0, nullptr));
            }
        }
        return p.get();
    }
    HBRUSH Brush(render::Rgb rgb) {
        auto& b = brushes_[rgb];
        if (!b) b.reset(CreateSolidBrush(Ref(rgb)));
        return b.get();
    }
    HFONT Font(const std::wstring& face, int height, int width, int angle, bool bold, bool italic) {
        auto& f = fonts_[std::make_tuple(face, height, width, angle, bold, italic)];
        if (!f) f.reset(CreateDrawnFont(face, height, width, angle, bold, italic));
        return f.get();
    }
    // The average character width of a face at a height (for width factors).
    int AverageWidth(const std::wstring& face, int height) {
        auto it = widths_.find({face, height});
        if (it != widths_.end()) return it->second;
        TEXTMETRICW tm = {};
        {
            SelectScope s(dc_, Font(face, height, 0, 0, false, false));
            GetTextMetricsW(dc_, &tm);
        }
        return widths_[{face, height}] = std::max<int>(1, tm.tmAveCharWidth);
    }

  private:
    HDC dc_;
    std::map<std::pair<render::Rgb, int>, UniquePen> pens_;
    std::map<render::Rgb, UniqueBrush> brushes_;
    std::map<std::tuple<std::wstring, int, int, int, bool, bool>, UniqueFont> fonts_;
    std::map<std::pair<std::wstring, int>, int> widths_;
};

// One-pixel lines straight into a 32-bit DIB section (what a solid one-pixel GDI pen
// draws, without a call per line): clipped to the bitmap, the last point left out.
void DirectLine(std::uint32_t* bits, int stride, int rows, int x0, int y0, int x1, int y1,
                std::uint32_t rgb) {
    // Cohen-Sutherland against the bitmap first (points far outside would take long).
    auto code = [&](int x, int y) {
        return (x < 0 ? 1 : 0) | (x >= stride ? 2 : 0) | (y < 0 ? 4 : 0) | (y >= rows ? 8 : 0);
    };
    double ax = x0, ay = y0, bx = x1, by = y1;
    int ca = code(x0, y0), cb = code(x1, y1);
    while (ca | cb) {
        if (ca & cb) return;
        const int c = ca ? ca : cb;
        double x = 0, y = 0;
        if (c & 8) {
            x = ax + (bx - ax) * (rows - 1 - ay) / (by - ay), y = rows - 1;
        } else if (c & 4) {
            x = ax + (bx - ax) * (0 - ay) / (by - ay), y = 0;
        } else if (c & 2) {
            y = ay + (by - ay) * (stride - 1 - ax) / (bx - ax), x = stride - 1;
        } else {
            y = ay + (by - ay) * (0 - ax) / (bx - ax), x = 0;
        }
        const int ix = Round(x), iy = Round(y);
        if (c == ca) {
            ax = x, ay = y, ca = code(ix, iy);
            if (ca && ca == c) return;
        } else {
            bx = x, by = y, cb = code(ix, iy);
            if (cb && cb == c) return;
        }
    }
    int x = Round(ax), y = Round(ay);
    const int ex = Round(bx), ey = Round(by);
    const int dx = std::abs(ex - x), dy = -std::abs(ey - y);
    const int sx = x < ex ? 1 : -1, sy = y < ey ? 1 : -1;
    int err = dx + dy;
    for (int guard = 0; guard < 1 << 16; ++guard) {
        if (x == ex && y == ey) break;
        if (x >= 0 && y >= 0 && x < stride && y < rows) bits[static_cast<size_t>(y) * stride + x] = rgb;
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

// The line ops [from, to) in the order they are drawn: grouped by colour and width, in
// their own order within a group (as a stable sort by colour and width gives). A frame
// has a handful of pens, so the groups are counted first and filled in one pass.
void GroupByPen(const render::Frame& frame, size_t from, size_t to, std::vector<std::uint32_t>& order) {
    struct Pen {
        render::Rgb rgb;
        std::int32_t width;
        size_t count, at;
    };
    std::vector<Pen> pens;
    std::vector<std::uint16_t> penOf(to - from);
    size_t last = 0;
    for (size_t k = from; k < to; ++k) {
        const render::FrameOp& o = frame.ops[k];
        if (pens.empty() || pens[last].rgb != o.rgb || pens[last].width != o.width) {
            last = 0;
            while (last < pens.size() && (pens[last].rgb != o.rgb || pens[last].width != o.width)) ++last;
            if (last == pens.size()) {
                if (pens.size() == 64) {
                    // Many colours: sorted instead.
                    order.clear();
                    for (size_t q = from; q < to; ++q) order.push_back(static_cast<std::uint32_t>(q));
                    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                        const render::FrameOp &x = frame.ops[a], &y = frame.ops[b];
                        return x.rgb != y.rgb ? x.rgb < y.rgb : x.width < y.width;
                    });
                    return;
                }
                pens.push_back({o.rgb, o.width, 0, 0});
            }
        }
        ++pens[last].count;
        penOf[k - from] = static_cast<std::uint16_t>(last);
    }
    std::vector<std::uint32_t> rank(pens.size());
    for (std::uint32_t q = 0; q < rank.size(); ++q) rank[q] = q;
    std::sort(rank.begin(), rank.end(), [&](std::uint32_t a, std::uint32_t b) {
        return pens[a].rgb != pens[b].rgb ? pens[a].rgb < pens[b].rgb : pens[a].width < pens[b].width;
    });
    size_t at = 0;
    for (std::uint32_t q : rank) {
        pens[q].at = at;
        at += pens[q].count;
    }
    order.resize(to - from);
    for (size_t k = from; k < to; ++k) order[pens[penOf[k - from]].at++] = static_cast<std::uint32_t>(k);
}

}  // namespace

std::wstring DrawnText(const std::string& utf8) {
    std::wstring text = Wide(utf8);
    for (wchar_t& ch : text)
        if (ch == 0x2300 || ch == 0x2205) ch = 0x00D8;
    return text;
}

std::wstring DrawnFace(const std::string& font, const std::wstring& text) {
    if (font.empty() || HasWide(text)) return TextFace();
    return Wide(font);
}

HFONT CreateDrawnFont(const std::wstring& face, int em, int width, int angle, bool bold, bool italic) {
    return CreateFontW(-em, width, angle, angle, bold ? FW_BOLD : FW_NORMAL, italic, 0, 0, DEFAULT_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, face.c_str());
}

void DrawFrame(HDC dc, const render::Frame& frame, POINT origin, std::uint32_t* bits, int stride, int rows) {
    GdiCache cache(dc);
    SavedDcState saved(dc);
    SetBkMode(dc, TRANSPARENT);
    SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    std::vector<POINT> pts;
    std::vector<DWORD> counts;
    std::vector<INT> polyCounts;
    std::vector<std::uint32_t> order;
    const auto& fp = frame.points;
    auto point = [&](size_t i) { return POINT{fp[i].x, fp[i].y}; };
    // GDI calls pending before writing pixels directly: the caller's own (the back
    // buffer's background) count too, so the first direct write flushes them.
    bool dirtyGdi = true;
    const size_t n = frame.ops.size();
    for (size_t i = 0; i < n;) {
        const render::FrameOp& op = frame.ops[i];
        switch (op.kind) {
            case render::OpKind::kPolyline:
            case render::OpKind::kSegments: {
                // A run of lines between fills and texts goes out as one call per pen:
                // lines do not hide one another, so their order within the run does
                // not show.
                size_t j = i;
                while (j < n && (frame.ops[j].kind == render::OpKind::kPolyline ||
                                 frame.ops[j].kind == render::OpKind::kSegments))
                    ++j;
                GroupByPen(frame, i, j, order);
                for (size_t k = 0; k < order.size();) {
                    const render::FrameOp& first = frame.ops[order[k]];
                    size_t m = k;
                    if (bits && first.width <= 1) {
                        // One-pixel lines straight from the frame's points into the pixels.
                        if (dirtyGdi) {
                            GdiFlush();
                            dirtyGdi = false;
                        }
                        const std::uint32_t rgb = first.rgb;
                        for (; m < order.size() && frame.ops[order[m]].rgb == rgb &&
                               frame.ops[order[m]].width == first.width;
                             ++m) {
                            const render::FrameOp& o = frame.ops[order[m]];
                            const render::DevPoint* q = fp.data() + o.first;
                            const std::uint32_t step = o.kind == render::OpKind::kPolyline ? 1 : 2;
                            for (std::uint32_t e = 1; e < o.count; e += step)
                                DirectLine(bits, stride, rows, q[e - 1].x + origin.x, q[e - 1].y + origin.y,
                                           q[e].x + origin.x, q[e].y + origin.y, rgb);
                        }
                        k = m;
                        continue;
                    }
                    pts.clear();
                    counts.clear();
                    while (m < order.size() && frame.ops[order[m]].rgb == first.rgb &&
                           frame.ops[order[m]].width == first.width) {
                        const render::FrameOp& o = frame.ops[order[m]];
                        for (std::uint32_t q = 0; q < o.count; ++q) pts.push_back(point(o.first + q));
                        if (o.kind == render::OpKind::kPolyline) {
                            counts.push_back(o.count);
                        } else {
                            for (std::uint32_t q = 0; q + 1 < o.count; q += 2) counts.push_back(2);
                        }
                        ++m;
                    }
                    {
                        SelectScope pen(dc, cache.Pen(first.rgb, first.width));
                        PolyPolyline(dc, pts.data(), counts.data(), static_cast<DWORD>(counts.size()));
                        dirtyGdi = true;
                    }
                    k = m;
                }
                i = j;
                continue;
            }
            case render::OpKind::kPolygon: {
                pts.clear();
                polyCounts.clear();
                std::uint32_t p = op.pointFirst;
                for (std::uint32_t r = 0; r < op.count; ++r) {
                    const int c = frame.ringCounts[op.first + r];
                    for (int k = 0; k < c; ++k) pts.push_back(point(p + k));
                    polyCounts.push_back(c);
                    p += static_cast<std::uint32_t>(c);
                }
                SetPolyFillMode(dc, op.winding ? WINDING : ALTERNATE);
                SelectScope brush(dc, cache.Brush(op.rgb));
                SelectScope pen(dc, GetStockObject(NULL_PEN));
                PolyPolygon(dc, pts.data(), polyCounts.data(), static_cast<int>(polyCounts.size()));
                // The outline too, so that thin fills stay visible.
                SelectScope outline(dc, cache.Pen(op.rgb, 1));
                p = op.pointFirst;
                for (int c : polyCounts) {
                    Polyline(dc, pts.data() + (p - op.pointFirst), c);
                    MoveToEx(dc, pts[p - op.pointFirst + c - 1].x, pts[p - op.pointFirst + c - 1].y, nullptr);
                    LineTo(dc, pts[p - op.pointFirst].x, pts[p - op.pointFirst].y);
                    p += static_cast<std::uint32_t>(c);
                }
                dirtyGdi = true;
                break;
            }
            case render::OpKind::kText: {
                const render::FrameText& t = frame.texts[op.first];
                const std::wstring text = DrawnText(*t.text);
                if (text.empty()) break;
                const std::wstring face = DrawnFace(*t.font, text);
                // The text height of a drawing is the height of capitals: the em is larger.
                const int em = std::max(1, static_cast<int>(std::lround(t.height * 1.35)));
                int width = 0;
                if (std::fabs(t.widthFactor - 1) > 0.01)
                    width = std::max(
                        1, static_cast<int>(std::lround(cache.AverageWidth(face, em) * t.widthFactor)));
                const double a = std::fmod(t.angle, 360.0);
                const int angle = static_cast<int>(std::lround(a * 10));
                const bool italic = t.italic || std::fabs(t.oblique) > 5;
                SelectScope font(dc, cache.Font(face, em, width, angle, t.bold, italic));
                SetTextColor(dc, Ref(op.rgb));
                UINT align = TA_BASELINE | (t.hAlign == 1 ? TA_CENTER : t.hAlign == 2 ? TA_RIGHT : TA_LEFT);
                double x = t.x, y = t.y;
                const double rad = a * render::kPi / 180;
                // Bottom, middle and top alignment: the baseline moves down the text's up axis.
                const double down = t.vAlign == 1   ? -t.height * 0.3
                                    : t.vAlign == 2 ? t.height / 2
                                    : t.vAlign == 3 ? t.height
                                                    : 0;
                x += std::sin(rad) * down;
                y += std::cos(rad) * down;
                SetTextAlign(dc, align);
                const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
                if (t.mirrorX || t.mirrorY) {
                    // Backwards or upside down: the text reflected about its alignment point,
                    // along its own direction (x) or its up direction (y).
                    const double c = std::cos(rad), sn = std::sin(rad);
                    double m[2][2] = {{1, 0}, {0, 1}};
                    auto reflect = [&m](double ux, double uy) {
                        const double r[2][2] = {{1 - 2 * ux * ux, -2 * ux * uy},
                                                {-2 * ux * uy, 1 - 2 * uy * uy}};
                        const double o[2][2] = {{m[0][0], m[0][1]}, {m[1][0], m[1][1]}};
                        for (int a2 = 0; a2 < 2; ++a2)
                            for (int b2 = 0; b2 < 2; ++b2)
                                m[a2][b2] = r[a2][0] * o[0][b2] + r[a2][1] * o[1][b2];
                    };
                    if (t.mirrorX) reflect(c, -sn);
                    if (t.mirrorY) reflect(-sn, -c);
                    const double px = ix + origin.x, py = iy + origin.y;
                    XFORM xf = {static_cast<FLOAT>(m[0][0]),
                                static_cast<FLOAT>(m[1][0]),
                                static_cast<FLOAT>(m[0][1]),
                                static_cast<FLOAT>(m[1][1]),
                                static_cast<FLOAT>(px - (m[0][0] * px + m[0][1] * py)),
                                static_cast<FLOAT>(py - (m[1][0] * px + m[1][1] * py))};
                    const int mode = SetGraphicsMode(dc, GM_ADVANCED);
                    SetWorldTransform(dc, &xf);
                    ExtTextOutW(dc, ix, iy, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()),
                                nullptr);
                    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
                    SetGraphicsMode(dc, mode);
                } else {
                    ExtTextOutW(dc, ix, iy, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()),
                                nullptr);
                }
                dirtyGdi = true;
                break;
            }
            case render::OpKind::kDot: {
                const render::DevPoint d = fp[op.first];
                if (bits) {
                    if (dirtyGdi) {
                        GdiFlush();
                        dirtyGdi = false;
                    }
                    const int x = d.x + origin.x, y = d.y + origin.y;
                    if (x >= 0 && y >= 0 && x < stride && y < rows)
                        bits[static_cast<size_t>(y) * stride + x] = op.rgb;
                } else {
                    SetPixelV(dc, d.x, d.y, Ref(op.rgb));
                }
                break;
            }
        }
        ++i;
    }
}

namespace {

// Shared by the strips and by the code that moves the drawing below them, so the two always fit
// together.
const int kRibbonHeight = 26;

// The strip: the current drawing and its entities on the left, the notice of the last
// save or export (empty: none) on the right.
void DrawRibbon(HDC dc, const RECT& r, const cadctl::Drawing* d, size_t drawn, const cadctl::Settings& s,
                const std::string& notice = std::string()) {
    RECT strip = {r.left, r.top, r.right, r.top + kRibbonHeight};
    UniqueBrush b(CreateSolidBrush(s.blackBackground ? RGB(45, 45, 48) : RGB(230, 233, 238)));
    FillRect(dc, &strip, b.get());
    const bool zh = cadctl::EqualsNoCase(s.language, "Chinese");
    std::wstring label;
    if (d) {
        label = (zh ? L"图纸: " : L"Drawing: ") + Wide(d->name) + (zh ? L"    实体: " : L"    Entities: ") +
                std::to_wstring(drawn);
    } else {
        label = zh ? L"没有打开的图纸" : L"No drawing open";
    }
    UniqueFont f(CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                             TextFace().c_str()));
    SelectScope font(dc, f.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s.blackBackground ? RGB(220, 220, 220) : RGB(30, 30, 30));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutW(dc, r.left + 8, r.top + 5, label.c_str(), static_cast<int>(label.size()));
    if (!notice.empty()) {
        // Right-aligned in the room the label leaves; a long folder is shortened in its
        // middle, its last part kept.
        SIZE used = {};
        GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &used);
        RECT room = {r.left + 8 + used.cx + 24, r.top + 5, r.right - 10, r.top + kRibbonHeight};
        std::wstring text = Wide(notice);
        SetTextColor(dc, s.blackBackground ? RGB(120, 200, 140) : RGB(20, 110, 50));
        if (room.right > room.left)
            DrawTextW(dc, &text[0], static_cast<int>(text.size()), &room,
                      DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    }
}

// The strip while a file is read (or, `preparing`, while its picture is prepared): a
// bar and the percentage.
void DrawProgress(HDC dc, const RECT& r, int percent, const cadctl::Settings& s, bool preparing) {
    RECT strip = {r.left, r.top, r.right, r.top + kRibbonHeight};
    UniqueBrush back(CreateSolidBrush(s.blackBackground ? RGB(45, 45, 48) : RGB(230, 233, 238)));
    FillRect(dc, &strip, back.get());
    RECT bar = strip;
    bar.top += kRibbonHeight - 4;
    if (preparing) {
        // The whole track, so that the bar shows while a first part takes its time.
        UniqueBrush track(CreateSolidBrush(RGB(190, 225, 190)));
        FillRect(dc, &bar, track.get());
    }
    bar.right = bar.left + (strip.right - strip.left) * std::clamp(percent, 0, 100) / 100;
    UniqueBrush fill(CreateSolidBrush(preparing ? RGB(16, 124, 16) : RGB(0, 120, 215)));
    FillRect(dc, &bar, fill.get());
    const bool zh = cadctl::EqualsNoCase(s.language, "Chinese");
    const std::wstring label = (preparing ? (zh ? L"正在准备图纸的显示… " : L"Preparing the picture… ")
                                          : (zh ? L"正在读取图纸… " : L"Reading the drawing… ")) +
                               std::to_wstring(percent) + L" %";
    UniqueFont f(CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                             TextFace().c_str()));
    SelectScope font(dc, f.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s.blackBackground ? RGB(220, 220, 220) : RGB(30, 30, 30));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutW(dc, r.left + 8, r.top + 4, label.c_str(), static_cast<int>(label.size()));
}

// The notice of a drawing the view could not prepare whole (too big for the memory or
// the work a view may take): a band below the strip, or at the top without it.
void DrawNotice(HDC dc, const RECT& r, const cadctl::Settings& s) {
    const int top = r.top + (s.ribbon ? kRibbonHeight : 0);
    RECT band = {r.left, top, r.right, top + kRibbonHeight};
    UniqueBrush back(CreateSolidBrush(RGB(255, 236, 179)));
    FillRect(dc, &band, back.get());
    const bool zh = cadctl::EqualsNoCase(s.language, "Chinese");
    const std::wstring label =
        zh ? L"图纸太大，无法完整显示：只显示了能准备好的部分。"
           : L"The drawing is too large to show completely: what could be prepared is shown.";
    UniqueFont f(CreateFontW(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                             TextFace().c_str()));
    SelectScope font(dc, f.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(60, 40, 0));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutW(dc, r.left + 8, top + 5, label.c_str(), static_cast<int>(label.size()));
}

render::FrameOptions OptionsFor(const cadctl::Settings& s, bool paper, HDC dc) {
    render::FrameOptions o;
    const bool black = s.blackBackground && !paper;
    o.background = black ? 0x000000 : 0xFFFFFF;
    o.paper = paper;
    // The screen shows lineweights when asked to; paper always has them.
    o.lineweights = s.lineweight || paper;
    o.texts = !s.hideTexts;
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    o.dotsPerMm = (dpi > 0 ? dpi : 96) / 25.4;
    return o;
}

// What one view window holds: the display list of the drawing it shows, the viewport,
// the back buffer and the mouse state.
struct ViewState {
    explicit ViewState(HWND hwnd) : scene(hwnd, kSceneReadyMessage) {}
    cadctl::Editor* editor = nullptr;
    std::unique_ptr<Interaction> ui;  // the command line, selection and commands
    double dpiScale = 1;
    bool tracking = false;                   // asked for WM_MOUSELEAVE
    std::vector<render::Viewport> zoomed;    // earlier views, for ZOOM Previous
    const cadctl::Drawing* built = nullptr;  // the drawing last shown (another one is fitted)
    bool fitPending = true;
    // The view follows a drawing shown part by part: fitted again as parts come, until
    // the user zooms or pans.
    bool following = false;
    ViewScene scene;         // the display lists, built on a thread of their own
    GdiTextMeasure measure;  // texts laid out as GDI draws them (updates on this thread)
    bool held = false;       // a command is carried out: no build starts
    render::Viewport viewport;
    render::Frame frame;
    UniqueMemDc backDc;
    UniqueBitmap backBitmap;
    std::uint32_t* bits = nullptr;
    int backW = 0, backH = 0;
    bool panning = false;
    POINT last = {0, 0};
    int progress = -1;  // percent of a file being read, or -1
    // A frame of the drawing shown could not be prepared whole (the lists' own state
    // is the scene's): the notice says so.
    bool frameIncomplete = false;
    int failedPaints = 0;  // in a row: a paint that fails twice is not asked for again
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it.
ViewState* StateOf(HWND hwnd) { return reinterpret_cast<ViewState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

RECT DrawingArea(const ViewState& v, HWND hwnd, const RECT& client, const cadctl::Settings& s) {
    RECT r = client;
    if (s.ribbon) {
        r.top += kRibbonHeight + ChromeHeight(hwnd);  // the tab bar and toolbar below the strip
        r.right -= SidePanelsWidth(hwnd);             // the Layers and Properties panels
    }
    if (v.ui) r = v.ui->DrawingRect(r);  // the command line and status bar at the bottom
    return r;
}

// What the lists of a view may take: the address space the process has left, less
// room for everything else it does (a 32-bit process: 2 GB, or 4 GB for a
// large-address-aware program on 64-bit Windows).
size_t ListBudget(const cadctl::Drawing* d) {
    MEMORYSTATUSEX m = {};
    m.dwLength = sizeof m;
    constexpr unsigned long long kMb = 1 << 20;
    unsigned long long avail = 1024 * kMb;
    if (GlobalMemoryStatusEx(&m)) avail = m.ullAvailVirtual;
    const unsigned long long keep = 384 * kMb;
    unsigned long long budget = avail > keep + 64 * kMb ? avail - keep : 64 * kMb;
    // And what the drawing can fairly ask for: a display list takes about three times
    // its file's bytes; sixteen times (and 128 MB) leave room for blocks drawn many
    // times, while a file of a few hundred bytes that expands to billions of lines
    // stops at a picture that fits.
    if (d) {
        const unsigned long long file = d->source.bytes ? d->source.bytes->size() : 0;
        const unsigned long long own = std::max<unsigned long long>(file, d->entities.size() * 64ull);
        budget = std::min(budget, 128 * kMb + 16 * own);
    }
    return static_cast<size_t>(std::min<unsigned long long>(budget, 1536 * kMb));
}

// A build this short is waited for, so that a small drawing shows at once, without a
// frame of nothing before it.
constexpr unsigned kWaitForSmallBuildMs = 60;

// The view's mapping handed to the editing half before it reads the mouse.
void Map(HWND hwnd, ViewState& v) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    const RECT area = DrawingArea(v, hwnd, rc, v.editor->GetSettings());
    v.viewport.width = std::max<LONG>(1, area.right - area.left);
    v.viewport.height = std::max<LONG>(1, area.bottom - area.top);
    v.ui->SetMapping(v.viewport, area, v.dpiScale);
}

POINT ClientPoint(LPARAM lp) { return {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))}; }

// Drawings from this many entities and blocks up take long enough to build that the
// wait cursor shows while they are; for smaller ones it would only flicker (and under
// Wine each change of the cursor costs about a millisecond).
constexpr size_t kWaitCursorFrom = 10000;

void Rebuild(ViewState& v, const RECT& area) {
    const cadctl::Drawing* d = v.editor ? v.editor->Current() : nullptr;
    const cadctl::Settings& s = v.editor->GetSettings();
    if (d != v.built) v.fitPending = v.following = true;
    v.built = d;
    // Settings other than hiding texts (background, language, strip) only change how a
    // frame is drawn; the display list follows the drawing's revision.
    render::SceneOptions o;
    o.texts = !s.hideTexts;
    o.measure = &v.measure;
    o.hiddenLayers = true;  // layers shown later need no rebuild
    const bool wasBuilding = v.scene.Building();
    v.scene.Update(d, o, ListBudget(d), !v.held);
    if (!wasBuilding && v.scene.Building() && v.scene.WaitDone(kWaitForSmallBuildMs)) v.scene.TakeReady();
    v.viewport.width = std::max<LONG>(1, area.right - area.left);
    v.viewport.height = std::max<LONG>(1, area.bottom - area.top);
    if (v.fitPending) {
        const render::Box b = v.scene.Bounds();
        if (!b.Empty() || !v.scene.Building()) v.viewport.Fit(b);
        v.fitPending = false;
    }
}

void Paint(HWND hwnd, ViewState& v) {
    PaintScope paint(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int w = std::max<LONG>(1, rc.right), h = std::max<LONG>(1, rc.bottom);
    if (!v.backDc || v.backW != w || v.backH != h) {
        // A 32-bit top-down DIB section: dots are written straight into its pixels.
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        v.backBitmap.reset();
        v.backDc.reset(CreateCompatibleDC(paint.dc()));
        v.backBitmap.reset(CreateDIBSection(paint.dc(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        v.bits = static_cast<std::uint32_t*>(bits);
        v.backW = w;
        v.backH = h;
    }
    if (!v.backDc || !v.backBitmap) return;
    HDC mem = v.backDc.get();
    SelectScope selected(mem, v.backBitmap.get());
    const cadctl::Settings& s = v.editor->GetSettings();
    {
        WindowDc screen(hwnd);
        const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
        v.dpiScale = dpi > 0 ? dpi / 96.0 : 1;
    }
    const RECT area = DrawingArea(v, hwnd, rc, s);
    Rebuild(v, area);
    const render::FrameOptions opt = OptionsFor(s, false, mem);
    UniqueBrush bg(CreateSolidBrush(Ref(opt.background)));
    FillRect(mem, &rc, bg.get());
    v.frameIncomplete = false;
    try {
        // The parts of a drawing built in parts, in drawing order.
        for (const render::DisplayList* list : v.scene.Lists()) {
            render::PrepareFrame(*list, v.viewport, opt, v.frame);
            DrawFrame(mem, v.frame, POINT{area.left, area.top}, v.bits, w, h);
        }
    } catch (const std::bad_alloc&) {
        // A frame bigger than the memory left: what was drawn of it stays.
        v.frame = render::Frame();
        v.frameIncomplete = true;
    }
    if (v.ui) {
        v.ui->SetMapping(v.viewport, area, v.dpiScale);
        v.ui->PaintOverlay(mem, v.bits, w, h, v.scene.list(), s);
        RECT below = rc;  // the command line runs under the drawing, beside the side panels
        if (s.ribbon) below.right -= SidePanelsWidth(hwnd);
        v.ui->PaintCommandLine(mem, below, s);
    }
    if (s.ribbon) DrawRibbon(mem, rc, v.editor->Current(), v.scene.Drawn(), s, v.editor->Notice());
    if (v.scene.Incomplete() || v.frameIncomplete) {
        RECT below = rc;  // under the tab bar and toolbar
        below.top += ChromeHeight(hwnd);
        DrawNotice(mem, below, s);
    }
    if (v.progress >= 0) {
        DrawProgress(mem, rc, v.progress, s, false);
    } else if (v.scene.Building()) {
        DrawProgress(mem, rc, v.scene.Percent(), s, true);
    }
    BitBlt(paint.dc(), 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SidePanelsRefresh(hwnd);  // the selection or the drawing may have changed
    SetTimer(hwnd, kBackBufferTimer, kBackBufferKeepMs, nullptr);  // restarted by every paint
    if (v.ui && !v.ui->session().IndexReady()) SetTimer(hwnd, kPickIndexTimer, kPickIndexDelayMs, nullptr);
    v.failedPaints = 0;
}

void ReleaseBackBuffer(ViewState& v) {
    v.backBitmap.reset();  // selected only while a frame is painted
    v.backDc.reset();
    v.bits = nullptr;
    v.backW = v.backH = 0;
}

// Input the editing half may answer by changing the drawing (keys, clicks, drags): the
// builder thread, which reads the drawing, stops first (the next paint builds again).
bool MayEdit(UINT msg, WPARAM wp) {
    switch (msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_CHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU:
        case WM_COMMAND:
            return true;
        case WM_MOUSEMOVE:
            return (wp & (MK_LBUTTON | MK_RBUTTON)) != 0;
        default:
            return false;
    }
}

LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    ViewState* v = StateOf(hwnd);
    if (v && v->ui && v->scene.Building() && MayEdit(msg, wp) && !(msg == WM_KEYDOWN && wp == VK_ESCAPE))
        v->scene.Stop(false);
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            auto state = std::make_unique<ViewState>(hwnd);
            state->editor = static_cast<cadctl::Editor*>(cs->lpCreateParams);
            if (state->editor) {
                state->ui = std::make_unique<Interaction>(*state->editor, hwnd);
                ViewState* raw = state.get();
                state->ui->onZoomExtents = [raw, hwnd] {
                    raw->zoomed.push_back(raw->viewport);
                    raw->fitPending = true;
                    InvalidateRect(hwnd, nullptr, FALSE);
                };
                state->ui->onZoomWindow = [raw, hwnd](const render::Box& b) {
                    raw->zoomed.push_back(raw->viewport);
                    raw->viewport.Fit(b, 0);
                    InvalidateRect(hwnd, nullptr, FALSE);
                };
                state->ui->onZoomPrevious = [raw, hwnd] {
                    if (raw->zoomed.empty()) return;
                    raw->viewport = raw->zoomed.back();
                    raw->zoomed.pop_back();
                    InvalidateRect(hwnd, nullptr, FALSE);
                };
            }
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.release()));
            break;
        }
        case WM_DESTROY:
            if (v) v->scene.Stop(false);  // the builder thread ends with the window
            break;
        case kSceneReadyMessage:
            if (v && v->scene.TakeReady()) {
                if (v->following) v->fitPending = true;
                if (!v->scene.Building()) v->following = false;
                InvalidateRect(hwnd, nullptr, FALSE);
            } else if (v && !v->scene.Building()) {
                InvalidateRect(hwnd, nullptr, FALSE);  // the strip's progress goes
            }
            return 0;
        case WM_NCDESTROY: {
            // The window's state goes with it.
            std::unique_ptr<ViewState> owned(v);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        } break;
        case WM_ERASEBKGND:
            return 1;
        case WM_TIMER:
            if (wp == kPickIndexTimer) {
                KillTimer(hwnd, kPickIndexTimer);
                if (v && v->ui) v->ui->session().Index();
                return 0;
            }
            if (wp != kBackBufferTimer) break;
            KillTimer(hwnd, kBackBufferTimer);
            if (v) ReleaseBackBuffer(*v);
            return 0;
        case WM_SIZE:
            if (v) {
                // The same part of the drawing stays in the middle.
                v->viewport.width = std::max(1, static_cast<int>(LOWORD(lp)));
                v->viewport.height = std::max(1, static_cast<int>(HIWORD(lp)));
            }
            ChromeChanged(hwnd);
            SidePanelsChanged(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd);
            if (v && v->ui) {
                SetCapture(hwnd);
                Map(hwnd, *v);
                v->ui->OnLeftDown(ClientPoint(lp), (wp & MK_SHIFT) != 0);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (v && v->ui) {
                if (GetCapture() == hwnd && !v->panning) ReleaseCapture();
                Map(hwnd, *v);
                v->ui->OnLeftUp(ClientPoint(lp), (wp & MK_SHIFT) != 0);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_RBUTTONUP:
            if (v && v->ui) {
                Map(hwnd, *v);
                v->ui->OnContextMenu(ClientPoint(lp), (wp & MK_SHIFT) != 0);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (msg == WM_KEYDOWN && ChromeKey(hwnd, wp)) return 0;  // Ctrl+Tab: the next drawing
            if (v && msg == WM_KEYDOWN && wp == VK_ESCAPE && v->scene.Building()) {
                // Esc stops preparing a big drawing: what is ready stays shown.
                v->scene.Stop(true);
                v->following = false;
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            }
            if (v && v->ui && v->ui->OnKey(wp)) {
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            }
            break;
        case WM_CHAR:
            if (v && v->ui && v->ui->OnChar(static_cast<wchar_t>(wp))) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_MOUSELEAVE:
            if (v && v->ui) {
                v->tracking = false;
                v->ui->OnMouseLeave();
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_MOUSEWHEEL:
            if (v && v->editor) {
                POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
                ScreenToClient(hwnd, &p);
                RECT rc;
                GetClientRect(hwnd, &rc);
                const RECT area = DrawingArea(*v, hwnd, rc, v->editor->GetSettings());
                const int delta = GET_WHEEL_DELTA_WPARAM(wp);
                const double factor = std::pow(1.25, delta / static_cast<double>(WHEEL_DELTA));
                v->viewport.ZoomAt(
                    {static_cast<double>(p.x - area.left), static_cast<double>(p.y - area.top)}, factor);
                v->following = false;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_MBUTTONDOWN:
            if (v) {
                SetFocus(hwnd);
                SetCapture(hwnd);
                v->panning = true;
                v->last = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            }
            return 0;
        case WM_MOUSEMOVE:
            if (v && v->panning) {
                const POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
                v->viewport.Pan(p.x - v->last.x, p.y - v->last.y);
                v->following = false;
                v->last = p;
                InvalidateRect(hwnd, nullptr, FALSE);
            } else if (v && v->ui) {
                if (!v->tracking) {
                    TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, hwnd, 0};
                    v->tracking = TrackMouseEvent(&t) != FALSE;
                }
                Map(hwnd, *v);
                v->ui->OnMouseMove(ClientPoint(lp));
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_MBUTTONUP:
        case WM_CAPTURECHANGED:
            if (v && v->panning) {
                v->panning = false;
                if (msg == WM_MBUTTONUP) ReleaseCapture();
            }
            return 0;
        case WM_MBUTTONDBLCLK:
            if (v) {
                v->fitPending = true;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_SETCURSOR:
            if (v && v->panning) {
                SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
                return TRUE;
            }
            if (v && v->scene.Building() && LOWORD(lp) == HTCLIENT) {
                // Working in the background: the view still takes the mouse.
                SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
                return TRUE;
            }
            break;
        case WM_PAINT:
            if (v && v->editor) {
                Paint(hwnd, *v);
            } else {
                PaintScope paint(hwnd);
                RECT rc;
                GetClientRect(hwnd, &rc);
                FillRect(paint.dc(), &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// No failure leaves the window procedure: a message whose handling failed (out of
// memory, most likely, while a huge drawing is shown) lets go of the display list and
// shows the notice instead, and the host goes on with its other drawings.
LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        return HandleMessage(hwnd, msg, wp, lp);
    } catch (...) {}
    if (msg == WM_NCCREATE) return FALSE;  // the window is not created
    ViewState* v = StateOf(hwnd);
    if (v) {
        try {
            v->scene.Stop(true);
        } catch (...) {}
        v->scene.Clear();
        v->frame = render::Frame();
        v->frameIncomplete = true;
    }
    if (msg == WM_PAINT) {
        // The paint that failed would be asked for again at once. Once more, to show the
        // notice with the list let go; after that only a change paints again.
        ValidateRect(hwnd, nullptr);
        if (v && ++v->failedPaints < 2) InvalidateRect(hwnd, nullptr, FALSE);
    }
    return 0;
}

}  // namespace

void RenderDrawing(HDC dc, const RECT& area, const cadctl::Drawing* d, const cadctl::Settings& s,
                   bool printer) {
    const render::FrameOptions opt = OptionsFor(s, printer, dc);
    UniqueBrush brush(CreateSolidBrush(Ref(opt.background)));
    FillRect(dc, &area, brush.get());
    RECT r = area;
    if (s.ribbon && !printer) r.top += kRibbonHeight;
    render::SceneOptions so;
    so.texts = !s.hideTexts;
    GdiTextMeasure measure;
    so.measure = &measure;
    render::SceneStats stats;
    render::DisplayList list;
    if (d && r.right - r.left >= 4 && r.bottom - r.top >= 4) {
        list = render::BuildScene(*d, so, &stats);
        render::Viewport vp;
        vp.width = r.right - r.left;
        vp.height = r.bottom - r.top;
        vp.Fit(list.bounds);
        render::Frame frame;
        render::PrepareFrame(list, vp, opt, frame);
        DrawFrame(dc, frame, POINT{r.left, r.top});
    }
    if (s.ribbon && !printer) DrawRibbon(dc, area, d, stats.entities, s);
}

HWND CreateViewWindow(HWND parent, const RECT& pos, cadctl::Editor* editor) {
    TextFace();  // found here, before a builder thread measures texts in it
    if (!g_viewAtom) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = g_module;
        wc.hCursor = LoadCursorW(nullptr, IDC_CROSS);
        wc.lpszClassName = kViewClass;
        g_viewAtom = RegisterClassExW(&wc);
        if (!g_viewAtom && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    }
    return CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                           pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, parent, nullptr,
                           g_module, editor);
}

// Does nothing unless the class was registered here. The atom is cleared, so a later
// CreateViewWindow would register again.
void UnregisterViewClass() {
    if (g_viewAtom) {
        UnregisterClassW(kViewClass, g_module);
        g_viewAtom = 0;
    }
}

void ViewChanged(HWND view, bool fit) {
    ViewState* v = view ? StateOf(view) : nullptr;
    if (!v) return;
    v->progress = -1;
    if (fit) v->fitPending = true;
    if (v->ui) v->ui->DrawingChanged();
    ChromeChanged(view);
    SidePanelsChanged(view);
    InvalidateRect(view, nullptr, FALSE);
}

bool ViewHasCommand(const std::string& name) {
    return cadctl::edit::Registry::Default().Find(name) != nullptr;
}

std::vector<size_t> ViewSelection(HWND view) {
    ViewState* v = view ? StateOf(view) : nullptr;
    std::vector<size_t> out;
    const cadctl::Drawing* d = v && v->editor ? v->editor->Current() : nullptr;
    if (!d || !v->ui) return out;
    for (cadctl::EntityId id : v->ui->session().View().selection) {
        const size_t i = d->IndexOf(id);
        if (i != SIZE_MAX) out.push_back(i);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool ViewRunCommand(HWND view, const std::string& name) {
    ViewState* v = view ? StateOf(view) : nullptr;
    if (!v || !v->ui || !ViewHasCommand(name)) return false;
    SetFocus(view);  // typing goes on at the command line
    v->ui->session().Run(name);
    InvalidateRect(view, nullptr, FALSE);
    return true;
}

void ViewProgress(HWND view, int percent) {
    ViewState* v = view ? StateOf(view) : nullptr;
    // Reports of an unchanged percentage are skipped, since each one that passes costs a full
    // paint. That paint reads the editor's current drawing and settings, so both must be in a
    // readable state whenever progress is reported.
    if (!v || v->progress == percent) return;
    v->progress = percent;
    // Painted now: the reading runs on this thread and no message is handled meanwhile.
    RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void ViewHold(HWND view, bool hold) {
    ViewState* v = view ? StateOf(view) : nullptr;
    if (!v) return;
    v->held = hold;
    if (hold)
        v->scene.Stop(false);
    else
        InvalidateRect(view, nullptr, FALSE);  // the next paint builds what changed
}
