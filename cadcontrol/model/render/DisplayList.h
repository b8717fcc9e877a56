#pragma once
// What a drawing looks like, independent of the device: strokes, fills, texts and
// points in world coordinates (model space, blocks expanded), with their resolved
// colours, lineweights and linetype patterns, in drawing order, and a spatial index
// for finding what a view shows.
#include <cstdint>
#include <string>
#include <vector>

#include "Color.h"
#include "Dashes.h"
#include "Geometry.h"

namespace cadctl::render {

enum class PrimKind : std::uint8_t {
    kStroke,    // a polyline: points [first, first + count)
    kSegments,  // separate segments: point pairs in [first, first + count)
    kFill,      // a polygon with holes: rings [first, first + count)
    kText,      // texts[first]
    kPoint,     // points[first]
    // A circle, arc or ellipse, flattened when a frame is prepared: points[first] its
    // centre, [first + 1] and [first + 2] the vectors u and v of c + u cos t + v sin t,
    // [first + 3] the start parameter (x) and the sweep (y); `closed` when whole.
    kCurve,
};

struct Prim {
    PrimKind kind = PrimKind::kStroke;
    bool closed = false;           // strokes: back to the first point
    bool winding = false;          // fills: non-zero rule (wide polylines) instead of even-odd
    bool background = false;       // fills: drawn in the background colour (WIPEOUT)
    bool infinite = false;         // XLINE/RAY: left out of the extents
    bool foreground = false;       // colour 7: black or white against the background
    bool symbol = false;           // points: drawn as the list's point symbol
    std::int16_t lineweight = 25;  // hundredths of a millimetre
    std::uint16_t pattern = 0;     // index into DisplayList::patterns; 0 solid
    Rgb rgb = 0xFFFFFF;
    std::uint32_t first = 0, count = 0;
    Box box;
};

struct TextItem {
    Vec2 at;              // the alignment point
    double height = 1;    // drawing units
    double rotation = 0;  // radians, counter-clockwise
    double widthFactor = 1;
    double oblique = 0;  // degrees
    bool mirrorX = false, mirrorY = false;
    std::uint8_t hAlign = 0;  // 0 left, 1 centre, 2 right
    std::uint8_t vAlign = 0;  // 0 baseline, 1 bottom, 2 middle, 3 top
    bool bold = false, italic = false;
    std::string text;  // UTF-8
    std::string font;  // a TrueType face name, or empty for the default face
};

struct Ring {
    std::uint32_t first = 0, count = 0;
};

class DisplayList {
  public:
    std::vector<Prim> prims;
    std::vector<Vec2> points;
    std::vector<Ring> rings;
    std::vector<TextItem> texts;
    std::vector<DashPattern> patterns{DashPattern{}};
    Box bounds;  // of everything but infinite lines
    // How POINTs marked `symbol` show, their size following the view: `pointMode` as
    // $PDMODE, `pointShare` the symbol's size as a share of the view's height.
    int pointMode = 0;
    double pointShare = 0;

    // Call after the last primitive was added: builds the spatial index.
    void Finish();

    // Calls `visit(index)` in drawing order for each primitive whose box meets `view`.
    template <typename Visit>
    void Query(const Box& view, Visit visit) const;

    size_t MemoryBytes() const;

  private:
    void Mark(const Box& view) const;

    // A uniform grid over `bounds`; primitives covering many cells are kept apart.
    int cols_ = 0, rows_ = 0;
    double cellW_ = 1, cellH_ = 1;
    std::vector<std::uint32_t> cellStart_;  // cols_*rows_ + 1 offsets into cellItems_
    std::vector<std::uint32_t> cellItems_;
    std::vector<std::uint32_t> large_;
    mutable std::vector<std::uint32_t> stamp_;
    mutable std::uint32_t generation_ = 0;
    mutable bool all_ = false;
};

template <typename Visit>
void DisplayList::Query(const Box& view, Visit visit) const {
    Mark(view);
    const std::uint32_t n = static_cast<std::uint32_t>(prims.size());
    if (all_) {
        for (std::uint32_t i = 0; i < n; ++i)
            if (prims[i].box.Intersects(view)) visit(i);
        return;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        if (stamp_[i] == generation_ && prims[i].box.Intersects(view)) visit(i);
}

}  // namespace cadctl::render
