#pragma once
// Parsing of the value types of layout attributes: colours, rectangles, sizes, booleans,
// image descriptions.

#include <cstdint>
#include <optional>
#include <string>

namespace duicore {

struct Rect4 {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect4& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

struct Size2 {
    int cx = 0, cy = 0;
    bool operator==(const Size2& o) const { return cx == o.cx && cy == o.cy; }
};

// "#AARRGGBB" or "#RRGGBB" (opaque), hexadecimal, any case; "0x" instead of '#' too.
std::optional<uint32_t> ParseColor(const std::wstring& text);
// A decimal integer with optional sign and surrounding blanks.
std::optional<int> ParseInt(const std::wstring& text);
// "l,t,r,b".
std::optional<Rect4> ParseRect(const std::wstring& text);
// "cx,cy".
std::optional<Size2> ParseSize(const std::wstring& text);
// "true"/"false" (also "1"/"0"), any case.
std::optional<bool> ParseBool(const std::wstring& text);

// An image description: a plain name, or `file='name' dest='l,t,r,b' source='l,t,r,b'`;
// inside a quoted value two quotes in a row stand for one (`file='C:\O''Brien\a.png'`).
struct ImageDescription {
    std::wstring file;
    std::optional<Rect4> dest;    // inside the control, relative to its top-left corner
    std::optional<Rect4> source;  // part of the image to draw
    uint8_t fade = 255;           // opacity
};

// Empty text gives an empty file (no image). Unknown keys are ignored; a malformed
// description gives nullopt.
std::optional<ImageDescription> ParseImageDescription(const std::wstring& text);

// `file='…'` naming `file` (a skin name or a path), its quotes doubled: parsed back it
// gives `file` whatever it holds. Further keys may follow it after a blank.
std::wstring QuoteImageFile(const std::wstring& file);

// True for "C:\...", "C:/...", "\\server\..." and "/..." (not a name in the skin).
bool IsAbsolutePath(const std::wstring& path);

}  // namespace duicore
