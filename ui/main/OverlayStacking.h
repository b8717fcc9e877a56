#pragma once
// Keeps the overlay above the main window on the screen.
//
// Under Wine an unmanaged top-level window is raised on the X screen whenever the
// keyboard focus moves into it or into one of its children (a click in the drawing
// control, which takes the focus) and whenever it is activated (a closed dialog, the
// taskbar), without any change of the Win32 window order, so no WM_WINDOWPOSCHANGED
// tells the toolkit. The owned overlay then lies under its owner: invisible, and its
// buttons no longer get clicks. A thread hook sees every focus change and activation of
// the UI thread, the control's own windows and dialogs included, and posts
// UM_RAISE_OVERLAY to the main window, which puts the overlay back on top once the
// change is complete; when the change happens inside a call that keeps the UI thread
// busy (a dialog of the control closing before it reads a big file), the overlay is
// raised at once as soon as the focus change is done, too (a hook on the window
// procedures' returns, set only while a raise is posted). A mouse button pressed in
// the main window or the drawing raises it too (the X server may raise the clicked
// window without a focus change), and the main window raises the overlay once more a
// moment after each raise, for an X-side raise that arrives after the first. On
// Windows the raise changes nothing visible.

#include <windows.h>

#include "velmora/win/Owned.h"

class OverlayStacking {
  public:
    OverlayStacking() = default;
    OverlayStacking(const OverlayStacking&) = delete;
    OverlayStacking& operator=(const OverlayStacking&) = delete;
    ~OverlayStacking();

    // Starts watching the UI thread for `mainWnd` (one main window per process).
    void Watch(HWND mainWnd);
    // Stops watching (the main window is going).
    void Stop();
    // Called for UM_RAISE_OVERLAY: the topmost/not-topmost pair on `overlay` while both
    // windows are shown.
    void RaiseNow(HWND overlay);

  private:
    velmora::win::UniqueHook m_hook;
    velmora::win::UniqueHook m_mouseHook;
    velmora::win::UniqueHook m_doneHook;
};
