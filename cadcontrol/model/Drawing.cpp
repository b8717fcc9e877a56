#include "Drawing.h"

#include <cmath>

#include "Utf.h"

namespace cadctl {

Entity Entity::MakeLine(Point3 a, Point3 b) {
    Entity e;
    e.kind = EntityKind::kLine;
    e.p0 = a;
    e.p1 = b;
    return e;
}

Entity Entity::MakeText(Point3 at, double height, std::string text) {
    Entity e;
    e.kind = EntityKind::kText;
    e.p0 = at;
    e.height = height;
    e.text = std::move(text);
    return e;
}

void Extents::Add(double x, double y) {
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

Extents Drawing::Bounds(bool includeTexts) const {
    Extents ex;
    for (const Entity& e : entities) {
        if (e.kind == EntityKind::kLine) {
            ex.Add(e.p0.x, e.p0.y);
            ex.Add(e.p1.x, e.p1.y);
        } else if (includeTexts) {
            const double w = EstimateTextWidth(e.text) * e.height;
            const double h = e.height;
            const double a = e.rotation * 3.14159265358979323846 / 180.0;
            const double c = std::cos(a), s = std::sin(a);
            const double corners[4][2] = {{0, -0.25 * h}, {w, -0.25 * h}, {w, h}, {0, h}};
            for (const auto& k : corners) ex.Add(e.p0.x + k[0] * c - k[1] * s, e.p0.y + k[0] * s + k[1] * c);
        }
    }
    return ex;
}

}  // namespace cadctl
