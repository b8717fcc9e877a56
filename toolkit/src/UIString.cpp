/*
 * Holds wide text in a heap std::wstring that belongs to one CDuiString alone: constructors
 * allocate it, copies duplicate the text, and the destructor deletes it. m_text is therefore never
 * null, and the methods use it without a check. A null text pointer counts as empty text
 * throughout, in construction, assignment, appending and comparison.
 */
#include <duilib/UIString.h>

#include <cwchar>

namespace DuiLib {

CDuiString::CDuiString() : m_text(new std::wstring()) {}
CDuiString::CDuiString(const wchar_t* text) : m_text(new std::wstring(text ? text : L"")) {}
// A negative length takes the text up to its terminator. Otherwise wcsnlen stops at the terminator
// or the limit, whichever comes first: ("abcdef", 2) gives "ab", ("abc", 10) gives "abc".
CDuiString::CDuiString(const wchar_t* text, int length) : m_text(new std::wstring()) {
    if (text) {
        if (length < 0)
            m_text->assign(text);
        else
            m_text->assign(text, wcsnlen(text, static_cast<size_t>(length)));
    }
}
CDuiString::CDuiString(const std::wstring& text) : m_text(new std::wstring(text)) {}
CDuiString::CDuiString(const CDuiString& other) : m_text(new std::wstring(*other.m_text)) {}
CDuiString& CDuiString::operator=(const CDuiString& other) {
    if (this != &other) *m_text = *other.m_text;
    return *this;
}
CDuiString& CDuiString::operator=(const wchar_t* text) {
    // `text` may point into this string.
    std::wstring copy(text ? text : L"");
    m_text->swap(copy);
    return *this;
}
CDuiString::~CDuiString() { delete m_text; }

const wchar_t* CDuiString::GetData() const { return m_text->c_str(); }
int CDuiString::GetLength() const { return static_cast<int>(m_text->size()); }
bool CDuiString::IsEmpty() const { return m_text->empty(); }
void CDuiString::Empty() { m_text->clear(); }

CDuiString& CDuiString::operator+=(const CDuiString& other) {
    m_text->append(*other.m_text);
    return *this;
}
CDuiString& CDuiString::operator+=(const wchar_t* text) {
    // The temporary copy keeps the source intact when `text` points into this string and append
    // reallocates.
    if (text) m_text->append(std::wstring(text));
    return *this;
}
CDuiString& CDuiString::operator+=(wchar_t ch) {
    m_text->push_back(ch);
    return *this;
}
CDuiString CDuiString::operator+(const CDuiString& other) const {
    CDuiString r(*this);
    r += other;
    return r;
}
CDuiString CDuiString::operator+(const wchar_t* text) const {
    CDuiString r(*this);
    r += text;
    return r;
}

bool CDuiString::operator==(const wchar_t* text) const { return Compare(text) == 0; }
int CDuiString::Compare(const wchar_t* text) const { return wcscmp(m_text->c_str(), text ? text : L""); }
int CDuiString::CompareNoCase(const wchar_t* text) const {
    return _wcsicmp(m_text->c_str(), text ? text : L"");
}

std::wstring CDuiString::ToStdString() const { return *m_text; }

}  // namespace DuiLib
