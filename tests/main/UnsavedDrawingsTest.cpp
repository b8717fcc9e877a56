// The drawings list as the control answers it, read for the close question.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Malformed answers are read as the search for the current drawing reads them (one
// reader): a repeated attribute's last value in the reader's order counts (the first
// in the text), and of several drawings marked current the last one in the text is.
TEST(UnsavedDrawings, MalformedListsReadAsTheCurrentDrawingSearchReadsThem) {
    const std::string repeated =
        "<drawings><Drawing file=\"Z:\\first.dxf\" file=\"Z:\\second.dxf\" current=\"true\" "
        "modified=\"true\" modified=\"false\"/></drawings>";
    std::vector<Drawing> d = ListedDrawings(repeated);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].file, u"Z:\\first.dxf");
    EXPECT_TRUE(d[0].modified);
    const std::string twoCurrent =
        "<drawings><Drawing file=\"Z:\\a.dxf\" current=\"true\"/><Drawing file=\"Z:\\b.dxf\" "
        "current=\"true\"/>"
        "<Drawing file=\"Z:\\c.dxf\"/></drawings>";
    d = ListedDrawings(twoCurrent);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_FALSE(d[0].current);
    EXPECT_TRUE(d[1].current);
    EXPECT_FALSE(d[2].current);
    // a drawing marked current without a file yields to one marked current with a file
    d = ListedDrawings(
        "<drawings><Drawing file=\"Z:\\a.dxf\" current=\"true\"/><Drawing current=\"true\"/></drawings>");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d[0].current);
    EXPECT_FALSE(d[1].current);
    d = ListedDrawings("<drawings><Drawing file=\"\" current=\"true\"/><Drawing/></drawings>");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(d[0].current);  // the one marked current, though it has no file
}

TEST(UnsavedDrawings, NoListGivesNoDrawings) {
    for (const char* answer : {"error", "", "<result status=\"ok\"/>", "<drawings></drawings>"}) {
        EXPECT_TRUE(ListedDrawings(answer).empty()) << answer;
    }
}

TEST(UnsavedDrawings, QuestionNamesTheDrawing) {
    Drawing plan{u"Z:\\图纸\\plan.dxf", true, true};
    EXPECT_NE(unsaved::CloseQuestion(plan).find(u"“plan.dxf”"), std::u16string::npos);
    EXPECT_NE(unsaved::CloseQuestion(Drawing{}).find(u"未保存过的图纸"), std::u16string::npos);
    EXPECT_NE(unsaved::NotSavedText(plan).find(u"“plan.dxf”"), std::u16string::npos);
}

TEST(UnsavedDrawings, UntouchedWelcomeDrawing) {
    const Drawing welcome{u"", true, true};
    const std::string two =
        "<?xml version=\"1.0\"?><settings BlackBackground=\"on\" Drawings=\"3\" Entities=\"2\"/>";
    EXPECT_TRUE(unsaved::IsUntouchedWelcome(0, welcome, two));  // also with other drawings open
    // the user drew on it, or it has been saved to a file, or it is a later drawing
    EXPECT_FALSE(unsaved::IsUntouchedWelcome(0, welcome, "<settings Drawings=\"1\" Entities=\"3\"/>"));
    EXPECT_FALSE(unsaved::IsUntouchedWelcome(0, Drawing{u"Z:\\w.dxf", true, true}, two));
    EXPECT_FALSE(unsaved::IsUntouchedWelcome(1, welcome, two));
    EXPECT_FALSE(unsaved::IsUntouchedWelcome(0, Drawing{u"", false, true}, two));  // not current: not counted
    // a control that does not answer the query: ask as for any drawing
    EXPECT_FALSE(unsaved::IsUntouchedWelcome(0, welcome, "error"));
}

namespace {

using unsaved::Answer;

// A control with drawings and a user with answers given in advance. Saving clears the
// current drawing's mark and gives it a file unless the save dialog is "cancelled" or
// the control "refuses" the save.
struct FakeSteps : unsaved::CloseSteps {
    std::vector<Drawing> drawings;
    std::vector<Answer> answers;       // one per question, in order
    std::vector<std::size_t> asked;    // which drawing was current at each question
    std::vector<std::u16string> told;  // the not-saved boxes
    std::vector<std::size_t> saved;    // the drawings saved
    bool cancelSaveDialog = false;
    bool refuseSave = false;
    bool refuseMakeCurrent = false;
    int saveFailures = 0;             // that many saves fail (the dialog cancelled) before one works
    std::vector<std::size_t> noWork;  // drawings that hold no work of the user's
    std::vector<unsaved::Choices> offered;
    int titles = 0;

    std::size_t Current() const {
        for (std::size_t i = 0; i < drawings.size(); ++i)
            if (drawings[i].current) return i;
        return 99;
    }
    std::vector<Drawing> List() override { return drawings; }
    bool MakeCurrent(std::size_t index) override {
        if (refuseMakeCurrent || index >= drawings.size()) return false;
        for (std::size_t i = 0; i < drawings.size(); ++i) drawings[i].current = i == index;
        return true;
    }
    bool SaveCurrent() override {
        if (refuseSave) return false;
        if (cancelSaveDialog && drawings[Current()].file.empty()) return true;
        if (saveFailures > 0) {
            --saveFailures;
            return true;
        }
        Drawing& d = drawings[Current()];
        if (d.file.empty()) d.file = u"Z:\\saved" + std::u16string(1, u'0' + char16_t(Current())) + u".dxf";
        d.modified = false;
        saved.push_back(Current());
        return true;
    }
    Answer Ask(const Drawing&, unsaved::Choices choices) override {
        asked.push_back(Current());
        offered.push_back(choices);
        if (answers.empty()) return Answer::Stay;
        Answer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void TellNotSaved(const Drawing& d, unsaved::Choices choices) override {
        told.push_back(unsaved::NotSavedText(d, choices));
    }
    bool HoldsNoWork(std::size_t index, const Drawing& d) override {
        EXPECT_TRUE(d.current && drawings[index].current) << "asked before the drawing was current";
        return std::find(noWork.begin(), noWork.end(), index) != noWork.end();
    }
    void CurrentChanged() override { ++titles; }
};

// Two unnamed modified drawings, the second current; a saved one with a file between.
std::vector<Drawing> ThreeDrawings() {
    return {Drawing{u"", false, true}, Drawing{u"Z:\\kept.dxf", false, false}, Drawing{u"", true, true}};
}

}  // namespace

TEST(CloseQuestion, EveryModifiedDrawingIsMadeCurrentAskedAndSaved) {
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        bool go;
        std::vector<std::size_t> asked;  // the current drawing at each question
        std::vector<std::size_t> saved;
        std::size_t currentAfter;  // when the editor stays: the one current before
    } cases[] = {
        {"save both", {Answer::Save, Answer::Save}, true, {0, 2}, {0, 2}, 2},
        {"save the one not current, discard the other",
         {Answer::Save, Answer::Discard},
         true,
         {0, 2},
         {0},
         2},
        {"discard both", {Answer::Discard, Answer::Discard}, true, {0, 2}, {}, 0},
        {"stay at the first", {Answer::Stay}, false, {0}, {}, 2},
        {"save the first, stay at the second", {Answer::Save, Answer::Stay}, false, {0, 2}, {0}, 2},
        {"discard the first, stay at the second", {Answer::Discard, Answer::Stay}, false, {0, 2}, {}, 2},
    };
    for (const Case& c : cases) {
        FakeSteps steps;
        steps.drawings = ThreeDrawings();
        steps.answers = c.answers;
        EXPECT_EQ(unsaved::ConfirmClose(steps.drawings, steps), c.go) << c.what;
        EXPECT_EQ(steps.asked, c.asked) << c.what;
        EXPECT_EQ(steps.saved, c.saved) << c.what;
        EXPECT_TRUE(steps.told.empty()) << c.what;
        if (!c.go) {
            EXPECT_EQ(steps.Current(), c.currentAfter) << c.what;
            for (std::size_t i : {std::size_t(0), std::size_t(2)}) {
                const bool wasSaved = std::find(c.saved.begin(), c.saved.end(), i) != c.saved.end();
                EXPECT_EQ(steps.drawings[i].modified, !wasSaved) << c.what << " drawing " << i;
            }
        }
        EXPECT_FALSE(steps.drawings[1].modified);  // never asked about, never saved
    }
}

TEST(CloseQuestion, ASaveThatDidNotHappenKeepsTheEditorAndTheDrawings) {
    struct Case {
        const char* what;
        bool cancelDialog, refuseSave, refuseMakeCurrent;
    } cases[] = {
        {"the save dialog cancelled", true, false, false},
        {"the control refused the save", false, true, false},
        {"the control cannot make the drawing current", false, false, true},
    };
    for (const Case& c : cases) {
        FakeSteps steps;
        steps.drawings = ThreeDrawings();
        steps.cancelSaveDialog = c.cancelDialog;
        steps.refuseSave = c.refuseSave;
        steps.refuseMakeCurrent = c.refuseMakeCurrent;
        steps.answers = {Answer::Save, Answer::Save};
        EXPECT_FALSE(unsaved::ConfirmClose(steps.drawings, steps)) << c.what;
        ASSERT_EQ(steps.told.size(), 1u) << c.what;  // one box, then no more questions
        EXPECT_NE(steps.told[0].find(u"没有保存"), std::u16string::npos);
        EXPECT_EQ(steps.asked.size(), 1u) << c.what;
        EXPECT_TRUE(steps.saved.empty()) << c.what;
        EXPECT_EQ(steps.Current(), 2u) << c.what;  // the drawing current before
        EXPECT_TRUE(steps.drawings[0].modified && steps.drawings[2].modified) << c.what;
    }
}

TEST(CloseQuestion, NothingModifiedAsksNothing) {
    FakeSteps steps;
    steps.drawings = {Drawing{u"Z:\\a.dxf", true, false}, Drawing{u"", false, false}};
    EXPECT_TRUE(unsaved::ConfirmClose(steps.drawings, steps));
    EXPECT_TRUE(unsaved::ConfirmClose({}, steps));
    EXPECT_TRUE(steps.asked.empty());
    EXPECT_EQ(steps.titles, 0);
}

TEST(CloseQuestion, ADrawingThatHoldsNoWorkIsNotAskedAbout) {
    // The untouched welcome drawing (0) beside a modified drawing opened later (2).
    FakeSteps steps;
    steps.drawings = ThreeDrawings();
    steps.noWork = {0};
    steps.answers = {Answer::Stay};
    EXPECT_FALSE(unsaved::ConfirmClose(steps.drawings, steps));
    EXPECT_EQ(steps.asked, (std::vector<std::size_t>{2}));
    EXPECT_EQ(steps.Current(), 2u);
    // Only the welcome drawing is modified: nothing is asked, the editor ends.
    FakeSteps alone;
    alone.drawings = {Drawing{u"", false, true}, Drawing{u"Z:\\plan.dxf", true, false}};
    alone.noWork = {0};
    EXPECT_TRUE(unsaved::ConfirmClose(alone.drawings, alone));
    EXPECT_TRUE(alone.asked.empty());
}

TEST(CloseQuestion, AnEditorThatMustEndOffersOnlySaveOrDiscardAndAsksAgainAfterAFailedSave) {
    using unsaved::Choices;
    FakeSteps steps;
    steps.drawings = ThreeDrawings();
    steps.saveFailures = 1;  // the first save's dialog is cancelled
    // "stay" is not offered (a box closed otherwise comes again), then save twice, discard
    steps.answers = {Answer::Stay, Answer::Save, Answer::Save, Answer::Discard};
    EXPECT_TRUE(unsaved::ConfirmClose(steps.drawings, steps, Choices::SaveOrDiscard));
    EXPECT_EQ(steps.asked, (std::vector<std::size_t>{0, 0, 0, 2}));
    EXPECT_EQ(steps.saved, (std::vector<std::size_t>{0}));
    ASSERT_EQ(steps.told.size(), 1u);
    EXPECT_EQ(steps.told[0], u"未保存过的图纸没有保存。");
    for (Choices c : steps.offered) EXPECT_EQ(c, Choices::SaveOrDiscard);
    EXPECT_FALSE(steps.drawings[0].modified);
    EXPECT_TRUE(steps.drawings[2].modified);  // discarded
}
