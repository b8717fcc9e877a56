/*
 * Declares an owning wide string whose text sits in a std::wstring behind a pointer. The equality
 * and inequality operators all end in the one overload that takes a raw pointer, and ordering goes
 * through Compare, so those two functions settle how texts are matched.
 */
#pragma once
#include <string>

#include "UIDefine.h"

namespace DuiLib {

// Wide text of the toolkit.
class UILIB_API CDuiString {
  public:
    CDuiString();
    CDuiString(const wchar_t* text);  // null gives an empty text
    CDuiString(const wchar_t* text, int length);
    CDuiString(const std::wstring& text);
    CDuiString(const CDuiString& other);
    CDuiString& operator=(const CDuiString& other);
    CDuiString& operator=(const wchar_t* text);
    ~CDuiString();

    const wchar_t* GetData() const;  // never null
    // Hands out GetData's pointer, so do not keep one taken from a temporary beyond the full
    // expression.
    operator const wchar_t*() const { return GetData(); }
    int GetLength() const;
    bool IsEmpty() const;
    void Empty();

    CDuiString& operator+=(const CDuiString& other);
    CDuiString& operator+=(const wchar_t* text);
    CDuiString& operator+=(wchar_t ch);
    CDuiString operator+(const CDuiString& other) const;
    CDuiString operator+(const wchar_t* text) const;

    bool operator==(const wchar_t* text) const;
    bool operator!=(const wchar_t* text) const { return !(*this == text); }
    bool operator==(const CDuiString& other) const { return *this == other.GetData(); }
    bool operator!=(const CDuiString& other) const { return !(*this == other.GetData()); }
    // Makes the class usable as a std::map key, as in CMenuWnd's check map; "Open" and "open" are
    // separate keys there.
    bool operator<(const CDuiString& other) const { return Compare(other.GetData()) < 0; }
    int Compare(const wchar_t* text) const;  // case-sensitive, like wcscmp
    int CompareNoCase(const wchar_t* text) const;

    std::wstring ToStdString() const;

  private:
    std::wstring* m_text;  // owned; a pointer keeps the class layout independent of the library
};

}  // namespace DuiLib
