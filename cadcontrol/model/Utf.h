#pragma once
// UTF-8 / UTF-16 conversions for the control's portable code. Text is kept as
// UTF-8 inside the model; the COM layer converts at its boundary. The project's
// shared conversions (velmora/text/Utf8.h), with the control's rule for ill-formed
// UTF-8: one U+FFFD per offending byte.
#include <string>
#include <string_view>

#include "velmora/text/Utf8.h"

namespace cadctl {

// Appends the UTF-8 form of one code point (U+FFFD for a value that is no scalar).
inline void AppendUtf8(std::string& out, char32_t cp) { velmora::text::AppendUtf8(out, cp); }

// Decodes one code point at s[i], advancing i. Returns false (and leaves i) on a
// malformed, overlong or surrogate sequence.
inline bool NextUtf8(std::string_view s, size_t& i, char32_t& cp) {
    if (i >= s.size()) return false;
    const velmora::text::Utf8Step step = velmora::text::DecodeUtf8(s, i);
    if (!step.valid) return false;
    cp = step.cp;
    i += step.length;
    return true;
}

inline bool IsValidUtf8(std::string_view s) { return velmora::text::IsValidUtf8(s); }

// UTF-16 -> UTF-8; an unpaired surrogate becomes U+FFFD.
inline std::string Utf16ToUtf8(std::u16string_view s) { return velmora::text::Utf16ToUtf8(s); }

// UTF-8 -> UTF-16; a malformed sequence gives U+FFFD for its first byte, and
// decoding goes on at the next byte.
inline std::u16string Utf8ToUtf16(std::string_view s) {
    return velmora::text::Utf8ToUtf16(s, velmora::text::Utf8Errors::kPerByte);
}

}  // namespace cadctl
