#pragma once
// UTF-8, UTF-16 and UTF-32 conversions for every component: header-only, no platform
// header (each DLL compiles its own copy; the portable code is tested natively).
//
// Decoding accepts exactly the well-formed UTF-8 of the Unicode standard: no overlong
// forms, no encoded surrogates, nothing above U+10FFFF. What becomes of the rest is
// the caller's choice (Utf8Errors): the editor and the service library follow the
// system's UTF-8 code page (one U+FFFD per maximal subpart), the toolkit and the
// drawing control replace byte by byte, as they always did.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// SSE2 for runs of ASCII where the target has it (every x86-64; not the 32-bit
// Windows build). VELMORA_XML_NO_SIMD forces the plain loops.
#if defined(__SSE2__) && !defined(VELMORA_XML_NO_SIMD)
#define VELMORA_UTF8_SSE2 1
#include <emmintrin.h>
#endif

namespace velmora::text {

constexpr char32_t kReplacement = 0xFFFD;

// How ill-formed UTF-8 is replaced.
enum class Utf8Errors {
    // One U+FFFD per maximal subpart (a lead byte with the continuation bytes that were
    // still valid for it), as MultiByteToWideChar with CP_UTF8 and WHATWG do.
    kPerSubpart,
    // One U+FFFD for the first byte of an ill-formed sequence; decoding goes on at the
    // next byte (so "E4 B8 41" gives two U+FFFD and "A").
    kPerByte,
};

// How a surrogate without its partner is written as UTF-8.
enum class LoneSurrogates {
    kReplace,  // U+FFFD
    kEncode,   // its three-byte form (not well-formed UTF-8; for dumps that show what was there)
};

// One step of decoding what starts at s[i] (i < s.size()).
struct Utf8Step {
    char32_t cp = kReplacement;  // the code point; U+FFFD when ill-formed
    std::size_t length = 1;      // the sequence's bytes; ill-formed: its maximal subpart (>= 1)
    bool valid = false;
};

inline Utf8Step DecodeUtf8(std::string_view s, std::size_t i) {
    Utf8Step step;
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        step.cp = b0;
        step.valid = true;
        return step;
    }
    // The sequence's length and the range allowed for its second byte, which is where
    // overlong forms, surrogates and values above U+10FFFF are cut off.
    int need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return step;  // a stray continuation byte, C0, C1, F5..FF
    }
    std::size_t k = i + 1;
    for (int n = 0; n < need; ++n, ++k) {
        if (k >= s.size()) {
            step.length = k - i;
            return step;
        }
        const std::uint8_t c = byte(k);
        if (n == 0 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) {
            step.length = k - i;  // the offending byte starts the next sequence
            return step;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    step.cp = cp;
    step.length = k - i;
    step.valid = true;
    return step;
}

inline bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Step step = DecodeUtf8(s, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

namespace detail {

inline void EncodeUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

inline bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Code points into UTF-16 (pairs above U+FFFF) or UTF-32 units.
template <typename Unit>
inline Unit* PutUnits(Unit* o, char32_t cp) {
    if (sizeof(Unit) == 2 && cp >= 0x10000) {
        cp -= 0x10000;
        *o++ = static_cast<Unit>(0xD800 + (cp >> 10));
        *o++ = static_cast<Unit>(0xDC00 + (cp & 0x3FF));
    } else {
        *o++ = static_cast<Unit>(cp);
    }
    return o;
}

// Decodes `size` bytes into `out` (room for `size` units: no byte yields more than
// one unit, a four-byte form two); returns the units written.
template <typename Unit>
inline std::size_t DecodeInto(const char* text, std::size_t size, Unit* out, Utf8Errors errors) {
    const std::string_view s(text, size);
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    Unit* o = out;
    std::size_t i = 0;
    while (i < size) {
        if (p[i] < 0x80) {
            // ASCII, sixteen or eight bytes at a time while it lasts.
#ifdef VELMORA_UTF8_SSE2
            if constexpr (sizeof(Unit) == 2) {
                const __m128i zero = _mm_setzero_si128();
                while (size - i >= 16) {
                    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                    if (_mm_movemask_epi8(x)) break;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(x, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(x, zero));
                    i += 16;
                    o += 16;
                }
            }
#endif
            while (size - i >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ull) break;
                for (int k = 0; k < 8; ++k) o[k] = static_cast<Unit>(p[i + k]);
                i += 8;
                o += 8;
            }
            while (i < size && p[i] < 0x80) *o++ = static_cast<Unit>(p[i++]);
            continue;
        }
        const Utf8Step step = DecodeUtf8(s, i);
        o = PutUnits(o, step.cp);
        i += step.valid || errors == Utf8Errors::kPerSubpart ? step.length : 1;
    }
    return static_cast<std::size_t>(o - out);
}

template <typename Unit>
inline std::basic_string<Unit> Decode(std::string_view s, Utf8Errors errors) {
    std::basic_string<Unit> out(s.size(), Unit());
    if (!s.empty()) out.resize(DecodeInto(s.data(), s.size(), &out[0], errors));
    return out;
}

// UTF-16 or UTF-32 units to UTF-8: pairs joined, lone surrogates as asked, values
// above U+10FFFF (UTF-32 only) as U+FFFD.
template <typename Unit>
inline std::string Encode(const Unit* text, std::size_t length, LoneSurrogates lone) {
    std::string out;
    if (!text) return out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if (sizeof(Unit) == 2) {
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
                const char32_t next = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                }
            }
        }
        if (c > 0x10FFFF || (IsSurrogate(c) && lone == LoneSurrogates::kReplace)) c = kReplacement;
        EncodeUtf8(out, c);
    }
    return out;
}

}  // namespace detail

// Appends the UTF-8 form of one code point; a value that is no Unicode scalar (a
// surrogate, above U+10FFFF) becomes U+FFFD.
inline void AppendUtf8(std::string& out, char32_t cp) {
    detail::EncodeUtf8(out, cp > 0x10FFFF || detail::IsSurrogate(cp) ? kReplacement : cp);
}

// Appends the UTF-16 form of one code point (a pair above U+FFFF); a value that is no
// Unicode scalar becomes U+FFFD.
inline void AppendUtf16(std::u16string& out, char32_t cp) {
    char16_t units[2];
    char16_t* end = detail::PutUnits(units, cp > 0x10FFFF || detail::IsSurrogate(cp) ? kReplacement : cp);
    out.append(units, static_cast<std::size_t>(end - units));
}

// UTF-8 to UTF-16 into `out`, which holds at least `size` units; converts exactly
// `size` bytes (a zero byte like any other) and returns the units written.
inline std::size_t Utf8ToUtf16(const char* text, std::size_t size, char16_t* out,
                               Utf8Errors errors = Utf8Errors::kPerSubpart) {
    return detail::DecodeInto(text, size, out, errors);
}
inline std::u16string Utf8ToUtf16(std::string_view s, Utf8Errors errors = Utf8Errors::kPerSubpart) {
    return detail::Decode<char16_t>(s, errors);
}
inline std::u32string Utf8ToUtf32(std::string_view s, Utf8Errors errors = Utf8Errors::kPerSubpart) {
    return detail::Decode<char32_t>(s, errors);
}

// UTF-16 to UTF-8: a surrogate pair becomes one four-byte form. Null converts to "".
inline std::string Utf16ToUtf8(const char16_t* text, std::size_t length,
                               LoneSurrogates lone = LoneSurrogates::kReplace) {
    return detail::Encode(text, length, lone);
}
inline std::string Utf16ToUtf8(std::u16string_view s, LoneSurrogates lone = LoneSurrogates::kReplace) {
    return detail::Encode(s.data(), s.size(), lone);
}
inline std::string Utf32ToUtf8(std::u32string_view s) {
    return detail::Encode(s.data(), s.size(), LoneSurrogates::kReplace);
}

// Wide texts: UTF-16 where wchar_t has two bytes (Windows), UTF-32 elsewhere.
inline std::wstring Utf8ToWide(std::string_view s, Utf8Errors errors = Utf8Errors::kPerSubpart) {
    return detail::Decode<wchar_t>(s, errors);
}
inline std::string WideToUtf8(std::wstring_view s) {
    return detail::Encode(s.data(), s.size(), LoneSurrogates::kReplace);
}

}  // namespace velmora::text
