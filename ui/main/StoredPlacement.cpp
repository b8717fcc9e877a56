/*
 * Converts a window placement to and from a single line of text and fits a rectangle to the
 * monitors available. ParseStored accepts what FormatStored writes only within its range and size
 * limits, and turns down anything malformed. ClampToMonitors chooses a work area by overlap, then
 * by distance, and shrinks and shifts the window into it.
 */
#include "StoredPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace placement {

namespace {

long long Overlap(const Rect& a, const Rect& b) {
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both sides are tested because two negative extents would multiply to a positive area.
    return (w > 0 && h > 0) ? w * h : 0;
}

// Squared distance between the two rectangles (0 when they touch or overlap).
long long Distance(const Rect& a, const Rect& b) {
    const long long dx = std::max({0, b.left - a.right, a.left - b.right});
    const long long dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
    return dx * dx + dy * dy;
}

}  // namespace

// Left, top, right, bottom and the maximised flag, for example "100 50 1300 850 1".
std::u16string FormatStored(const Stored& s) {
    const std::string text = std::to_string(s.normal.left) + " " + std::to_string(s.normal.top) + " " +
                             std::to_string(s.normal.right) + " " + std::to_string(s.normal.bottom) + " " +
                             (s.maximized ? "1" : "0");
    return std::u16string(text.begin(), text.end());
}

std::optional<Stored> ParseStored(const std::u16string& text) {
    long long v[5] = {};
    std::size_t i = 0, n = 0;
    while (n < 5) {
        bool negative = false;
        if (i < text.size() && text[i] == u'-') {
            negative = true;
            ++i;
        }
        const std::size_t digits = i;
        long long value = 0;
        // Seven digits at most keeps the value far from overflow. An eighth digit is left unread
        // and then fails the check for a space or for the end of the text.
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && i - digits < 7) {
            value = value * 10 + (text[i] - u'0');
            ++i;
        }
        if (i == digits) return std::nullopt;
        v[n++] = negative ? -value : value;
        if (n < 5) {
            if (i >= text.size() || text[i] != u' ') return std::nullopt;
            ++i;
        }
    }
    if (i != text.size()) return std::nullopt;
    for (int k = 0; k < 4; ++k)
        if (v[k] < -kMaxCoordinate || v[k] > kMaxCoordinate) return std::nullopt;
    if (v[4] != 0 && v[4] != 1) return std::nullopt;
    if (v[2] - v[0] < kMinStoredSize || v[3] - v[1] < kMinStoredSize) return std::nullopt;
    Stored s;
    s.normal =
        Rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
    s.maximized = v[4] == 1;
    return s;
}

// workAreas must not be empty.
Rect ClampToMonitors(const Rect& window, const std::vector<Rect>& workAreas) {
    const Rect* best = &workAreas.front();
    long long bestOverlap = -1;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (const Rect& area : workAreas) {
        const long long overlap = Overlap(window, area);
        const long long distance = Distance(window, area);
        // The first area always beats the initial -1. Distance counts only while nothing overlaps:
        // for a window starting at x 3000, an area ending at 2880 beats one ending at 1920 at the
        // same height. Equal overlaps keep the earlier area.
        if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && distance < bestDistance)) {
            best = &area;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    const int width = std::min(window.right - window.left, best->right - best->left);
    const int height = std::min(window.bottom - window.top, best->bottom - best->top);
    // The size was cut to the area first, so the upper bound is never below the lower one, as
    // std::clamp requires. In an area from 0 to 1920, a window from 1800 to 2800 keeps its width
    // of 1000 and moves to 920.
    const int left = std::clamp(window.left, best->left, best->right - width);
    const int top = std::clamp(window.top, best->top, best->bottom - height);
    return Rect{left, top, left + width, top + height};
}

}  // namespace placement
