#include "Pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "Utf.h"

namespace cadctl {

namespace {

// Appends a number in the fixed notation PDF wants (no exponent), at most four
// decimals, without trailing zeros.
void AppendNum(std::string& out, double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1e12) v = 0;  // far beyond any page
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

}  // namespace

std::string WritePdf(const Drawing& d, const PdfOptions& o) {
    Extents ex = d.Bounds(o.includeTexts);
    if (ex.empty) {
        ex.minX = ex.minY = 0;
        ex.maxX = ex.maxY = 1;
    }
    const double w = std::max(ex.maxX - ex.minX, 1e-9);
    const double h = std::max(ex.maxY - ex.minY, 1e-9);
    const double availW = o.pageWidth - 2 * o.margin;
    const double availH = o.pageHeight - 2 * o.margin;
    double scale = std::min(availW / w, availH / h);
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    // Centre the drawing on the page.
    const double offX = o.margin + (availW - w * scale) / 2 - ex.minX * scale;
    const double offY = o.margin + (availH - h * scale) / 2 - ex.minY * scale;
    auto X = [&](double x) { return Num(x * scale + offX); };
    auto Y = [&](double y) { return Num(y * scale + offY); };
    auto point = [&](std::string& out, double x, double y, const char* op) {
        AppendNum(out, x * scale + offX);
        out += ' ';
        AppendNum(out, y * scale + offY);
        out += op;
    };

    std::string content = "q\n0.6 w 1 J 1 j 0 0 0 RG 0 0 0 rg\n";
    std::set<unsigned> used;
    for (const Entity& e : d.entities) {
        const auto* l = e.As<LineGeom>();
        if (!l) continue;
        point(content, l->start.x, l->start.y, " m ");
        point(content, l->end.x, l->end.y, " l S\n");
    }
    if (o.includeTexts) {
        for (const Entity& e : d.entities) {
            const auto* t = e.As<TextGeom>();
            if (e.kind != EntityKind::kText || !t || t->text.empty()) continue;
            const Point3& at = t->hasAlign && (t->hAlign != 0 || t->vAlign != 0) ? t->align : t->insert;
            const double a = t->rotation * 3.14159265358979323846 / 180.0;
            const double c = std::cos(a), s = std::sin(a);
            std::string hex;
            for (unsigned code : Codes(t->text)) {
                used.insert(code);
                hex += Hex4(code);
            }
            content += "BT /F1 " + Num(t->height * scale) + " Tf " + Num(c) + " " + Num(s) + " " + Num(-s) +
                       " " + Num(c) + " " + X(at.x) + " " + Y(at.y) + " Tm <" + hex + "> Tj ET\n";
        }
    }
    content += "Q\n";

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<unsigned> codes(used.begin(), used.end());
    for (size_t i = 0; i < codes.size(); i += 100) {
        size_t n = std::min<size_t>(100, codes.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) cmap += "<" + Hex4(codes[k]) + "> <" + Hex4(codes[k]) + ">\n";
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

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
        pdf += std::string(10 - std::min<size_t>(10, digits.size()), '0') + digits + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) +
           " /Root 1 0 R /Info 9 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace cadctl
