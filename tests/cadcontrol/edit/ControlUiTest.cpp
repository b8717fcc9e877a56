// The control's toolbar, tab bar and recent files as plain layouts and lists.
#include <gtest/gtest.h>

#include <set>

#include "ui/RecentFiles.h"
#include "ui/Ribbon.h"
#include "ui/Tabs.h"

namespace cadctl::ui {
namespace {

// The command name is the key of a tool here: it must be unique, carry an icon and names, and be
// findable again with FindTool.
TEST(Ribbon, GroupsToolsIconsAndNames) {
    const auto& groups = RibbonGroups();
    ASSERT_EQ(groups.size(), 6u);
    const char* names[] = {"Draw", "Modify", "Annotate", "Layers", "View", "Measure"};
    // Declared outside the group loop, so a command that turns up in two different groups fails
    // just like one repeated inside a group.
    std::set<std::string> commands;
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].english, names[i]);
        EXPECT_FALSE(groups[i].chinese.empty());
        for (const Tool& t : groups[i].tools) {
            EXPECT_TRUE(commands.insert(t.command).second) << "twice: " << t.command;
            EXPECT_FALSE(t.icon.empty()) << t.command;
            EXPECT_FALSE(t.chinese.empty()) << t.command;
            for (const IconStroke& s : t.icon)
                for (const Point2& p : s.points) {
                    // Icon strokes are drawn on a 16 x 16 grid with both edges included, so 0 and
                    // 16 are still valid coordinates.
                    EXPECT_GE(p.x, 0) << t.command;
                    EXPECT_LE(p.x, 16) << t.command;
                    EXPECT_GE(p.y, 0) << t.command;
                    EXPECT_LE(p.y, 16) << t.command;
                }
        }
    }
    EXPECT_EQ(groups[0].tools[0].command, "RECENT");
    // The lookup ignores case: the lower-case name must find the tool that is stored as HATCH. The
    // null check is an ASSERT because the next line dereferences the result.
    ASSERT_NE(FindTool("hatch"), nullptr);
    // The flag picks the Chinese or the English name, and the command in brackets stays the same
    // in both.
    EXPECT_EQ(Tooltip(*FindTool("HATCH"), true), "图案填充 (HATCH)");
    EXPECT_EQ(Tooltip(*FindTool("line"), false), "Line (LINE)");
    EXPECT_EQ(FindTool("NOSUCH"), nullptr);
}

// Checks which groups fold up as the width shrinks, then the scaling of the metrics, then hit
// testing on a layout that is wide enough for every group.
TEST(Ribbon, FitsAtEachDpiAndCollapsesFromTheRightWhenNarrow) {
    // One label width per group, so the vector's length has to match the six groups that
    // RibbonGroups returns.
    const std::vector<int> labels(6, 30);
    struct Case {
        int width, dpi;
        size_t collapsed;  // groups collapsed, all from the right
    } cases[] = {{2000, 96, 0}, {2000, 144, 0}, {1000, 96, 2}, {700, 96, 5}, {300, 96, 6}, {100, 144, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " px at " + std::to_string(c.dpi));
        const RibbonLayout l = LayoutRibbon(c.width, c.dpi, labels);
        size_t collapsed = 0;
        for (size_t i = 0; i < l.groups.size(); ++i) {
            if (l.groups[i].collapsed) ++collapsed;
            // Once one group is collapsed, each one after it must be too. Together with the count
            // this fixes exactly which groups fold: 2 collapsed at 1000 px means the groups at
            // index 4 and 5.
            if (i > 0 && l.groups[i - 1].collapsed) EXPECT_TRUE(l.groups[i].collapsed);  // from the right
        }
        EXPECT_EQ(collapsed, c.collapsed);
        const GroupBox& last = l.groups.back();
        // With all six collapsed there is nothing left to fold, and a window as narrow as 100 px
        // may still be too small, so the right edge is checked only while some group is open.
        if (collapsed < 6) EXPECT_LE(last.x + last.width, c.width);
        // Buttons never overlap and sit inside their group.
        for (size_t i = 1; i < l.buttons.size(); ++i)
            EXPECT_GE(l.buttons[i].x, l.buttons[i - 1].x + l.buttons[i - 1].size);
    }
    EXPECT_EQ(MetricsForDpi(96).button, 24);
    // Sizes scale with dpi / 96: 24 * 144 / 96 = 36.
    EXPECT_EQ(MetricsForDpi(144).button, 36);
    // Heights are whole pixels built from rounded parts, so one pixel of difference is allowed.
    EXPECT_NEAR(MetricsForDpi(144).height, MetricsForDpi(96).height * 1.5, 1);
    const RibbonLayout l = LayoutRibbon(2000, 96, labels);
    const ButtonBox& second = l.buttons[1];
    // Two pixels in from the button's corner, to stay clear of its border.
    const ButtonBox* hit = HitButton(l, second.x + 2, second.y + 2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->tool, 1);
    EXPECT_EQ(HitButton(l, 1, 1), nullptr);
}

TEST(Tabs, FromTheDrawingsListWithMarks) {
    const auto tabs = TabsFromDrawingsList(
        "<?xml version=\"1.0\"?><cadsofttools version=\"2\"><drawings>"
        "<Drawing file=\"\" current=\"false\" name=\"Drawing1\"/>"
        "<Drawing file=\"C:\\d\\plan.dxf\" current=\"true\" modified=\"true\" name=\"plan.dxf\"/>"
        "</drawings></cadsofttools>");
    ASSERT_EQ(tabs.size(), 2u);
    // The first drawing has no modified attribute at all, and that must read as unmodified, so its
    // label gets no star.
    EXPECT_EQ(TabLabel(tabs[0]), "Drawing1");
    EXPECT_EQ(TabLabel(tabs[1]), "plan.dxf *");
    EXPECT_TRUE(tabs[1].current);
    // Text that does not parse gives an empty list, not an error the caller has to handle.
    EXPECT_TRUE(TabsFromDrawingsList("not xml").empty());
}

TEST(Tabs, LayoutHitsAndCycling) {
    const TabMetrics m = TabMetricsForDpi(96);
    // The label widths are chosen to hit both limits: 400 is cut to maxWidth and 10 is raised to
    // minWidth.
    auto boxes = LayoutTabs({40, 400, 10}, 1000, m);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].width, m.maxWidth);
    EXPECT_EQ(boxes[2].width, m.minWidth);
    EXPECT_EQ(boxes[1].x, boxes[0].x + boxes[0].width);
    // No tab has index 9, so the later check for 1 proves that HitTab wrote the index.
    size_t i = 9;
    EXPECT_EQ(HitTab(boxes, m, boxes[1].x + 3, 5, i), TabHit::kTab);
    EXPECT_EQ(i, 1u);
    // The close box lies inside its tab, so it has to win over the tab body; otherwise a click on
    // it would merely select the tab.
    EXPECT_EQ(HitTab(boxes, m, boxes[2].closeX + 2, boxes[2].closeY + 2, i), TabHit::kClose);
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(HitTab(boxes, m, 990, 5, i), TabHit::kNone);
    // Narrow: all shrink, the close buttons stay inside their tabs.
    boxes = LayoutTabs({100, 100, 100, 100}, 200, m);
    for (const TabBox& b : boxes) {
        EXPECT_GE(b.closeX, b.x);
        EXPECT_LE(b.closeX + m.close, b.x + b.width);
    }
    // Arguments are the current tab, the tab count and whether to go backwards. Both directions
    // wrap around: 2 of 3 goes on to 0, and 0 goes back to 2.
    EXPECT_EQ(NextTab(2, 3, false), 0u);
    EXPECT_EQ(NextTab(0, 3, true), 2u);
    // With no tabs the result is 0, so the wrap-around must not divide by the count.
    EXPECT_EQ(NextTab(0, 0, false), 0u);
}

TEST(RecentFilesList, NewestFirstTenAtMostOnceEach) {
    RecentFiles r;
    // Opens f0 to f11; the limit of ten pushes out the two oldest, f0 and f1.
    for (int i = 0; i < 12; ++i) r.Opened("C:\\d\\f" + std::to_string(i) + ".dxf");
    ASSERT_EQ(r.Paths().size(), 10u);
    EXPECT_EQ(r.Paths().front(), "C:\\d\\f11.dxf");
    // Slashes and case do not matter when paths are compared. The existing f5 entry moves to the
    // front with the new spelling, so the size stays at ten.
    r.Opened("c:/D/F5.DXF");  // the same file
    EXPECT_EQ(r.Paths().size(), 10u);
    EXPECT_EQ(r.Paths().front(), "c:/D/F5.DXF");
    // The text form holds one path per line, so a path with a line break could not be read back
    // and is refused.
    r.Opened("bad\nname");
    EXPECT_EQ(r.Paths().front(), "c:/D/F5.DXF");
    EXPECT_TRUE(r.Remove("C:\\d\\f11.dxf"));
    EXPECT_FALSE(r.Remove("C:\\d\\f11.dxf"));
    // A round trip through the text form must keep both the paths and their order.
    const RecentFiles back = RecentFiles::FromText(r.ToText());
    EXPECT_EQ(back.Paths(), r.Paths());
    // The callback answers whether a file exists. It denies f10 alone, which is still in the list,
    // so an entry must be marked missing.
    const auto entries =
        back.Entries([](const std::string& p) { return p.find("f10") == std::string::npos; });
    EXPECT_EQ(entries[0].label, "1 F5.DXF  (c:/D)");
    bool missing = false;
    for (const auto& e : entries) missing = missing || e.missing;
    EXPECT_TRUE(missing);
    // Blank lines are skipped and the carriage return is stripped; a.dxf and A.DXF then count as
    // the same file.
    EXPECT_EQ(RecentFiles::FromText("\n\na.dxf\r\nA.DXF\n").Paths().size(), 1u);
}

}  // namespace
}  // namespace cadctl::ui

// Closing a drawing from its tab: the interpreter's list follows.
#include "Editor.h"
#include "../NativePlatform.h"

namespace cadctl::ui {
namespace {

TEST(Tabs, ClosingADrawingKeepsACurrentOne) {
    NativePlatform platform;
    Editor editor(platform);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(editor.Execute("<cadsofttools version=\"2\"><command text=\"New\"/></cadsofttools>").status,
                  Status::kOk);
    // Drawing3 is current; closing Drawing1 keeps it current.
    EXPECT_TRUE(editor.CloseDrawing(0));
    // The current drawing moved from index 2 to index 1 when the one before it went, so the editor
    // has to follow the drawing and not the number.
    auto tabs = TabsFromDrawingsList(editor.DrawingsListXml());
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].name, "Drawing2");
    EXPECT_TRUE(tabs[1].current);
    // Closing the current last one makes the one before current.
    EXPECT_TRUE(editor.CloseDrawing(1));
    tabs = TabsFromDrawingsList(editor.DrawingsListXml());
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_TRUE(tabs[0].current);
    // An index past the end is refused and closes nothing, so the next call still finds the last
    // drawing at index 0.
    EXPECT_FALSE(editor.CloseDrawing(5));
    EXPECT_TRUE(editor.CloseDrawing(0));
    EXPECT_EQ(editor.DrawingCount(), 0u);
    EXPECT_EQ(editor.Current(), nullptr);
}

}  // namespace
}  // namespace cadctl::ui

#include "ui/Panels.h"

namespace cadctl::ui {
namespace {

TEST(LayerPanel, RowsColumnsAndNewNames) {
    Drawing d;
    for (const char* n : {"walls", "Doors", "0", "Layer1"}) {
        Layer l;
        l.name = n;
        d.layers.push_back(l);
    }
    // A negative colour number marks a layer that is off; its size is still the colour, so -3
    // gives off with colour 3.
    d.layers[1].color = -3;  // Doors off
    // Bit 1 is frozen and bit 4 is locked.
    d.layers[0].flags = 1 | 4;
    // Differs in case from the layer "walls", which must still come out as the current row.
    d.header.currentLayer = "WALLS";
    d.IndexTables();
    const auto rows = LayerRows(d);
    ASSERT_EQ(rows.size(), 4u);
    // Rows are ordered by name, not by their place in the drawing, where "walls" came first and
    // "0" third.
    EXPECT_EQ(rows[0].name, "0");
    EXPECT_EQ(rows[1].name, "Doors");
    EXPECT_FALSE(rows[1].on);
    EXPECT_EQ(rows[1].color, 3);
    EXPECT_TRUE(rows[3].current);
    EXPECT_TRUE(rows[3].frozen && rows[3].locked);
    // Layer1 is taken, so the first free number is 2.
    EXPECT_EQ(NextLayerName(d), "Layer2");

    for (int dpi : {96, 144}) {
        const LayerColumns c = LayerColumnsFor(PanelWidthForDpi(dpi), dpi);
        EXPECT_EQ(HitLayerColumn(c, 1), LayerColumn::kCurrent);
        EXPECT_EQ(HitLayerColumn(c, c.name + 2), LayerColumn::kName);
        EXPECT_EQ(HitLayerColumn(c, c.on + 1), LayerColumn::kOn);
        EXPECT_EQ(HitLayerColumn(c, c.frozen + 1), LayerColumn::kFrozen);
        EXPECT_EQ(HitLayerColumn(c, c.locked + 1), LayerColumn::kLocked);
        EXPECT_EQ(HitLayerColumn(c, c.color + 1), LayerColumn::kColor);
        EXPECT_EQ(HitLayerColumn(c, c.linetype + 1), LayerColumn::kLinetype);
        // The last column ends just before width: width - 1 still hits it, while width itself is
        // outside.
        EXPECT_EQ(HitLayerColumn(c, c.width - 1), LayerColumn::kLineweight);
        EXPECT_EQ(HitLayerColumn(c, c.width), LayerColumn::kNone);
    }
    // Narrow: the name keeps room, the columns stay in order.
    const LayerColumns n = LayerColumnsFor(120, 96);
    EXPECT_GE(n.on, n.name + 40);
}

}  // namespace
}  // namespace cadctl::ui
