#pragma once
// Keyboard focus among a window's buttons, as in a dialog: the default button has the
// focus at first; Tab and Shift+Tab move it round the buttons in order; Enter and Space
// press the focused button; Esc cancels. The focus is drawn only once Tab has moved it
// (before that the window looks exactly as without a keyboard).

#include <cstddef>
#include <string>
#include <vector>

namespace sondrel::keys {

enum class Key { Tab, ShiftTab, Enter, Space, Escape, Other };

struct KeyResult {
    enum Kind {
        None,    // not a key of the buttons
        Moved,   // the focus moved: draw it on Focused()
        Press,   // press `button`
        Cancel,  // close as the cancelling button would
    } kind = None;
    std::wstring button;
};

class ButtonFocus {
  public:
    ButtonFocus() = default;
    // `buttons` in tab order (only those shown); `first` is the default button.
    explicit ButtonFocus(std::vector<std::wstring> buttons, std::size_t first = 0);

    KeyResult OnKey(Key key);
    const std::wstring& Focused() const;  // empty without buttons
    bool Shown() const { return m_shown; }

  private:
    std::vector<std::wstring> m_buttons;
    std::size_t m_index = 0;
    bool m_shown = false;
};

}  // namespace sondrel::keys
