#pragma once
// Multi-line texts: the inline formatting codes (\P paragraphs, \f fonts, \H heights,
// \C colours, \L \O \K lines, \S stacked fractions, {} groups, ...) parsed into styled
// runs, and the runs laid out in lines within a wrapping width at an attachment point.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Entities.h"
#include "Geometry.h"
#include "Text.h"

namespace cadctl::render {

struct MTextStyle {
    std::string font;  // empty: the entity's text style
    double height = 1;
    double widthFactor = 1;
    double oblique = 0;  // degrees
    int aci = -1;        // -1: the entity's colour
    std::int32_t trueColor = -1;
    bool bold = false, italic = false;
    bool underline = false, overline = false, strike = false;
};

struct MTextRun {
    std::string text;  // UTF-8; for a stacked run the upper part
    MTextStyle style;
    bool stacked = false;
    std::string lower;     // the lower part of a stacked run
    char stackKind = '/';  // '/' fraction bar, '#' diagonal, '^' tolerance (no bar)
};

struct MTextParagraph {
    std::vector<MTextRun> runs;
    // \pxq? alignment: 'l', 'c', 'r' (justified and distributed lines as 'l'); 0: as
    // the attachment point says. It carries on to the paragraphs after it.
    char align = 0;
    bool columnBreak = false;  // \N before it: the paragraph starts the next column
};

// Unknown codes are skipped with their argument; unbalanced braces are tolerated.
std::vector<MTextParagraph> ParseMText(std::string_view text, const MTextStyle& base);

// A piece of text placed in the MTEXT's own frame: x to the right, y up, the insertion
// point at the origin. `baseline` is the left end of the piece's baseline.
struct PlacedText {
    Vec2 baseline;
    std::string text;
    MTextStyle style;
    double width = 0;  // advance
};

struct PlacedLine {
    Vec2 a, b;  // underline, overline, strike-through and fraction bars
    int aci = -1;
    std::int32_t trueColor = -1;
};

struct MTextLayout {
    std::vector<PlacedText> texts;
    std::vector<PlacedLine> lines;
    double width = 0, height = 0;
    // The text's frame in the same coordinates (the wrapping width, or the widest line,
    // by the height of the lines; all the columns): what a text frame or a background
    // fill surrounds.
    Vec2 frameMin, frameMax;
};

// Columns of an MTEXT whose whole text flows through them: each `width` wide,
// `gutter` apart; a column ends at its height (heights[i], or the last one given; 0 or
// none: where \N says) and the text goes on at the top of the next.
struct MTextColumnLayout {
    int count = 0;  // 2 or more to flow; fewer: one column of `width`
    double width = 0, gutter = 0;
    std::vector<double> heights;
};

// The columns an MTEXT's text flows through (count 0 when it does not: no columns,
// one column, or the further columns written as MTEXTs of their own). Static columns and
// dynamic ones with auto height are as high as the MTEXT's defined height; dynamic ones
// without take their own heights.
MTextColumnLayout ColumnsOf(const MTextGeom& m);

// `wrapWidth` 0 or less: no wrapping. `attachment` 1..9 (top-left .. bottom-right).
// `lineSpacing` is the factor of group 44 (1 = the standard 5/3 of the text height).
// Advances come from `measure` (the faces that draw the runs), estimated without one.
// With `columns` the text wraps at the column width and flows from column to column;
// the attachment point places the frame of all the columns.
MTextLayout LayoutMText(const std::vector<MTextParagraph>& paragraphs, double wrapWidth, int attachment,
                        double lineSpacing, TextMeasure* measure = nullptr,
                        const MTextColumnLayout* columns = nullptr);

}  // namespace cadctl::render
