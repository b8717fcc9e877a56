#pragma once
// The group layer of DXF: a file is a sequence of (group code, value) pairs, as two
// text lines each (ASCII DXF) or as binary records ("AutoCAD Binary DXF"). The
// reader pulls one group at a time, so a large file is never held twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cadctl::dxf {

struct Group {
    int code = 0;
    // ASCII: the value line without its line end. Binary: a string's bytes without the
    // terminating NUL, or a binary chunk's bytes; numbers are in `number`/`integer`.
    std::string_view value;
    bool binaryNumber = false;
    bool rawBytes = false;  // a binary chunk (310..319, 1004) of a binary file: `value` is its bytes
    double number = 0;
    long long integer = 0;
    size_t offset = 0;  // where the group starts in the file
    size_t line = 0;    // ASCII: the 1-based line of the group code; binary: 0
};

// How a group code's value is stored in binary DXF.
enum class ValueType { kString, kDouble, kInt16, kInt32, kInt64, kBool, kBinary };
ValueType TypeOfCode(int code);

class GroupReader {
  public:
    explicit GroupReader(std::string_view bytes);

    bool Binary() const { return binary_; }
    // What ends a line of an ASCII file: LF (CR LF reads the same), or CR alone in files
    // of old Mac programs (taken from the first line end, as text readers do).
    char LineEnd() const { return eol_; }
    bool ShortCodes() const { return shortCodes_; }
    // Reads the next group into `g`, skipping 999 comments. False at the end of the
    // data (`Failed()` false) or on a malformed group (`Failed()` true, `Error()` says why).
    bool Next(Group& g);
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    size_t ErrorLine() const { return errorLine_; }
    size_t ErrorOffset() const { return errorOffset_; }
    size_t Offset() const { return pos_; }  // where the next group starts
    // Goes on reading at `offset` (the start of a group found by an earlier pass).
    void SkipTo(size_t offset) { pos_ = offset < bytes_.size() ? offset : bytes_.size(); }
    size_t Size() const { return bytes_.size(); }

  private:
    bool NextAscii(Group& g);
    bool NextBinary(Group& g);
    bool Fail(std::string message, size_t line, size_t offset);

    std::string_view bytes_;
    size_t pos_ = 0;
    size_t line_ = 1;
    bool binary_ = false;
    bool shortCodes_ = false;
    char eol_ = '\n';
    std::string error_;
    size_t errorLine_ = 0, errorOffset_ = 0;
};

// The line end of ASCII DXF text (see GroupReader::LineEnd).
char LineEndOf(std::string_view bytes);

// Blanks and tabs trimmed at both ends.
std::string_view Trim(std::string_view s);

// The group's value as a number: strict (nothing but the number, finite). False if
// it holds none.
bool GroupDouble(const Group& g, double& v);
// The group's value as an integer; ASCII values written as "5.0" are accepted.
bool GroupInt(const Group& g, long long& v);
// A handle (hexadecimal text, groups 5, 105, 320..369, 390..399, 480/481, 1005).
uint64_t GroupHandle(const Group& g);

// Walks the groups of one entity, table entry or object (groups[0] is its (0, type)
// group) that are its own: passed over are application groups (102 "{NAME" up to
// 102 "}", nested too), an embedded object (from group 101 on: an MTEXT's column and
// frame data, written after the entity's own groups by AutoCAD 2018 for every MTEXT
// and multi-line attribute, up to the extended data) and the extended data (1001 on).
// `fn(index, group)` returns false to stop the walk; ForEachOwnGroup then returns false.
template <typename Fn>
bool ForEachOwnGroup(const std::vector<Group>& groups, Fn fn) {
    int depth = 0;
    for (size_t i = 1; i < groups.size(); ++i) {
        const Group& g = groups[i];
        if (g.code == 102) {
            const std::string_view v = Trim(g.value);
            if (!v.empty() && v.front() == '{')
                ++depth;
            else if (!v.empty() && v.front() == '}' && depth > 0)
                --depth;
            continue;
        }
        if (depth > 0) continue;
        if ((g.code >= 1000 && g.code <= 1071) || g.code == 101) break;
        if (!fn(i, g)) return false;
    }
    return true;
}

// The own groups of ForEachOwnGroup, in order.
std::vector<const Group*> OwnGroups(const std::vector<Group>& groups);

// Where the groups of an embedded object (101 "Embedded Object") begin and end in an
// entity's groups: [begin, end), both groups.size() when it has none.
struct GroupRange {
    size_t begin = 0, end = 0;
};
GroupRange EmbeddedObject(const std::vector<Group>& groups);

}  // namespace cadctl::dxf
