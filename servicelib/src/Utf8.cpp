// Text conversions between UTF-8, UTF-16 and the ANSI code page.
#include "Internal.h"
#include "TextCodec.h"
#include "sondrel/Sondrel.h"

namespace sondrel {

std::wstring WideFromUtf8(const std::string& text) {
    // Copied unit by unit: wchar_t and char16_t are both 16 bits on Windows but distinct types, so
    // surrogate pairs pass through unchanged.
    const std::u16string w = Utf8ToUtf16(text);
    return std::wstring(w.begin(), w.end());
}

std::string Utf8FromWide(const std::wstring& text) {
    return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

std::string AnsiFromWide(const std::wstring& text) {
    // The conversion call fails on a length of zero, so empty text is answered here.
    if (text.empty()) return std::string();
    // The first call only measures. Since the length is passed explicitly, the count includes no
    // terminator and the string is sized exactly. Characters the code page lacks come out as
    // substitutes, so the result may not convert back.
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring WideFromAnsi(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

}  // namespace sondrel

Utf8::Utf8() : m_reply(true) {}

Utf8::Utf8(const std::string& utf8, bool flag) : text(utf8), m_reply(flag) {}

std::wstring Utf8::Utf8ToUtf16() const {
    // Only text built with the flag false may be read as ANSI, and then only when its bytes are
    // not valid UTF-8. With the flag true it is decoded as UTF-8 whatever it holds.
    if (!m_reply && !sondrel::IsValidUtf8(text)) return sondrel::WideFromAnsi(text);
    return sondrel::WideFromUtf8(text);
}

Utf8 Utf8::Utf16ToUtf8(const std::wstring& wide) { return Utf8(sondrel::Utf8FromWide(wide), true); }

std::string Utf8::Utf16ToAnsi(const std::wstring& wide) { return sondrel::AnsiFromWide(wide); }

std::wstring Utf8::AnsiToUtf16(const std::string& ansi) { return sondrel::WideFromAnsi(ansi); }
