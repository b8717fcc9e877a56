#pragma once
// UTF-8 and UTF-16 for the editor: the one pair of conversions its code uses, the
// project's shared ones (velmora/text/Utf8.h) with the system's rules. No Windows
// header: built and tested on every target; the wide forms where wchar_t is UTF-16.

#include <cstddef>
#include <cwchar>
#include <string>

#include "velmora/text/Utf8.h"

// UTF-8 to UTF-16, the way the system's UTF-8 code page conversion does it
// (MultiByteToWideChar with CP_UTF8 and no flags): every ill-formed sequence
// becomes one U+FFFD per maximal subpart (a lead byte with the continuation
// bytes that were still valid for it), overlong forms, encoded surrogates and
// values above U+10FFFF included; four-byte forms become surrogate pairs.
//
// Converts exactly `size` bytes (a zero byte is converted like any other) into
// `out`, which must hold at least `size` units: no input byte yields more than
// one unit, a four-byte form yields two. Returns the number of units written.
inline std::size_t Utf8ToUtf16(const char* text, std::size_t size, char16_t* out) {
    return velmora::text::Utf8ToUtf16(text, size, out, velmora::text::Utf8Errors::kPerSubpart);
}
inline std::u16string Utf8ToUtf16(const std::string& text) {
    return velmora::text::Utf8ToUtf16(text, velmora::text::Utf8Errors::kPerSubpart);
}

// UTF-16 to UTF-8 (WideCharToMultiByte with CP_UTF8 and no flags): a surrogate
// pair becomes one four-byte form, a lone surrogate U+FFFD. Null converts to "".
inline std::string Utf16ToUtf8(const char16_t* text, std::size_t length) {
    return velmora::text::Utf16ToUtf8(text, length);
}
inline std::string Utf16ToUtf8(const std::u16string& text) { return velmora::text::Utf16ToUtf8(text); }

#if WCHAR_MAX == 0xFFFF
// The same for wide texts, which are UTF-16 on Windows.
inline std::string WideToUtf8(const std::wstring& text) {
    return Utf16ToUtf8(reinterpret_cast<const char16_t*>(text.data()), text.size());
}
inline std::wstring Utf8ToWide(const std::string& text) {
    const std::u16string units = Utf8ToUtf16(text);
    return std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size());
}
#endif
