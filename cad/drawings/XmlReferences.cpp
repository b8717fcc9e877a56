/*
 * Replaces XML references in one pass from left to right. DecodeXmlReferences copies ordinary
 * units and, at an "&", tries either ReadCharReference or the table of named entities; a match is
 * appended and skipped as a whole. Output is not scanned again, so "&amp;lt;" becomes "&lt;" and
 * not "<".
 */
#include "XmlReferences.h"

#include <cstdint>

#include "velmora/text/Utf8.h"

namespace {

struct Entity {
    const char16_t* name;  // without "&" and ";"
    std::size_t size;
    char16_t value;
};

constexpr Entity kEntities[] = {
    {u"lt", 2, u'<'}, {u"gt", 2, u'>'}, {u"amp", 3, u'&'}, {u"quot", 4, u'"'}, {u"apos", 4, u'\''},
};

int DigitValue(char16_t c, bool hex) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (hex && c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The character reference "&#...;" starting at `amp`: its code point and the
// index after its ";", or false when the text there is no valid reference.
bool ReadCharReference(const std::u16string& s, std::size_t amp, std::uint32_t& cp, std::size_t& after) {
    std::size_t i = amp + 2;  // past "&#"
    const bool hex = i < s.size() && s[i] == u'x';
    if (hex) ++i;
    const std::size_t start = i;
    std::uint32_t value = 0;
    for (int d; i < s.size() && (d = DigitValue(s[i], hex)) >= 0; ++i) {
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // Checked after each digit, so the value is at most 0x10FFFF before the next
        // multiplication and a long run of digits cannot wrap 32 bits.
        if (value > 0x10FFFF) return false;
    }
    // Refuses "&#;" and "&#x;", which have no digits, and a reference without its ";".
    if (i == start || i >= s.size() || s[i] != u';') return false;
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
    cp = value;
    after = i + 1;
    return true;
}

}  // namespace

std::u16string DecodeXmlReferences(const std::u16string& s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != u'&') {
            out += s[i++];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == u'#') {
            std::uint32_t cp;
            std::size_t after;
            if (ReadCharReference(s, i, cp, after)) {
                velmora::text::AppendUtf16(out, cp);
                i = after;
                continue;
            }
        } else {
            bool matched = false;
            for (const Entity& e : kEntities) {
                // When "&" is the last unit, i + 1 equals the size, which compare accepts as an
                // empty rest that matches no name.
                if (s.compare(i + 1, e.size, e.name) == 0 && i + 1 + e.size < s.size() &&
                    s[i + 1 + e.size] == u';') {
                    out += e.value;
                    // The name plus "&" and ";": 4 units for "&lt;".
                    i += e.size + 2;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += s[i++];  // an "&" that starts no known reference stays
    }
    return out;
}
