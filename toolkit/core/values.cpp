/*
 * Turns attribute text into typed values, with nullopt for text that does not fit. The scalar
 * parsers trim blanks first; ParseRect and ParseSize go through SplitInts, which leaves each part
 * to ParseInt. ParseImageDescription scans key and quoted value pairs and reuses ParseRect and
 * ParseInt for the values, while QuoteImageFile writes the form it reads back.
 */
#include "values.h"

#include <climits>
#include <vector>

namespace duicore {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

std::wstring Trim(const std::wstring& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) ++a;
    while (b > a && IsBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Blanks around each number are accepted, but an empty part is not: "1,2," fails on the text after
// its last comma. On failure `out` may hold the numbers read so far, so callers must look at the
// result first.
bool SplitInts(const std::wstring& text, std::vector<int>& out, size_t count) {
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(L',', start);
        std::wstring part =
            text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        auto v = ParseInt(part);
        if (!v) return false;
        out.push_back(*v);
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return out.size() == count;
}

}  // namespace

std::optional<uint32_t> ParseColor(const std::wstring& raw) {
    std::wstring s = Trim(raw);
    size_t i;
    if (!s.empty() && s[0] == L'#')
        i = 1;
    else if (s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X'))
        i = 2;
    else
        return std::nullopt;
    size_t digits = s.size() - i;
    if (digits != 6 && digits != 8) return std::nullopt;
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
        int d = HexDigit(s[i]);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    // Six digits carry no alpha, so it is filled in: "#FF0000" becomes 0xFFFF0000. With eight
    // digits the first two are the alpha and stay as given, even 00.
    if (digits == 6) v |= 0xFF000000u;
    return v;
}

std::optional<int> ParseInt(const std::wstring& raw) {
    std::wstring s = Trim(raw);
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    bool neg = false;
    if (s[0] == L'-' || s[0] == L'+') {
        neg = s[0] == L'-';
        i = 1;
    }
    if (i >= s.size()) return std::nullopt;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < L'0' || s[i] > L'9') return std::nullopt;
        v = v * 10 + (s[i] - L'0');
        // Checked after each digit, so v cannot overflow however long the text is. The sign is
        // applied later, which makes the accepted range -2147483647 to 2147483647.
        if (v > INT_MAX) return std::nullopt;
    }
    return static_cast<int>(neg ? -v : v);
}

// The order of the edges is not checked: "10,0,5,0" is returned with right less than left.
std::optional<Rect4> ParseRect(const std::wstring& text) {
    std::vector<int> v;
    if (!SplitInts(text, v, 4)) return std::nullopt;
    return Rect4{v[0], v[1], v[2], v[3]};
}

std::optional<Size2> ParseSize(const std::wstring& text) {
    std::vector<int> v;
    if (!SplitInts(text, v, 2)) return std::nullopt;
    return Size2{v[0], v[1]};
}

std::optional<bool> ParseBool(const std::wstring& raw) {
    std::wstring s = Trim(raw);
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (s == L"true" || s == L"1") return true;
    if (s == L"false" || s == L"0") return false;
    return std::nullopt;
}

std::optional<ImageDescription> ParseImageDescription(const std::wstring& raw) {
    ImageDescription d;
    std::wstring s = Trim(raw);
    if (s.empty()) return d;
    if (s.find(L'=') == std::wstring::npos || s.find(L'\'') == std::wstring::npos) {
        // A plain name: without an '=' or without a quote it cannot be the keyed form (a
        // path such as C:\Users\O'Brien\a.png is a plain name too).
        d.file = s;
        return d;
    }
    size_t i = 0;
    const size_t n = s.size();
    // Set by the key, not by its value: file='' is accepted with an empty name, while a
    // description with only dest is refused.
    bool haveFile = false;
    while (i < n) {
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n) break;
        size_t ks = i;
        while (i < n && s[i] != L'=' && !IsBlank(s[i])) ++i;
        std::wstring key = s.substr(ks, i - ks);
        while (i < n && IsBlank(s[i])) ++i;
        if (key.empty() || i >= n || s[i] != L'=') return std::nullopt;
        ++i;
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n || s[i] != L'\'') return std::nullopt;
        // The value runs to the next single quote; two quotes in a row stand for one.
        std::wstring value;
        // For 'O''Brien' the first round appends O, sees a second quote right after the closing
        // one and adds a single quote; the loop's ++i then steps over that second quote, and the
        // next round appends Brien and stops.
        for (++i;; ++i) {
            size_t close = s.find(L'\'', i);
            if (close == std::wstring::npos) return std::nullopt;
            value.append(s, i, close - i);
            i = close + 1;
            if (i < n && s[i] == L'\'') {
                value += L'\'';
                continue;
            }
            break;
        }
        // A repeated key overwrites the earlier value. Keys are case-sensitive, and one that
        // matches no branch is dropped, though its value still had to be quoted properly.
        if (key == L"file" || key == L"res") {
            d.file = value;
            haveFile = true;
        } else if (key == L"dest") {
            auto r = ParseRect(value);
            if (!r) return std::nullopt;
            d.dest = *r;
        } else if (key == L"source") {
            auto r = ParseRect(value);
            if (!r) return std::nullopt;
            d.source = *r;
        } else if (key == L"fade") {
            auto v = ParseInt(value);
            if (!v || *v < 0 || *v > 255) return std::nullopt;
            d.fade = static_cast<uint8_t>(*v);
        }
    }
    if (!haveFile) return std::nullopt;
    return d;
}

// The result has both an equals sign and a quote, so ParseImageDescription takes it as the keyed
// form even when the name itself looks like one.
std::wstring QuoteImageFile(const std::wstring& file) {
    std::wstring out = L"file='";
    for (wchar_t c : file) {
        out += c;
        if (c == L'\'') out += L'\'';
    }
    out += L'\'';
    return out;
}

// A drive letter needs a slash after the colon: "C:a.png" gives false. A single leading slash or
// backslash is enough for true.
bool IsAbsolutePath(const std::wstring& p) {
    if (p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' &&
        (p[2] == L'\\' || p[2] == L'/'))
        return true;
    if (p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\') return true;
    return !p.empty() && (p[0] == L'/' || p[0] == L'\\');
}

}  // namespace duicore
