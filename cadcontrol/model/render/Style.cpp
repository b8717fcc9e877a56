/*
 * Colour, lineweight and linetype are settled independently, each from the entity's own value, its
 * layer's, or what the enclosing block reference passes down in `byBlock`.
 */
#include "Style.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cadctl::render {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

Style ResolveStyle(const Drawing& d, const Entity& e, const Layer* layer, const ByBlock& byBlock,
                   double ltscale, double blockScale) {
    Style s;
    ColorRef layerColor;
    if (layer) {
        // A negative index marks a layer that is off, yet its magnitude is still the colour: -3
        // resolves as 3.
        layerColor = Resolve(std::abs(layer->color) == 0 ? 7 : std::abs(layer->color), layer->trueColor,
                             ColorRef(), ColorRef());
    } else {
        layerColor = Resolve(7, -1, ColorRef(), ColorRef());
    }
    s.color = Resolve(e.color, e.trueColor, layerColor, byBlock.color);
    int lw = e.lineweight;
    // Order matters: a layer's own -2 still reaches the ByBlock step, and -1 without a layer goes
    // to -3, then 25.
    if (lw == -1) lw = layer ? layer->lineweight : -3;
    if (lw == -2) lw = byBlock.lineweight;
    if (lw < 0) lw = 25;
    s.lineweight = std::min(lw, 211);
    if (e.linetype.empty() || EqualsNoCase(e.linetype, "BYLAYER")) {
        s.linetype = layer ? d.FindLinetype(layer->linetype) : nullptr;
    } else if (EqualsNoCase(e.linetype, "BYBLOCK")) {
        s.linetype = byBlock.linetype;
    } else {
        s.linetype = d.FindLinetype(e.linetype);
    }
    // An unusable entity scale counts as 1: ltscale 10, entity 0, block 2 give 20.
    s.patternScale =
        ltscale * (e.linetypeScale > 0 && std::isfinite(e.linetypeScale) ? e.linetypeScale : 1) * blockScale;
    return s;
}

const Linetype* ByBlockLinetype(const Drawing& d, const Entity& reference) {
    // The reference's layer is not consulted, so a ByLayer reference gives null even on a dashed
    // layer.
    if (reference.linetype.empty() || EqualsNoCase(reference.linetype, "BYLAYER") ||
        EqualsNoCase(reference.linetype, "BYBLOCK"))
        return nullptr;
    return d.FindLinetype(reference.linetype);
}

}  // namespace cadctl::render
