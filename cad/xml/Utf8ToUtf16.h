#pragma once

#include <cstddef>

// UTF-8 to UTF-16, the way the system's UTF-8 code page conversion does it
// (MultiByteToWideChar with CP_UTF8 and no flags): every ill-formed sequence
// becomes one U+FFFD per maximal subpart (a lead byte with the continuation
// bytes that were still valid for it), overlong forms, encoded surrogates and
// values above U+10FFFF included; four-byte forms become surrogate pairs.
//
// Converts exactly `size` bytes (a zero byte is converted like any other) into
// `out`, which must hold at least `size` units: no input byte yields more than
// one unit, a four-byte form yields two. Returns the number of units written.
std::size_t Utf8ToUtf16(const char* text, std::size_t size, char16_t* out);
