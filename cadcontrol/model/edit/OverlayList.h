#pragma once
// Display lists for what is drawn over the drawing: the selected or hovered entities
// again in a highlight colour (optionally through a transform, for the preview of a
// move, rotation, scale or mirror), and entities that do not exist yet (a trimmed or
// offset curve, a grip being dragged).
#include <vector>

#include "Drawing.h"
#include "render/DisplayList.h"

namespace cadctl::edit {

// Appends to `out` the primitives that `ids` drew in `src`, through `m`, in `rgb`
// and `lineweight`, solid; stops after `maxPrims` primitives. Call out.Finish() after.
void CopyPrims(const render::DisplayList& src, const std::vector<EntityId>& ids, const render::Affine& m,
               render::Rgb rgb, std::int16_t lineweight, size_t maxPrims, render::DisplayList& out);

// Appends primitive `k` of `src` to `out` through `m`, in `rgb`, at least `lineweight`.
void CopyPrim(const render::DisplayList& src, std::uint32_t k, const render::Affine& m, render::Rgb rgb,
              std::int16_t lineweight, render::DisplayList& out);

// The primitives of `src` on the layers `faded` marks (by layer index), in their
// colours taken half way to `background`: entities of locked layers.
void FadedPrims(const render::DisplayList& src, const std::vector<std::uint8_t>& faded,
                render::Rgb background, render::DisplayList& out);

// A display list of `entities` drawn with the tables (layers, styles, blocks) of `d`,
// recoloured in `rgb`.
render::DisplayList PreviewList(const Drawing& d, const std::vector<Entity>& entities, render::Rgb rgb,
                                std::int16_t lineweight);

}  // namespace cadctl::edit
