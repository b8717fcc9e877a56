#pragma once

// The reader keeps its texts as char16_t; the Windows side of the editor hands
// them to W functions. Both are UTF-16 code units of the same size there, so a
// view is a cast, never a copy.
#ifdef _WIN32

#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t must be a UTF-16 unit");

inline const wchar_t* AsWide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
inline wchar_t* AsWide(char16_t* s) { return reinterpret_cast<wchar_t*>(s); }
inline const char16_t* AsU16(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }
inline char16_t* AsU16(wchar_t* s) { return reinterpret_cast<char16_t*>(s); }

inline std::wstring ToWString(const std::u16string& s) { return std::wstring(AsWide(s.c_str()), s.size()); }
inline std::u16string ToU16String(const std::wstring& s) {
    return std::u16string(AsU16(s.c_str()), s.size());
}

#endif
