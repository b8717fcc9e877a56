// No lost work: before the editor ends (its close button, Alt+F4, the system menu, the
// taskbar, Windows ending the session, an update's installer about to start) every
// drawing with unsaved changes is asked about, one at a time: save, discard, or stay.
// An editor that must end (a declined mandatory update) offers only save and discard.

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <utility>

#include <velmora/win/SystemLibrary.h>

#include "CadCommands.h"
#include "Utf.h"
#include "MainGlobals.h"
#include "MainWindow.h"
#include "UnsavedDrawings.h"

namespace {

constexpr int kSaveButton = 100;
constexpr int kDiscardButton = 101;
// Staying is the dialog's cancel (Esc, the close box): the button carries its id.
constexpr int kStayButton = IDCANCEL;

std::wstring Wide(const std::u16string& u) { return std::wstring(u.begin(), u.end()); }

std::string Utf8Answer(const std::wstring& answer) {
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(answer.c_str()), answer.size());
}

std::vector<unsaved::Drawing> CurrentList() {
    return unsaved::ListedDrawings(Utf8Answer(SendCadCommand(CMD_GET_DRAWINGS_LIST)));
}

}  // namespace

int CMainWindow::Ask(const std::u16string& text, UINT type, HWND owner) {
    ScopedOverlayDisable disable;
    const std::wstring title = VersionInfo::GetInstance()->ProductName();
    return ::MessageBoxW(owner ? owner : m_hWnd, Wide(text).c_str(), title.c_str(), type);
}

unsaved::Answer CMainWindow::AskAboutDrawing(const std::u16string& text, unsaved::Choices choices,
                                             HWND owner) {
    // The shell's task dialog names the choices in the editor's language (the system's
    // own Cancel would speak the system's); where it is missing, a message box with yes
    // (save), no (discard) and cancel.
    const bool mayStay = choices == unsaved::Choices::SaveDiscardOrStay;
    const std::wstring title = VersionInfo::GetInstance()->ProductName();
    const std::wstring content = Wide(text);
    const TASKDIALOG_BUTTON buttons[] = {
        {kSaveButton, L"保存(&S)"}, {kDiscardButton, L"不保存(&N)"}, {kStayButton, L"取消"}};
    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.hwndParent = owner ? owner : m_hWnd;
    // Esc and the close box stay only where staying is offered.
    config.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW | (mayStay ? TDF_ALLOW_DIALOG_CANCELLATION : 0);
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = content.c_str();
    config.pButtons = buttons;
    config.cButtons = mayStay ? 3 : 2;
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
        button = Ask(text, (mayStay ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONWARNING, owner);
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
    MainWindowCloseSteps(std::function<unsaved::Answer(const std::u16string&, unsaved::Choices)> ask,
                         std::function<void(const std::u16string&)> tell, std::function<void()> changed,
                         bool firstRun)
        : ask_(std::move(ask)), tell_(std::move(tell)), changed_(std::move(changed)), firstRun_(firstRun) {}
    std::vector<unsaved::Drawing> List() override { return CurrentList(); }
    bool MakeCurrent(std::size_t index) override { return MakeDrawingCurrent(index) != L"error"; }
    bool SaveCurrent() override { return SendCadCommand(CMD_SAVE) != L"error"; }
    unsaved::Answer Ask(const unsaved::Drawing& d, unsaved::Choices choices) override {
        return ask_(unsaved::CloseQuestion(d), choices);
    }
    void TellNotSaved(const unsaved::Drawing& d, unsaved::Choices choices) override {
        tell_(unsaved::NotSavedText(d, choices));
    }
    void CurrentChanged() override { changed_(); }
    bool HoldsNoWork(std::size_t index, const unsaved::Drawing& d) override {
        // Only a first run has the welcome drawing; the settings query counts the
        // entities of the current drawing, which this one now is.
        if (!firstRun_ || index != 0 || !d.file.empty()) return false;
        const std::wstring answer = SendCadText(reinterpret_cast<const wchar_t*>(CadSettingsQueryText()));
        return unsaved::IsUntouchedWelcome(index, d, Utf8Answer(answer));
    }

  private:
    std::function<unsaved::Answer(const std::u16string&, unsaved::Choices)> ask_;
    std::function<void(const std::u16string&)> tell_;
    std::function<void()> changed_;
    bool firstRun_;
};

}  // namespace

bool CMainWindow::ConfirmUnsavedDrawings(HWND owner, unsaved::Choices choices) {
    if (m_closeConfirmed || !g_pCadEditor) return true;  // without a control there are no drawings
    if (m_askingToClose) return false;                   // a second close while the question is open
    m_askingToClose = true;
    MainWindowCloseSteps steps(
        [this, owner](const std::u16string& text, unsaved::Choices c) {
            return AskAboutDrawing(text, c, owner);
        },
        [this, owner](const std::u16string& text) { Ask(text, MB_OK | MB_ICONWARNING, owner); },
        [this] { RefreshTitle(); }, m_bFirstRun);
    const bool go = unsaved::ConfirmClose(CurrentList(), steps, choices);
    m_askingToClose = false;
    m_closeConfirmed = go;
    return go;
}
