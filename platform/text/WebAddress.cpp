/*
 * Tests a string in three steps: scheme prefix, first character of the host, then a scan of the
 * whole address. One template serves the narrow and the wide overload.
 */
#include "WebAddress.h"

#include <type_traits>

namespace {

template <typename Char>
bool StartsWithLower(const std::basic_string<Char>& text, const char* prefix, std::size_t& length) {
    std::size_t n = 0;
    for (; prefix[n] != '\0'; ++n) {
        if (n >= text.size()) return false;
        Char c = text[n];
        if (c >= 'A' && c <= 'Z') c = static_cast<Char>(c - 'A' + 'a');
        if (c != static_cast<Char>(prefix[n])) return false;
    }
    length = n;
    return true;
}

template <typename Char>
bool IsWebAddressOf(const std::basic_string<Char>& url) {
    std::size_t rest = 0;
    if (!StartsWithLower(url, "http://", rest) && !StartsWithLower(url, "https://", rest)) return false;
    if (rest >= url.size()) return false;
    const Char c = url[rest];
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == ':') return false;
    for (Char ch : url) {
        const auto u = static_cast<unsigned long>(static_cast<typename std::make_unsigned<Char>::type>(ch));
        if (u <= 0x20 || u == 0x7F || ch == '\\') return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(const std::string& url) { return IsWebAddressOf(url); }
bool IsWebAddress(const std::wstring& url) { return IsWebAddressOf(url); }
