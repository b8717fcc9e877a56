// The strip's notice after a save or an export: its text in both languages, and when
// the control sets and clears it.
#include <gtest/gtest.h>

#include "Editor.h"
#include "NativePlatform.h"
#include "Notice.h"

using cadctl::FileNotice;
using cadctl::NoticeKind;

TEST(Notice, NamesTheFileAndItsFolderInTheControlsLanguage) {
    struct Case {
        NoticeKind kind;
        const char* path;
        const char* language;
        const char* text;
    } cases[] = {
        {NoticeKind::Saved, "C:\\图纸\\plan.dxf", "Chinese", "已保存 plan.dxf，位于 C:\\图纸"},
        {NoticeKind::Exported, "C:\\图纸\\plan.pdf", "chinese", "已导出 plan.pdf，位于 C:\\图纸"},
        {NoticeKind::Saved, "C:\\图纸\\plan.dxf", "English", "Saved plan.dxf in C:\\图纸"},
        {NoticeKind::Exported, "/tmp/x/plan.pdf", "English", "Exported plan.pdf in /tmp/x"},
        {NoticeKind::Saved, "C:\\plan.dxf", "English", "Saved plan.dxf in C:\\"},
        {NoticeKind::Saved, "/plan.dxf", "English", "Saved plan.dxf in /"},
        {NoticeKind::Saved, "plan.dxf", "Chinese", "已保存 plan.dxf"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNotice(c.kind, c.path, c.language), c.text) << c.path;
}

namespace {

const char kHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\">";
std::string Doc(const std::string& body) { return kHead + body + "</cadsofttools>"; }

struct CountingPlatform : NativePlatform {
    int noticeChanges = 0;
    void NoticeChanged() override { ++noticeChanges; }
};

}  // namespace

TEST(Notice, SetBySaveSaveAsAndExportClearedByTheNextCommand) {
    const std::string dir = MakeTempDir();
    CountingPlatform platform;
    cadctl::Editor editor(platform);
    EXPECT_EQ(editor.Notice(), "");
    editor.Execute(Doc("<add><cstLine point=\"0,0\" Point1=\"1,1\"/></add>"));
    platform.dialogs.push_back({cadctl::DialogResult::kOk, dir + "/plan.dxf"});
    ASSERT_EQ(editor.Execute(Doc("<command text=\"Save\"/>")).status, cadctl::Status::kOk);
    EXPECT_EQ(editor.Notice(), "Saved plan.dxf in " + dir);
    // Queries leave it; any other command takes it away.
    editor.Execute(Doc("<getdrawingslist/>"));
    editor.Execute(Doc("<getsettings/>"));
    EXPECT_EQ(editor.Notice(), "Saved plan.dxf in " + dir);
    editor.Execute(Doc("<command text=\"SetLanguage Chinese\"/>"));
    EXPECT_EQ(editor.Notice(), "");
    // Save As and the export, in the language the control now speaks.
    platform.dialogs.push_back({cadctl::DialogResult::kOk, dir + "/copy.dxf"});
    ASSERT_EQ(editor.Execute(Doc("<command text=\"SaveAs\"/>")).status, cadctl::Status::kOk);
    EXPECT_EQ(editor.Notice(), "已保存 copy.dxf，位于 " + dir);
    const int before = platform.noticeChanges;
    ASSERT_EQ(
        editor.Execute(Doc("<save><ExportParams FileName=\"" + dir + "/plan.pdf\" Format=\".pdf\"/></save>"))
            .status,
        cadctl::Status::kOk);
    EXPECT_EQ(editor.Notice(), "已导出 plan.pdf，位于 " + dir);
    EXPECT_GT(platform.noticeChanges, before);  // the strip is painted again
    // A cancelled dialog and a failed export write nothing and say nothing.
    editor.Execute(Doc("<command text=\"SaveAs\"/>"));  // no scripted answer: cancelled
    EXPECT_EQ(editor.Notice(), "");
    editor.Execute(
        Doc("<save><ExportParams FileName=\"" + dir + "/no/such/dir/x.pdf\" Format=\".pdf\"/></save>"));
    EXPECT_EQ(editor.Notice(), "");
    RunCommand("rm -rf " + dir);
}
