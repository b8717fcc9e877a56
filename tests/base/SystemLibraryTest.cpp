// Delay-loaded system DLLs: the check before the first call, and the first call through
// the delay-load thunk after it. This program imports shell32.dll only through
// velmora_delay_shell32, as the editor does.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include <gtest/gtest.h>

#include <velmora/win/Owned.h>
#include <velmora/win/SystemLibrary.h>

#include "../tools/WithoutDlls.h"

using velmora::win::SystemLibraryHas;

TEST(SystemLibrary, LoadsOnlyWhatHasEveryFunction) {
    const struct {
        const wchar_t* dll;
        std::initializer_list<const char*> functions;
        bool has;
        const char* missing;  // what the check names as missing
    } cases[] = {
        {L"shell32.dll", {"ShellExecuteW", "DragQueryFileW", "DragFinish"}, true, nullptr},
        {L"shlwapi.dll", {"SHCreateMemStream"}, true, nullptr},
        {L"comctl32.dll", {"InitCommonControlsEx"}, true, nullptr},
        {L"shell32.dll", {"ShellExecuteW", "VelmoraNoSuchFunction"}, false, "VelmoraNoSuchFunction"},
        {L"velmora-no-such-library.dll", {"Anything"}, false, nullptr},
        // a name only, never a path
        {L"..\\velmora-no-such-library.dll", {"Anything"}, false, nullptr},
    };
    for (const auto& c : cases) {
        const char* missing = "unset";
        EXPECT_EQ(SystemLibraryHas(c.dll, c.functions, &missing), c.has) << c.dll;
        EXPECT_STREQ(missing, c.missing) << c.dll;
    }
}

TEST(SystemLibrary, DelayLoadedFunctionsWorkAfterTheCheck) {
    // Not mapped at the start of this program: its import table does not name it.
    ASSERT_EQ(::GetModuleHandleW(L"shell32.dll"), nullptr);
    ASSERT_TRUE(SystemLibraryHas(L"shell32.dll", {"DragQueryFileW", "DragFinish"}));
    const wchar_t files[] = L"Z:\\a.dxf\0Z:\\b.dxf\0";
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + sizeof(files) + 2);
    ASSERT_NE(block, nullptr);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), files, sizeof(files));
    ::GlobalUnlock(block);
    velmora::win::UniqueDrop owner(static_cast<HDROP>(block));
    EXPECT_EQ(::DragQueryFileW(owner.get(), 0xFFFFFFFF, nullptr, 0), 2u);
    wchar_t name[MAX_PATH] = {0};
    EXPECT_EQ(::DragQueryFileW(owner.get(), 1, name, MAX_PATH), 8u);
    EXPECT_STREQ(name, L"Z:\\b.dxf");
    owner.reset();  // DragFinish, delay-loaded too
    EXPECT_EQ(::GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

// The child half of the next test: runs only in the copy for which Wine disables the
// delay-loaded DLLs.
TEST(SystemLibrary, WithoutTheDllsEveryCheckSaysNo) {
    if (!IsChildWithoutDlls(L"VELMORA_CHILD_WITHOUT_SHELL"))
        GTEST_SKIP() << "runs as the child of AMissingDllFailsTheCheckNotTheProgram";
    EXPECT_FALSE(SystemLibraryHas(L"shell32.dll", {"DragFinish"}));
    EXPECT_FALSE(SystemLibraryHas(L"comctl32.dll", {"InitCommonControlsEx"}));
    EXPECT_FALSE(SystemLibraryHas(L"shlwapi.dll", {"SHCreateMemStream"}));
    // A drop's block is still freed, without DragFinish.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + 4);
    ASSERT_NE(block, nullptr);
    velmora::win::UniqueDrop(static_cast<HDROP>(block)).reset();
    EXPECT_EQ(::GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(::GetModuleHandleW(L"shell32.dll"), nullptr);
}

TEST(SystemLibrary, AMissingDllFailsTheCheckNotTheProgram) {
    EXPECT_EQ(
        RunSelfWithoutDlls(L"system_library_without_shell.exe", {L"shell32", L"comctl32", L"shlwapi"},
                           L"SystemLibrary.WithoutTheDllsEveryCheckSaysNo", L"VELMORA_CHILD_WITHOUT_SHELL"),
        0u)
        << "1: a check said yes, other: a crash";
}
