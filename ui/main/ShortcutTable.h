#pragma once
// The editor's keyboard shortcuts: which key with which modifiers asks for which action.
// No Windows header: tested on every target.

namespace shortcuts {

enum class Action {
    None,
    New,        // Ctrl+N
    Open,       // Ctrl+O
    Save,       // Ctrl+S
    SaveAs,     // Ctrl+Shift+S
    Print,      // Ctrl+P
    Undo,       // Ctrl+Z
    Redo,       // Ctrl+Y, Ctrl+Shift+Z
    ExportPdf,  // Ctrl+E
    Close,      // Alt+F4
};

struct Keys {
    unsigned virtualKey;  // the key's virtual-key code ('A'..'Z' are their letters)
    bool ctrl;
    bool shift;
    bool alt;
};

// The action of one key press; None for every key that is no shortcut (Ctrl+Alt with a
// letter is AltGr on many keyboards and never a shortcut).
Action ActionForKeys(const Keys& keys);

// Virtual-key code of F4 (the table needs no Windows header).
constexpr unsigned kVirtualKeyF4 = 0x73;

}  // namespace shortcuts
