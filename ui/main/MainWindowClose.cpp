// No lost work: before the editor ends (its close button, Alt+F4, the system menu, the
// taskbar, a declined mandatory update, Windows ending the session) every drawing with
// unsaved changes is asked about, one at a time: save, discard, or stay.

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <utility>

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

unsaved::Answer CMainWindow::AskAboutDrawing(const std::u16string& text) {
    // The shell's task dialog names the choices; where it is missing, a message box
    // with yes (save), no (discard) and cancel.
    const std::wstring title = VersionInfo::GetInstance()->ProductName();
    const std::wstring content = Wide(text);
    const TASKDIALOG_BUTTON buttons[] = {{kSaveButton, L"保存(&S)"}, {kDiscardButton, L"不保存(&N)"}};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.hwndParent = m_hWnd;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = content.c_str();
    config.pButtons = buttons;
    config.cButtons = 2;
    config.nDefaultButton = kSaveButton;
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
        button = Ask(text, MB_YESNOCANCEL | MB_ICONWARNING);
        if (button == IDYES) button = kSaveButton;
        if (button == IDNO) button = kDiscardButton;
    }
    if (button == kSaveButton) return unsaved::Answer::Save;
    if (button == kDiscardButton) return unsaved::Answer::Discard;
    return unsaved::Answer::Stay;
}

namespace {

// The close question's steps in the running editor: the control through the command
// channel, the user through the main window's boxes.
class MainWindowCloseSteps : public unsaved::CloseSteps {
  public:
    MainWindowCloseSteps(std::function<unsaved::Answer(const std::u16string&)> ask,
                         std::function<void(const std::u16string&)> tell, std::function<void()> changed)
        : ask_(std::move(ask)), tell_(std::move(tell)), changed_(std::move(changed)) {}
    std::vector<unsaved::Drawing> List() override { return CurrentList(); }
    bool MakeCurrent(std::size_t index) override { return MakeDrawingCurrent(index) != L"error"; }
    bool SaveCurrent() override { return SendCadCommand(CMD_SAVE) != L"error"; }
    unsaved::Answer Ask(const unsaved::Drawing& d) override { return ask_(unsaved::CloseQuestion(d)); }
    void TellNotSaved(const unsaved::Drawing& d) override { tell_(unsaved::NotSavedText(d)); }
    void CurrentChanged() override { changed_(); }

  private:
    std::function<unsaved::Answer(const std::u16string&)> ask_;
    std::function<void(const std::u16string&)> tell_;
    std::function<void()> changed_;
};

}  // namespace

bool CMainWindow::ConfirmUnsavedDrawings() {
    if (m_closeConfirmed || !g_pCadEditor) return true;  // without a control there are no drawings
    if (m_askingToClose) return false;                   // a second close while the question is open
    m_askingToClose = true;
    std::vector<unsaved::Drawing> list = CurrentList();
    bool anyModified = false;
    for (const unsaved::Drawing& d : list) anyModified = anyModified || d.modified;
    if (anyModified && m_bFirstRun &&
        unsaved::IsUntouchedWelcome(list, Utf8Answer(SendCadText(kSettingsQuery))))
        list.clear();
    MainWindowCloseSteps steps([this](const std::u16string& text) { return AskAboutDrawing(text); },
                               [this](const std::u16string& text) { Ask(text, MB_OK | MB_ICONWARNING); },
                               [this] { RefreshTitle(); });
    const bool go = unsaved::ConfirmClose(std::move(list), steps);
    m_askingToClose = false;
    m_closeConfirmed = go;
    return go;
}
