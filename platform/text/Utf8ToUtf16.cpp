#include "Utf.h"

#include <cstdint>
#include <cstring>

// SSE2 paths where the target has it (every x86-64); the plain loops elsewhere,
// e.g. the 32-bit Windows build. VELMORA_XML_NO_SIMD forces the plain loops.
#if defined(__SSE2__) && !defined(VELMORA_XML_NO_SIMD)
#define XML_USE_SSE2 1
#include <emmintrin.h>
#endif

namespace {

inline bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8ToUtf16(const char* text, std::size_t size, char16_t* out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    const std::uint8_t* const end = p + size;
    char16_t* o = out;

    while (p < end) {
        const std::uint8_t b = *p;
        if (b < 0x80) {
            // ASCII, sixteen or eight bytes at a time while it lasts.
#ifdef XML_USE_SSE2
            const __m128i zero = _mm_setzero_si128();
            while (end - p >= 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                if (_mm_movemask_epi8(x)) break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(x, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(x, zero));
                p += 16;
                o += 16;
            }
#endif
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ull) break;
                for (int k = 0; k < 8; ++k) o[k] = p[k];
                p += 8;
                o += 8;
            }
            while (p < end && *p < 0x80) *o++ = *p++;
            continue;
        }

        // Sequence length and the range allowed for the second byte, which is
        // where overlong forms, surrogates and values above U+10FFFF are cut off.
        int need;
        std::uint8_t lo = 0x80, hi = 0xBF;
        std::uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            *o++ = 0xFFFD;  // stray continuation byte, C0, C1, F5..FF
            ++p;
            continue;
        }

        const std::uint8_t* q = p + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++q) {
            if (q >= end) {
                ok = false;
                break;
            }
            const std::uint8_t c = *q;
            if (k == 0 ? (c < lo || c > hi) : !IsContinuation(c)) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            *o++ = 0xFFFD;  // the valid prefix is consumed, the offending byte is read again
            p = q;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        p = q;
    }
    return static_cast<std::size_t>(o - out);
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out(text.size(), u'\0');
    out.resize(Utf8ToUtf16(text.data(), text.size(), &out[0]));
    return out;
}
