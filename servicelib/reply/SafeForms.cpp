#include "SafeForms.h"

#include <cctype>

#include "TextCodec.h"

namespace sondrel {
namespace {

// The cast matters: std::tolower is undefined for negative values other than EOF, which a signed
// char yields for bytes from 0x80 up.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

// Underscores and bytes outside ASCII letters, digits, "-" and "." are not expected here; one
// trailing dot, as in "example.com.", passes.
bool ValidHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    if (host.front() == '.' || host.front() == '-' || host.back() == '-') return false;
    if (host.find("..") != std::string::npos) return false;
    for (char c : host) {
        if (!IsHostChar(c)) return false;
    }
    return true;
}

// Tests the brackets and the character set, not the grouping of the digits. The shortest form that
// passes is "[::]".
bool ValidIpv6Literal(const std::string& host) {  // with brackets
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
        const char c = host[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return true;
}

}  // namespace

bool ParseWebUrl(const std::string& url, WebUrl& out) {
    if (url.empty() || url.size() > 2048) return false;
    for (char c : url) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '\\') return false;
    }
    if (!IsValidUtf8(url)) return false;
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    const std::string scheme = Lower(url.substr(0, colon));
    WebUrl u;
    if (scheme == "https") {
        u.https = true;
        u.port = 443;
    } else if (scheme == "http") {
        u.port = 80;
    } else {
        return false;
    }
    const size_t authStart = colon + 3;
    // The authority ends at the first "/", "?" or "#", so an "@" further on belongs to the path
    // and doesn't trip the test below.
    size_t authEnd = url.find_first_of("/?#", authStart);
    if (authEnd == std::string::npos) authEnd = url.size();
    const std::string authority = url.substr(authStart, authEnd - authStart);
    if (authority.find('@') != std::string::npos) return false;
    std::string host = authority;
    std::string port;
    // Brackets are handled first because an IPv6 address contains colons itself; a port is looked
    // for only behind the "]".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(0, close + 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
        if (!ValidIpv6Literal(host)) return false;
    } else {
        const size_t pc = authority.find(':');
        if (pc != std::string::npos) {
            host = authority.substr(0, pc);
            port = authority.substr(pc + 1);
            // A colon with nothing after it is an error, not a request for the default port.
            if (port.empty()) return false;
        }
        if (!ValidHostName(host)) return false;
    }
    if (!port.empty()) {
        // Five digits keep the value at 99999 or less, so it can't overflow before the range test.
        // Leading zeros are fine: "00080" is 80.
        if (port.size() > 5) return false;
        unsigned long value = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        u.port = static_cast<unsigned short>(value);
    }
    u.host = Lower(host);
    std::string path = url.substr(authEnd);
    const size_t hash = path.find('#');
    // The fragment is dropped because HTTP clients don't send it to the server.
    if (hash != std::string::npos) path.erase(hash);
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    u.path = path;
    out = u;
    return true;
}

namespace {

// a.b.c.d with four decimal parts each 0..255
bool IsDottedQuad(const std::string& host) {
    int parts = 0;
    size_t i = 0;
    while (i <= host.size()) {
        size_t j = host.find('.', i);
        if (j == std::string::npos) j = host.size();
        const std::string part = host.substr(i, j - i);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        ++parts;
        i = j + 1;
    }
    return parts == 4;
}

}  // namespace

bool IsLoopbackHost(const std::string& hostIn) {
    const std::string host = Lower(hostIn);
    if (host == "localhost" || host == "[::1]") return true;
    return host.compare(0, 4, "127.") == 0 && IsDottedQuad(host);
}

bool IsAddressLiteral(const std::string& host) {
    if (IsDottedQuad(host)) return true;
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    const std::string inner = host.substr(1, host.size() - 2);
    if (inner.find(':') == std::string::npos) return false;
    for (char c : inner) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return true;
}

bool IsAllowedServiceUrl(const std::string& url) {
    WebUrl u;
    if (!ParseWebUrl(url, u)) return false;
    return u.https || IsLoopbackHost(u.host);
}

// Accepts a single name with no folder, drive or stream part. Blanks inside it and UTF-8 letters
// are fine.
bool IsBareFileName(const std::string& name) {
    if (name.empty() || name.size() > 200) return false;
    if (!IsValidUtf8(name)) return false;
    if (name == "." || name == "..") return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '<':
            case '>':
            case '"':
            case '|':
            case '?':
            case '*':
                return false;
            default:
                break;
        }
    }
    // Windows strips trailing dots and blanks, so the file would get another name than the one
    // checked.
    if (name.back() == '.' || name.back() == ' ') return false;
    // Device names, also followed by an extension ("nul.txt") or blanks before it.
    std::string stem = Lower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // The stem ends at the first dot, so "aux.tar.gz" is refused, while "console.txt" passes.
    static const char* const kDevices[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* d : kDevices) {
        if (stem == d) return false;
    }
    // Exactly one digit makes a device: "com1" is refused, "com10" passes.
    if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
        stem[3] >= '0' && stem[3] <= '9') {
        return false;
    }
    // COM¹ ² ³ and LPT¹ ² ³ (superscript digits, UTF-8 C2 B9 / C2 B2 / C2 B3) are devices too.
    if (stem.size() == 5 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
        static_cast<unsigned char>(stem[3]) == 0xC2) {
        const unsigned char d = static_cast<unsigned char>(stem[4]);
        if (d == 0xB9 || d == 0xB2 || d == 0xB3) return false;
    }
    return true;
}

// Expects an address without scheme or port, since ":" is no host character. With `allowPath`
// false even "example.com/" is refused.
bool IsSiteAddress(const std::string& site, bool allowPath) {
    if (site.empty() || site.size() > 255) return false;
    size_t slash = site.find('/');
    const std::string host = site.substr(0, slash);
    if (!ValidHostName(host)) return false;
    if (slash == std::string::npos) return true;
    if (!allowPath) return false;
    // The path has a short list of allowed characters, so a query, a fragment or a percent escape
    // is refused.
    for (size_t i = slash; i < site.size(); ++i) {
        const char c = site[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' || c == '.' ||
              c == '~')) {
            return false;
        }
    }
    return true;
}

}  // namespace sondrel
