/*
 * Builds the text a message box copies to the clipboard and decides which key presses ask for it.
 * Caption and text pass through WithCrLf before they are set between the rules; button names go in
 * unchanged.
 */
#include "BoxText.h"

namespace sondrel::box {
namespace {
const wchar_t kRule[] = L"---------------------------\r\n";
constexpr unsigned kInsertKey = 0x2D;  // VK_INSERT
}  // namespace

std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            out += L"\r\n";
            // Skips the LF of a pair already written: "a\r\nb" gives one line end, while "a\n\nb"
            // keeps its two.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring ClipboardText(const std::wstring& caption, const std::wstring& text,
                           const std::vector<std::wstring>& buttons) {
    std::wstring row;
    for (const std::wstring& b : buttons) row += b + L"   ";
    std::wstring out = kRule;
    out += WithCrLf(caption) + L"\r\n" + kRule;
    out += WithCrLf(text) + L"\r\n" + kRule;
    out += row + L"\r\n" + kRule;
    return out;
}

bool IsCopyKey(unsigned vk, bool ctrl, bool alt) { return ctrl && !alt && (vk == 'C' || vk == kInsertKey); }

}  // namespace sondrel::box
