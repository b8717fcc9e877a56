/*
 * Cuts the bytes of a DXF file into groups and turns their values into numbers, integers and
 * handles when a caller asks for them. The constructor settles once whether the data is binary or
 * text; Next then calls the matching reader, which moves pos_ past one group and fills the
 * caller's Group with views into the file's bytes, so those bytes must outlive the groups. The
 * value functions accept both forms and choose by the group's binaryNumber flag. A malformed group
 * sends the position to the end of the data, so reading stops there unless SkipTo moves it back.
 */
#include "Groups.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace cadctl::dxf {

namespace {

const char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // followed by a NUL: 22 bytes
// The 22nd byte is the literal's own terminating NUL: 18 characters of text, CR, LF and 0x1A make
// 21. Comparing 22 bytes therefore stays inside the array.
const size_t kSentinelSize = 22;

}  // namespace

// In a binary file this decides how many bytes a value takes, so one wrong range would shift every
// group after it. Codes outside all the ranges, negative ones too, are strings.
ValueType TypeOfCode(int code) {
    if ((code >= 310 && code <= 319) || code == 1004) return ValueType::kBinary;
    if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
        (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059))
        return ValueType::kDouble;
    if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) || (code >= 270 && code <= 289) ||
        (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070))
        return ValueType::kInt16;
    if ((code >= 90 && code <= 99) || (code >= 420 && code <= 459) || code == 1071) return ValueType::kInt32;
    if (code >= 160 && code <= 169) return ValueType::kInt64;
    if (code >= 290 && code <= 299) return ValueType::kBool;
    return ValueType::kString;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The first line end decides for the whole text: "0\r\nSECTION" gives LF, "0\rSECTION" gives CR. A
// CR as the very last byte, or no line end at all, gives LF.
char LineEndOf(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') return '\n';
        if (bytes[i] == '\r') return i + 1 < bytes.size() && bytes[i + 1] != '\n' ? '\r' : '\n';
    }
    return '\n';
}

GroupReader::GroupReader(std::string_view bytes) : bytes_(bytes) {
    if (bytes_.size() >= kSentinelSize && std::memcmp(bytes_.data(), kBinarySentinel, kSentinelSize) == 0) {
        binary_ = true;
        pos_ = kSentinelSize;
        // The first group is (0, "SECTION"): a 2-byte code puts a NUL at the second byte.
        shortCodes_ = bytes_.size() > kSentinelSize + 1 && bytes_[kSentinelSize + 1] != '\0';
    } else {
        eol_ = LineEndOf(bytes_);
    }
}

// Returns false so that a reader can return its result directly. The message must not be empty,
// since Failed() tests nothing else.
bool GroupReader::Fail(std::string message, size_t line, size_t offset) {
    error_ = std::move(message);
    errorLine_ = line;
    errorOffset_ = offset;
    pos_ = bytes_.size();
    return false;
}

// After false, `g` may hold the previous group or a half-filled one, so callers must not use it.
bool GroupReader::Next(Group& g) {
    while (true) {
        const bool ok = binary_ ? NextBinary(g) : NextAscii(g);
        if (!ok) return false;
        if (g.code != 999) return true;
    }
}

bool GroupReader::NextAscii(Group& g) {
    const char* base = bytes_.data();
    const size_t n = bytes_.size();
    // Blank lines after the last group end the file.
    size_t p = pos_;
    while (p < n && (base[p] == ' ' || base[p] == '\t' || base[p] == '\r' || base[p] == '\n')) ++p;
    // The blanks are only looked at, not consumed: if anything follows them, reading starts at
    // pos_ as before and a blank line in a code's place is an error.
    if (p >= n) {
        pos_ = n;
        return false;
    }
    const size_t start = pos_;
    const size_t codeLine = line_;
    const char* codeEnd = static_cast<const char*>(std::memchr(base + pos_, eol_, n - pos_));
    if (!codeEnd) return Fail("the file ends in the middle of a group", codeLine, start);
    std::string_view codeText(base + pos_, static_cast<size_t>(codeEnd - (base + pos_)));
    if (!codeText.empty() && codeText.back() == '\r') codeText.remove_suffix(1);
    codeText = Trim(codeText);
    int code = 0;
    auto r = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
    // The whole trimmed line must be the number: "10" passes, while "10a", "+10" and an empty line
    // fail.
    if (codeText.empty() || r.ec != std::errc() || r.ptr != codeText.data() + codeText.size() || code < -5 ||
        code > 1071)
        return Fail("line " + std::to_string(codeLine) + " is not a group code", codeLine, start);
    size_t vpos = static_cast<size_t>(codeEnd - base) + 1;
    const char* valueEnd =
        vpos <= n ? static_cast<const char*>(std::memchr(base + vpos, eol_, n - vpos)) : nullptr;
    size_t vlen;
    if (valueEnd) {
        vlen = static_cast<size_t>(valueEnd - (base + vpos));
        pos_ = vlen + vpos + 1;
    } else {
        // The code line was the last thing in the file, so there is no value. An empty value is
        // accepted only when its line has a line end.
        if (vpos >= n) return Fail("the file ends in the middle of a group", codeLine, start);
        vlen = n - vpos;  // the last line without a line end
        pos_ = n;
    }
    std::string_view value(base + vpos, vlen);
    // Lines are cut at LF, so a CR LF file leaves a CR at the end of each value.
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    if (std::memchr(value.data(), '\0', value.size()))
        return Fail("line " + std::to_string(codeLine + 1) + " holds a NUL byte: not a text file",
                    codeLine + 1, vpos);
    line_ += 2;
    g.code = code;
    g.value = value;
    g.binaryNumber = false;
    g.rawBytes = false;
    g.offset = start;
    g.line = codeLine;
    return true;
}

bool GroupReader::NextBinary(Group& g) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes_.data());
    const size_t n = bytes_.size();
    if (pos_ >= n) return false;
    const size_t start = pos_;
    auto truncated = [&]() {
        return Fail("the binary file ends in the middle of a group (at byte " + std::to_string(start) + ")",
                    0, start);
    };
    int code;
    size_t p = pos_;
    if (shortCodes_) {
        // In the short form 255 announces a two-byte code: FF E8 03 is 0x03E8, code 1000. Codes
        // below 255 take one byte.
        if (b[p] == 255) {
            if (p + 3 > n) return truncated();
            code = b[p + 1] | (b[p + 2] << 8);
            p += 3;
        } else {
            code = b[p];
            p += 1;
        }
    } else {
        if (p + 2 > n) return truncated();
        // The cast to 16 bits restores the sign: FB FF is -5, not 65531.
        code = static_cast<int16_t>(b[p] | (b[p + 1] << 8));
        p += 2;
    }
    // A code no group has (AutoCAD Map writes such records in the objects of its
    // display styles) is read as a text value, as other readers do: the group is
    // passed over and kept with the file's bytes.
    g.code = code;
    g.offset = start;
    g.line = 0;
    // The numeric cases rely on this being set; the string and chunk cases clear it again, which
    // sends the value functions to the text.
    g.binaryNumber = true;
    g.rawBytes = false;
    g.number = 0;
    g.integer = 0;
    auto need = [&](size_t k) { return p + k <= n; };
    switch (TypeOfCode(code)) {
        case ValueType::kString: {
            const void* z = std::memchr(b + p, 0, n - p);
            if (!z) return truncated();
            const size_t len = static_cast<size_t>(static_cast<const unsigned char*>(z) - (b + p));
            g.value = std::string_view(bytes_.data() + p, len);
            g.binaryNumber = false;
            p += len + 1;
            break;
        }
        case ValueType::kBinary: {
            if (!need(1)) return truncated();
            const size_t len = b[p];
            if (!need(1 + len)) return truncated();
            g.value = std::string_view(bytes_.data() + p + 1, len);
            g.binaryNumber = false;
            g.rawBytes = true;
            p += 1 + len;
            break;
        }
        case ValueType::kDouble: {
            if (!need(8)) return truncated();
            double d;
            std::memcpy(&d, b + p, 8);  // little-endian on every target of this program
            g.number = d;
            // Converting a double outside the range of long long is undefined, hence the bound
            // just below 2^63. Fractions are cut towards zero, and values out of range or not
            // finite give 0.
            g.integer = std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<long long>(d) : 0;
            g.value = std::string_view(bytes_.data() + p, 8);
            p += 8;
            break;
        }
        case ValueType::kInt16: {
            if (!need(2)) return truncated();
            g.integer = static_cast<int16_t>(b[p] | (b[p + 1] << 8));
            g.value = std::string_view(bytes_.data() + p, 2);
            p += 2;
            break;
        }
        case ValueType::kInt32: {
            if (!need(4)) return truncated();
            // The top byte is widened to unsigned first, because shifting it by 24 as an int could
            // run into the sign bit.
            uint32_t u = b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
            g.integer = static_cast<int32_t>(u);
            g.value = std::string_view(bytes_.data() + p, 4);
            p += 4;
            break;
        }
        case ValueType::kInt64: {
            if (!need(8)) return truncated();
            int64_t v;
            std::memcpy(&v, b + p, 8);
            g.integer = v;
            g.value = std::string_view(bytes_.data() + p, 8);
            p += 8;
            break;
        }
        case ValueType::kBool: {
            if (!need(1)) return truncated();
            g.integer = b[p];
            g.value = std::string_view(bytes_.data() + p, 1);
            p += 1;
            break;
        }
    }
    // Integer values are copied to `number` too, so GroupDouble works on a binary group of any
    // numeric type.
    if (g.binaryNumber)
        g.number = TypeOfCode(code) == ValueType::kDouble ? g.number : static_cast<double>(g.integer);
    pos_ = p;
    return true;
}

// `v` is written only on success, so a caller can preset a default and ignore the result. Text
// such as "+1.5" is read; "1.5 mm", "inf" and an empty value are refused.
bool GroupDouble(const Group& g, double& v) {
    if (g.binaryNumber) {
        if (!std::isfinite(g.number)) return false;
        v = g.number;
        return true;
    }
    std::string_view t = Trim(g.value);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    double d = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(d)) return false;
    v = d;
    return true;
}

bool GroupInt(const Group& g, long long& v) {
    if (g.binaryNumber) {
        v = g.integer;
        return true;
    }
    std::string_view t = Trim(g.value);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return false;
    long long i = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), i);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
        v = i;
        return true;
    }
    // Second attempt for integers written as reals: "5.0" and "1e3" pass, "5.5" fails the floor
    // test. An integer too long for the first attempt also comes here and fails the 9e18 bound.
    double d = 0;
    auto rd = std::from_chars(t.data(), t.data() + t.size(), d);
    if (rd.ec != std::errc() || rd.ptr != t.data() + t.size() || !std::isfinite(d) || d != std::floor(d) ||
        std::fabs(d) > 9e18)
        return false;
    v = static_cast<long long>(d);
    return true;
}

// Zero means no handle: empty text, text without a leading hexadecimal digit, or more than 64
// bits. "1F" gives 31.
uint64_t GroupHandle(const Group& g) {
    std::string_view t = Trim(g.value);
    if (g.binaryNumber) return static_cast<uint64_t>(g.integer);
    uint64_t h = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), h, 16);
    if (r.ec != std::errc() || t.empty()) return 0;
    return h;
}

// The pointers lead into `groups` and last only until that vector is changed or destroyed.
std::vector<const Group*> OwnGroups(const std::vector<Group>& groups) {
    std::vector<const Group*> own;
    own.reserve(groups.size());
    ForEachOwnGroup(groups, [&](size_t, const Group& g) {
        own.push_back(&g);
        return true;
    });
    return own;
}

// Follows the same nesting rules as ForEachOwnGroup, so a 101 inside an application group is not
// taken for an embedded object. For the codes 0, 10, 101, 40, 1001 the result is [3, 4): the 101
// itself and the extended data stay outside.
GroupRange EmbeddedObject(const std::vector<Group>& groups) {
    GroupRange r{groups.size(), groups.size()};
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
        // Extended data comes after an embedded object, so reaching it first means there is none.
        if (g.code >= 1000 && g.code <= 1071) return r;
        if (g.code == 101) {
            r.begin = i + 1;
            size_t j = r.begin;
            while (j < groups.size() && groups[j].code != 1001) ++j;
            r.end = j;
            return r;
        }
    }
    return r;
}

}  // namespace cadctl::dxf
