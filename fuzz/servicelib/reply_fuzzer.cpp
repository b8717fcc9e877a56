// libFuzzer target: a web-service reply (status byte, kind byte, body) through the
// decoder, and the same bytes through the address, file-name and settings checks. Any
// crash, sanitizer report or exception is a fault; a success must hold an object whose
// "code" is 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ReplyDecode.h"
#include "SafeForms.h"
#include "ServiceSettings.h"
#include "TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const int kStatuses[] = {200, 200, 200, 204, 301, 404, 429, 500, 503};
    sondrel::RawReply raw;
    raw.transport = sondrel::Transport::Ok;
    raw.status = kStatuses[data[0] % (sizeof(kStatuses) / sizeof(kStatuses[0]))];
    const auto kind = static_cast<sondrel::RequestKind>(data[1] % 6);
    raw.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    const sondrel::DecodedReply d = sondrel::DecodeReply(kind, raw);
    if (d.ok && (!d.value.isObject() || !d.value["code"].isIntegral() || d.value["code"].asInt64() != 0 ||
                 !d.error.empty())) {
        std::abort();
    }
    if (!d.ok && d.error.empty()) std::abort();
    if (!sondrel::IsValidUtf8(d.error)) std::abort();

    const std::string& text = raw.body;
    sondrel::WebUrl u;
    if (sondrel::ParseWebUrl(text, u) && (u.host.empty() || u.path.empty() || u.path[0] != '/')) std::abort();
    (void)sondrel::IsAllowedServiceUrl(text);
    if (sondrel::IsBareFileName(text) &&
        (text.find_first_of("/\\:") != std::string::npos || text == "." || text == "..")) {
        std::abort();
    }
    (void)sondrel::ResolveSettings(text, [&](const char*) { return text; });
    const std::u16string w = sondrel::Utf8ToUtf16(text);
    if (sondrel::IsValidUtf8(text) && sondrel::Utf16ToUtf8(w) != text) std::abort();
    return 0;
}
