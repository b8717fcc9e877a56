/*
 * Maps one key press to an action without keeping any state: Alt combinations are settled first,
 * then keys without Ctrl are dropped, then the letter and Shift decide.
 */
#include "ShortcutTable.h"

namespace shortcuts {

Action ActionForKeys(const Keys& keys) {
    if (keys.alt) {
        // Alt ends the lookup here, so Ctrl+Alt+S never reaches the letters below and gives None.
        return (!keys.ctrl && !keys.shift && keys.virtualKey == kVirtualKeyF4) ? Action::Close : Action::None;
    }
    if (!keys.ctrl) return Action::None;
    switch (keys.virtualKey) {
        case 'N':
            return keys.shift ? Action::None : Action::New;
        case 'O':
            return keys.shift ? Action::None : Action::Open;
        case 'S':
            return keys.shift ? Action::SaveAs : Action::Save;
        case 'P':
            return keys.shift ? Action::None : Action::Print;
        case 'Z':
            return keys.shift ? Action::Redo : Action::Undo;
        case 'Y':
            return keys.shift ? Action::None : Action::Redo;
        case 'E':
            return keys.shift ? Action::None : Action::ExportPdf;
        default:
            return Action::None;
    }
}

}  // namespace shortcuts
