/*
 * Turns a drawing into the bytes of a single-page PDF. WritePdf builds a display list, fits it to
 * a page and translates each resulting frame operation into PDF path or text operators in one
 * content string. While doing so it collects the character codes used, from which the map for text
 * extraction is then built. Last it joins the numbered objects and the table of their byte
 * offsets, so the page content must be complete before the objects are assembled.
 */
#include "Pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "Utf.h"
#include "render/Frame.h"
#include "render/Scene.h"

namespace cadctl {

namespace {

// Appends a number in the fixed notation PDF wants (no exponent), at most four
// decimals, without trailing zeros.
void AppendNum(std::string& out, double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e12) v = 0;  // far beyond any page
    // Counting in ten-thousandths does the rounding once: 12.5 becomes 125000, printed as 12 and
    // the remainder 5000, whose zeros are then cut to give 12.5. Because the zero test follows the
    // rounding, -0.00001 prints as 0 and not as -0.
    long long units = std::llround(v * 10000);
    if (units == 0) {
        out += '0';
        return;
    }
    if (units < 0) {
        out += '-';
        units = -units;
    }
    out += std::to_string(units / 10000);
    int frac = static_cast<int>(units % 10000);
    if (frac) {
        char digits[5] = {static_cast<char>('0' + frac / 1000), static_cast<char>('0' + frac / 100 % 10),
                          static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10), 0};
        int n = 4;
        while (digits[n - 1] == '0') --n;
        out += '.';
        out.append(digits, static_cast<size_t>(n));
    }
}

std::string Num(double v) {
    std::string s;
    AppendNum(s, v);
    return s;
}

std::string Hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

// A PDF text string in UTF-16BE with byte-order mark.
std::string TextString(const std::string& utf8) {
    std::string s = "<FEFF";
    for (char16_t u : Utf8ToUtf16(utf8)) s += Hex4(u);
    s += ">";
    return s;
}

// Codes of the UCS-2 encoding: BMP characters as themselves, others as '?'.
std::vector<unsigned> Codes(const std::string& utf8) {
    std::vector<unsigned> out;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        // NextUtf8 leaves i in place on a bad sequence, so the step past one byte here is what
        // keeps the loop going.
        if (!NextUtf8(utf8, i, cp)) {
            ++i;
            cp = '?';
        }
        if (cp >= 0x10000 || cp < 0x20) cp = cp == '\t' ? ' ' : '?';
        out.push_back(static_cast<unsigned>(cp));
    }
    return out;
}

// Advances of the proportional Latin glyphs (CIDs 1 to 95, U+0020 to U+007E), in
// thousandths of the text size; the usual sans-serif metrics.
#define kAsciiWidths                                                                                        \
    "278 278 355 556 556 889 667 191 333 333 389 584 278 333 278 278 556 556 556 556 556 556 556 556 556 "  \
    "556 278 278 584 584 584 556 1015 667 667 722 722 667 611 778 722 278 500 667 556 833 722 778 667 778 " \
    "722 667 611 722 667 944 667 667 611 278 278 278 469 556 333 556 556 500 556 556 278 556 556 222 222 "  \
    "500 222 833 556 556 556 556 333 500 278 556 500 722 500 500 500 334 260 334 584"

// The page for a drawing: A4, or A3 for a metric drawing larger than A4 at full size;
// landscape unless the drawing is taller than wide.
void ChoosePage(const Drawing& d, const render::Box& bounds, PdfOptions& o) {
    const bool portrait = bounds.Height() > bounds.Width();
    const bool metric = d.header.insUnits == 4 || (d.header.insUnits == 0 && d.header.measurement == 1);
    const double longSide = std::max(bounds.Width(), bounds.Height());
    const double shortSide = std::min(bounds.Width(), bounds.Height());
    // A metric drawing of 400 x 200 passes 297 on its long side and gets A3, 1191 x 842 points.
    // The same numbers without metric units get A4, 842 x 595.
    const bool a3 = metric && (longSide > 297 || shortSide > 210);
    const double l = a3 ? 1191 : 842, s = a3 ? 842 : 595;
    o.pageWidth = portrait ? s : l;
    o.pageHeight = portrait ? l : s;
}

// Advance of a text in thousandths of the font size, with the widths the font dictionary
// gives the reader.
double Advance(const std::vector<unsigned>& codes) {
    static const std::vector<int> ascii = [] {
        std::vector<int> w;
        const char* p = kAsciiWidths;
        while (*p) {
            w.push_back(std::atoi(p));
            while (*p && *p != ' ') ++p;
            while (*p == ' ') ++p;
        }
        return w;
    }();
    double sum = 0;
    // Codes outside the table count 1000, the same as the font's /DW, so the computed advance
    // agrees with the one a reader uses. "AB" gives 667 + 667 = 1334.
    for (unsigned c : codes) sum += c >= 0x20 && c < 0x7F && c - 0x20 < ascii.size() ? ascii[c - 0x20] : 1000;
    return sum;
}

}  // namespace

std::string WritePdf(const Drawing& d, const PdfOptions& options) {
    render::SceneOptions so;
    so.texts = options.includeTexts;
    so.measure = options.measure;
    const render::DisplayList list = render::BuildScene(d, so);
    PdfOptions o = options;
    // Either size being zero, negative or NaN replaces both, so a caller who gives just one gets
    // an automatic page.
    if (!(o.pageWidth > 0) || !(o.pageHeight > 0)) ChoosePage(d, list.bounds, o);
    // At most a third of the shorter side, so that at least a third remains between the margins;
    // on a page 60 points high the default 28 becomes 20.
    const double margin = std::clamp(o.margin, 0.0, std::min(o.pageWidth, o.pageHeight) / 3);
    // The frame is prepared in tenths of a point, with y down from the top margin.
    constexpr double kUnit = 0.1;
    render::Viewport vp;
    vp.width = std::max(1, static_cast<int>((o.pageWidth - 2 * margin) / kUnit));
    vp.height = std::max(1, static_cast<int>((o.pageHeight - 2 * margin) / kUnit));
    // A margin of 1 % inside the page's: what lies exactly on the drawing's extents (a
    // frame's edge, points on it) stays inside the frame's clipping, which takes only
    // what starts before its right and bottom edges.
    vp.Fit(list.bounds, 0.01);
    render::FrameOptions fo;
    fo.background = 0xFFFFFF;
    fo.paper = true;
    fo.lineweights = true;
    // Dots per millimetre of this frame: 72 / 25.4 points per millimetre times ten dots per point,
    // about 28.35.
    fo.dotsPerMm = 72 / 25.4 / kUnit;
    fo.texts = o.includeTexts;
    render::Frame frame;
    render::PrepareFrame(list, vp, fo, frame);

    auto X = [&](double dx) { return margin + dx * kUnit; };
    // PDF counts y upward from the bottom edge. On a page 595 points high with a margin of 28,
    // frame y 0 lands at 567 and frame y 100 at 557.
    auto Y = [&](double dy) { return o.pageHeight - margin - dy * kUnit; };
    // Round caps and joins for the whole page. No operation below saves or restores the graphics
    // state, so the colours and the width remembered next stay true until the closing Q.
    std::string content = "q\n1 J 1 j\n";
    std::set<unsigned> used;
    // -1 matches no 24-bit colour and no line width, so the first use of each writes its operator.
    long stroke = -1, fill = -1;
    double width = -1;
    auto color = [&](render::Rgb rgb, bool forFill) {
        long& cur = forFill ? fill : stroke;
        if (cur == static_cast<long>(rgb)) return;
        cur = static_cast<long>(rgb);
        AppendNum(content, ((rgb >> 16) & 255) / 255.0);
        content += ' ';
        AppendNum(content, ((rgb >> 8) & 255) / 255.0);
        content += ' ';
        AppendNum(content, (rgb & 255) / 255.0);
        content += forFill ? " rg\n" : " RG\n";
    };
    auto pt = [&](const render::DevPoint& p, const char* op) {
        AppendNum(content, X(p.x));
        content += ' ';
        AppendNum(content, Y(p.y));
        content += op;
    };
    for (const render::FrameOp& op : frame.ops) {
        switch (op.kind) {
            case render::OpKind::kPolyline:
            case render::OpKind::kSegments: {
                color(op.rgb, false);
                const double w = std::max(0.25, op.width * kUnit);
                if (w != width) {
                    width = w;
                    AppendNum(content, w);
                    content += " w\n";
                }
                for (std::uint32_t k = 0; k < op.count; ++k) {
                    // Segments come as point pairs, each stroked on its own; a polyline is one
                    // path, stroked after its last point.
                    const bool start = op.kind == render::OpKind::kPolyline ? k == 0 : k % 2 == 0;
                    pt(frame.points[op.first + k], start ? " m " : " l ");
                    if (op.kind == render::OpKind::kSegments && k % 2 == 1) content += "S\n";
                }
                if (op.kind == render::OpKind::kPolyline) content += "S\n";
                break;
            }
            case render::OpKind::kPolygon: {
                color(op.rgb, true);
                // op.first indexes the ring counts and op.pointFirst the points, which lie ring
                // after ring: counts 4 and 3 from point 10 take points 10 to 13, then 14 to 16. A
                // single fill operator after all rings lets inner rings act as holes.
                std::uint32_t p = op.pointFirst;
                for (std::uint32_t r = 0; r < op.count; ++r) {
                    const int c = frame.ringCounts[op.first + r];
                    for (int k = 0; k < c; ++k) pt(frame.points[p + k], k == 0 ? " m " : " l ");
                    content += "h ";
                    p += static_cast<std::uint32_t>(c);
                }
                content += op.winding ? "f\n" : "f*\n";
                break;
            }
            case render::OpKind::kDot: {
                color(op.rgb, true);
                const render::DevPoint& p = frame.points[op.first];
                AppendNum(content, X(p.x) - 0.2);
                content += ' ';
                AppendNum(content, Y(p.y) - 0.2);
                content += " 0.4 0.4 re f\n";
                break;
            }
            case render::OpKind::kText: {
                const render::FrameText& t = frame.texts[op.first];
                std::vector<unsigned> codes = Codes(*t.text);
                if (codes.empty()) break;
                std::string hex;
                for (unsigned code : codes) {
                    used.insert(code);
                    hex += Hex4(code);
                }
                color(op.rgb, true);
                const double size = t.height * 1.35 * kUnit;  // the em is larger than the capitals
                const double a = t.angle * 3.14159265358979323846 / 180.0;
                const double c = std::cos(a), sn = std::sin(a);
                const double hs = t.widthFactor > 0.01 && t.widthFactor < 100 ? t.widthFactor : 1;
                // For a capital height of 10 points the size is 13.5; "AB" then advances 1.334
                // times that, about 18 points, so centred text starts 9 points before its anchor.
                const double adv = Advance(codes) / 1000 * size * hs;
                const double shiftX = t.hAlign == 1 ? -adv / 2 : t.hAlign == 2 ? -adv : 0;
                const double h = t.height * kUnit;
                const double shiftY = t.vAlign == 1   ? h * 0.3
                                      : t.vAlign == 2 ? -h / 2
                                      : t.vAlign == 3 ? -h
                                                      : 0;
                // The shifts run along and across the text's own direction, so they are turned by
                // its angle before being added to the anchor.
                const double x = X(t.x) + c * shiftX - sn * shiftY, y = Y(t.y) + sn * shiftX + c * shiftY;
                // The width factor scales just the first pair of the matrix, which stretches the
                // glyphs along the baseline whatever the angle. The codes go out as a hex string,
                // which needs no escaping.
                content += "BT /F1 " + Num(size) + " Tf " + Num(c * hs) + " " + Num(sn * hs) + " " +
                           Num(-sn) + " " + Num(c) + " " + Num(x) + " " + Num(y) + " Tm <" + hex +
                           "> Tj ET\n";
                break;
            }
        }
    }
    content += "Q\n";

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<unsigned> codes(used.begin(), used.end());
    // A bfchar block may hold at most 100 entries, so 250 codes make blocks of 100, 100 and 50.
    // Each code maps to itself because the font's UCS-2 encoding already uses Unicode values.
    for (size_t i = 0; i < codes.size(); i += 100) {
        size_t n = std::min<size_t>(100, codes.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) cmap += "<" + Hex4(codes[k]) + "> <" + Hex4(codes[k]) + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

    // An object's number is its place in this list, counted from 1, and references such as 5 0 R
    // are written by hand. Adding or moving an object means renumbering them, including /Info 9 0
    // R in the trailer.
    std::vector<std::string> objs;
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objs.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(o.pageWidth) + " " +
                   Num(o.pageHeight) + "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
    objs.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    objs.push_back(
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light-UniGB-UCS2-H /Encoding /UniGB-UCS2-H "
        "/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>");
    objs.push_back(
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
        "/FontDescriptor 7 0 R /DW 1000 /W [1 [" kAsciiWidths "]] >>");
    objs.push_back(
        "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
        "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>");
    objs.push_back("<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "endstream");
    objs.push_back("<< /Title " + TextString(d.name) + " /Producer (VelmoraCAD drawing control) >>");

    // The bytes above 127 mark the file as binary for transfer programs. This header is 15 bytes
    // long, so the first object's offset is 15.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        std::string digits = std::to_string(off);
        // A cross-reference entry must be exactly 20 bytes, line end included: offset 15 becomes
        // 0000000015, followed by the generation, n, a space and the newline.
        pdf += std::string(10 - std::min<size_t>(10, digits.size()), '0') + digits + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) +
           " /Root 1 0 R /Info 9 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace cadctl
