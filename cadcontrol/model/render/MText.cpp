/*
 * Turns an MTEXT string into styled runs, then into texts and rule lines placed around its
 * insertion point. The parser walks the string once, keeping a stack of styles for the brace
 * groups and collecting characters until a change of style or paragraph closes them as a run. The
 * layout then works in three passes: it fills lines by measured advance, gives each line a
 * baseline and a column going down from y = 0, and shifts the whole by the attachment point. The
 * last shift needs the total height, so nothing can be placed finally before every line has its
 * baseline.
 */
#include "MText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Text.h"
#include "Utf.h"

namespace cadctl::render {

using cadctl::AppendUtf8;
using cadctl::NextUtf8;

namespace {

// Reads up to the ';' ending a code's argument (or the end); returns the argument.
std::string_view Argument(std::string_view s, size_t& i) {
    const size_t start = i;
    size_t end = s.find(';', i);
    if (end == std::string_view::npos) end = s.size();
    // The ';' is consumed but is not part of the result. Without one the argument takes the rest
    // of the text and i ends at the end of the string.
    i = end < s.size() ? end + 1 : end;
    return s.substr(start, end - start);
}

// A numeric code's argument (\H2.5x; \C1; \W0.8;): the number, with a trailing 'x'
// where the code takes one, up to the ';' that ends it; a writer may leave the ';'
// out ("{\C1red}"), then the number ends at the first character that is not its.
std::string_view NumberArgument(std::string_view s, size_t& i) {
    // For "2.5x;ab" this returns "2.5x" and leaves i at 'a'; for "1red" it returns "1" and leaves
    // i at 'r'. With no number at all the result is empty, and the callers' fallback value
    // decides.
    const size_t start = i;
    size_t k = i;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == '.')) ++k;
    if (k < s.size() && (s[k] == 'x' || s[k] == 'X')) ++k;
    const std::string_view arg = s.substr(start, k - start);
    i = k < s.size() && s[k] == ';' ? k + 1 : k;
    return arg;
}

// The view is copied because strtod needs a terminated string. strtod stops at the first character
// it cannot use, so "0.8x" reads as 0.8; text without a number, or a value that is not finite,
// gives the fallback.
double Number(std::string_view v, double fallback) {
    std::string t(v);
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || !std::isfinite(d)) return fallback;
    return d;
}

// Single-pass parser. text_ holds the characters read since the last run was closed, all in the
// style on top of stack_, so any code that changes the style or the paragraph has to call Flush()
// first. The stack starts with the base style and is not emptied, which Style() relies on.
class Parser {
  public:
    Parser(std::string_view s, const MTextStyle& base) : s_(s) { stack_.push_back(base); }

    std::vector<MTextParagraph> Run() {
        paragraphs_.emplace_back();
        size_t i = 0;
        while (i < s_.size()) {
            const char c = s_[i];
            if (c == '{') {
                Flush();
                // The group starts with a copy of the surrounding style, so changes inside it end
                // with its brace. The cap keeps a long row of '{' from growing the stack without
                // limit.
                if (stack_.size() < 64) stack_.push_back(stack_.back());
                ++i;
            } else if (c == '}') {
                Flush();
                // The base style stays at the bottom, so a surplus '}' changes nothing.
                if (stack_.size() > 1) stack_.pop_back();
                ++i;
            } else if (c == '\\' && i + 1 < s_.size()) {
                // Code() reads the letter after the backslash, hence the length test; a backslash
                // that ends the text falls to the last branch and stays as a character.
                Code(i);
            } else if (c == '^' && i + 1 < s_.size() && s_[i + 1] == 'I') {
                text_ += '\t';  // caret notation for a tab
                i += 2;
            } else {
                text_ += c;
                ++i;
            }
        }
        // The last run has no code after it to close it. Even empty text yields one paragraph,
        // with no runs.
        Flush();
        // The paragraphs are moved out of the member, so a parser serves for one Run().
        return std::move(paragraphs_);
    }

  private:
    MTextStyle& Style() { return stack_.back(); }

    // Closes the collected text as a run in the current style; with nothing collected it adds no
    // run, so codes in a row leave no empty ones. The clear() is needed because a moved-from
    // string has an unspecified value.
    void Flush() {
        if (text_.empty()) return;
        MTextRun run;
        run.text = std::move(text_);
        run.style = Style();
        paragraphs_.back().runs.push_back(std::move(run));
        text_.clear();
    }

    // On entry i is at the backslash. It is moved past the letter at once, so each case finds i at
    // the start of its argument and has to leave it at the first character it did not use.
    void Code(size_t& i) {
        const char code = s_[i + 1];
        i += 2;
        switch (code) {
            case 'P':
            case 'X':  // the end of a dimension's first line
            case 'N':  // a column break
                // The pending text belongs to the paragraph that ends here, so it is closed before
                // the new one is added.
                Flush();
                paragraphs_.emplace_back();
                paragraphs_.back().align = align_;
                paragraphs_.back().columnBreak = code == 'N';
                return;
            case '~':
                // A no-break space in UTF-8, not the ' ' at which BreakPieces ends a word.
                text_ += "\xC2\xA0";
                return;
            case '\\':
            case '{':
            case '}':
                text_ += code;
                return;
            case 'L':
                Flush();
                Style().underline = true;
                return;
            case 'l':
                Flush();
                Style().underline = false;
                return;
            case 'O':
                Flush();
                Style().overline = true;
                return;
            case 'o':
                Flush();
                Style().overline = false;
                return;
            case 'K':
                Flush();
                Style().strike = true;
                return;
            case 'k':
                Flush();
                Style().strike = false;
                return;
            case 'U':
                // The test makes sure that the '+' and four more characters are there. "\U+00B0"
                // collects 0xB0, and i then moves 5 on, past the '+' and the digits.
                if (i + 4 < s_.size() + 0 && s_[i] == '+') {
                    size_t n = 0;
                    char32_t v = 0;
                    while (n < 4 && i + 1 + n < s_.size() &&
                           std::isxdigit(static_cast<unsigned char>(s_[i + 1 + n]))) {
                        const char h = s_[i + 1 + n];
                        v = v * 16 + static_cast<char32_t>(std::isdigit(static_cast<unsigned char>(h))
                                                               ? h - '0'
                                                               : (h | 0x20) - 'a' + 10);
                        ++n;
                    }
                    if (n == 4) {
                        AppendUtf8(text_, v);
                        i += 5;
                        return;
                    }
                }
                // Without '+' and four hex digits the code is put back as text; i has not moved,
                // so what follows is read as ordinary characters.
                text_ += "\\U";
                return;
            case 'f':
            case 'F': {
                Flush();
                std::string_view arg = Argument(s_, i);
                // In "Arial|b1|i0" the name ends at the first bar, bold is turned on and italic
                // off. A name without a bar leaves both as they were.
                const size_t bar = arg.find('|');
                std::string_view name = arg.substr(0, bar);
                Style().font = std::string(name);
                if (bar != std::string_view::npos) {
                    std::string_view rest = arg.substr(bar);
                    Style().bold = rest.find("|b1") != std::string_view::npos;
                    Style().italic = rest.find("|i1") != std::string_view::npos;
                }
                return;
            }
            case 'H': {
                Flush();
                std::string_view arg = NumberArgument(s_, i);
                // A trailing 'x' makes the number a factor of the current height: at height 2,
                // \H2.5x gives 5 and \H2.5 gives 2.5. Zero, negative, huge or missing numbers keep
                // the height.
                const bool relative = !arg.empty() && (arg.back() == 'x' || arg.back() == 'X');
                const double v = Number(relative ? arg.substr(0, arg.size() - 1) : arg, 0);
                if (v > 0 && v < 1e6) Style().height = relative ? Style().height * v : v;
                return;
            }
            case 'W': {
                Flush();
                const double v = Number(NumberArgument(s_, i), 0);
                if (v > 0 && v < 100) Style().widthFactor = v;
                return;
            }
            case 'Q': {
                Flush();
                const double v = Number(NumberArgument(s_, i), 0);
                // The limit stays clear of 90 degrees, where the tangent of the slant has no
                // bound. A missing number reads as 0, which passes the test and sets the text
                // upright.
                if (std::fabs(v) < 85) Style().oblique = v;
                return;
            }
            case 'C': {
                Flush();
                // The fallback of -1 lies outside the accepted range, so a code without a number
                // keeps the colour.
                const double v = Number(NumberArgument(s_, i), -1);
                if (v >= 0 && v <= 257) {
                    Style().aci = static_cast<int>(v);
                    // An index colour replaces a true colour set earlier in the group; \c, the
                    // other way round, leaves aci as it is.
                    Style().trueColor = -1;
                }
                return;
            }
            case 'c': {
                Flush();
                const double v = Number(NumberArgument(s_, i), -1);
                if (v >= 0 && v <= 0xFFFFFF) {
                    // Stored as B,G,R bytes in the number.
                    const auto n = static_cast<std::int32_t>(v);
                    // Swaps the outer two bytes and keeps the middle one: 255 (0x0000FF) becomes
                    // 0xFF0000.
                    Style().trueColor = ((n & 0xFF) << 16) | (n & 0xFF00) | ((n >> 16) & 0xFF);
                }
                return;
            }
            case 'S': {
                Flush();
                std::string_view arg = Argument(s_, i);
                // "1/2" gives the upper part "1", the lower part "2" and the kind '/'. Without a
                // separator the whole argument is the upper part and the lower stays empty, which
                // the layout sets as plain text.
                size_t sep = arg.find_first_of("/#^");
                MTextRun run;
                run.style = Style();
                run.stacked = true;
                if (sep == std::string_view::npos) {
                    run.text = std::string(arg);
                } else {
                    run.text = std::string(arg.substr(0, sep));
                    run.lower = std::string(arg.substr(sep + 1));
                    run.stackKind = arg[sep];
                }
                // Escaped separators inside the parts are kept as characters.
                for (std::string* part : {&run.text, &run.lower}) {
                    std::string clean;
                    for (size_t k = 0; k < part->size(); ++k) {
                        // The backslash is dropped and the character after it copied unseen, so
                        // "\\\\" keeps one backslash; a single one at the end of a part stays.
                        if ((*part)[k] == '\\' && k + 1 < part->size()) ++k;
                        clean += (*part)[k];
                    }
                    *part = clean;
                }
                paragraphs_.back().runs.push_back(std::move(run));
                return;
            }
            case 'p': {
                // Paragraph properties ("xqc", "xi-3,l3,t3,qr"): the alignment is drawn,
                // indents and tab stops are not.
                const std::string_view arg = Argument(s_, i);
                const size_t q = arg.find('q');
                if (q != std::string_view::npos && q + 1 < arg.size()) {
                    const char a = static_cast<char>(arg[q + 1] | 0x20);
                    // Setting bit 0x20 makes a letter lower case and leaves '*' unchanged, as it
                    // has that bit already. '*' goes back to the attachment's alignment, and
                    // letters other than c and r give 'l'.
                    align_ = a == 'c' ? 'c' : a == 'r' ? 'r' : a == '*' ? 0 : 'l';
                    // A paragraph that already has text keeps its alignment; the new one then
                    // begins with the next paragraph, through align_.
                    if (paragraphs_.back().runs.empty() && text_.empty()) paragraphs_.back().align = align_;
                }
                return;
            }
            case 'A':
            case 'T':
            case 'a':
                Argument(s_, i);  // vertical alignment, tracking: not drawn
                return;
            default:
                // An unknown code: its letter is dropped; a following argument stays text.
                return;
        }
    }

    std::string_view s_;
    std::vector<MTextStyle> stack_;
    std::vector<MTextParagraph> paragraphs_;
    std::string text_;
    char align_ = 0;
};

// Splits a run's text into pieces that a line may break after: a word with its trailing
// spaces, or one full-width character.
std::vector<std::string> BreakPieces(const std::string& text) {
    // The text is decoded to code points first, so that a piece cannot end inside a character.
    // "foo  bar" gives "foo  " and "bar".
    std::vector<std::string> pieces;
    std::string cur;
    std::u32string u;
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        if (!NextUtf8(text, i, cp)) {
            // An undecodable byte counts as U+FFFD; stepping over it keeps the loop moving.
            ++i;
            cp = 0xFFFD;
        }
        u += cp;
    }
    for (size_t k = 0; k < u.size(); ++k) {
        const char32_t c = u[k];
        std::string ch;
        AppendUtf8(ch, c);
        // The word collected so far is closed first, so a line may break on either side of a
        // full-width character.
        if (IsFullWidth(c)) {
            if (!cur.empty()) pieces.push_back(std::move(cur));
            cur.clear();
            pieces.push_back(ch);
            continue;
        }
        cur += ch;
        // A word ends at the last of its blanks, so a run of blanks stays with the word before it.
        if (c == ' ' && (k + 1 == u.size() || u[k + 1] != ' ')) {
            pieces.push_back(std::move(cur));
            cur.clear();
        }
    }
    if (!cur.empty()) pieces.push_back(std::move(cur));
    return pieces;
}

// A line while it is filled: x counts from the line's left end and y from its baseline, until the
// last pass of LayoutMText moves both. The width includes trail.
struct LineBuild {
    std::vector<PlacedText> texts;
    std::vector<PlacedLine> lines;
    double width = 0, height = 0;
    char align = 0;  // the paragraph's
    bool columnBreak = false;
    double trail = 0;  // the advance of the blanks the line ends with
};

}  // namespace

std::vector<MTextParagraph> ParseMText(std::string_view text, const MTextStyle& base) {
    return Parser(text, base).Run();
}

MTextColumnLayout ColumnsOf(const MTextGeom& m) {
    MTextColumnLayout c;
    // The negated comparison turns away a NaN width too. The count of 0 returned here tells
    // LayoutMText not to flow.
    if (!m.columnsInText || m.columnType == 0 || m.columnCount < 2 || !(m.columnWidth > 0)) return c;
    c.count = std::min(m.columnCount, 256);
    c.width = m.columnWidth;
    c.gutter = std::max(0.0, m.columnGutter);
    // Dynamic columns may each have a height; otherwise one defined height serves them all. With
    // neither, heights stays empty and only \N moves the text to the next column.
    if (m.columnType == 2 && !m.columnAutoHeight && !m.columnHeights.empty())
        c.heights = m.columnHeights;
    else if (m.definedHeight > 0)
        c.heights = {m.definedHeight};
    return c;
}

// Breaks the runs into lines, stacks the lines, then aligns and shifts them. Flowing columns
// replace the caller's wrapWidth with their own.
MTextLayout LayoutMText(const std::vector<MTextParagraph>& paragraphs, double wrapWidth, int attachment,
                        double lineSpacing, TextMeasure* measure, const MTextColumnLayout* columns) {
    const bool flow = columns && columns->count >= 2 && columns->width > 0;
    if (flow) wrapWidth = columns->width;
    // The result is for a text height of 1, so callers multiply by the height and the width
    // factor. A slant of more than 5 degrees is measured as italic.
    auto advance = [measure](std::string_view text, const MTextStyle& st) {
        return MeasuredAdvance(measure, text, st.font, st.bold, st.italic || std::fabs(st.oblique) > 5);
    };
    // Written as a negation so that NaN falls back to 1 as well.
    if (!(lineSpacing > 0.1 && lineSpacing < 10)) lineSpacing = 1;
    std::vector<LineBuild> lines;
    // Lines without runs have no height of their own; they get that of the first run in the text,
    // or 1 if there is none.
    double defaultHeight = 1;
    for (const MTextParagraph& p : paragraphs)
        for (const MTextRun& r : p.runs) {
            defaultHeight = r.style.height;
            goto found;
        }
found:
    for (const MTextParagraph& p : paragraphs) {
        lines.emplace_back();
        lines.back().align = p.align;
        lines.back().columnBreak = p.columnBreak;
        for (const MTextRun& r : p.runs) {
            const double h = r.style.height;
            if (r.stacked) {
                LineBuild& line = lines.back();
                // Both parts are set at 0.7 of the height and share the wider one's width. At
                // height 10 the parts are 7 high, with baselines at 4.5 and -3.5 and the bar at
                // 3.5. A stack stays on the current line without a wrapping test.
                const double small = r.lower.empty() ? h : h * 0.7;
                const double w = std::max(advance(r.text, r.style), advance(r.lower, r.style)) * small *
                                 r.style.widthFactor;
                MTextStyle st = r.style;
                st.height = small;
                if (r.lower.empty()) {
                    line.texts.push_back({{line.width, 0}, r.text, st, w});
                } else {
                    line.texts.push_back({{line.width, h * 0.45}, r.text, st, w});
                    line.texts.push_back({{line.width, -h * 0.35}, r.lower, st, w});
                    if (r.stackKind != '^')
                        line.lines.push_back(
                            {{line.width, h * 0.35}, {line.width + w, h * 0.35}, st.aci, st.trueColor});
                }
                line.width += w;
                line.trail = 0;
                line.height = std::max(line.height, h);
                continue;
            }
            for (const std::string& piece : BreakPieces(r.text)) {
                const double w = advance(piece, r.style) * h * r.style.widthFactor;
                // The blanks after a word may run past the wrapping width (as in CAD
                // programs): only the word has to fit.
                size_t inked = piece.size();
                while (inked > 0 && piece[inked - 1] == ' ') --inked;
                const double trail = inked == piece.size() ? 0
                                                           : w - advance(piece.substr(0, inked), r.style) *
                                                                     h * r.style.widthFactor;
                LineBuild* line = &lines.back();
                // The first piece of a line is placed even if it is too wide, or each such piece
                // would leave an empty line behind. With a wrapping width of 10 and 7 used, a
                // piece of 4 ending in a blank of 1 still fits, as 7 + 4 - 1 = 10. The small
                // factor absorbs rounding.
                if (wrapWidth > 0 && line->width > 0 && line->width + w - trail > wrapWidth * 1.0001) {
                    lines.emplace_back();
                    // The pointer has to be taken again, as adding a line may move the vector's
                    // storage.
                    line = &lines.back();
                    line->align = p.align;
                }
                // Pieces of one style on one line join into one text.
                PlacedText* last = line->texts.empty() ? nullptr : &line->texts.back();
                // A baseline off 0 marks a part of a fraction, which takes no further text. The
                // last test requires the previous text to end exactly where this piece starts, so
                // that nothing placed in between is covered.
                if (last && last->baseline.y == 0 && last->style.height == h &&
                    last->style.font == r.style.font && last->style.aci == r.style.aci &&
                    last->style.trueColor == r.style.trueColor &&
                    last->style.widthFactor == r.style.widthFactor &&
                    last->style.underline == r.style.underline && last->style.overline == r.style.overline &&
                    last->style.strike == r.style.strike && last->baseline.x + last->width == line->width) {
                    last->text += piece;
                    last->width += w;
                } else {
                    line->texts.push_back({{line->width, 0}, piece, r.style, w});
                }
                line->width += w;
                // Overwritten by each piece, so in the end it holds the blanks of the last one.
                line->trail = trail;
                line->height = std::max(line->height, h);
            }
        }
    }
    MTextLayout out;
    // Lines stack downwards from the top edge at y = 0, column after column.
    double y = 0;
    size_t column = 0;
    bool columnStart = true;
    std::vector<double> baselines;
    std::vector<size_t> lineColumn;
    // A result of 0 means no limit. Columns beyond the given heights repeat the last one.
    auto limit = [&](size_t c) {
        if (!flow || columns->heights.empty()) return 0.0;
        return columns->heights[std::min(c, columns->heights.size() - 1)];
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        LineBuild& l = lines[i];
        if (l.height <= 0) l.height = defaultHeight;
        // The first baseline lies one text height below the top, later ones 5/3 of the height
        // times the spacing: for height 3 and spacing 1 they are at -3 and -8.
        double step = columnStart ? l.height : l.height * 5.0 / 3.0 * lineSpacing;
        const bool full = !columnStart && limit(column) > 0 && -(y - step) > limit(column) * 1.0001;
        // The last column has no successor, so it takes all the remaining lines, whatever its
        // height.
        if (flow && !columnStart && (full || l.columnBreak) &&
            column + 1 < static_cast<size_t>(columns->count)) {
            ++column;
            y = 0;
            step = l.height;
        }
        y -= step;
        columnStart = false;
        baselines.push_back(y);
        lineColumn.push_back(column);
        out.width = std::max(out.width, l.width);
        // A third of the text height is added below the baseline for descenders. With columns the
        // deepest one counts.
        out.height = std::max(out.height, -y + l.height / 3);
    }
    // The code below reads lines.back(), which needs at least one line.
    if (lines.empty()) return out;
    if (!flow) out.height = -y + lines.back().height / 3;
    const double columnStep = flow ? columns->width + columns->gutter : 0;
    if (flow) out.width = columns->width * columns->count + columns->gutter * (columns->count - 1);
    const int a = std::clamp(attachment, 1, 9);
    // Attachment points count row by row from the top left: 6 gives column 2 and row 1, the middle
    // right.
    const int col = (a - 1) % 3, row = (a - 1) / 3;
    // The frame: as wide as the wrapping width (the widest line without one), placed
    // at the insertion point as the attachment's column says.
    const double frameWidth = wrapWidth > 0 ? wrapWidth : out.width;
    // The frame of all the columns is placed by its total width, while each line is aligned within
    // the width of one column, frameWidth.
    const double totalWidth = flow ? out.width : frameWidth;
    const double frameLeft = col == 0 ? 0 : col == 1 ? -totalWidth / 2 : -totalWidth;
    // The lines hang down from y = 0, so a middle attachment raises them by half the height and a
    // bottom one by all of it.
    const double dy = row == 0 ? 0 : row == 1 ? out.height / 2 : out.height;
    out.frameMin = {frameLeft, dy - out.height};
    out.frameMax = {frameLeft + totalWidth, dy};
    for (size_t i = 0; i < lines.size(); ++i) {
        LineBuild& l = lines[i];
        // Each line is aligned in the frame as its paragraph says, by default as the
        // attachment's column says.
        const char align = l.align ? l.align : col == 0 ? 'l' : col == 1 ? 'c' : 'r';
        const double inked = l.width - l.trail;  // blanks at the end take no place in alignment
        // In a frame 10 wide starting at 0, a line with 6 of ink starts at 0, 2 or 4 for left,
        // centred or right.
        const double lineX = align == 'l'   ? frameLeft
                             : align == 'c' ? frameLeft + (frameWidth - inked) / 2
                                            : frameLeft + frameWidth - inked;
        const double ox = lineX + columnStep * static_cast<double>(lineColumn[i]), oy = baselines[i] + dy;
        for (PlacedText& t : l.texts) {
            PlacedText placed = t;
            placed.baseline = {t.baseline.x + ox, t.baseline.y + oy};
            const double h = t.style.height;
            // The three rules take their distance from the run's own height and their length from
            // its full advance, blanks included.
            if (t.style.underline)
                out.lines.push_back({{placed.baseline.x, placed.baseline.y - h * 0.15},
                                     {placed.baseline.x + t.width, placed.baseline.y - h * 0.15},
                                     t.style.aci,
                                     t.style.trueColor});
            if (t.style.overline)
                out.lines.push_back({{placed.baseline.x, placed.baseline.y + h * 1.1},
                                     {placed.baseline.x + t.width, placed.baseline.y + h * 1.1},
                                     t.style.aci,
                                     t.style.trueColor});
            if (t.style.strike)
                out.lines.push_back({{placed.baseline.x, placed.baseline.y + h * 0.5},
                                     {placed.baseline.x + t.width, placed.baseline.y + h * 0.5},
                                     t.style.aci,
                                     t.style.trueColor});
            out.texts.push_back(std::move(placed));
        }
        // Fraction bars get the same shift as the texts of their line, which keeps them between
        // the two parts.
        for (PlacedLine& pl : l.lines)
            out.lines.push_back(
                {{pl.a.x + ox, pl.a.y + oy}, {pl.b.x + ox, pl.b.y + oy}, pl.aci, pl.trueColor});
    }
    return out;
}

}  // namespace cadctl::render
