#pragma once
// Colours of entities: the AutoCAD Color Index palette, true colours, ByLayer and
// ByBlock, and colour 7 drawn black or white against the background.
#include <cstdint>

namespace cadctl::render {

using Rgb = std::uint32_t;  // 0xRRGGBB

constexpr int kByBlock = 0;
constexpr int kByLayer = 256;
constexpr std::int32_t kNoTrueColor = -1;

// The palette entry of an index 1..255 (others give colour 7's white).
Rgb AciRgb(int aci);

// What an entity's colour resolves to, before colour 7 and the background are applied.
struct ColorRef {
    int aci = kByLayer;
    std::int32_t trueColor = kNoTrueColor;  // 0xRRGGBB from group 420, or none
    bool foreground = false;                // colour 7: black or white against the background
    Rgb rgb = 0xFFFFFF;
};

// Resolves `aci`/`trueColor` against the layer's and the enclosing block reference's
// colours (ByLayer inside a block takes the entity's own layer; ByBlock at top level
// is colour 7).
ColorRef Resolve(int aci, std::int32_t trueColor, const ColorRef& layer, const ColorRef& block);

// The colour drawn on `background`: colour 7 is black on a light background and white
// on a dark one; on white paper (`paper`) colours too light to see are drawn black.
Rgb OnBackground(const ColorRef& c, Rgb background, bool paper);

}  // namespace cadctl::render
