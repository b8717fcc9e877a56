#pragma once
// The tab bar of the control: one tab per open drawing (its name and a mark when it
// has unsaved changes), its layout in a width at a DPI, the hit test of tabs and
// their close buttons, and the order Ctrl+Tab goes. The drawings come from the
// command interpreter's drawings list, so the bar always shows what it answers.
#include <string>
#include <vector>

namespace cadctl::ui {

struct TabInfo {
    std::string name;  // shown name ("Drawing2", "plan.dxf")
    std::string file;  // as the list gives it (empty for a drawing never saved)
    bool modified = false;
    bool current = false;
};

// The drawings of a `<getdrawingslist/>` answer; empty for text that is not one.
std::vector<TabInfo> TabsFromDrawingsList(const std::string& answerXml);

// The text of a tab: the name, and " *" after it for unsaved changes.
std::string TabLabel(const TabInfo& tab);

struct TabMetrics {
    int height = 24;
    int padding = 8;  // left of the text, and between the text and the close button
    int close = 14;   // the close button's square
    int minWidth = 60, maxWidth = 220;
};
TabMetrics TabMetricsForDpi(int dpi);

struct TabBox {
    int x = 0, width = 0;
    int closeX = 0, closeY = 0;  // the close button's square, `TabMetrics::close` wide
};

// The tabs side by side from x = 0, each as wide as its text (`textWidths`, measured
// in the bar's font) between the metrics' bounds, all shrunk alike when they do not
// fit in `width`.
std::vector<TabBox> LayoutTabs(const std::vector<int>& textWidths, int width, const TabMetrics& m);

enum class TabHit { kNone, kTab, kClose };
TabHit HitTab(const std::vector<TabBox>& boxes, const TabMetrics& m, int x, int y, size_t& index);

// The tab Ctrl+Tab (or Ctrl+Shift+Tab, `back`) goes to from `current`.
size_t NextTab(size_t current, size_t count, bool back);

}  // namespace cadctl::ui
