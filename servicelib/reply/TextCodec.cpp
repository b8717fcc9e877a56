#include "TextCodec.h"

#include "velmora/text/Utf8.h"

namespace sondrel {

bool IsValidUtf8(const std::string& text) { return velmora::text::IsValidUtf8(text); }

// The system's rule (MultiByteToWideChar with CP_UTF8): one U+FFFD per maximal subpart.
std::u16string Utf8ToUtf16(const std::string& text) {
    return velmora::text::Utf8ToUtf16(text, velmora::text::Utf8Errors::kPerSubpart);
}

std::string Utf16ToUtf8(const std::u16string& text) { return velmora::text::Utf16ToUtf8(text); }

}  // namespace sondrel
