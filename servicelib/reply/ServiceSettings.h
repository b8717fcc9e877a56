#pragma once
// The library's settings: the web service's address, the official web site and the QQ
// web-chat host. They come from Sondrel.ini beside the library (the product's values,
// written by the build) and may be overridden by the environment variables
// VELMORA_SERVICE_URL, VELMORA_OFFICIAL_SITE and VELMORA_QQ_HOST (the run and test
// commands point the library at the local web service with them). A value that fails
// its check is ignored and the next source is used.

#include <functional>
#include <map>
#include <string>

namespace sondrel {

struct ServiceSettings {
    std::string serviceUrl;    // base address ending in '/', e.g. "https://api.example.com/"
    std::string officialSite;  // "www.example.com"
    std::string qqChatHost;    // "wpa.qq.com"
};

// Built-in values, used when neither the file nor the environment gives one.
ServiceSettings DefaultSettings();

// Reads "key = value" lines (UTF-8, optional BOM; '#' and ';' start comments;
// "[section]" lines are ignored). Keys: ServiceUrl, OfficialSite, QqChatHost
// (case-insensitive).
std::map<std::string, std::string> ParseSettingsText(const std::string& text);

// Precedence: environment, then file, then the defaults. `getenv` returns the
// variable's value or an empty text.
ServiceSettings ResolveSettings(const std::string& fileText,
                                const std::function<std::string(const char*)>& getenv);

// The address of an API path below the service's base ("api/v1/config" with
// "https://h/x/" gives "https://h/x/api/v1/config").
std::string ServiceAddress(const std::string& base, const std::string& path);

// Percent-encodes a query value (everything except unreserved characters).
std::string EncodeQueryValue(const std::string& value);

}  // namespace sondrel
