/*
 * Translates a key press for the window's focus object, then mirrors any focus move as a border on
 * the duilib buttons and returns the result to the caller.
 */
#include "ButtonKeys.h"

namespace sondrel {

keys::Key KeyOf(WPARAM vk) {
    switch (vk) {
        case VK_TAB:
            // A negative state means Shift is down.
            return GetKeyState(VK_SHIFT) < 0 ? keys::Key::ShiftTab : keys::Key::Tab;
        case VK_RETURN:
            return keys::Key::Enter;
        case VK_SPACE:
            return keys::Key::Space;
        case VK_ESCAPE:
            return keys::Key::Escape;
        default:
            return keys::Key::Other;
    }
}

keys::KeyResult HandleButtonKey(DuiLib::CPaintManagerUI& pm, keys::ButtonFocus& focus, WPARAM vk) {
    // Read before OnKey, which may change it; the old name is needed to remove its frame.
    const std::wstring before = focus.Focused();
    const keys::KeyResult r = focus.OnKey(KeyOf(vk));
    if (r.kind == keys::KeyResult::Moved) {
        if (DuiLib::CControlUI* old = pm.FindControl(before.c_str()); old && before != r.button) {
            old->SetAttribute(L"bordersize", L"0");
            old->Invalidate();
        }
        if (DuiLib::CControlUI* now = pm.FindControl(r.button.c_str())) {
            now->SetAttribute(L"bordercolor", L"#FF1F2328");
            now->SetAttribute(L"bordersize", L"2");
            now->Invalidate();
        }
    }
    return r;
}

}  // namespace sondrel
