#pragma once
#include "UIManager.h"

namespace DuiLib {

// A Win32 window bound to a C++ object (the pointer is stored in the window at
// WM_NCCREATE). The virtual operations 0 to 5 below come first in the table of every
// derived window class, in this order.
class UILIB_API CWindowWnd {
  public:
    CWindowWnd();

    HWND GetHWND() const;
    operator HWND() const;

    bool RegisterWindowClass();
    HWND Create(HWND hwndParent, const wchar_t* name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
                int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU menu = nullptr);
    void CenterWindow();  // centred on the owner, or on the work area when there is none
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Runs a modal loop: disables the owner, shows the window, returns the code given
    // to Close (or 0 when the window ended otherwise), re-enables the owner first.
    UINT ShowModal();
    // Posts WM_CLOSE; the code becomes ShowModal's result. Never destroys the window
    // under the caller's running code.
    void Close(UINT ret = IDOK);
    void SetIcon(UINT resourceId);  // big and small icon from the program's resources
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void ResizeClient(int cx = -1, int cy = -1);

    virtual const wchar_t* GetWindowClassName() const = 0;                   // 0
    virtual const wchar_t* GetSuperClassName() const;                        // 1
    virtual UINT GetClassStyle() const;                                      // 2
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);  // 3
    virtual void OnFinalMessage(HWND hwnd);                                  // 4: after WM_NCDESTROY
    virtual ~CWindowWnd();                                                   // 5

  protected:
    static LRESULT CALLBACK __WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    HWND m_hWnd;
    WNDPROC m_OldWndProc;
    bool m_bSubclassed;
    UINT m_modalResult;
    bool m_closeCodeSet;
};

// Message map hook of the notification pump (unused by this toolkit's users; kept for
// the table order of WindowImplBase).
struct DUI_MSGMAP;
class UILIB_API CNotifyPump {
  public:
    virtual ~CNotifyPump() = default;

  protected:
    virtual const DUI_MSGMAP* GetMessageMap() const;
};

}  // namespace DuiLib
