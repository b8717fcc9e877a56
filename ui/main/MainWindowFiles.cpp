// The main window's drawings from outside: files named on the command line, dropped on
// the editor or handed over by a second start are checked and loaded in order, one
// action at a time with the buttons; the title names the current drawing.

#include <windows.h>

#include <shellapi.h>

#include "BannerWnd.h"
#include "Diagnostics.h"
#include "EditorIdentity.h"
#include "MainGlobals.h"
#include "MainWindow.h"
#include "Messages.h"
#include "OutsideFiles.h"
#include "MainTitle.h"
#include "velmora/win/Owned.h"
#include "velmora/win/SystemLibrary.h"

namespace {

std::u16string U16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }
std::wstring Wide(const std::u16string& u) { return std::wstring(u.begin(), u.end()); }

// Why a file is not loaded, or false when it is a drawing to load.
bool Refused(const std::wstring& path, outside::Refusal& why) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        why = outside::Refusal::Missing;
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = outside::Refusal::Folder;
        return true;
    }
    if (!outside::IsDrawingFileName(U16(path))) {
        why = outside::Refusal::NotDrawing;
        return true;
    }
    return false;
}

}  // namespace

void CMainWindow::QueueDrawings(const std::vector<std::wstring>& paths) {
    if (paths.empty()) return;
    m_queuedDrawings.insert(m_queuedDrawings.end(), paths.begin(), paths.end());
    ::PostMessageW(m_hWnd, UM_OPEN_FILES, 0, 0);
}

void CMainWindow::OpenQueuedDrawings() {
    if (m_queuedDrawings.empty()) return;
    std::vector<std::wstring> paths;
    std::vector<std::u16string> refused;
    bool loaded = false;
    auto load = [&] {
        paths.swap(m_queuedDrawings);
        for (const std::wstring& path : paths) {
            outside::Refusal why;
            if (Refused(path, why)) {
                refused.push_back(outside::RefusalLine(why, U16(path)));
            } else if (LoadDrawing(path) == L"error") {
                refused.push_back(outside::RefusalLine(outside::Refusal::Unreadable, U16(path)));
            } else {
                loaded = true;
            }
        }
        if (loaded) RefreshTitle();
        if (!refused.empty()) {
            ScopedOverlayDisable disable;
            MessageWnd::MsgBox(m_hWnd, Wide(outside::RefusalText(refused)), UniversialConst::MSG_PROMPT,
                               BUTTON_TYPE_ONE);
        }
    };
    if (!OverlayWindow()) {
        load();
    } else if (!g_pBanner->RunExclusive(load)) {
        // Another action (a dialog, a box) is running: try again when it may be over.
        ::SetTimer(m_hWnd, TIMER_OPEN_FILES_RETRY, 300, nullptr);
    }
}

void CMainWindow::OnDropFiles(WPARAM wParam) {
    velmora::win::UniqueDrop drop(reinterpret_cast<HDROP>(wParam));
    // shell32.dll is delay-loaded: without it no dropped file can be read.
    if (!velmora::win::SystemLibraryHas(L"shell32.dll", {"DragQueryFileW"})) {
        diag::CallFailed(L"DragQueryFileW", ::GetLastError());
        return;
    }
    const UINT count = ::DragQueryFileW(drop.get(), 0xFFFFFFFF, nullptr, 0);
    std::vector<std::wstring> paths;
    for (UINT i = 0; i < count; ++i) {
        const UINT n = ::DragQueryFileW(drop.get(), i, nullptr, 0);
        if (n == 0) continue;
        std::wstring path(n + 1, L'\0');
        path.resize(::DragQueryFileW(drop.get(), i, &path[0], n + 1));
        if (!path.empty()) paths.push_back(path);
    }
    QueueDrawings(paths);
}

LRESULT CMainWindow::OnCopyData(HWND sender, const COPYDATASTRUCT* data) {
    // Only a second start of this program hands files over, in its own format.
    if (!data || data->dwData != outside::kHandOverTag || !IsSameProgramWindow(sender)) return FALSE;
    std::vector<std::u16string> paths;
    if (!outside::DecodeHandOver(data->lpData, data->cbData, paths)) return FALSE;
    std::vector<std::wstring> files;
    for (const std::u16string& p : paths)
        if (p != u"") files.push_back(Wide(p));
    BringToFront();
    QueueDrawings(files);
    return TRUE;
}

void CMainWindow::BringToFront() {
    if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
    // While a dialog or box of the editor is open, it is what comes to the front.
    HWND front = ::GetLastActivePopup(m_hWnd);
    ::SetForegroundWindow(front && ::IsWindowVisible(front) && ::IsWindowEnabled(front) ? front : m_hWnd);
}

void CMainWindow::RefreshTitle() { RefreshMainWindowTitle(m_hWnd); }
