/*
 * Reads the list of open drawings from an XML answer and does the arithmetic for a strip of tabs
 * that shows them. LayoutTabs turns measured label widths into boxes, and HitTab maps a point back
 * to an index into those boxes, so both need the same TabMetrics. No state is kept between calls.
 */
#include "Tabs.h"

#include <algorithm>

#include "../Xml.h"

namespace cadctl::ui {

std::vector<TabInfo> TabsFromDrawingsList(const std::string& answerXml) {
    std::vector<TabInfo> out;
    XmlElement root;
    XmlError err;
    // Unreadable XML gives no tabs, just like an answer without a list.
    if (!ParseXml(answerXml, root, err)) return out;
    // The answer is <cadsofttools><drawings><Drawing .../>...</drawings></cadsofttools>
    // (or the <drawings> element alone).
    const XmlElement* list = root.name == "drawings" ? &root : nullptr;
    for (const XmlElement& c : root.children)
        if (c.name == "drawings") list = &c;
    if (!list) return out;
    for (const XmlElement& d : list->children) {
        if (d.name != "Drawing") continue;
        TabInfo t;
        if (const std::string* v = d.Attribute("name")) t.name = *v;
        if (const std::string* v = d.Attribute("file")) t.file = *v;
        // The last part of the path stands in for a missing name: C:\a\plan.dxf becomes plan.dxf.
        if (t.name.empty()) {
            const size_t slash = t.file.find_last_of("\\/");
            t.name = slash == std::string::npos ? t.file : t.file.substr(slash + 1);
        }
        const std::string* m = d.Attribute("modified");
        t.modified = m && *m == "true";
        const std::string* c = d.Attribute("current");
        t.current = c && *c == "true";
        out.push_back(std::move(t));
    }
    return out;
}

std::string TabLabel(const TabInfo& tab) { return tab.modified ? tab.name + " *" : tab.name; }

TabMetrics TabMetricsForDpi(int dpi) {
    if (dpi <= 0) dpi = 96;
    auto s = [dpi](int v) { return (v * dpi + 48) / 96; };
    TabMetrics m;
    m.height = s(24);
    m.padding = s(8);
    m.close = s(14);
    m.minWidth = s(60);
    m.maxWidth = s(220);
    return m;
}

std::vector<TabBox> LayoutTabs(const std::vector<int>& textWidths, int width, const TabMetrics& m) {
    std::vector<TabBox> out;
    if (textWidths.empty()) return out;
    std::vector<int> w;
    int total = 0;
    for (int t : textWidths) {
        // At 96 DPI a text of 100 wants 8 + 100 + 8 + 14 + 4 = 134, while a text of 10 is raised
        // to the minimum of 60.
        const int want = std::clamp(m.padding + std::max(0, t) + m.padding + m.close + m.padding / 2,
                                    m.minWidth, m.maxWidth);
        w.push_back(want);
        total += want;
    }
    if (total > width && width > 0) {
        // All shrink alike, but never below what shows the close button.
        const int floor = m.padding + m.close + m.padding / 2 + 4;
        // Caps wide tabs and leaves narrow ones as they are: 134, 60 and 220 in a width of 300
        // become 100, 60 and 100. With very many tabs the floor wins and the strip runs past
        // width.
        const int each = std::max(floor, width / static_cast<int>(w.size()));
        for (int& x : w) x = std::min(x, each);
    }
    int x = 0;
    for (int tw : w) {
        TabBox b;
        b.x = x;
        b.width = tw;
        b.closeX = x + tw - m.padding / 2 - m.close;
        b.closeY = (m.height - m.close) / 2;
        out.push_back(b);
        x += tw;
    }
    return out;
}

TabHit HitTab(const std::vector<TabBox>& boxes, const TabMetrics& m, int x, int y, size_t& index) {
    if (y < 0 || y >= m.height) return TabHit::kNone;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const TabBox& b = boxes[i];
        if (x < b.x || x >= b.x + b.width) continue;
        // index is written on a hit alone; with kNone it keeps the caller's value.
        index = i;
        if (x >= b.closeX && x < b.closeX + m.close && y >= b.closeY && y < b.closeY + m.close)
            return TabHit::kClose;
        return TabHit::kTab;
    }
    return TabHit::kNone;
}

size_t NextTab(size_t current, size_t count, bool back) {
    if (count == 0) return 0;
    if (current >= count) return 0;
    // Adding count - 1 steps back without going below zero in unsigned arithmetic: from 0 of 3
    // tabs to 2.
    return back ? (current + count - 1) % count : (current + 1) % count;
}

}  // namespace cadctl::ui
