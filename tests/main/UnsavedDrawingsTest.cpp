// The drawings list as the control answers it, read for the close question.
#include <gtest/gtest.h>

#include "UnsavedDrawings.h"

using unsaved::Drawing;
using unsaved::ListedDrawings;

TEST(UnsavedDrawings, ReadsTheListInTextOrder) {
    const std::string answer =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><drawings>"
        "<Drawing file=\"Z:\\a&amp;b\\plan.dxf\" current=\"false\" modified=\"true\"/>"
        "<Drawing file=\"\" current=\"true\" modified=\"true\"/>"
        "<Drawing file=\"Z:\\c.dxf\" current=\"false\"/>"
        "<Drawing file=\"Z:\\d.dxf\" current=\"false\" modified=\"TRUE\" extra=\"x\"/>"
        "</drawings></cadsofttools>";
    const std::vector<Drawing> d = ListedDrawings(answer);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].file, u"Z:\\a&b\\plan.dxf");
    EXPECT_TRUE(d[0].modified);
    EXPECT_FALSE(d[0].current);
    EXPECT_EQ(d[1].file, u"");
    EXPECT_TRUE(d[1].current && d[1].modified);
    EXPECT_FALSE(d[2].modified);  // no attribute: saved
    EXPECT_FALSE(d[3].modified);  // only exactly "true" counts
    EXPECT_EQ(d[3].file, u"Z:\\d.dxf");
}

TEST(UnsavedDrawings, NoListGivesNoDrawings) {
    for (const char* answer : {"error", "", "<result status=\"ok\"/>", "<drawings></drawings>"}) {
        EXPECT_TRUE(ListedDrawings(answer).empty()) << answer;
    }
}

TEST(UnsavedDrawings, QuestionNamesTheDrawing) {
    Drawing plan{u"Z:\\图纸\\plan.dxf", true, true};
    EXPECT_NE(unsaved::CloseQuestion(plan, true).find(u"“plan.dxf”"), std::u16string::npos);
    EXPECT_NE(unsaved::CloseQuestion(Drawing{}, true).find(u"未保存过的图纸"), std::u16string::npos);
    EXPECT_NE(unsaved::CloseQuestion(Drawing{}, false), unsaved::CloseQuestion(Drawing{}, true));
    EXPECT_NE(unsaved::NotSavedText(plan).find(u"“plan.dxf”"), std::u16string::npos);
}

TEST(UnsavedDrawings, UntouchedWelcomeDrawing) {
    const std::vector<Drawing> welcome = {Drawing{u"", true, true}};
    const std::string two =
        "<?xml version=\"1.0\"?><settings BlackBackground=\"on\" Drawings=\"1\" Entities=\"2\"/>";
    EXPECT_TRUE(unsaved::IsUntouchedWelcome(welcome, two));
    // the user drew on it, or opened another drawing, or it has been saved to a file
    EXPECT_FALSE(unsaved::IsUntouchedWelcome(welcome, "<settings Drawings=\"1\" Entities=\"3\"/>"));
    EXPECT_FALSE(unsaved::IsUntouchedWelcome(welcome, "<settings Drawings=\"2\" Entities=\"2\"/>"));
    EXPECT_FALSE(unsaved::IsUntouchedWelcome({Drawing{u"Z:\\w.dxf", true, true}}, two));
    EXPECT_FALSE(unsaved::IsUntouchedWelcome({Drawing{u"", true, true}, Drawing{u"", false, false}}, two));
    // a control that does not answer the query: ask as for any drawing
    EXPECT_FALSE(unsaved::IsUntouchedWelcome(welcome, "error"));
}
