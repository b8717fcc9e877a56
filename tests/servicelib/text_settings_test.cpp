// Text conversion, settings, and the sign-in code picture.
#include <gtest/gtest.h>

#include <map>

#include "CodePicture.h"
#include "ServiceSettings.h"
#include "TextCodec.h"

using namespace sondrel;

// Five Han characters, the five of " abc " with both its spaces, and a surrogate pair for the
// emoji make the 12 units checked below.
TEST(TextCodec, RoundTripAndReplacement) {
    const std::string s = "设计师小王 abc \xF0\x9F\x98\x80";
    EXPECT_TRUE(IsValidUtf8(s));
    const std::u16string w = Utf8ToUtf16(s);
    EXPECT_EQ(w.size(), 5u + 5u + 2u);
    EXPECT_EQ(Utf16ToUtf8(w), s);

    struct Case {
        const char* in;
        std::u16string out;
    };
    // One U+FFFD stands for the longest start that could still have become a character: \xE4\xB8
    // gives one mark, while \xED can never be followed by \xA0, so each of those three bytes gets
    // its own.
    const Case cases[] = {
        {"a\xC3", u"a\uFFFD"},                              // truncated sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE4\xB8x", u"\uFFFDx"},                          // broken in the middle
        {"\xFF", u"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_FALSE(IsValidUtf8(c.in));
        EXPECT_EQ(Utf8ToUtf16(c.in), c.out);
    }
    // A high surrogate with no partner becomes EF BF BD, the UTF-8 form of U+FFFD, and the x after
    // it survives.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(ServiceSettings, FileEnvironmentAndDefaults) {
    // The sample mixes a byte order mark, a comment, a section line, a lower-case key, a CRLF end
    // and uneven spacing, all of which the parser has to accept.
    const std::string file =
        "\xEF\xBB\xBF; product values\n[service]\nServiceUrl = https://api.example.com/base\r\n"
        "officialsite=www.example.com\nQqChatHost = wpa.example.com\n";
    std::map<std::string, std::string> env;
    const auto getenv = [&](const char* name) {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
    };
    ServiceSettings s = ResolveSettings(file, getenv);
    EXPECT_EQ(s.serviceUrl, "https://api.example.com/base/");
    EXPECT_EQ(s.officialSite, "www.example.com");
    EXPECT_EQ(s.qqChatHost, "wpa.example.com");

    // With both sources filled in, the environment wins over the file.
    env["VELMORA_SERVICE_URL"] = "http://127.0.0.1:5000/t/x/";
    env["VELMORA_OFFICIAL_SITE"] = "127.0.0.1";
    s = ResolveSettings(file, getenv);
    EXPECT_EQ(s.serviceUrl, "http://127.0.0.1:5000/t/x/");
    EXPECT_EQ(s.officialSite, "127.0.0.1");

    // Values that fail their check fall through to the next source.
    env["VELMORA_SERVICE_URL"] = "http://evil.example.com/";
    env["VELMORA_QQ_HOST"] = "x.com/path";
    s = ResolveSettings("ServiceUrl = ftp://x/\n", getenv);
    EXPECT_EQ(s.serviceUrl, DefaultSettings().serviceUrl);
    EXPECT_EQ(s.qqChatHost, DefaultSettings().qqChatHost);
}

TEST(ServiceSettings, AddressesAndQueryValues) {
    // The join leaves exactly one slash, whichever side brings it.
    EXPECT_EQ(ServiceAddress("http://h/t/a", "/api/v1/config"), "http://h/t/a/api/v1/config");
    EXPECT_EQ(ServiceAddress("http://h/", "api/v1/config"), "http://h/api/v1/config");
    EXPECT_EQ(EncodeQueryValue("a b&c=d/设"), "a%20b%26c%3Dd%2F%E8%AE%BE");
    EXPECT_EQ(EncodeQueryValue("2.5.0.0"), "2.5.0.0");
}

TEST(CodePicture, StableGridAndBmp) {
    const ModuleGrid a = MakeCodeGrid("483921");
    const ModuleGrid b = MakeCodeGrid("483921");
    const ModuleGrid c = MakeCodeGrid("483922");
    // At() is read up to index 24 below, so a wrong size must stop the test here.
    ASSERT_EQ(a.size, 25);
    EXPECT_EQ(a.dark, b.dark);
    EXPECT_NE(a.dark, c.dark);
    // finder corners: dark ring, light gap, dark core
    EXPECT_TRUE(a.At(0, 0));
    EXPECT_FALSE(a.At(1, 1));
    EXPECT_TRUE(a.At(3, 3));
    EXPECT_TRUE(a.At(24, 0));
    EXPECT_TRUE(a.At(0, 24));
    const std::string bmp = EncodeGridBmp(a, 4);
    // 29 modules of 4 pixels make 116; a 24-bit row then takes 348 bytes, already a multiple of 4,
    // so the file has 54 + 348 * 116 = 40422 bytes.
    const int side = (25 + 4) * 4;
    ASSERT_EQ(bmp.size(), 54u + static_cast<size_t>(((side * 3 + 3) & ~3) * side));
    EXPECT_EQ(bmp.substr(0, 2), "BM");
}
