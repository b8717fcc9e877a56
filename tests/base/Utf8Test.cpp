// The shared UTF conversions: both rules for ill-formed UTF-8 side by side (where the
// components that use them differ), surrogates both ways, the ASCII fast path.
#include "velmora/text/Utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vt = velmora::text;

namespace {

// Turns the units into spaced hex, so a failed comparison shows surrogates and U+FFFD as numbers
// instead of glyphs. One unit is at most FFFF, hence four digits, a space and the terminator: six
// of the eight chars in the buffer.
std::string Hex(const std::u16string& s) {
    std::string out;
    char buf[8];
    for (char16_t c : s) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

}  // namespace

// Runs one table through both replacement rules. For E4 B8 followed by "A", the per-subpart rule
// treats E4 B8 as one broken start and gives a single U+FFFD, while the per-byte rule gives two.
// The rules agree where no byte of the broken form could begin a valid sequence, as with E0 80 80,
// which gives three either way.
TEST(Utf8, IllFormedInputByEachRule) {
    struct Case {
        const char* what;
        std::string in;
        std::u16string perSubpart, perByte;
    };
    // Some literals are split because a hex escape takes in as many hex digits as follow: "\xB8A"
    // would be read as one oversized escape. The zero byte row passes explicit lengths, since a
    // plain literal would end at the zero.
    const Case cases[] = {
        {"ASCII", "Az09", u"Az09", u"Az09"},
        {"zero byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::u16string(u"a\0b", 3)},
        {"three-byte form", "\xE4\xB8\xAD", u"\u4E2D", u"\u4E2D"},
        {"four-byte form", "\xF0\x9F\x98\x80", u"\U0001F600", u"\U0001F600"},
        {"truncated three-byte form",
         "\xE4\xB8"
         "A",
         u"\uFFFDA", u"\uFFFD\uFFFDA"},
        {"truncated at the end", "a\xF0\x9F\x98", u"a\uFFFD", u"a\uFFFD\uFFFD\uFFFD"},
        {"stray continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
        {"C0/C1 and F5..FF leads", "\xC0\xAF\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
         u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong three-byte form", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a valid form right after a broken one", "\xE4\xC3\xA9", u"\uFFFD\u00E9", u"\uFFFD\u00E9"},
        {"broken inside a long ASCII run",
         "abcdefghijklmnopqrstuvwxyz\xE4\xB8"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xE4\xB8\xAD",
         u"abcdefghijklmnopqrstuvwxyz\uFFFDABCDEFGHIJKLMNOPQRSTUVWXYZ\u4E2D",
         u"abcdefghijklmnopqrstuvwxyz\uFFFD\uFFFDABCDEFGHIJKLMNOPQRSTUVWXYZ\u4E2D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string subpart = vt::Utf8ToUtf16(c.in, vt::Utf8Errors::kPerSubpart);
        const std::u16string perByte = vt::Utf8ToUtf16(c.in, vt::Utf8Errors::kPerByte);
        EXPECT_EQ(Hex(subpart), Hex(c.perSubpart));
        EXPECT_EQ(Hex(perByte), Hex(c.perByte));
        // The pointer form writes the same within the room it promises (one unit a byte).
        std::u16string room(c.in.size(), u'\0');
        // Called without a rule and compared with the per-subpart result, so this also pins the
        // default. The return value is the number of units written: four bytes of U+1F600 fill two
        // units, and resize cuts the other two away.
        room.resize(vt::Utf8ToUtf16(c.in.data(), c.in.size(), &room[0]));
        EXPECT_EQ(room, subpart);
        // UTF-32 and the wide form decode the same code points.
        const std::u32string points = vt::Utf8ToUtf32(c.in, vt::Utf8Errors::kPerByte);
        // Both routes go back to UTF-8 before comparing, since UTF-16, UTF-32 and wchar_t strings
        // can't be compared unit by unit.
        EXPECT_EQ(vt::Utf32ToUtf8(points), vt::Utf16ToUtf8(perByte));
        EXPECT_EQ(vt::WideToUtf8(vt::Utf8ToWide(c.in, vt::Utf8Errors::kPerByte)), vt::Utf16ToUtf8(perByte));
        // Well-formed exactly when no rule had to replace anything.
        const bool wellFormed = c.perSubpart.find(u'\uFFFD') == std::u16string::npos;
        // Taking the expectation from the text works as long as no row holds a correctly encoded
        // U+FFFD, which would look like a replacement.
        EXPECT_EQ(vt::IsValidUtf8(c.in), wellFormed);
        if (wellFormed) EXPECT_EQ(vt::Utf16ToUtf8(subpart), c.in);
    }
}

// Covers the other direction. By default a lone surrogate becomes EF BF BD; with kEncode it keeps
// its value in three bytes, D83D giving ED A0 BD. In the last row the first high surrogate is
// alone, because the one after it pairs with the low.
TEST(Utf8, SurrogatesAndNonScalarsWhenEncoding) {
    struct Case {
        const char* what;
        std::u16string in;
        std::string replaced, encoded;
    };
    const Case cases[] = {
        {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lone high at the end", u"a\xD83D", "a\xEF\xBF\xBD", "a\xED\xA0\xBD"},
        {"lone low in the middle", u"a\xDE00z", "a\xEF\xBF\xBDz", "a\xED\xB8\x80z"},
        {"two highs, then a low", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80",
         "\xED\xA0\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vt::Utf16ToUtf8(c.in), c.replaced);
        EXPECT_EQ(vt::Utf16ToUtf8(c.in, vt::LoneSurrogates::kEncode), c.encoded);
    }
    // A null pointer gives an empty string even with a nonzero length.
    EXPECT_EQ(vt::Utf16ToUtf8(nullptr, 3), "");

    std::string out;
    // Values at the edges of the encoded lengths: 7F takes one byte, 80 and 7FF two, FFFF three,
    // 10FFFF four. D800 and 110000 are no scalar values and become U+FFFD.
    for (char32_t cp :
         {U'\x7F', U'\x80', U'\x7FF', U'\xFFFF', U'\x10FFFF', char32_t(0xD800), char32_t(0x110000)})
        vt::AppendUtf8(out, cp);
    EXPECT_EQ(out,
              "\x7F\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"
              "\xEF\xBF\xBD\xEF\xBF\xBD");
    std::u16string units;
    // 1F600 needs a surrogate pair, while the lone surrogate and the value past 10FFFF give one
    // U+FFFD unit apiece.
    for (char32_t cp : {U'A', U'\x1F600', char32_t(0xDC00), char32_t(0x110000)}) vt::AppendUtf16(units, cp);
    EXPECT_EQ(units, u"A\U0001F600\uFFFD\uFFFD");
    // UTF-32 values that are no scalar.
    EXPECT_EQ(vt::Utf32ToUtf8(std::u32string{char32_t(0xD800), char32_t(0x110000), U'x'}),
              "\xEF\xBF\xBD\xEF\xBF\xBDx");
}

// Offsets in the string: "a" at 0, the complete form at 1 to 3, the truncated one at 4 and 5, "!"
// at 6. Adding length to the offset leads to the next sequence, for broken input as well.
TEST(Utf8, DecodeStepsSayHowFarEachSequenceReaches) {
    const std::string s = "a\xE4\xB8\xAD\xE4\xB8!";
    vt::Utf8Step step = vt::DecodeUtf8(s, 0);
    EXPECT_TRUE(step.valid);
    EXPECT_EQ(step.length, 1u);
    step = vt::DecodeUtf8(s, 1);
    EXPECT_TRUE(step.valid);
    EXPECT_EQ(step.cp, U'\x4E2D');
    EXPECT_EQ(step.length, 3u);
    step = vt::DecodeUtf8(s, 4);
    EXPECT_FALSE(step.valid);
    EXPECT_EQ(step.cp, vt::kReplacement);
    EXPECT_EQ(step.length, 2u);  // the maximal subpart: "!" starts the next sequence
}
