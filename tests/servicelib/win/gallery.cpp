// Shows one of the service library's windows for a few seconds, for screenshots:
//   servicelib_gallery.exe box|update|download|login SKIN_DIR SECONDS
// The web service comes from VELMORA_SERVICE_URL, as for the editor.
#include <sondrel/Sondrel.h>

#include <string>

using namespace DuiLib;

static UINT g_seconds = 5;

// Closes whichever of the three windows exists. The result message is posted first, so it is
// handled before the close.
static void CALLBACK CloseTopmost(HWND, UINT, UINT_PTR, DWORD) {
    for (const wchar_t* cls : {L"SondrelMessageBox", L"SondrelDownloadWnd", L"SondrelWxLogin"}) {
        if (HWND h = FindWindowW(cls, nullptr))
            PostMessageW(h, UM_DOWNLOAD_RESULT, 0, 0), PostMessageW(h, WM_CLOSE, 0, 0);
    }
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring what = argv[1];
    if (argc > 3) g_seconds = static_cast<UINT>(_wtoi(argv[3]));
    CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    CPaintManagerUI::SetResourceType(UILIB_FILE);
    CPaintManagerUI::SetResourcePath(argv[2]);
    // The timer has no window of its own; its callback runs from the message loop of the modal
    // window below, so it must be set before that window blocks this thread.
    SetTimer(nullptr, 0, g_seconds * 1000, CloseTopmost);
    if (what == L"box") {
        MessageWnd::MsgBox(nullptr, L"已完成更新包的下载,是否开始安装", UniversialConst::MSG_PROMPT,
                           BUTTON_TYPE_CONFIRM_CANCEL);
    } else if (what == L"update") {
        MessageWnd::UpdateInfoBox(
            nullptr, L"新版本来了。本次更新：\n1. PDF 导出速度提升一倍\n2. 修复打开大图纸时偶尔卡顿的问题",
            L"新版提示", BUTTON_TYPE_CONFIRM_CANCEL);
    } else if (what == L"download") {
        // The file path is appended directly, so the service address has to end in a slash.
        std::string url = Utf8::Utf16ToUtf8(Settings::ServiceUrl()).text + "files/VelmoraCAD-setup.exe";
        auto* w = new Windows::DownloadWnd(url, "VelmoraCAD-setup.exe", Windows::WINDOW_MODAL);
        w->SetDownloadInfo(
            L"新版维墨CAD下载",
            [](HWND h, char* p) {
                // The callback owns the path buffer and must free it with delete[].
                delete[] p;
                PostMessageW(h, UM_DOWNLOAD_RESULT, 1, 0);
            },
            [](HWND h, DownloadData* d) {
                // The flag tells the transfer to stop, and the posted result then ends the modal
                // loop with code 0.
                d->abort = 1;
                PostMessageW(h, UM_DOWNLOAD_RESULT, 0, 0);
            });
        w->Create(nullptr, L"更新软件", 0x96C80000, 0x80);
        w->CenterWindow();
        w->ShowModal();
    } else if (what == L"login") {
        // Allocated with new and not deleted here, because the window deletes itself when it
        // closes.
        auto* w = new WxLogin(WXUSERINFO_MODE_DEFAULT);
        w->Create(nullptr, L"微信登陆", 0x96C80000, 0x80);
        w->CenterWindow();
        w->ShowModal();
    }
    // Reached after the modal window has ended, and also when the first argument matches no
    // window.
    HttpAction::GetInstance()->Shutdown();
    return 0;
}
