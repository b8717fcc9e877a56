#pragma once
// UTF-8 / UTF-16 conversions that need no Windows header. Invalid input never throws:
// an ill-formed UTF-8 sequence or a lone surrogate becomes U+FFFD.

#include <string>

namespace sondrel {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool IsValidUtf8(const std::string& text);

// UTF-8 to UTF-16; each ill-formed subsequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace sondrel
