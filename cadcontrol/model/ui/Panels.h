#pragma once
// The side panels' plain parts: the rows of the Layers panel (the drawing's layers,
// "0" first, then by name), its columns and what a click in them means, and the
// panels' widths at a DPI. The window code draws these and asks the command side to
// carry out what a click chose.
#include <string>
#include <vector>

#include "../Drawing.h"

namespace cadctl::ui {

struct LayerRow {
    std::string name;
    bool current = false, on = true, frozen = false, locked = false;
    int color = 7;
    int32_t trueColor = -1;
    std::string linetype;
    int lineweight = -3;
};
std::vector<LayerRow> LayerRows(const Drawing& d);

enum class LayerColumn { kNone, kCurrent, kName, kOn, kFrozen, kLocked, kColor, kLinetype, kLineweight };

struct LayerColumns {
    int rowHeight = 20;
    int header = 24;  // the buttons and column titles above the rows
    // Left edges of each column, and the panel's width.
    int current = 0, name = 0, on = 0, frozen = 0, locked = 0, color = 0, linetype = 0, lineweight = 0,
        width = 0;
};
LayerColumns LayerColumnsFor(int width, int dpi);
LayerColumn HitLayerColumn(const LayerColumns& c, int x);

// The width of the panel dock at a DPI.
int PanelWidthForDpi(int dpi);

// A name for a new layer: "Layer1", "Layer2", ... the first the drawing lacks.
std::string NextLayerName(const Drawing& d);

}  // namespace cadctl::ui
