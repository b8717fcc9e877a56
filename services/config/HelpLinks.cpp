/*
 * Builds the help addresses as UTF-8 strings; only the chat number is percent-encoded, host and
 * site go in as given.
 */
#include "HelpLinks.h"

#include <cstdio>

std::string PercentEncode(const std::string& utf8) {
    std::string out;
    // Taken as unsigned, byte 0xE4 prints as %E4; a negative char would widen to more digits than
    // buf holds.
    for (unsigned char c : utf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string QqChatLink(const std::string& hostUtf8, const std::string& numberUtf8) {
    return "http://" + hostUtf8 + "/msgrd?v=3&uin=" + PercentEncode(numberUtf8) + "&site=qq&menu=yes";
}

std::string OfficialSiteLink(const std::string& siteUtf8) {
    // compare shortens its range to the text, so a site shorter than the scheme just does not
    // match.
    if (siteUtf8.compare(0, 7, "http://") == 0 || siteUtf8.compare(0, 8, "https://") == 0) return siteUtf8;
    return "https://" + siteUtf8;
}
