#include <gtest/gtest.h>

#include <string>

#include "WebAddress.h"

// What the overlay fetches or opens (the avatar, recommended applications) and what the
// update flow downloads: one check, narrow and wide alike.
TEST(WebAddress, OnlyHttpAndHttpsWithAHost) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://a.example/", true},
        {"https://a.example/x", true},
        {"HTTPS://A.EXAMPLE", true},
        {"http://127.0.0.1:8080/files/a.exe", true},
        {"https://", false},
        {"http://", false},
        {"http:/a", false},
        {"http:///path", false},
        {"http://?q", false},
        {"http://#f", false},
        {"http://@evil", false},
        {"http://:80", false},
        {"file:///C:/x.exe", false},
        {"C:\\Windows\\calc.exe", false},
        {"\\\\server\\share\\a.exe", false},
        {"http://host\\a", false},
        {"javascript:alert(1)", false},
        {"", false},
        {" https://a", false},
        {"http://host/a b", false},
        {"http://host/a\tb", false},
        {"http://host/\x7f", false},
        {"ftp://a", false},
        {"httpx://a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWebAddress(std::string(c.url)), c.ok) << c.url;
        EXPECT_EQ(IsWebAddress(std::wstring(c.url, c.url + std::char_traits<char>::length(c.url))), c.ok)
            << c.url;
    }
    // Non-ASCII text in the path is no control character.
    EXPECT_TRUE(IsWebAddress(std::wstring(L"https://a.example/\u56fe\u7eb8")));
    EXPECT_TRUE(IsWebAddress(std::string("https://a.example/\xE5\x9B\xBE")));
}
