#pragma once
// The keyboard of the library's windows: a key press fed to a window's button focus,
// with the focus drawn on the button that has it.

#include <windows.h>

#include <duilib/UIlib.h>

#include "ButtonFocus.h"

namespace sondrel {

// The key of a WM_KEYDOWN (Shift+Tab read from the keyboard state).
keys::Key KeyOf(WPARAM vk);

// Feeds the key to `focus`; when the focus moved, draws it on its new button (a frame)
// and takes it off the one before.
keys::KeyResult HandleButtonKey(DuiLib::CPaintManagerUI& pm, keys::ButtonFocus& focus, WPARAM vk);

}  // namespace sondrel
