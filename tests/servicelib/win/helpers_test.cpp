// Text, file, user, version and settings helpers of the service library.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <sondrel/Sondrel.h>

#include "../../tools/WithoutDlls.h"

TEST(Utf8Helpers, NarrowTextFirstAndFlagSemantics) {
    Utf8 u("设计师小王", true);
    // The object begins with its narrow text, read directly.
    EXPECT_STREQ(reinterpret_cast<const std::string*>(&u)->c_str(), "设计师小王");
    EXPECT_STREQ(u.c_str(), "设计师小王");
    EXPECT_EQ(u.Utf8ToUtf16(), L"设计师小王");
    // Invalid UTF-8: a reply text gets U+FFFD, a list text is read in the ANSI code page
    // (1252 under the test locale: 0xE9 is é).
    EXPECT_EQ(Utf8("caf\xE9", true).Utf8ToUtf16(), L"caf\uFFFD");
    if (GetACP() == 1252) {
        EXPECT_EQ(Utf8("caf\xE9", false).Utf8ToUtf16(), L"caf\u00E9");
    }
    EXPECT_EQ(Utf8("维墨", false).Utf8ToUtf16(), L"维墨");
    EXPECT_EQ(Utf8::Utf16ToUtf8(L"维墨 2.6").text, "维墨 2.6");
    EXPECT_EQ(Utf8::AnsiToUtf16(Utf8::Utf16ToAnsi(L"http://127.0.0.1/a.png")), L"http://127.0.0.1/a.png");
    EXPECT_EQ(Utf8::AnsiToUtf16(""), L"");
    EXPECT_EQ(Utf8().text, "");
}

TEST(FileHelpers, ExistBasenameAndRefusedOpens) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_TRUE(File::Exist(self));
    EXPECT_FALSE(File::Exist(L"C:\\windows"));  // a folder
    EXPECT_FALSE(File::Exist(L"C:\\no\\such\\file.txt"));
    EXPECT_FALSE(File::Exist(L""));
    EXPECT_EQ(File::Basename(L"C:\\a\\b\\drawing.dwg"), L"drawing");
    EXPECT_EQ(File::Basename(L"C:/a/archive.tar.gz"), L"archive.tar");
    EXPECT_EQ(File::Basename(L"noext"), L"noext");
    EXPECT_EQ(File::Basename(L"C:\\a.b\\noext"), L"noext");
    EXPECT_EQ(File::Basename(L"C:\\x\\.profile"), L".profile");
    // Other schemes and relative paths never reach the shell.
    EXPECT_EQ(File::OpenFileBySystem(L"file:///C:/windows/system32/notepad.exe", L""), nullptr);
    EXPECT_EQ(File::OpenFileBySystem(L"javascript:alert(1)", L""), nullptr);
    EXPECT_EQ(File::OpenFileBySystem(L"shell:startup", L""), nullptr);
    EXPECT_EQ(File::OpenFileBySystem(L"notepad.exe", L""), nullptr);
    EXPECT_EQ(File::OpenFileBySystem(L"\\\\?\\C:\\x", L""), nullptr);
}

// The child half of the next test: runs only in the copy for which Wine disables
// shell32.dll (delay-loaded by the library).
TEST(FileHelpers, WithoutTheShellOpeningFailsAsAFailedCall) {
    if (!IsChildWithoutDlls(L"VELMORA_CHILD_WITHOUT_SHELL"))
        GTEST_SKIP() << "runs as the child of AMissingShellFailsTheOpenNotTheProgram";
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(File::OpenFileBySystem(self, L""), reinterpret_cast<HINSTANCE>(SE_ERR_DLLNOTFOUND));
    EXPECT_EQ(File::OpenFileBySystem(L"https://www.example.com/", L""),
              reinterpret_cast<HINSTANCE>(SE_ERR_DLLNOTFOUND));
    EXPECT_EQ(GetModuleHandleW(L"shell32.dll"), nullptr);
}

TEST(FileHelpers, AMissingShellFailsTheOpenNotTheProgram) {
    EXPECT_EQ(RunSelfWithoutDlls(L"servicelib_without_shell.exe", {L"shell32"},
                                 L"FileHelpers.WithoutTheShellOpeningFailsAsAFailedCall",
                                 L"VELMORA_CHILD_WITHOUT_SHELL"),
              0u)
        << "1: an open did not fail cleanly, other: a crash";
}

TEST(UserRecord, RecordAndClear) {
    User* u = User::GetInstance();
    EXPECT_EQ(u, User::GetInstance());
    u->ClearUser();
    EXPECT_TRUE(u->Unionid().empty());
    u->RecordUser(L"设计师小王", L"o6_demo_wang", L"http://127.0.0.1/h.png");
    EXPECT_EQ(u->Nickname(), L"设计师小王");
    EXPECT_EQ(u->Unionid(), L"o6_demo_wang");
    EXPECT_EQ(u->HeadImgurl(), L"http://127.0.0.1/h.png");
    u->ClearUser();
    EXPECT_TRUE(u->Unionid().empty());
    EXPECT_TRUE(u->Nickname().empty());
    EXPECT_TRUE(u->HeadImgurl().empty());
}

TEST(VersionTexts, ProductNameFromTheProgramsResource) {
    EXPECT_EQ(VersionInfo::GetInstance()->ProductName(), L"维墨CAD");
    EXPECT_STREQ(UniversialConst::MSG_PROMPT, L"提示");
}

TEST(SettingsValues, EnvironmentOverridesTheFile) {
    // The environment of this process (set before the first use) names the service; the
    // site and the QQ host come from Sondrel.ini beside the DLL.
    EXPECT_EQ(Settings::OfficialSite(), L"www.velmoracad.com");
    EXPECT_EQ(Settings::QqChatHost(), L"wpa.qq.com");
    EXPECT_FALSE(Settings::ServiceUrl().empty());
    EXPECT_EQ(Settings::ServiceUrl().back(), L'/');
}

namespace {
std::wstring DosPath(const char* unixLike) {
    std::wstring p;
    for (const char* c = unixLike; *c; ++c) p.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return p;
}
bool WaitForFile(const std::wstring& path, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        if (File::Exist(path)) return true;
        Sleep(50);
    }
    return File::Exist(path);
}
}  // namespace

TEST(RecommendedApps, AnInstalledAppStartsAndOnlyWebAddressesOpen) {
    // The stand-in installer plays the installed application: it writes a marker file.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring marker =
        std::wstring(temp) + L"sondrel-rcmd-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(marker.c_str());
    SetEnvironmentVariableW(L"VELMORA_INSTALLER_MARKER", marker.c_str());
    const std::wstring exe = DosPath(TEST_INSTALLER_EXE);
    ASSERT_TRUE(File::Exist(exe)) << "stand-in installer missing";
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\SondrelTestApp.exe";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, exe.c_str(),
                              static_cast<DWORD>((exe.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // Refused: a registry name that climbs out of App Paths, and non-web addresses.
    OpenRcmdApp(L"..\\SondrelTestApp", L"file:///C:/windows/notepad.exe", L"");
    OpenRcmdApp(L"NoSuchApp", L"javascript:alert(1)", L"");
    EXPECT_FALSE(WaitForFile(marker, 1000));
    OpenRcmdApp(L"SondrelTestApp", L"http://127.0.0.1:1/unused", L"");
    EXPECT_TRUE(WaitForFile(marker, 10000)) << "the installed application did not start";
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    DeleteFileW(marker.c_str());
}
