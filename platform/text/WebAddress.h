#pragma once
// The one check of "is this a web address" for everything the editor fetches or hands
// to the shell as a web page. No Windows header.

#include <string>

// True for "http://" or "https://" (either in any case) followed by a host: the
// character after "//" is none of "/", "?", "#", "@", ":" and the address holds no
// control character, blank, DEL or backslash anywhere.
bool IsWebAddress(const std::string& url);
bool IsWebAddress(const std::wstring& url);
