/*
 * Turns a drawing's layers into display rows and does the pixel arithmetic for the panel that
 * lists them. HitLayerColumn reads the column edges that LayerColumnsFor computes, so drawing and
 * clicking must share one LayerColumns made for the same width and DPI. Nothing is kept between
 * calls; each result is derived afresh from its arguments.
 */
#include "Panels.h"

#include <algorithm>

namespace cadctl::ui {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Adding half of 96 before the division rounds to nearest for v of 0 or more: 22 at 120 DPI is
// 27.5 and gives 28.
int Scale(int v, int dpi) { return (v * (dpi > 0 ? dpi : 96) + 48) / 96; }

}  // namespace

std::vector<LayerRow> LayerRows(const Drawing& d) {
    std::vector<LayerRow> rows;
    bool zero = false;
    for (const Layer& l : d.layers) {
        LayerRow r;
        r.name = l.name;
        r.current =
            Lower(l.name) == Lower(d.header.currentLayer.empty() ? std::string("0") : d.header.currentLayer);
        r.on = l.On();
        r.frozen = l.Frozen();
        r.locked = (l.flags & 4) != 0;
        // A negative colour shows as its magnitude and 0 as 7, so -3 becomes 3.
        r.color = l.color < 0 ? -l.color : (l.color == 0 ? 7 : l.color);
        r.trueColor = l.trueColor;
        r.linetype = l.linetype.empty() ? std::string("Continuous") : l.linetype;
        r.lineweight = l.lineweight;
        zero = zero || l.name == "0";
        rows.push_back(std::move(r));
    }
    if (!zero) {
        // A drawing without a LAYER table still has layer 0.
        LayerRow r;
        r.name = "0";
        r.current = d.header.currentLayer.empty() || d.header.currentLayer == "0";
        r.linetype = "Continuous";
        rows.push_back(r);
    }
    // "0" must be tested before the names, or a layer such as "#1" would sort ahead of it. Names
    // equal but for ASCII case keep the drawing's order.
    std::stable_sort(rows.begin(), rows.end(), [](const LayerRow& a, const LayerRow& b) {
        if ((a.name == "0") != (b.name == "0")) return a.name == "0";
        return Lower(a.name) < Lower(b.name);
    });
    return rows;
}

LayerColumns LayerColumnsFor(int width, int dpi) {
    LayerColumns c;
    c.rowHeight = Scale(20, dpi);
    c.header = Scale(26, dpi);
    const int icon = Scale(22, dpi);
    c.current = 0;
    c.name = icon;
    // From the right: lineweight, linetype, colour, lock, freeze, on.
    c.width = width;
    c.lineweight = width - Scale(46, dpi);
    c.linetype = c.lineweight - Scale(62, dpi);
    c.color = c.linetype - icon;
    c.locked = c.color - icon;
    c.frozen = c.locked - icon;
    c.on = c.frozen - icon;
    if (c.on < c.name + Scale(40, dpi))
        c.on = c.name + Scale(40, dpi);  // a narrow panel keeps some of the name
    return c;
}

// The tests run left to right, each relying on the ones before it having failed; an edge belongs
// to the column on its right.
LayerColumn HitLayerColumn(const LayerColumns& c, int x) {
    if (x < 0 || x >= c.width) return LayerColumn::kNone;
    if (x < c.name) return LayerColumn::kCurrent;
    if (x < c.on) return LayerColumn::kName;
    if (x < c.frozen) return LayerColumn::kOn;
    if (x < c.locked) return LayerColumn::kFrozen;
    if (x < c.color) return LayerColumn::kLocked;
    if (x < c.linetype) return LayerColumn::kColor;
    if (x < c.lineweight) return LayerColumn::kLinetype;
    return LayerColumn::kLineweight;
}

int PanelWidthForDpi(int dpi) { return Scale(300, dpi); }

// Gaps are filled: with Layer1 and Layer3 present the result is Layer2.
std::string NextLayerName(const Drawing& d) {
    for (int n = 1;; ++n) {
        const std::string name = "Layer" + std::to_string(n);
        if (!d.FindLayer(name)) return name;
    }
}

}  // namespace cadctl::ui
