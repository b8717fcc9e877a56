/*
 * Turns raw DXF strings into UTF-8 and back. Reading has two stages: AppendDecoded converts the
 * bytes through the tables selected by the code page number, then DecodeText resolves the
 * backslash and percent codes in the converted text. That order must stay, because the second byte
 * of a double-byte character can have the value of a backslash and would otherwise start a false
 * escape. CodePageFromName supplies the number for the first stage and falls back to 1252.
 * EncodeText is the way out and needs no tables, since it writes either UTF-8 or \U+ escapes.
 * Nothing is kept between calls.
 */
#include "Text.h"

#include <cstdint>

#include "Utf.h"

namespace cadctl::dxf {

namespace {

#include "CodePageTables.inc"

constexpr char16_t kReplacement = 0xFFFD;

const char16_t* SingleTable(int cp) {
    switch (cp) {
        case 874:
            return kSingle874;
        case 1250:
            return kSingle1250;
        case 1251:
            return kSingle1251;
        case 1252:
            return kSingle1252;
        case 1253:
            return kSingle1253;
        case 1254:
            return kSingle1254;
        case 1255:
            return kSingle1255;
        case 1256:
            return kSingle1256;
        case 1257:
            return kSingle1257;
        case 1258:
            return kSingle1258;
        default:
            return nullptr;
    }
}

// The three tables of one double-byte code page. `single` and `lead` are indexed by byte - 0x80
// and must cover all bytes up to 0xFF; `pairs` has one row per lead byte from 0x81 and 191 columns
// for the trail bytes 0x40 to 0xFE.
struct DoubleTable {
    const char16_t* single;
    const bool* lead;
    const char16_t (*pairs)[191];
};

// Leaves `t` unset when it returns false, so callers must test the result before they touch the
// tables.
bool GetDouble(int cp, DoubleTable& t) {
    switch (cp) {
        case 932:
            t = {kDoubleSingle932, kDoubleLead932, kDouble932};
            return true;
        case 936:
            t = {kDoubleSingle936, kDoubleLead936, kDouble936};
            return true;
        case 949:
            t = {kDoubleSingle949, kDoubleLead949, kDouble949};
            return true;
        case 950:
            t = {kDoubleSingle950, kDoubleLead950, kDouble950};
            return true;
        default:
            return false;
    }
}

// One double-byte character (lead, trail) of `cp`; U+FFFD when undefined.
char16_t DecodePair(const DoubleTable& t, unsigned lead, unsigned trail) {
    // The range tests come before the table accesses and keep both indexes inside `pairs`. Note
    // the different bases: `lead` starts at 0x80, `pairs` at 0x81.
    if (lead < 0x81 || lead > 0xFE || !t.lead[lead - 0x80] || trail < 0x40 || trail > 0xFE)
        return kReplacement;
    // Example: the bytes 82 A0 read row 0x82 - 0x81 = 1, column 0xA0 - 0x40 = 96. A zero entry
    // marks an undefined pair.
    const char16_t c = t.pairs[lead - 0x81][trail - 0x40];
    return c ? c : kReplacement;
}

bool AllAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly four hex digits at `at`, in either case. `v` is meaningful only when the result is
// true, as a bad digit stops the loop with a partial value in it.
bool Hex4(std::string_view s, size_t at, unsigned& v) {
    if (at + 4 > s.size()) return false;
    v = 0;
    for (size_t k = at; k < at + 4; ++k) {
        const int d = HexDigit(s[k]);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// The code page of \M+n: 1 Japanese, 2 Traditional Chinese, 3 Korean (Wansung),
// 4 Korean (Johab, not decoded), 5 Simplified Chinese.
int MifCodePage(char n) {
    // Johab and unknown digits share -1, which DecodeText turns into one U+FFFD for the whole
    // escape.
    switch (n) {
        case '1':
            return 932;
        case '2':
            return 950;
        case '3':
            return 949;
        case '5':
            return 936;
        default:
            return -1;
    }
}

}  // namespace

int CodePageFromName(std::string_view name) {
    // The number at the end decides ("ANSI_936", "DOS932", "ansi_1252").
    size_t end = name.size();
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '\t')) --end;
    size_t begin = end;
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
    // Five digits at most keep the sum below within an int. A name that does not end in a number
    // also gets 1252.
    if (begin == end || end - begin > 5) return 1252;
    int cp = 0;
    for (size_t i = begin; i < end; ++i) cp = cp * 10 + (name[i] - '0');
    // 0 is a known code page but means UTF-8 here, so a name ending in "0" must not select it and
    // gets 1252 instead.
    return KnownCodePage(cp) && cp != 0 ? cp : 1252;
}

bool KnownCodePage(int cp) {
    DoubleTable t;
    return cp == 0 || SingleTable(cp) != nullptr || GetDouble(cp, t);
}

void AppendDecoded(std::string& out, std::string_view raw, int cp) {
    // Bytes below 0x80 mean the same in all the branches below, so plain ASCII needs no table,
    // whatever `cp` is.
    if (AllAscii(raw)) {
        out.append(raw);
        return;
    }
    // Accented 1252 text rarely passes as UTF-8: a lone E9 followed by an ASCII letter is an
    // incomplete sequence. The test covers the whole value, so one broken sequence sends the
    // intact ones through the 1252 table as well.
    if ((cp == 0 || cp == 1252) && IsValidUtf8(raw)) {
        out.append(raw);
        return;
    }
    if (cp == 0) cp = 1252;
    if (const char16_t* single = SingleTable(cp)) {
        for (unsigned char c : raw) AppendUtf8(out, c < 0x80 ? c : single[c - 0x80]);
        return;
    }
    DoubleTable t;
    if (!GetDouble(cp, t)) {
        for (unsigned char c : raw) AppendUtf8(out, c < 0x80 ? c : kReplacement);
        return;
    }
    // A lead byte takes the next byte with it even when the pair is undefined, so two bytes then
    // give one U+FFFD. A lead byte at the very end has no partner and gives one as well.
    for (size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (t.lead[c - 0x80]) {
            if (i + 1 < raw.size()) {
                AppendUtf8(out, DecodePair(t, c, static_cast<unsigned char>(raw[i + 1])));
                ++i;
            } else {
                AppendUtf8(out, kReplacement);
            }
        } else {
            const char16_t s = t.single[c - 0x80];
            AppendUtf8(out, s ? s : kReplacement);
        }
    }
}

std::string DecodeText(std::string_view raw, int cp, TextKind kind, std::vector<TextMark>* marks) {
    std::string bytes;
    AppendDecoded(bytes, raw, cp);
    if (kind == TextKind::kName) return bytes;
    // Without a backslash or a double percent sign there is nothing to resolve, and the decoded
    // text is already the result.
    if (bytes.find('\\') == std::string::npos && bytes.find("%%") == std::string::npos) return bytes;

    std::string out;
    out.reserve(bytes.size());
    bool underline = false, overline = false;
    // The loop header does not advance `i`; each branch must step over exactly what it consumed
    // before it continues.
    for (size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (c == '\\' && i + 1 < bytes.size()) {
            const char n = bytes[i + 1];
            unsigned v;
            if ((n == 'U' || n == 'u') && i + 2 < bytes.size() && bytes[i + 2] == '+' &&
                Hex4(bytes, i + 3, v)) {
                char32_t cp32 = v;
                size_t used = 7;
                // A surrogate pair written as two escapes.
                unsigned low;
                if (v >= 0xD800 && v <= 0xDBFF && i + 9 < bytes.size() && bytes[i + 7] == '\\' &&
                    (bytes[i + 8] == 'U' || bytes[i + 8] == 'u') && bytes[i + 9] == '+' &&
                    Hex4(bytes, i + 10, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    // Each half carries ten bits. Example: \U+D83D\U+DE00 gives 0x10000 + (0x3D <<
                    // 10) + 0x200 = 0x1F600, and both escapes together are 14 bytes. A high half
                    // without a valid low half after it is handled as a single escape of 7.
                    cp32 = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    used = 14;
                }
                if (kind == TextKind::kMText && (cp32 == '\\' || cp32 == '{' || cp32 == '}')) {
                    out += '\\';  // stays a literal character, not a formatting code
                }
                AppendUtf8(out, cp32);
                i += used;
                continue;
            }
            if ((n == 'M' || n == 'm') && i + 3 < bytes.size() && bytes[i + 2] == '+' &&
                Hex4(bytes, i + 4, v)) {
                const int mcp = MifCodePage(bytes[i + 3]);
                DoubleTable t;
                if (mcp > 0 && GetDouble(mcp, t)) {
                    // Values below 0x100 are one byte of the code page, larger ones a lead and
                    // trail byte: 82A0 splits into 82 and A0.
                    AppendUtf8(out, v < 0x100 ? (v < 0x80             ? static_cast<char16_t>(v)
                                                 : t.single[v - 0x80] ? t.single[v - 0x80]
                                                                      : kReplacement)
                                              : DecodePair(t, v >> 8, v & 0xFF));
                } else {
                    AppendUtf8(out, kReplacement);
                }
                i += 8;
                continue;
            }
            if (kind == TextKind::kMText) {  // other escapes (\\, \P, \f...) are the layout's
                out += c;
                out += n;
                i += 2;
                continue;
            }
        }
        if (c == '%' && kind == TextKind::kSingle && i + 2 < bytes.size() && bytes[i + 1] == '%') {
            const char k = bytes[i + 2];
            const char* rep = nullptr;
            switch (k) {
                case 'd':
                case 'D':
                    rep = "\xC2\xB0";  // degree sign
                    break;
                case 'p':
                case 'P':
                    rep = "\xC2\xB1";  // plus-minus
                    break;
                case 'c':
                case 'C':
                    rep = "\xE2\x8C\x80";  // diameter sign
                    break;
                case '%':
                    rep = "%";
                    break;
                case 'u':
                case 'U':
                case 'o':
                case 'O': {
                    const bool over = k == 'o' || k == 'O';
                    (over ? overline : underline) = !(over ? overline : underline);
                    // The position is a byte offset into the UTF-8 output, not a character count.
                    // Example: "%%uAB%%u" gives the text "AB" with marks at 0 and 2.
                    if (marks) marks->push_back(TextMark{static_cast<uint32_t>(out.size()), over});
                    i += 3;
                    continue;
                }
                default:
                    break;
            }
            if (rep) {
                out += rep;
                i += 3;
                continue;
            }
            // %%nnn: the character with that decimal code.
            if (k >= '0' && k <= '9') {
                // Takes at most three digits: "%%1765" becomes U+00B0 (176) followed by the
                // character 5.
                size_t j = i + 2;
                unsigned v = 0;
                while (j < bytes.size() && j < i + 5 && bytes[j] >= '0' && bytes[j] <= '9')
                    v = v * 10 + (bytes[j++] - '0');
                // 0 and values above 255 are no character codes here; the sequence then falls
                // through and stays in the text as typed.
                if (v > 0 && v < 256) {
                    AppendUtf8(out, v);
                    i = j;
                    continue;
                }
            }
        }
        // Copying single bytes does not split UTF-8 characters, since the bytes of a multi-byte
        // sequence are all 0x80 or above and never match a backslash or percent sign.
        out += c;
        ++i;
    }
    return out;
}

std::string EncodeText(std::string_view utf8, bool utf8File) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        // On malformed input the loop steps forward itself, which guarantees that it ends.
        if (!NextUtf8(utf8, i, cp)) {
            ++i;
            cp = '?';
        }
        if (cp < 0x20 || cp == 0x7F) {  // control characters (line ends, NUL) cannot stand in a DXF value
            out += ' ';
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (utf8File) {
            AppendUtf8(out, cp);
        } else if (cp < 0x10000) {
            // Four digits with leading zeros, because Hex4 demands exactly four when reading: the
            // degree sign is written as \U+00B0.
            static const char* hex = "0123456789ABCDEF";
            out += "\\U+";
            out += hex[(cp >> 12) & 15];
            out += hex[(cp >> 8) & 15];
            out += hex[(cp >> 4) & 15];
            out += hex[cp & 15];
        } else {
            out += '?';
        }
    }
    return out;
}

}  // namespace cadctl::dxf
