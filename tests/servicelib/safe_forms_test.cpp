// Checks on addresses and file names that come from outside.
#include <gtest/gtest.h>

#include "SafeForms.h"

using namespace sondrel;

// One WebUrl serves all four parses, so each call has to overwrite what the last one left: https
// turns from true to false and port 443 gives way to 8080.
TEST(SafeForms, WebUrlsAcceptedAndParsed) {
    WebUrl u;
    ASSERT_TRUE(ParseWebUrl("https://API.Example.com/v1/x?a=1#frag", u));
    EXPECT_TRUE(u.https);
    // The host comes back in lower case, a missing port becomes the scheme's default, and the path
    // keeps its query but loses the fragment.
    EXPECT_EQ(u.host, "api.example.com");
    EXPECT_EQ(u.port, 443);
    EXPECT_EQ(u.path, "/v1/x?a=1");
    ASSERT_TRUE(ParseWebUrl("HTTP://127.0.0.1:8080", u));
    EXPECT_FALSE(u.https);
    EXPECT_EQ(u.port, 8080);
    EXPECT_EQ(u.path, "/");
    ASSERT_TRUE(ParseWebUrl("http://[::1]:5/a", u));
    EXPECT_EQ(u.host, "[::1]");
    // A query directly after the host still gets a leading slash, so the path can go into a
    // request line unchanged.
    ASSERT_TRUE(ParseWebUrl("http://h?q=1", u));
    EXPECT_EQ(u.path, "/?q=1");
}

// Port 0 and port 65536 sit just outside the usable range 1 to 65535. The bytes C3 28 are a UTF-8
// lead byte without its continuation byte.
TEST(SafeForms, WebUrlsRefused) {
    const char* const refused[] = {
        "",
        "file:///C:/Windows/system32/calc.exe",
        "javascript:alert(1)",
        "ftp://h/x",
        "C:\\Windows\\notepad.exe",
        "\\\\server\\share\\x.exe",
        "www.example.com",
        "http:/h/x",
        "http://",
        "http://user:pw@h/",
        "http://h:0/",
        "http://h:65536/",
        "http://h:/",
        "http://h:12a/",
        "http://h x/",
        "http://h/a b",
        "http://h/\x01",
        "http://h\\x/",
        "http://-h/",
        "http://h..x/",
        "http://[::1/",
        "http://h/\xC3\x28",
        "mailto:a@b",
        "ms-settings:",
        "shell:startup",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(IsWebUrl(url));
    }
    // Every character here is acceptable, so only the length of 3009 can cause the refusal.
    EXPECT_FALSE(IsWebUrl("http://h/" + std::string(3000, 'a')));
}

TEST(SafeForms, ServiceAddressMustBeHttpsUnlessLoopback) {
    EXPECT_TRUE(IsAllowedServiceUrl("https://api.velmoracad.com/"));
    EXPECT_TRUE(IsAllowedServiceUrl("http://127.0.0.1:4000/t/abc/"));
    EXPECT_TRUE(IsAllowedServiceUrl("http://127.8.9.10/"));
    EXPECT_TRUE(IsAllowedServiceUrl("http://localhost:1/"));
    EXPECT_TRUE(IsAllowedServiceUrl("http://[::1]:1/"));
    EXPECT_FALSE(IsAllowedServiceUrl("http://api.velmoracad.com/"));
    // This name merely begins like a loopback address; comparing prefixes would let plain HTTP
    // reach a remote host.
    EXPECT_FALSE(IsAllowedServiceUrl("http://127.0.0.1.evil.com/"));
    EXPECT_FALSE(IsAllowedServiceUrl("http://127.0.0.256/"));
    EXPECT_FALSE(IsAllowedServiceUrl("http://localhost.evil.com/"));
    EXPECT_FALSE(IsAllowedServiceUrl("http://10.0.0.1/"));
    EXPECT_FALSE(IsAllowedServiceUrl("file:///x"));
}

// IPv6 counts only inside brackets and IPv4 only outside them, with exactly four parts of at most
// 255. A name such as localhost is no literal, even though it means loopback.
TEST(SafeForms, AddressLiteralsNeedNoResolving) {
    for (const char* host :
         {"127.0.0.1", "10.0.0.1", "255.255.255.255", "[::1]", "[fe80::1:2]", "[::ffff:1.2.3.4]"})
        EXPECT_TRUE(IsAddressLiteral(host)) << host;
    for (const char* host : {"localhost", "api.velmoracad.com", "127.0.0.1.evil.com", "1.2.3", "1.2.3.256",
                             "1.2.3.4.5", "[]", "[::1", "::1", "[g::1]", "[1.2.3.4]", ""})
        EXPECT_FALSE(IsAddressLiteral(host)) << host;
}

TEST(SafeForms, BareFileNames) {
    // Device names are reserved only as the whole part before the dot, so com10, console and nul1
    // remain ordinary names.
    const char* const accepted[] = {
        "VelmoraCAD-setup.exe", "headimg.png", "设置.exe", "a", "a.b.c", "com10.txt",
        "console.exe",          "nul1",        ".hidden"};
    for (const char* n : accepted) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(IsBareFileName(n));
    }
    // Windows drops a trailing dot or space, so the file created would differ from the name
    // checked. A colon selects a drive or a stream, and C2 B9 is a superscript one, which Windows
    // also accepts as a COM digit.
    const char* const refused[] = {
        "",         ".",           "..",           "../x.exe",  "..\\x.exe", "a/b",
        "a\\b",     "C:x.exe",     "x.exe:stream", "x.exe.",    "x.exe ",    "CON",
        "con.txt",  "Nul",         "nul .txt",     "AUX",       "prn.exe",   "COM1",
        "lpt9.log", "com\xC2\xB9", "CONIN$",       "a<b",       "a>b",       "a\"b",
        "a|b",      "a?b",         "a*b",          "tab\there", "new\nline", "\xC3\x28.exe",
    };
    for (const char* n : refused) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(IsBareFileName(n));
    }
    EXPECT_FALSE(IsBareFileName(std::string(201, 'a')));
}

// The second argument decides whether a path may follow the host; a scheme or a query is refused
// even when it is true.
TEST(SafeForms, SiteAddresses) {
    EXPECT_TRUE(IsSiteAddress("www.velmoracad.com", true));
    EXPECT_TRUE(IsSiteAddress("www.velmoracad.com/cad-2", true));
    EXPECT_TRUE(IsSiteAddress("wpa.qq.com", false));
    EXPECT_FALSE(IsSiteAddress("wpa.qq.com/x", false));
    EXPECT_FALSE(IsSiteAddress("http://www.velmoracad.com", true));
    EXPECT_FALSE(IsSiteAddress("www.x.com\" & calc", true));
    EXPECT_FALSE(IsSiteAddress("www.x.com/?a=1", true));
    EXPECT_FALSE(IsSiteAddress("", true));
}
