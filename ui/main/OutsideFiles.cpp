/*
 * Decides which outside paths count as drawings, words the messages about refused ones, and packs
 * path lists into one flat block for another process. RefusalLine makes one line per file and
 * RefusalText joins such lines into a box text. EncodeHandOver and DecodeHandOver are a pair: the
 * decoder checks the whole block before it gives out a path, so a change of format must be made in
 * both.
 */
#include "OutsideFiles.h"

#include <cstring>

namespace outside {

bool IsDrawingFileName(const std::u16string& path) {
    if (path.size() < 5) return false;  // at least one character before ".dxf"
    const std::u16string ext = path.substr(path.size() - 4);
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    const char16_t want[] = u".dxf";
    for (int i = 0; i < 4; ++i)
        if (lower(ext[i]) != want[i]) return false;
    // A bare extension is no name: "C:\a\.dxf" has a backslash here and is refused, while
    // "C:\a\b.dxf" has "b" and passes.
    const char16_t before = path[path.size() - 5];
    return before != u'\\' && before != u'/' && before != u':';
}

std::u16string RefusalLine(Refusal why, const std::u16string& path) {
    // The name alone: a box has room for a few short lines, not for long paths.
    std::u16string name = path;
    while (name.size() > 1 && (name.back() == u'\\' || name.back() == u'/')) name.pop_back();
    const std::size_t slash = name.find_last_of(u"\\/");
    if (slash != std::u16string::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
    std::u16string line = u"“" + name + u"”";
    switch (why) {
        case Refusal::Missing:
            return line + u" 不存在。";
        case Refusal::Folder:
            return line + u" 是文件夹，不是图纸文件。";
        case Refusal::NotDrawing:
            return line + u" 不是图纸文件 (*.dxf)。";
        case Refusal::Unreadable:
            return line + u" 无法打开：它不是可读的图纸。";
    }
    return line;
}

std::u16string RefusalText(const std::vector<std::u16string>& lines) {
    if (lines.size() == 1) return u"文件没有打开：" + lines[0];
    std::u16string text = u"以下文件没有打开：";
    // When lines must be cut, one of the places goes to the count: 3 files show 3 lines, 5 files
    // show 2 and then "3" as the rest.
    const std::size_t shown = lines.size() <= kRefusalLinesShown ? lines.size() : kRefusalLinesShown - 1;
    for (std::size_t i = 0; i < shown; ++i) text += u"\n" + lines[i];
    if (shown < lines.size()) {
        const std::string more = std::to_string(lines.size() - shown);
        text += u"\n还有 " + std::u16string(more.begin(), more.end()) + u" 个文件。";
    }
    return text;
}

std::u16string EncodeHandOver(const std::vector<std::u16string>& paths) {
    std::u16string out;
    for (const std::u16string& p : paths) {
        out += p;
        out.push_back(u'\0');
    }
    out.push_back(u'\0');
    return out;
}

bool DecodeHandOver(const void* data, std::size_t bytes, std::vector<std::u16string>& paths) {
    paths.clear();
    if (!data || bytes == 0 || bytes % 2 != 0 || bytes > kMaxHandOverBytes) return false;
    std::u16string text(bytes / 2, u'\0');
    // Copying into the string first means data needs no particular alignment.
    std::memcpy(&text[0], data, bytes);
    if (text.size() == 1) return text[0] == u'\0';  // no files: the editor only comes to the front
    // With this ending, every find below meets a NUL before the text runs out, so nul is never
    // npos.
    if (text[text.size() - 1] != u'\0' || text[text.size() - 2] != u'\0') return false;
    std::vector<std::u16string> found;
    std::size_t start = 0;
    const std::size_t end = text.size() - 1;  // the final NUL
    while (start < end) {
        const std::size_t nul = text.find(u'\0', start);
        // For "a", NUL, "b", NUL, NUL the end is 4: the paths start at 0 and 2, and start then
        // reaches 4. Two NULs alone fail here as an empty path.
        if (nul == start || nul - start > kMaxPathUnits) return false;
        found.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    paths.swap(found);
    return true;
}

}  // namespace outside
