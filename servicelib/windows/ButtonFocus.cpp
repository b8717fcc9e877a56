/*
 * Tracks which button has the focus and turns a key into a result for the window to carry out; it
 * presses and closes nothing itself. Without buttons, only Escape has an effect.
 */
#include "ButtonFocus.h"

#include <utility>

namespace sondrel::keys {

// A default beyond the list falls back to the first button, which keeps the index valid for
// Focused().
ButtonFocus::ButtonFocus(std::vector<std::wstring> buttons, std::size_t first)
    : m_buttons(std::move(buttons)), m_index(first < m_buttons.size() ? first : 0) {}

const std::wstring& ButtonFocus::Focused() const {
    static const std::wstring kNone;
    return m_buttons.empty() ? kNone : m_buttons[m_index];
}

KeyResult ButtonFocus::OnKey(Key key) {
    KeyResult r;
    switch (key) {
        case Key::Tab:
        case Key::ShiftTab:
            if (m_buttons.empty()) return r;
            // The first Tab shows where the focus is and moves it, as in a dialog.
            if (key == Key::Tab) {
                m_index = (m_index + 1) % m_buttons.size();
            } else {
                // The size is added first because the index is unsigned: with three buttons, 0
                // becomes (0 + 3 - 1) % 3 = 2.
                m_index = (m_index + m_buttons.size() - 1) % m_buttons.size();
            }
            m_shown = true;
            r.kind = KeyResult::Moved;
            r.button = Focused();
            return r;
        case Key::Enter:
        case Key::Space:
            if (m_buttons.empty()) return r;
            r.kind = KeyResult::Press;
            r.button = Focused();
            return r;
        case Key::Escape:
            r.kind = KeyResult::Cancel;
            return r;
        case Key::Other:
            break;
    }
    return r;
}

}  // namespace sondrel::keys
