#pragma once
// The editor's frame: a skinned top-level window built from "MainUI.xml" whose client
// area is the ActiveX container holding the CAD control, and the hub of the editor's
// custom messages.

#include <windows.h>

#include <string>
#include <vector>

#include <duilib/UIlib.h>
#include <sondrel/Sondrel.h>

#include "KeyboardShortcuts.h"
#include "OverlayStacking.h"
#include "UnsavedDrawings.h"

// Which service-library window ShowServiceWindow shows.
enum class ServiceWindowKind {
    Download,  // Windows::DownloadWnd for the newest version
    SignIn,    // WxLogin
};

class CMainWindow : public DuiLib::WindowImplBase {
  public:
    CMainWindow();
    ~CMainWindow() override;

    const wchar_t* GetWindowClassName() const override;  // "MainWnd"
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFile() override;  // "MainUI.xml"
    // A close asked for while an overlay action (a dialog, a box) is running is carried
    // out when that action has returned; otherwise the toolkit's close goes on.
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    virtual DuiLib::CDuiString GetSkinFolder();            // "Skin"
    virtual void HandleClick(DuiLib::CControlUI* sender);  // nothing in the main window

    void Notify(DuiLib::TNotifyUI& msg) override;

    // Shows a service-library window modally, centred, with the overlay disabled around
    // it, and returns its modal result. Download: `url` and `fileName` name the file.
    // SignIn: `mode` is the sign-in mode.
    UINT ShowServiceWindow(ServiceWindowKind kind, const std::string& url, const std::string& fileName,
                           GetWXUserInfoMode mode);
    // The download kind with the update flow's completion callback (it verifies and
    // starts the installer and posts the result code). Without one, a finished download
    // ends as "declined to install" (code 1). `expectedSize` > 0: the file's exact size.
    UINT ShowServiceWindow(ServiceWindowKind kind, const std::string& url, const std::string& fileName,
                           GetWXUserInfoMode mode, Windows::DownloadCompleteFn complete,
                           uint64_t expectedSize = 0);

    // The steps common to both kinds, for a window made by the caller: create it owned by
    // the main window with `caption`, centre it, run it modally with the overlay
    // disabled. Returns the modal result.
    UINT ShowServiceWindowCommon(DuiLib::CWindowWnd* window, const wchar_t* caption);

    // Drawing files to load, in order, once the control is in place (the command line,
    // a drop, a second start's hand-over): checked and loaded from the message loop,
    // one action at a time with the buttons; refused files are named in one box.
    void QueueDrawings(const std::vector<std::wstring>& paths);

    // The placement stored when the editor last ended, clamped to the monitors present:
    // moves the hidden window there and tells whether it was maximised. False (nothing
    // done) without a usable stored placement; start-up then centres the window.
    bool PlaceAsStored(bool& maximized);
    // The first show of a window stored maximised.
    void ShowMaximizedAtStart();

    // Aligns the overlay with the main window unless a size change already did
    // (called once by start-up after the first show).
    void AlignOverlayOnce();
    // Starts the keyboard shortcuts and keeping the overlay on top (thread hooks), once
    // the windows are shown and aligned: called by start-up just before the message
    // loop. The first show raises the overlay through the toolkit.
    void WatchInput();

    // Empty, or what start-up found missing inside InitWindow (the window then did
    // nothing after the failed look-up and start-up ends with exit code 3).
    const std::wstring& StartupProblem() const { return m_startupProblem; }

    DuiLib::CActiveXUI* m_pAxContainer;
    std::string m_helpQQ;
    bool m_bUpdateChecked;
    bool m_bFirstRun;
    // The period of TIMER_USER_REFRESH (TIMER_USER_REFRESH_MS), set before Create.
    UINT m_userRefreshMs;

  private:
    void OnMainSize(WPARAM wParam, LPARAM lParam);
    void OnOverlaySized();
    void OnOverlayMoved();
    void OnTimer(UINT_PTR id);
    void OnReply(UINT uMsg, WPARAM wParam, LPARAM lParam);
    void OnConfig(const Json::Value& value);
    void OnUserInfo(bool ok, const Json::Value& value);
    void OnNewestVersion(bool ok, const Json::Value& value, const std::wstring& error, LPARAM lParam);
    void OpenQqChat();
    void SignIn(GetWXUserInfoMode mode);
    void RequestUserInfo(GetWXUserInfoMode mode);
    void OnShortcut(shortcuts::Action action);
    void OpenQueuedDrawings();
    void OnDropFiles(WPARAM wParam);
    LRESULT OnCopyData(HWND sender, const COPYDATASTRUCT* data);
    void BringToFront();
    void RefreshTitle();
    void StorePlacement();
    // Asks about every drawing with unsaved changes, the boxes owned by `owner` (null: the
    // main window), so that they come in front of the window the user works in; true when
    // the editor may end (and from then on without asking again). SaveOrDiscard: the
    // editor must end, the user may only save or discard (always true).
    bool ConfirmUnsavedDrawings(HWND owner = nullptr,
                                unsaved::Choices choices = unsaved::Choices::SaveDiscardOrStay);
    int Ask(const std::u16string& text, UINT type, HWND owner = nullptr);
    unsaved::Answer AskAboutDrawing(const std::u16string& text, unsaved::Choices choices, HWND owner);

    std::wstring m_startupProblem;
    bool m_overlayAligned;
    bool m_userInfoBoxOpen;
    OverlayStacking m_overlayStacking;
    KeyboardShortcuts m_shortcuts;
    std::vector<std::wstring> m_queuedDrawings;
    bool m_closeConfirmed = false;
    bool m_askingToClose = false;
};

// Size type of the main window's last WM_SIZE (0, SIZE_RESTORED, at load).
extern int g_lastSizeType;
