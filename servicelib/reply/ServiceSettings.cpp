/*
 * Builds the service settings from file text and environment values, and composes request
 * addresses from them. ResolveSettings starts with the built-in values, parses the file text into
 * a map, then lets an environment or file value replace a default only after its SafeForms check.
 * Nothing here reads a file or keeps state; the caller passes in the text and the environment
 * lookup.
 */
#include "ServiceSettings.h"

#include <cctype>

#include "SafeForms.h"

namespace sondrel {
namespace {

std::string Trim(const std::string& s) {
    // The casts matter: isspace is undefined for negative char values, which UTF-8 bytes can be.
    // An all-blank text gives an empty one.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string WithSlash(std::string url) {
    if (url.empty() || url.back() != '/') url.push_back('/');
    return url;
}

}  // namespace

ServiceSettings DefaultSettings() {
    ServiceSettings s;
    s.serviceUrl = "https://api.velmoracad.com/";
    s.officialSite = "www.velmoracad.com";
    s.qqChatHost = "wpa.qq.com";
    return s;
}

std::map<std::string, std::string> ParseSettingsText(const std::string& textIn) {
    std::map<std::string, std::string> out;
    std::string text = textIn;
    // Left in place, the BOM would become part of the first key or hide a leading '#'.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        text.erase(0, 3);
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        // Trimming also drops the '\r' of CRLF line ends.
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string value = Trim(line.substr(eq + 1));
        // A repeated key keeps its last value, even an empty one.
        if (!key.empty()) out[key] = value;
    }
    return out;
}

ServiceSettings ResolveSettings(const std::string& fileText,
                                const std::function<std::string(const char*)>& getenv) {
    ServiceSettings s = DefaultSettings();
    const auto file = ParseSettingsText(fileText);
    // Keys are given in lower case because the parser lowers them. When both sources are empty or
    // fail `valid`, `target` keeps its default.
    const auto pick = [&](const char* envName, const char* key,
                          const std::function<bool(const std::string&)>& valid, std::string& target) {
        // Calling an empty std::function would throw, so a missing lookup counts as an unset
        // variable.
        const std::string env = getenv ? getenv(envName) : std::string();
        if (!env.empty() && valid(env)) {
            target = env;
            return;
        }
        const auto it = file.find(key);
        if (it != file.end() && !it->second.empty() && valid(it->second)) target = it->second;
    };
    pick(
        "VELMORA_SERVICE_URL", "serviceurl", [](const std::string& v) { return IsAllowedServiceUrl(v); },
        s.serviceUrl);
    pick(
        "VELMORA_OFFICIAL_SITE", "officialsite", [](const std::string& v) { return IsSiteAddress(v, true); },
        s.officialSite);
    pick(
        "VELMORA_QQ_HOST", "qqchathost", [](const std::string& v) { return IsSiteAddress(v, false); },
        s.qqChatHost);
    s.serviceUrl = WithSlash(s.serviceUrl);
    return s;
}

std::string ServiceAddress(const std::string& base, const std::string& path) {
    std::string b = WithSlash(base);
    size_t skip = 0;
    while (skip < path.size() && path[skip] == '/') ++skip;
    return b + path.substr(skip);
}

std::string EncodeQueryValue(const std::string& value) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, unsigned so that the shift stays within kHex: a space becomes "%20", and the
    // two bytes C3 A9 become "%C3%A9".
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace sondrel
