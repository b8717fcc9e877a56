#pragma once
// The control's toolbar (shown with "Ribbon on"): its groups and tools, each with the
// command it runs, its names in English and Chinese and its icon, and the layout
// for a width and a DPI, in which groups that do not fit collapse into a menu
// button, from the right. The icons are line drawings in a 16 x 16 box that the
// window scales. No window code here: the layout and the hit tests are plain
// arithmetic, tested natively.
#include <string>
#include <vector>

#include "../Entities.h"

namespace cadctl::ui {

// One stroke of an icon, in a 16 x 16 box (y down): a polyline, closed or open,
// filled or not, in the icon's ink or its accent colour.
struct IconStroke {
    std::vector<Point2> points;
    bool closed = false;
    bool filled = false;
    bool accent = false;
};

struct Tool {
    std::string command;  // the command line's name of the tool ("LINE", "DIMLINEAR")
    std::string english, chinese;
    std::vector<IconStroke> icon;
};

struct Group {
    std::string english, chinese;
    std::vector<Tool> tools;
};

// Draw, Modify, Annotate, Layers, View, Measure, in that order; the first group
// also holds the recent files' menu ("RECENT").
const std::vector<Group>& RibbonGroups();

// The tool a command name belongs to (ignoring ASCII case), or null.
const Tool* FindTool(const std::string& command);

struct RibbonMetrics {
    int button = 24;       // square tool buttons
    int gap = 2;           // between buttons
    int groupGap = 8;      // between groups (a separator in the middle)
    int labelHeight = 14;  // the group's name under its buttons
    int padding = 3;       // above the buttons and at the left edge
    int height = 0;        // the whole toolbar
};
RibbonMetrics MetricsForDpi(int dpi);

struct GroupBox {
    size_t group = 0;
    int x = 0, width = 0;
    bool collapsed = false;  // one menu button for the whole group
};
struct ButtonBox {
    size_t group = 0;
    int tool = -1;  // -1: the collapsed group's menu button
    int x = 0, y = 0, size = 0;
};
struct RibbonLayout {
    RibbonMetrics metrics;
    std::vector<GroupBox> groups;
    std::vector<ButtonBox> buttons;
};

// Lays the groups out in `width` pixels at `dpi`; `labelWidths` the measured widths
// of the group names in the shown language (one per group; missing ones count 0).
// Groups collapse from the right until the rest fits; when even that does not fit
// every group is a menu button.
RibbonLayout LayoutRibbon(int width, int dpi, const std::vector<int>& labelWidths);

// The button under (x, y), or null.
const ButtonBox* HitButton(const RibbonLayout& layout, int x, int y);

// The tooltip of a tool: its name in the language and the command ("Line (LINE)",
// "直线 (LINE)").
std::string Tooltip(const Tool& tool, bool chinese);

}  // namespace cadctl::ui
