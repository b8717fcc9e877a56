#pragma once
// UTF-8 / UTF-16 conversions for the control's portable code. Text is kept as
// UTF-8 inside the model; the COM layer converts at its boundary.
#include <string>
#include <string_view>

namespace cadctl {

// Appends the UTF-8 form of one code point (U+FFFD for a value that is no scalar).
void AppendUtf8(std::string& out, char32_t cp);

// Decodes one code point at s[i], advancing i. Returns false (and leaves i) on a
// malformed, overlong or surrogate sequence.
bool NextUtf8(std::string_view s, size_t& i, char32_t& cp);

bool IsValidUtf8(std::string_view s);

// UTF-16 -> UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);

// UTF-8 -> UTF-16; malformed bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s);

}  // namespace cadctl
