#pragma once
// The control's own user interface above the drawing, shown with "Ribbon on": a tab
// bar (one tab per open drawing, a mark when modified, a close button) and the
// toolbar (groups Draw, Modify, Annotate, Layers, View, Measure; groups that do not
// fit collapse into menus; the recent files in the first group). One child window
// of the view, below the view's own strip; the view leaves it room (ChromeHeight).
#include <windows.h>

#include <functional>
#include <string>

#include "Editor.h"

struct ChromeHost {
    const cadctl::Editor* editor = nullptr;
    // Carries out a command document as the control does for its caller (the view
    // follows, failures are explained); returns the outcome.
    std::function<cadctl::Outcome(const std::string& xml)> run;
    // Starts a tool of the command line by its name ("LINE"); false when the control
    // has no such command (its button is greyed).
    std::function<bool(const std::string& command)> start;
    std::function<bool(const std::string& command)> available;
    // Closes the drawing at this position of the drawings list (after the user was
    // asked about unsaved changes).
    std::function<void(size_t index)> close;
};

// Creates the chrome inside `view` (hidden until the strip is on).
HWND CreateChrome(HWND view, ChromeHost host);
// Its height when shown, else 0.
int ChromeHeight(HWND view);
// Settings or drawings changed: shown or hidden with the strip, laid out, repainted.
void ChromeChanged(HWND view);
// Ctrl+Tab / Ctrl+Shift+Tab in the view: the next drawing; true when handled.
bool ChromeKey(HWND view, WPARAM key);
// The registered message the control posts to its top-level window when the current
// drawing changed from inside it (a tab clicked): the host's title can follow.
UINT DrawingChangedMessage();
// The window classes go when the module is unloaded.
void UnregisterChromeClasses();
// A drawing was opened from its file: it goes to the top of the user's recent files.
void RememberRecentFile(const std::string& path);
