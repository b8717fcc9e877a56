// No lost work: before the editor ends (its close button, Alt+F4, the system menu, the
// taskbar, a declined mandatory update, Windows ending the session) every drawing with
// unsaved changes is asked about, one at a time: save, discard, or stay.

#include <windows.h>

#include <commctrl.h>

#include <velmora/win/SystemLibrary.h>

#include "Utf.h"
#include "MainGlobals.h"
#include "MainWindow.h"
#include "UnsavedDrawings.h"

namespace {

constexpr int kSaveButton = 100;
constexpr int kDiscardButton = 101;

std::wstring Wide(const std::u16string& u) { return std::wstring(u.begin(), u.end()); }

// The control's settings query: how many drawings are open, how many entities the
// current one has.
constexpr wchar_t kSettingsQuery[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><getsettings/></cadsofttools>";

std::string Utf8Answer(const std::wstring& answer) {
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(answer.c_str()), answer.size());
}

std::vector<unsaved::Drawing> CurrentList() {
    return unsaved::ListedDrawings(Utf8Answer(SendCadCommand(CMD_GET_DRAWINGS_LIST)));
}

}  // namespace

int CMainWindow::Ask(const std::u16string& text, UINT type) {
    ScopedOverlayDisable disable;
    const std::wstring title = VersionInfo::GetInstance()->ProductName();
    return ::MessageBoxW(m_hWnd, Wide(text).c_str(), title.c_str(), type);
}

CMainWindow::CloseAnswer CMainWindow::AskAboutDrawing(const std::u16string& text, bool canSave) {
    // The shell's task dialog names the choices; where it is missing, a message box
    // with yes (save), no (discard) and cancel.
    const std::wstring title = VersionInfo::GetInstance()->ProductName();
    const std::wstring content = Wide(text);
    const TASKDIALOG_BUTTON withSave[] = {{kSaveButton, L"保存(&S)"}, {kDiscardButton, L"不保存(&N)"}};
    const TASKDIALOG_BUTTON discardOnly[] = {{kDiscardButton, L"放弃修改(&N)"}};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.hwndParent = m_hWnd;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = content.c_str();
    config.pButtons = canSave ? withSave : discardOnly;
    config.cButtons = canSave ? 2 : 1;
    config.nDefaultButton = canSave ? kSaveButton : IDCANCEL;
    int button = 0;
    HRESULT hr;
    {
        ScopedOverlayDisable disable;
        // comctl32.dll is delay-loaded: without it (or its version 6) the box below.
        hr = velmora::win::SystemLibraryHas(L"comctl32.dll", {"TaskDialogIndirect"})
                 ? ::TaskDialogIndirect(&config, &button, nullptr, nullptr)
                 : E_NOTIMPL;
    }
    if (FAILED(hr)) {
        button = Ask(text, (canSave ? MB_YESNOCANCEL : MB_OKCANCEL) | MB_ICONWARNING);
        if (button == IDYES) button = kSaveButton;
        if (button == IDNO || button == IDOK) button = kDiscardButton;
    }
    if (button == kSaveButton) return CloseAnswer::Save;
    if (button == kDiscardButton) return CloseAnswer::Discard;
    return CloseAnswer::Stay;
}

bool CMainWindow::ConfirmUnsavedDrawings() {
    if (m_closeConfirmed || !g_pCadEditor) return true;  // without a control there are no drawings
    if (m_askingToClose) return false;                   // a second close while the question is open
    m_askingToClose = true;
    bool go = true;
    std::vector<unsaved::Drawing> list = CurrentList();
    bool anyModified = false;
    for (const unsaved::Drawing& d : list) anyModified = anyModified || d.modified;
    if (anyModified && m_bFirstRun &&
        unsaved::IsUntouchedWelcome(list, Utf8Answer(SendCadText(kSettingsQuery))))
        list.clear();
    for (std::size_t i = 0; go && i < list.size(); ++i) {
        const unsaved::Drawing d = list[i];
        if (!d.modified) continue;
        const bool canSave = d.current || !d.file.empty();
        const CloseAnswer answer = AskAboutDrawing(unsaved::CloseQuestion(d, canSave), canSave);
        if (answer == CloseAnswer::Stay) {
            go = false;
        } else if (answer == CloseAnswer::Save) {
            // The control saves its current drawing: a drawing with a file becomes
            // current by loading it again (an open drawing is not read anew).
            if (!d.current) LoadDrawing(Wide(d.file));
            const std::wstring result = SendCadCommand(CMD_SAVE);
            std::vector<unsaved::Drawing> after = CurrentList();
            bool saved = result != L"error" && after.size() == list.size();
            for (const unsaved::Drawing& a : after)
                if (a.current && a.modified) saved = false;
            if (!saved) {
                Ask(unsaved::NotSavedText(d), MB_OK | MB_ICONWARNING);
                go = false;
            }
            list = after;
            RefreshTitle();
        }
    }
    m_askingToClose = false;
    m_closeConfirmed = go;
    return go;
}
