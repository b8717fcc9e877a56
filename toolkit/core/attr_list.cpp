#include "attr_list.h"

namespace duicore {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

}  // namespace

bool ParseAttributeList(const std::wstring& s, AttributePairs& out) {
    size_t i = 0;
    const size_t n = s.size();
    for (;;) {
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n) return true;
        size_t nameStart = i;
        while (i < n && !IsBlank(s[i]) && s[i] != L'=' && s[i] != L'"' && s[i] != L'\'') ++i;
        if (i == nameStart) return false;  // '=' or a quote where a name should be
        std::wstring name = s.substr(nameStart, i - nameStart);
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n || s[i] != L'=') return false;
        ++i;
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n || (s[i] != L'"' && s[i] != L'\'')) return false;
        wchar_t quote = s[i++];
        size_t end = s.find(quote, i);
        if (end == std::wstring::npos) return false;  // unterminated value
        out.emplace_back(std::move(name), s.substr(i, end - i));
        i = end + 1;
        // The next pair must be separated by a blank (or the list ends here).
        if (i < n && !IsBlank(s[i])) return false;
    }
}

}  // namespace duicore
