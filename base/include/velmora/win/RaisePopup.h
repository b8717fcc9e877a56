#pragma once
// Wine does not keep an owned popup above its owner on the X screen once the owner was
// shown, activated or raised: the owner's X window covers the popup although the window
// order says otherwise. A topmost-then-not-topmost pair brings the popup back above it
// (on Windows the pair changes nothing visible; under Wine 8 the popup keeps
// WS_EX_TOPMOST afterwards). The one place that does it, for the toolkit and the editor.

#include <windows.h>

namespace velmora::win {

inline void RaisePopupAboveOwner(HWND popup) {
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    ::SetWindowPos(popup, HWND_TOPMOST, 0, 0, 0, 0, flags);
    ::SetWindowPos(popup, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

}  // namespace velmora::win
