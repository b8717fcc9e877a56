#pragma once
// The editor's keyboard shortcuts for all of its windows: the main window, the overlay
// and the drawing control's windows (children of the main window, in another module,
// which see the keys first). A thread hook looks at every key message the UI thread
// takes from its queue, before it is translated or dispatched; a shortcut pressed in
// one of the editor's windows is taken out of the queue and posted to the main window
// as UM_SHORTCUT, which runs it along the path of the overlay's buttons. Keys for other
// windows (dialogs, boxes, menus) and keys while the main window is disabled by a modal
// window pass untouched; a held key's repeats start nothing.

#include <windows.h>

#include "ShortcutTable.h"
#include "velmora/win/Owned.h"

class KeyboardShortcuts {
  public:
    KeyboardShortcuts() = default;
    KeyboardShortcuts(const KeyboardShortcuts&) = delete;
    KeyboardShortcuts& operator=(const KeyboardShortcuts&) = delete;
    ~KeyboardShortcuts();

    // Starts catching shortcuts for `mainWnd` and `overlay` (null when there is none).
    void Watch(HWND mainWnd, HWND overlay);
    // Stops catching (the main window is going).
    void Stop();

  private:
    velmora::win::UniqueHook m_hook;
};
