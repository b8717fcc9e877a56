#pragma once
// Object snaps: the exact points of entities near the pointer (ends, middles,
// centres, quadrants, crossings, perpendicular and tangent feet from the last point,
// the nearest point, insertion points and nodes), and ortho and polar tracking.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Pick.h"

namespace cadctl::edit {

enum class SnapKind : std::uint8_t {
    kNone,
    kEndpoint,
    kMidpoint,
    kCenter,
    kQuadrant,
    kIntersection,
    kExtIntersection,  // where two lines would meet when prolonged
    kPerpendicular,
    kTangent,
    kNearest,
    kInsertion,
    kNode,
};

// Snap modes as bits, one per kind: SnapBit(SnapKind::kEndpoint) | ...
constexpr std::uint32_t SnapBit(SnapKind k) { return 1u << static_cast<unsigned>(k); }
constexpr std::uint32_t kDefaultSnaps = SnapBit(SnapKind::kEndpoint) | SnapBit(SnapKind::kMidpoint) |
                                        SnapBit(SnapKind::kCenter) | SnapBit(SnapKind::kIntersection) |
                                        SnapBit(SnapKind::kExtIntersection) | SnapBit(SnapKind::kInsertion) |
                                        SnapBit(SnapKind::kNode) | SnapBit(SnapKind::kQuadrant) |
                                        SnapBit(SnapKind::kPerpendicular) | SnapBit(SnapKind::kTangent);
constexpr std::uint32_t kAllSnaps = 0xFFFu & ~1u;

struct SnapHit {
    SnapKind kind = SnapKind::kNone;
    Vec2 point;
    size_t entity = SIZE_MAX;  // index in model space
};

// The snap name as the tooltip and the command line show it ("Endpoint", "端点").
const char* SnapName(SnapKind k, bool chinese);
// The kind an override word names ("END", "MID", "CEN", "QUA", "INT", "EXT"/"APP",
// "PER", "TAN", "NEA", "INS", "NOD"); kNone for other words.
SnapKind SnapFromWord(const std::string& word);

// The best snap within `aperture` of `cursor` among the entities near it: the kinds
// in `modes`, the nearest point, kinds that name an exact point before the nearest
// point. `base` is the last point (perpendicular and tangent need one).
SnapHit FindSnap(const Drawing& d, const PickIndex& index, Vec2 cursor, double aperture, std::uint32_t modes,
                 const std::optional<Vec2>& base, const std::function<bool(size_t)>& accept = nullptr);

// The point the pointer gives from `base`: along x or y with ortho, else to the
// nearest multiple of `polarDegrees` when within `tolerance` radians of it (polar
// tracking; 0 turns it off). The distance stays that of the pointer along the axis.
Vec2 TrackPoint(Vec2 base, Vec2 cursor, bool ortho, double polarDegrees, double tolerance = 0.06);

}  // namespace cadctl::edit
