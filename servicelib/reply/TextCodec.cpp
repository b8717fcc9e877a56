/*
 * Converts between UTF-8 and UTF-16 without throwing on malformed text. IsValidUtf8 and
 * Utf8ToUtf16 both step through DecodeOne, so they agree on what is ill-formed; the first stops
 * there, the second substitutes and goes on. Utf16ToUtf8 does its own surrogate pairing and bit
 * packing.
 */
#include "TextCodec.h"

namespace sondrel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i]; advances i past it. Returns false (and advances
// past the longest ill-formed prefix, at least one byte) for an ill-formed sequence.
bool DecodeOne(const std::string& text, size_t& i, char32_t& out) {
    // The caller must ensure i < text.size(); the first byte is read unchecked.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    }
    int len = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        // A smaller second byte would encode a value below 0x10000, which fits in three bytes.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // <= U+10FFFF
    } else {
        // A stray continuation byte or impossible lead byte is consumed alone, so the callers'
        // loops always advance.
        ++i;
        return false;
    }
    size_t k = i + 1;
    for (int n = 1; n < len; ++n, ++k) {
        // A sequence cut off by the end of the text is one error, not one per byte.
        if (k >= text.size()) {
            i = k;
            return false;
        }
        const unsigned char b = byte(k);
        const unsigned char min = (n == 1) ? lo : 0x80;
        const unsigned char max = (n == 1) ? hi : 0xBF;
        // For E2 82 41, i stops at 41, so the result is one U+FFFD followed by 'A'.
        if (b < min || b > max) {
            i = k;  // the offending byte starts the next sequence
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    out = cp;
    return true;
}

}  // namespace

bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    char32_t cp;
    while (i < text.size()) {
        if (!DecodeOne(text, i, cp)) return false;
    }
    return true;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        if (!DecodeOne(text, i, cp)) cp = kReplacement;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Skips the low half, which would otherwise be read again as a lone surrogate.
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace sondrel
