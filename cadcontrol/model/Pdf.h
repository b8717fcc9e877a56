#pragma once
// A one-page vector PDF of a drawing as the screen draws it (every entity kind, fills,
// linetypes, lineweights; colours mapped for white paper): paths, and texts in a CID-keyed
// Chinese font (Adobe-GB1, UCS-2 encoding) with a ToUnicode map so that readers
// extract the text, Chinese included.
#include <string>

#include "Drawing.h"

namespace cadctl {

namespace render {
class TextMeasure;
}

struct PdfOptions {
    // Points; 0 chooses A4 or A3, landscape or portrait, from the drawing's proportions
    // and size.
    double pageWidth = 0;
    double pageHeight = 0;
    double margin = 28;
    bool includeTexts = true;
    render::TextMeasure* measure = nullptr;  // text advances; null: estimated
};

std::string WritePdf(const Drawing& drawing, const PdfOptions& options = PdfOptions());

}  // namespace cadctl
