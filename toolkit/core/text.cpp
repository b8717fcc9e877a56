#include "text.h"

#include "velmora/text/Utf8.h"

namespace duicore {

// The toolkit's rule for ill-formed UTF-8: one U+FFFD per offending byte.
std::wstring Utf8ToWide(const std::string& in) {
    return velmora::text::Utf8ToWide(in, velmora::text::Utf8Errors::kPerByte);
}

std::string WideToUtf8(const std::wstring& in) { return velmora::text::WideToUtf8(in); }

void AppendUtf8(std::string& out, uint32_t cp) { velmora::text::AppendUtf8(out, cp); }

}  // namespace duicore
