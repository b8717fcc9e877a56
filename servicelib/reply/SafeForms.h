#pragma once
// Checks applied to everything that comes from outside (the web service's replies, the
// settings file, the caller) before it becomes a network address, a shell argument or
// a file name. No Windows header: the same rules are tested natively.

#include <string>

namespace sondrel {

// The parts of an absolute http or https address.
struct WebUrl {
    bool https = false;
    std::string host;         // lower case; an IPv6 literal keeps its brackets
    unsigned short port = 0;  // the scheme's default when the address has none
    std::string path;         // path and query, at least "/"
};

// Parses an absolute http:// or https:// address (scheme case-insensitive). Refuses
// other schemes, user names or passwords in the address, an empty or malformed host, a
// bad port, whitespace, control characters and backslashes, and addresses longer than
// 2048 bytes.
bool ParseWebUrl(const std::string& url, WebUrl& out);
inline bool IsWebUrl(const std::string& url) {
    WebUrl u;
    return ParseWebUrl(url, u);
}

// 127.0.0.0/8, "localhost" and [::1].
bool IsLoopbackHost(const std::string& host);

// A host given as an address, nothing to resolve: a dotted IPv4 address or a bracketed
// IPv6 literal (as ParseWebUrl keeps it).
bool IsAddressLiteral(const std::string& host);

// A web-service base address: https, or http to a loopback host.
bool IsAllowedServiceUrl(const std::string& url);

// A file name that the service sent, usable only as a bare name inside our own folder:
// not empty, at most 200 bytes, valid UTF-8, no path separators, no ':', no characters
// Windows forbids in names (<>"|?* and control characters), not "." or "..", no
// trailing dot or space, and not a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9,
// also with an extension such as "nul.txt").
bool IsBareFileName(const std::string& name);

// A host name as the settings give it (official site, QQ chat host): letters, digits,
// '-' and '.', optionally followed by a path of safe characters ("www.example.com",
// "www.example.com/cad"). No scheme, no blanks, no quotes.
bool IsSiteAddress(const std::string& site, bool allowPath);

}  // namespace sondrel
