#pragma once
// The overlay toolbar: a borderless popup owned by the main window that lies over the
// main window's top 36 pixels and follows it. It carries the title, the avatar button,
// the "more" menu button, the tool buttons and the caption buttons. Exactly one per run;
// the object deletes itself when its window ends.

#include <windows.h>

#include <functional>
#include <string>

#include <duilib/UIlib.h>
#include <json/value.h>

#include "BannerLogic.h"

class CXmlNode;

class CBannerWnd : public DuiLib::WindowImplBase {
  public:
    // Creates the window at once, owned by `owner`: the skin is loaded and InitWindow
    // has run when the constructor returns.
    explicit CBannerWnd(HWND owner);

    // Overrides, in the toolkit's slot order.
    const wchar_t* GetWindowClassName() const override;  // "BannerWnd"
    void OnFinalMessage(HWND hwnd) override;             // deletes the object
    ~CBannerWnd() override;
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFile() override;  // "cover.xml"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void Notify(DuiLib::TNotifyUI& msg) override;

    // The overlay's own operation, after everything WindowImplBase declares: turns the
    // clicked control's name into its action.
    virtual void HandleClick(DuiLib::CControlUI* sender);

    // Carries out a button's action (also for the keyboard's shortcuts): one action at
    // a time; a close asked for while another runs waits for it.
    void PerformAction(banner::ClickAction action);
    // Runs `action` under the same guard as the buttons; false (nothing run) while
    // another action runs.
    bool RunExclusive(const std::function<void()>& action);
    // Shows the restore button (maximised) or the maximise button.
    void ShowMaximizedButtons(bool maximized);

    // The "file" of the drawing marked current below `node` (empty when none).
    static std::wstring FindCurrentDrawing(CXmlNode* node);
    // The shell's save dialog for the PDF of `drawingPath`, owned by the overlay's
    // window; the chosen path, or empty after a cancel or a failure.
    std::wstring ShowSavePdfDialog(const std::wstring& drawingPath);

    enum class MenuKind { User, More };
    // Opens the user menu ("Menu.xml") or the more menu ("More.xml") at the cursor.
    void ShowMenu(MenuKind kind);
    // One recommended application of the more menu: a menu element named by its
    // "regkey", with the custom attributes "regkey" and "url" and the tooltip, holding
    // one label with two blanks and the "literal". Made with new, for a menu container.
    static DuiLib::CMenuElementUI* BuildRecommendedEntry(const banner::RecommendedEntry& entry);
    // Shows the signed-in user on the avatar button, or the signed-out state (and then
    // signs the user out in the service library) when nobody is signed in or
    // `forceSignedOut` is set.
    void RefreshUserDisplay(bool forceSignedOut);

    // The menu object opened last (owned by the overlay), or null.
    DuiLib::CMenuWnd* GetMenu() const { return m_pMenu; }

    // True while a click's action runs (it may be inside a modal loop).
    bool IsActionRunning() const { return m_actions.Running(); }
    // For the main window's close: while an action runs, the close is recorded and
    // carried out (UM_EXIT_APP to the owner) when the action has returned, and this
    // returns true; otherwise it returns false and the caller closes now.
    bool DeferOwnerClose();

  private:
    HWND Owner() const;
    void Snap(WPARAM wParam);
    void ExportCurrentDrawing();
    void OnMenuClick(WPARAM wParam);
    void OnSoftwareList(WPARAM wParam);
    void OnUserInfo(WPARAM wParam);
    void OnHeadImagePulled(WPARAM wParam);
    void RunMenuItem(const std::wstring& name);
    void SetCaptionButtonVisible(const wchar_t* name, bool visible);
    // Runs `action` unless another action is running; carries out a close that was
    // asked for meanwhile once it returns.
    void RunAction(const std::function<void()>& action);
    // Puts the overlay back above its owner on the screen after a modal window closed.
    void RaiseAboveOwner();

    DuiLib::CControlUI* m_pUserInfoBtn;  // not owned
    DuiLib::CMenuWnd* m_pMenu;           // owned; the menu opened last
    Json::Value m_softwareList;          // last successful recommended-software reply
    banner::ActionGuard m_actions;
};
