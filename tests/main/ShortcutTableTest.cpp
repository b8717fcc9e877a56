// The key table of the editor's shortcuts: every shortcut, the neighbours that must
// not be one, and the modifiers that change or cancel a shortcut.
#include <gtest/gtest.h>

#include "ShortcutTable.h"

using shortcuts::Action;
using shortcuts::ActionForKeys;
using shortcuts::Keys;

TEST(Shortcuts, KeyTable) {
    struct Case {
        unsigned vk;
        bool ctrl, shift, alt;
        Action want;
    } cases[] = {
        {'N', true, false, false, Action::New},
        {'O', true, false, false, Action::Open},
        {'S', true, false, false, Action::Save},
        {'S', true, true, false, Action::SaveAs},
        {'P', true, false, false, Action::Print},
        {'Z', true, false, false, Action::Undo},
        {'Y', true, false, false, Action::Redo},
        {'Z', true, true, false, Action::Redo},
        {'E', true, false, false, Action::ExportPdf},
        {shortcuts::kVirtualKeyF4, false, false, true, Action::Close},
        // without Ctrl the letters are typing
        {'S', false, false, false, Action::None},
        {'Z', false, true, false, Action::None},
        // Ctrl+Alt is AltGr: never a shortcut
        {'S', true, false, true, Action::None},
        {'E', true, true, true, Action::None},
        // Shift changes only S and Z
        {'N', true, true, false, Action::None},
        {'Y', true, true, false, Action::None},
        {'E', true, true, false, Action::None},
        // F4 alone, Ctrl+F4, Alt+Shift+F4 and other letters are no shortcut
        {shortcuts::kVirtualKeyF4, false, false, false, Action::None},
        {shortcuts::kVirtualKeyF4, true, false, false, Action::None},
        {shortcuts::kVirtualKeyF4, false, true, true, Action::None},
        {'A', true, false, false, Action::None},
        {'C', true, false, false, Action::None},
        {'s', true, false, false, Action::None},  // virtual keys of letters are upper case
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActionForKeys(Keys{c.vk, c.ctrl, c.shift, c.alt}), c.want)
            << "vk " << c.vk << " ctrl " << c.ctrl << " shift " << c.shift << " alt " << c.alt;
    }
}
