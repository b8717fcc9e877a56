#pragma once
#include <map>

#include "UIBase.h"
#include "UIContainer.h"

namespace DuiLib {

// Base of every skinned window. On WM_CREATE it initialises its paint manager, loads
// GetSkinFile() from the skin, builds the control tree, sizes the window to the layout's
// size (when the layout gives one), and calls InitWindow. Each message goes first to the
// handlers below (they set bHandled when they consume it); what they leave unhandled
// reaches HandleCustomMessage, then the paint manager, then the default window
// procedure. The main window's frame is drawn by the skin (no system caption): the
// layout's caption area drags, its sizebox resizes.
//
// The virtual operations keep this order (after CWindowWnd's):
//   6 InitResource, 7 InitWindow, 8 OnClick, 9 IsInStaticControl, 10 GetSkinType,
//   11 GetSkinFile, 12 GetManagerName, 13 ResponseDefaultKeyEvent, 14 OnClose,
//   15 OnDestroy, 16 OnNcActivate, 17 OnNcCalcSize, 18 OnNcPaint, 19 OnNcHitTest,
//   20 OnGetMinMaxInfo, 21 OnMouseWheel, 22 OnMouseHover, 23 OnSize, 24 OnChar,
//   25 OnSysCommand, 26 OnCreate, 27 OnKeyDown, 28 OnKillFocus, 29 OnSetFocus,
//   30 OnLButtonDown, 31 OnLButtonUp, 32 OnMouseMove, 33 HandleCustomMessage, 34 GetStyle.
// A derived class adds its own virtual operations after GetStyle.
class UILIB_API WindowImplBase : public CWindowWnd,
                                 public CNotifyPump,
                                 public INotifyUI,
                                 public IMessageFilterUI,
                                 public IDialogBuilderCallback,
                                 public IQueryControlText {
  public:
    WindowImplBase();
    ~WindowImplBase() override;

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hwnd) override;  // default: nothing (the object stays)

    virtual void InitResource();
    virtual void InitWindow();
    virtual void OnClick(TNotifyUI& msg);                 // default: nothing
    virtual BOOL IsInStaticControl(CControlUI* control);  // labels count as drag area
    virtual UILIB_RESOURCETYPE GetSkinType();
    virtual CDuiString GetSkinFile();
    virtual const wchar_t* GetManagerName();
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);  // Esc closes nothing by default
    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LONG GetStyle();

    // INotifyUI: default handling of notifications ("click" goes to OnClick).
    void Notify(TNotifyUI& msg) override;
    // IMessageFilterUI: default key handling (ResponseDefaultKeyEvent).
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // IDialogBuilderCallback: no classes of its own.
    CControlUI* CreateControl(const wchar_t* className) override;
    // IQueryControlText: no texts of its own.
    const wchar_t* QueryControlText(const wchar_t* id, const wchar_t* type) override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }
    bool IsSkinLoaded() const { return m_skinLoaded; }  // false when GetSkinFile could not be built

  protected:
    CPaintManagerUI m_pm;
    bool m_skinLoaded;
};

class CMenuWnd;

// An item of a menu: a container (usually holding one label) that highlights on hover
// and, when clicked, closes its menu and posts WM_MENUCLICK with its name.
class UILIB_API CMenuElementUI : public CContainerUI {
  public:
    CMenuElementUI();
    ~CMenuElementUI() override;
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* name) override;
    void DoPaint(HDC dc, const RECT& paintRect) override;
    void DoMouse(UINT message, POINT pt) override;
    SIZE EstimateSize(SIZE available) override;
};

// The menu's root container ("Menu" in a layout): items one below the other.
class UILIB_API CMenuUI : public CVerticalLayoutUI {
  public:
    const wchar_t* GetClass() const override;
    void* GetInterface(const wchar_t* name) override;
};

// A pop-up menu window built from a layout. The object belongs to its creator: closing
// the menu (an item chosen, Esc, a click elsewhere) destroys the window but not the
// object; deleting the object destroys the window if it is still open.
class UILIB_API CMenuWnd : public WindowImplBase {
  public:
    CMenuWnd();
    ~CMenuWnd() override;

    // Builds the menu from the skin file `layout` and shows it at `point` (screen
    // coordinates) aligned by `alignment` (MenuAlignment flags; 2|4 opens right and
    // down, 2|16 right and up). The chosen item's name goes to mainManager's window
    // as WM_MENUCLICK (posted). owner and checkInfo may be null; with a check map the
    // record's bChecked is the map's entry for the chosen item's name (false if none);
    // the map must outlive the menu.
    void Init(CMenuElementUI* owner, const wchar_t* layout, POINT point, CPaintManagerUI* mainManager,
              std::map<CDuiString, bool>* checkInfo = nullptr,
              DWORD alignment = eMenuAlignment_Left | eMenuAlignment_Top);
    // Resizes the window to fit the items (after items were added) and keeps it aligned.
    void ResizeMenu();
    CPaintManagerUI* GetManager() { return &m_pm; }
    bool IsOpen() const;

    const wchar_t* GetWindowClassName() const override;
    CDuiString GetSkinFile() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;  // Esc closes the menu
    void OnFinalMessage(HWND hwnd) override;

    // Used by CMenuElementUI when an item is clicked.
    void ItemChosen(CMenuElementUI* item);

  private:
    CDuiString m_layout;
    POINT m_point;
    DWORD m_alignment;
    CPaintManagerUI* m_mainManager;
    bool m_open;
    SIZE m_size;  // decided when it last opened, in the window's pixels
};

}  // namespace DuiLib
