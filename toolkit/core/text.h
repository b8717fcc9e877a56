#pragma once
// UTF-8 <-> wide text, for either size of wchar_t (UTF-16 on Windows, UTF-32 elsewhere).
// Invalid UTF-8 sequences become U+FFFD.

#include <cstdint>
#include <string>

namespace duicore {

std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const std::wstring& wide);

// Appends one code point (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);

}  // namespace duicore
