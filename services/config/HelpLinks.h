#pragma once
// Building the help links: the QQ help chat and the official web site. No Windows
// header: tested on every target. HelpLinksShell.h opens them.

#include <string>

// Percent-encodes every byte of a UTF-8 text except the unreserved characters
// (A-Z a-z 0-9 - . _ ~).
std::string PercentEncode(const std::string& utf8);

// "http://" host "/msgrd?v=3&uin=" number "&site=qq&menu=yes", the number percent-encoded
// (UTF-8).
std::string QqChatLink(const std::string& hostUtf8, const std::string& numberUtf8);

// The official web site address with its scheme: "https://" before an address without
// one; an address that already starts with http:// or https:// is kept.
std::string OfficialSiteLink(const std::string& siteUtf8);
