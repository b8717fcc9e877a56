#pragma once
// What an entity's colour, lineweight and linetype resolve to where it is drawn:
// through its layer (ByLayer; layer "0" inside a block means the reference's layer)
// and the block reference that draws it (ByBlock); true colours win over indices.
#include <cstdint>
#include <string_view>

#include "../Drawing.h"
#include "Color.h"

namespace cadctl::render {

// What ByBlock means where an entity is drawn: the properties of the block reference
// that draws it (at the top of model space: colour 7, the default lineweight, no
// linetype).
struct ByBlock {
    ColorRef color;
    int lineweight = 25;
    const Linetype* linetype = nullptr;
};

struct Style {
    ColorRef color;
    int lineweight = 25;                 // hundredths of a millimetre, at most 2.11 mm
    std::uint16_t pattern = 0;           // index into DisplayList::patterns; 0 solid
    double patternScale = 1;             // the linetype's scale where it is drawn
    const Linetype* linetype = nullptr;  // null: continuous (also for the texts in its pattern)
};

// The style of `e` on its resolved `layer` (null: a layer the table lacks) under
// `byBlock`; the linetype is scaled by the drawing's `ltscale`, the entity's own scale
// and `blockScale`, that of the block references above. The pattern index is left to
// the caller (0).
Style ResolveStyle(const Drawing& d, const Entity& e, const Layer* layer, const ByBlock& byBlock,
                   double ltscale, double blockScale);

// The linetype ByBlock means inside a block reference: the reference's own, unless
// that is ByLayer or ByBlock (then none).
const Linetype* ByBlockLinetype(const Drawing& d, const Entity& reference);

// ASCII letters compared ignoring case, as DXF compares names.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace cadctl::render
