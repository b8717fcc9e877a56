// Files from outside: which names are drawings, the refusal texts, and the hand-over
// payload between two editors, which the receiver takes only in the form it was written.
#include <gtest/gtest.h>

#include "OutsideFiles.h"
#include "WindowTitle.h"

using namespace outside;

// The extension counts in either case but must be the last one, and a name must stand before its
// dot, so ".dxf" alone is refused with or without a folder.
TEST(OutsideFiles, DrawingNames) {
    struct Case {
        const char16_t* path;
        bool drawing;
    } cases[] = {
        {u"C:\\图纸\\plan.dxf", true},
        {u"Z:\\a\\PLAN.DXF", true},
        {u"b.Dxf", true},
        {u"C:\\a\\plan.dwg", false},
        {u"C:\\a\\plan.dxf.txt", false},
        {u"C:\\a\\plandxf", false},
        {u".dxf", false},
        {u"C:\\a\\.dxf", false},
        {u"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDrawingFileName(c.path), c.drawing);
}

TEST(OutsideFiles, RefusalNamesTheFileAndTheReason) {
    // The path ends in a backslash, yet the line must name the last folder, 图纸, and must not show
    // its parent "tmp".
    const std::u16string folder = RefusalLine(Refusal::Folder, u"Z:\\tmp\\图纸\\");
    EXPECT_NE(folder.find(u"“图纸”"), std::u16string::npos);
    EXPECT_EQ(folder.find(u"tmp"), std::u16string::npos);
    EXPECT_NE(folder.find(u"文件夹"), std::u16string::npos);
    EXPECT_NE(RefusalLine(Refusal::NotDrawing, u"a.txt").find(u"*.dxf"), std::u16string::npos);
    // Only the difference between the two reasons is checked, so their wording can change freely.
    EXPECT_NE(RefusalLine(Refusal::Missing, u"a.dxf"), RefusalLine(Refusal::Unreadable, u"a.dxf"));
    const std::u16string text = RefusalText({u"one", u"two"});
    EXPECT_LT(text.find(u"\none"), text.find(u"\ntwo"));
    EXPECT_NE(RefusalText({u"one"}).find(u"one"), std::u16string::npos);
    // Room for three lines of files: beyond that the last line counts the rest.
    const std::u16string many = RefusalText({u"a1", u"a2", u"a3", u"a4", u"a5"});
    EXPECT_NE(many.find(u"\na2"), std::u16string::npos);
    EXPECT_EQ(many.find(u"a3"), std::u16string::npos);
    // Five files leave two named lines, a1 and a2, and the third line counts the other 5 - 2 = 3.
    EXPECT_NE(many.find(u"3 个文件"), std::u16string::npos);
    // Exactly three files still fit, so the last one is named instead of counted.
    EXPECT_NE(RefusalText({u"a1", u"a2", u"a3"}).find(u"\na3"), std::u16string::npos);
}

TEST(OutsideFiles, HandOverRoundTripAndRefusals) {
    const std::vector<std::u16string> paths = {u"C:\\图纸\\plan.dxf", u"Z:\\b.dxf"};
    const std::u16string payload = EncodeHandOver(paths);
    std::vector<std::u16string> got;
    // The decoder takes a size in bytes, and each UTF-16 unit has two.
    ASSERT_TRUE(DecodeHandOver(payload.data(), payload.size() * 2, got));
    EXPECT_EQ(got, paths);

    // The byte count is kept apart from the text so that a size can cut a unit in half: 13 of the
    // 14 bytes in the odd case. The explicit string lengths keep the embedded NULs, which would
    // otherwise end the literal.
    struct Bad {
        std::u16string text;
        std::size_t bytes;
    } bad[] = {
        {u"", 0},                                     // nothing
        {std::u16string(u"a.dxf\0\0", 7), 13},        // odd length
        {std::u16string(u"a.dxf\0", 6), 12},          // no final NUL
        {std::u16string(u"a.dxf", 5), 10},            // no NUL at all
        {std::u16string(u"a.dxf\0\0b\0\0", 10), 20},  // an empty path inside
    };
    for (const Bad& b : bad) {
        // Filled beforehand to show that a refusal empties the list and does not leave earlier
        // paths in it.
        got = {u"stale"};
        EXPECT_FALSE(DecodeHandOver(b.text.data(), b.bytes, got)) << b.bytes;
        EXPECT_TRUE(got.empty());
    }
    // An encoded empty list is a valid payload and decodes to no paths, unlike the zero bytes
    // refused above.
    const std::u16string none = EncodeHandOver({});
    EXPECT_TRUE(DecodeHandOver(none.data(), none.size() * 2, got));
    EXPECT_TRUE(got.empty());
    // One unit over the limit. The encoder's result is passed on unchecked, because it is the
    // receiver that has to refuse such a path.
    std::u16string longPath(kMaxPathUnits + 1, u'x');
    std::u16string tooLong = EncodeHandOver({longPath});
    EXPECT_FALSE(DecodeHandOver(tooLong.data(), tooLong.size() * 2, got));
    EXPECT_FALSE(DecodeHandOver(nullptr, 8, got));
    std::u16string huge(kMaxHandOverBytes / 2 + 2, u'a');
    EXPECT_FALSE(DecodeHandOver(huge.data(), huge.size() * 2, got));
}

TEST(WindowTitle, NamesTheCurrentDrawingsFile) {
    const std::u16string product = u"VelmoraCAD编辑器";
    EXPECT_EQ(MainWindowTitle(u"C:\\图纸\\plan.dxf", product), u"plan.dxf - VelmoraCAD编辑器");
    EXPECT_EQ(MainWindowTitle(u"Z:/tmp/b.DXF", product), u"b.DXF - VelmoraCAD编辑器");
    EXPECT_EQ(MainWindowTitle(u"plan.dxf", product), u"plan.dxf - VelmoraCAD编辑器");
    EXPECT_EQ(MainWindowTitle(u"", product), product);  // no drawing, or one without a file
    EXPECT_EQ(MainWindowTitle(u"C:\\dir\\", product), product);
    // a drawing never saved is named by its shown name; a file wins over it
    EXPECT_EQ(MainWindowTitle(u"", product, u"Drawing2"), u"Drawing2 - VelmoraCAD编辑器");
    EXPECT_EQ(MainWindowTitle(u"C:\\plan.dxf", product, u"Drawing2"), u"plan.dxf - VelmoraCAD编辑器");
}
