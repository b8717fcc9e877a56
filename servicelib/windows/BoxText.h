#pragma once
// What a message box puts on the clipboard, in the layout of the system's message box
// copy: caption, text and the buttons shown (each followed by three spaces) between
// rules, with CR LF line ends. And which key presses ask for it.

#include <string>
#include <vector>

namespace sondrel::box {

// The text with each line end (CR LF, a lone LF or a lone CR) as CR LF.
std::wstring WithCrLf(const std::wstring& text);

std::wstring ClipboardText(const std::wstring& caption, const std::wstring& text,
                           const std::vector<std::wstring>& buttons);

// Ctrl+C and Ctrl+Insert copy; not with Alt held (Ctrl+Alt is AltGr on many keyboards).
bool IsCopyKey(unsigned vk, bool ctrl, bool alt);

}  // namespace sondrel::box
