// The channel against the real CAD control (in-process COM server, registered for the
// test prefix). The control's command log shows what reached it.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CadChannel.h"

namespace {

// Runs the channel's functions with a live control attached and compares three things: the answer
// returned, the error report printed to stdout, and the control's log. The log path goes through
// an environment variable to a temporary file of each test's own. Every command sent adds two
// lines to that log, its text and then its outcome, so texts stand at even indices and the newest
// text is the last line but one. One test runs with no control attached and shows the report the
// channel makes by itself.
std::wstring TempLogPath() {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    wchar_t file[MAX_PATH];
    GetTempFileNameW(dir, L"cad", 0, file);
    return file;
}

// Binary mode keeps the bytes as the control wrote them. A blank line stays in the result as an
// empty string, which is how an empty command text is recognised; a file that cannot be opened
// gives no lines.
std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::ifstream in(path.c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// With length -1 the count includes the terminating null, hence n - 1 characters: "ab" gives n = 3
// and a string of 2. The second call's null lands on the string's own terminator. A failed
// conversion (n = 0) gives an empty string.
std::string Utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

// The settings the control keeps for the user: each test starts from the defaults and
// leaves none behind (the first-run settings below would otherwise hold for later tests).
void ForgetStoredSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelmoraCAD\\CADControl"); }

// Gives each test a new control with default settings. The stored settings are cleared and the log
// variable is set before the control is created, so it cannot start with old values. control_ is
// the test's own reference, separate from what the channel does with the object.
class ChannelWithControl : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ForgetStoredSettings();
        // The empty file GetTempFileName made stays: it keeps the name reserved against
        // test programs running beside this one (the control appends to it).
        log_ = TempLogPath();
        SetEnvironmentVariableW(L"CADCONTROL_LOG", log_.c_str());
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(L"CADEditorLib.SgCADEditor", &clsid), S_OK)
            << "the CAD control is not registered in this prefix";
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&control_)),
                  S_OK);
        AttachCadControlObject(control_);
        ASSERT_NE(g_pCadEditor, nullptr);
    }
    // Runs even when an ASSERT in SetUp failed, so control_ may still be null. The control is let
    // go before its log file is deleted, and COM is closed last because releasing the object still
    // needs it.
    void TearDown() override {
        ReleaseCadControl();
        if (control_) control_->Release();
        SetEnvironmentVariableW(L"CADCONTROL_LOG", nullptr);
        DeleteFileW(log_.c_str());
        ForgetStoredSettings();
        CoUninitialize();
    }
    std::wstring log_;
    IUnknown* control_ = nullptr;
};

// Takes only stdout, and calls must not be nested, as gtest allows one capture at a time. A
// failing EXPECT inside f prints into the captured text too.
std::string Captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(ChannelWithoutControl, EveryCommandAnswersErrorWithEPointerReport) {
    ReleaseCadControl();
    // 10 and -1 name no command, yet the report is the same: without a control the index makes no
    // difference.
    for (int index : {int(CMD_NEW), int(CMD_GET_DRAWINGS_LIST), 10, -1}) {
        std::wstring answer;
        std::string out = Captured([&] { answer = SendCadCommand(index); });
        EXPECT_EQ(answer, L"error");
        ASSERT_EQ(out.rfind("_com_error:\nError       : 80004003\nErrorMessage: ", 0), 0u) << out;
        EXPECT_NE(out.find("\nDescription : \nSource      : \n"), std::string::npos) << out;
    }
    EXPECT_EQ(CurrentDrawingPath(), L"");  // a failed list names no drawing
}

TEST_F(ChannelWithControl, CommandsReachTheControlByteForByte) {
    for (int index :
         {int(CMD_NEW), int(CMD_BLACK_BACKGROUND_FIT), int(CMD_WELCOME), int(CMD_FIRST_RUN_SETTINGS)}) {
        std::string out = Captured([&] { EXPECT_NE(SendCadCommand(index), L"error") << index; });
        EXPECT_EQ(out, "") << index;
    }
    std::vector<std::string> lines = ReadLines(log_);
    // Four commands with two lines each. The check is fatal because the indexing below needs all
    // eight lines.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], Utf8(CadCommandText(CMD_NEW)));
    EXPECT_EQ(lines[2], Utf8(CadCommandText(CMD_BLACK_BACKGROUND_FIT)));
    EXPECT_EQ(lines[4], Utf8(CadCommandText(CMD_WELCOME)));  // with its trailing blank
    EXPECT_EQ(lines[4].back(), ' ');
    EXPECT_EQ(lines[6], Utf8(CadCommandText(CMD_FIRST_RUN_SETTINGS)));
}

TEST_F(ChannelWithControl, IndexOutsideTheTableSendsAnEmptyText) {
    for (int index : {10, 15, -3}) {
        std::wstring answer;
        std::string out = Captured([&] { answer = SendCadCommand(index); });
        std::vector<std::string> lines = ReadLines(log_);
        ASSERT_GE(lines.size(), 2u);
        // The log keeps growing over the loop, so the text just sent is found by counting from the
        // end.
        EXPECT_EQ(lines[lines.size() - 2], "") << index;
        // Whatever the control makes of an empty text is what comes back.
        if (lines.back().rfind("-> FAILED ", 0) == 0)
            EXPECT_EQ(answer, L"error");
        else
            EXPECT_NE(answer, L"error");
    }
}

TEST_F(ChannelWithControl, RefusedCommandReportsTheControlsError) {
    // The root element is never closed and the command is unknown, so the control has to refuse
    // it.
    const wchar_t* bad = L"<?xml version=\"1.0\"?><cadsofttools version=\"2\"><nosuchcommand/>";
    wcscpy(g_szExportCmd, bad);
    std::wstring answer;
    std::string out = Captured([&] { answer = SendCadCommand(CMD_EXPORT_PDF); });
    EXPECT_EQ(answer, L"error");
    std::vector<std::string> lines = ReadLines(log_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Utf8(bad));
    ASSERT_EQ(lines[1].rfind("-> FAILED 0x", 0), 0u) << lines[1];
    // "-> FAILED 0x" is 12 characters long, so the 8 hex digits are at 12 to 19, a blank at 20 and
    // the description from 21 on. The channel's report must repeat both exactly.
    std::string code = lines[1].substr(12, 8);
    std::string description = lines[1].substr(21);
    EXPECT_EQ(out.rfind("_com_error:\nError       : " + code + "\nErrorMessage: ", 0), 0u) << out;
    EXPECT_NE(out.find("\nDescription : " + description + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nSource      : CADEditorLib.SgCADEditor\n"), std::string::npos) << out;
    // Nothing changed: the channel still works.
    EXPECT_NE(g_pCadEditor, nullptr);
    EXPECT_EQ(std::wstring(g_szExportCmd), bad);
    EXPECT_NE(SendCadCommand(CMD_NEW), L"error");
}

TEST_F(ChannelWithControl, ExportRefusesEmptyAndOverlongPathsAndEscapes) {
    // A marker text: if it is still there after a refused export, the buffer was not written.
    wcscpy(g_szExportCmd, L"previous");
    EXPECT_EQ(ExportPdf(L""), L"");
    EXPECT_EQ(std::wstring(g_szExportCmd), L"previous");
    EXPECT_EQ(ExportPdf(std::wstring(3945, L'a')), L"");
    EXPECT_EQ(std::wstring(g_szExportCmd), L"previous");
    EXPECT_TRUE(ReadLines(log_).empty());  // nothing was sent

    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring pdf = std::wstring(dir) + L"a&b\"c.pdf";
    DeleteFileW(pdf.c_str());
    SendCadCommand(CMD_NEW);
    ExportPdf(pdf);
    std::vector<std::string> lines = ReadLines(log_);
    // Two lines for the new drawing and two for the export, whose text is therefore lines[2]. The
    // export's own result is not checked.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find("FileName = \"" + Utf8(dir) + "a&amp;b&quot;c.pdf\" Format = \".pdf\""),
              std::string::npos)
        << lines[2];
    DeleteFileW(pdf.c_str());
}

TEST_F(ChannelWithControl, MakeDrawingCurrentChoosesByPlaceAndRefusesAnIndexPastTheList) {
    ASSERT_NE(SendCadCommand(CMD_NEW), L"error");
    ASSERT_NE(SendCadCommand(CMD_NEW), L"error");
    ASSERT_NE(SendCadCommand(CMD_WELCOME), L"error");  // the second drawing is modified
    const std::wstring list = SendCadCommand(CMD_GET_DRAWINGS_LIST);
    EXPECT_NE(list.find(L"<Drawing file=\"\" current=\"false\" name=\"Drawing1\"/><Drawing file=\"\" "
                        L"current=\"true\" modified=\"true\" name=\"Drawing2\"/>"),
              std::wstring::npos)
        << Utf8(list.c_str());
    EXPECT_NE(MakeDrawingCurrent(0), L"error");
    EXPECT_NE(SendCadCommand(CMD_GET_DRAWINGS_LIST)
                  .find(L"<Drawing file=\"\" current=\"true\" name=\"Drawing1\"/><Drawing file=\"\" "
                        L"current=\"false\" modified=\"true\" name=\"Drawing2\"/>"),
              std::wstring::npos);
    std::wstring answer;
    // Places count from 0, so with two drawings 2 is the first index past the end.
    const std::string out = Captured([&] { answer = MakeDrawingCurrent(2); });
    EXPECT_EQ(answer, L"error");
    EXPECT_NE(out.find("Error       : 80070057"), std::string::npos) << out;
    EXPECT_NE(out.find("no drawing 2"), std::string::npos) << out;
    // The refusal changed nothing: the first drawing is still current.
    EXPECT_NE(SendCadCommand(CMD_GET_DRAWINGS_LIST)
                  .find(L"<Drawing file=\"\" current=\"true\" name=\"Drawing1\"/>"),
              std::wstring::npos);
    std::vector<std::string> lines = ReadLines(log_);
    // The last four lines are the refused command, its outcome, the list request made after it and
    // that request's outcome; the refused text is thus fourth from the end.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">"
              "<setcurrentdrawing index=\"2\"/></cadsofttools>");
}
