// The editor's entry: service library, COM and OLE, the skin, the main window and the
// message loop, then the shutdown in its fixed order.

#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <duilib/UIlib.h>
#include <sondrel/Sondrel.h>
#include <velmora/win/Owned.h>
#include <velmora/win/ThreadStack.h>

#include "CadChannel.h"
#include "Diagnostics.h"
#include "MainWindow.h"
#include "SingleInstance.h"
#include "SkinResources.h"
#include "StartupRules.h"
#include "StartupSeams.h"
#include "Utf.h"
#include "WindowStyles.h"

using DuiLib::CPaintManagerUI;

namespace {

// Tells the user why the editor cannot start: one message box, and the same line on
// standard output for whoever watches the process.
void ReportStartupFailure(const std::wstring& what) {
    std::wstring text = StartupFailureText(what);
    if (!text.empty()) {
        diag::ToStdout("startup: " + WideToUtf8(text) + "\n");
    }
    std::wstring title = VersionInfo::GetInstance()->ProductName();
    if (title.empty()) title = L"VelmoraCAD编辑器";
    ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Everything after the window phase, in order: the channel's reference first (the
// control's module may go with COM; a no-op when it is already released), then the
// toolkit's caches, OLE and COM.
void ShutDown() {
    ReleaseCadControl();
    DuiLib::CResourceManager::GetInstance()->Release();
    ::OleUninitialize();
    ::CoUninitialize();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    // Split here, not by shell32.dll: the start does not map the shell.
    const std::vector<std::wstring> args = SplitCommandLine(::GetCommandLineW());
    std::vector<const wchar_t*> argv;
    for (const std::wstring& arg : args) argv.push_back(arg.c_str());
    const int argc = static_cast<int>(argv.size());
    const bool firstRun = IsFirstRun(argc, argv.data());
    const std::vector<std::wstring> files = StartupFiles(argc, argv.data(), [](const std::wstring& path) {
        return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    });

    // One editor per session: a second start hands its files to the running one.
    SingleInstance instanceLock;
    if (!instanceLock.Claim() && SingleInstance::HandOver(files, 10000)) return EXIT_LOOP_ENDED;

    HttpAction::GetInstance();
    User::GetInstance();
    VersionInfo::GetInstance();

    seams::BeforeComInit();
    if (FAILED(::CoInitialize(nullptr))) return EXIT_COM_FAILED;
    const HRESULT ole = ::OleInitialize(nullptr);
    if (FAILED(ole))
        diag::CallFailed(L"OleInitialize", static_cast<unsigned long>(ole));  // the editor goes on

    CPaintManagerUI::SetInstance(instance);
    SkinProblem skin = SetupSkinResources();
    if (skin != SkinProblem::None) {
        ReportStartupFailure(SkinProblemText(skin));
        ShutDown();
        return EXIT_STARTUP_INCOMPLETE;
    }

    void* memory =
        seams::FailMainWindowAllocation() ? nullptr : ::operator new(sizeof(CMainWindow), std::nothrow);
    if (!memory) return EXIT_NO_MEMORY;
    std::memset(memory, 0, sizeof(CMainWindow));
    CMainWindow* window = new (memory) CMainWindow();

    window->m_bFirstRun = firstRun;
    window->m_userRefreshMs = seams::UserRefreshMs(window->m_userRefreshMs);

    HWND hwnd = window->Create(nullptr, VersionInfo::GetInstance()->ProductName().c_str(), kMainWindowStyle,
                               kMainWindowExStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               nullptr);
    std::wstring problem = window->StartupProblem();
    if (!hwnd && problem.empty()) problem = L"主窗口无法创建。";
    if (problem.empty() && !window->m_pAxContainer)
        problem = L"皮肤布局 \"MainUI.xml\" 中缺少 CAD 控件容器 \"PDFEditControlAx\"。";
    if (!problem.empty()) {
        ReportStartupFailure(problem);
        if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
        delete window;
        ShutDown();
        return EXIT_STARTUP_INCOMPLETE;
    }

    bool maximized = false;
    if (!window->PlaceAsStored(maximized)) window->CenterWindow();
    if (maximized) {
        window->ShowMaximizedAtStart();
    } else {
        window->ShowWindow(true, true);
    }
    window->AlignOverlayOnce();
    window->QueueDrawings(files);  // loaded from the loop, the control being in place
    window->WatchInput();

    // What start-up wrote of the main thread's stack below this frame (under Wine about
    // 1 MB when the thread started) is not needed again.
    velmora::win::DiscardUnusedStack();
    CPaintManagerUI::MessageLoop();

    ReleaseCadControl();  // before the window object and COM go
    // Requests still running have no window to answer any more: cancel them and wait
    // (bounded) for the library's workers, so nothing runs on during shutdown.
    HttpAction::GetInstance()->Shutdown();
    delete window;
    ShutDown();
    return EXIT_LOOP_ENDED;
}
