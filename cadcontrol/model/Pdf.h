#pragma once
// A one-page vector PDF of a drawing: lines as paths, texts in a CID-keyed
// Chinese font (Adobe-GB1, UCS-2 encoding) with a ToUnicode map so that readers
// extract the text, Chinese included.
#include <string>

#include "Drawing.h"

namespace cadctl {

struct PdfOptions {
    double pageWidth = 842;  // points; A4 landscape
    double pageHeight = 595;
    double margin = 28;
    bool includeTexts = true;
};

std::string WritePdf(const Drawing& drawing, const PdfOptions& options = PdfOptions());

}  // namespace cadctl
