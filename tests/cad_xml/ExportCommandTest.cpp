/*
 * Checks FormatExportCommand, which writes an XML export command round a file path into a caller's
 * UTF-16 buffer, and EscapeXmlAttribute, which prepares the path. Successful texts are compared
 * with kBefore, the escaped path and kAfter joined together. Refusals start from a buffer with
 * known content, keep a copy and compare the whole buffer afterwards, so a partial write shows up.
 */
#include "ExportCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t kUnits = 4096;  // the command table's export buffer

const std::u16string kBefore =
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><save><ExportParams FileName = "
    u"\"";
const std::u16string kAfter = u"\" Format = \".pdf\"></ExportParams></save></cadsofttools>";

std::vector<char16_t> BufferWith(const std::u16string& previous) {
    // Zero fill leaves a terminator behind a previous text shorter than kUnits; the copy has no
    // bounds check, so previous must not be longer than the buffer.
    std::vector<char16_t> buffer(kUnits, u'\0');
    std::copy(previous.begin(), previous.end(), buffer.begin());
    return buffer;
}

TEST(ExportCommand, ExactText) {
    EXPECT_EQ(kBefore.size() + kAfter.size(), kExportCommandFixedUnits);
    std::vector<char16_t> buffer = BufferWith(u"");
    ASSERT_TRUE(FormatExportCommand(buffer.data(), kUnits, u"C:\\Users\\王\\图纸.pdf"));
    EXPECT_EQ(std::u16string(buffer.data()), kBefore + u"C:\\Users\\王\\图纸.pdf" + kAfter);
}

TEST(ExportCommand, PathIsEscaped) {
    // A path that already looks escaped is escaped again, "&amp;" to "&amp;amp;", so that reading
    // the attribute back gives the path exactly.
    struct {
        std::u16string path, written;
    } cases[] = {
        {u"C:\\R&D\\a.pdf", u"C:\\R&amp;D\\a.pdf"},
        {u"<\">&", u"&lt;&quot;&gt;&amp;"},
        {u"it's &amp;.pdf", u"it's &amp;amp;.pdf"},
        {u"\"/><command text=\"Print\"/><x a=\"",
         u"&quot;/&gt;&lt;command text=&quot;Print&quot;/&gt;&lt;x a=&quot;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeXmlAttribute(c.path.c_str()), c.written);
        std::vector<char16_t> buffer = BufferWith(u"");
        ASSERT_TRUE(FormatExportCommand(buffer.data(), kUnits, c.path.c_str()));
        EXPECT_EQ(std::u16string(buffer.data()), kBefore + c.written + kAfter);
    }
}

TEST(ExportCommand, LongestPathFitsOneMoreIsRefused) {
    // One unit is kept for the terminator: 4096 - 1 - 151 fixed units leaves 3944 for the escaped
    // path.
    const std::u16string fits(kUnits - 1 - kExportCommandFixedUnits, u'a');
    ASSERT_EQ(fits.size(), 3944u);
    std::vector<char16_t> buffer = BufferWith(u"");
    ASSERT_TRUE(FormatExportCommand(buffer.data(), kUnits, fits.c_str()));
    EXPECT_EQ(std::u16string(buffer.data()), kBefore + fits + kAfter);
    EXPECT_EQ(buffer[kUnits - 1], u'\0');
    EXPECT_EQ(buffer[kUnits - 2], u'>');

    const std::u16string previous = kBefore + u"last.pdf" + kAfter;
    for (const std::u16string& tooLong :
         {std::u16string(3945, u'a'), std::u16string(3940, u'a') + u"&",  // 3945 once escaped
          std::u16string(100000, u'a')}) {
        std::vector<char16_t> kept = BufferWith(previous);
        const std::vector<char16_t> before = kept;
        EXPECT_FALSE(FormatExportCommand(kept.data(), kUnits, tooLong.c_str())) << tooLong.size();
        EXPECT_EQ(kept, before);
    }
    // 3939 letters and the five units of &amp; make 3944, the exact limit, so the length is judged
    // after escaping.
    std::vector<char16_t> escaped = BufferWith(u"");
    EXPECT_TRUE(FormatExportCommand(escaped.data(), kUnits, (std::u16string(3939, u'a') + u"&").c_str()));
}

TEST(ExportCommand, EmptyPathSendsNothing) {
    const std::u16string previous = kBefore + u"last.pdf" + kAfter;
    std::vector<char16_t> buffer = BufferWith(previous);
    const std::vector<char16_t> before = buffer;
    EXPECT_FALSE(FormatExportCommand(buffer.data(), kUnits, u""));
    EXPECT_FALSE(FormatExportCommand(buffer.data(), kUnits, nullptr));
    EXPECT_FALSE(FormatExportCommand(nullptr, kUnits, u"a.pdf"));
    EXPECT_EQ(buffer, before);
}

}  // namespace
