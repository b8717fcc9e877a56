#include "TextMeasure.h"

#include "View.h"

namespace {

// Texts are measured at this text height in pixels (the em is 1.35 of it, as drawn):
// large enough that hinting and rounding do not show in the ratio.
constexpr int kHeight = 200;

}  // namespace

GdiTextMeasure::GdiTextMeasure() : dc_(CreateCompatibleDC(nullptr)) {}

double GdiTextMeasure::Advance(std::string_view utf8, const std::string& font, bool bold, bool italic) {
    if (!dc_) return -1;
    std::string key(utf8);
    key += '\0';
    key += font;
    key += bold ? 'b' : '-';
    key += italic ? 'i' : '-';
    const auto hit = known_.find(key);
    if (hit != known_.end()) return hit->second;
    if (known_.size() > 200000) known_.clear();
    const std::wstring text = DrawnText(std::string(utf8));
    if (text.empty()) return 0;
    const std::wstring face = DrawnFace(font, text);
    auto& f = fonts_[std::make_tuple(face, bold, italic)];
    if (!f) f.reset(CreateDrawnFont(face, static_cast<int>(kHeight * 1.35 + 0.5), 0, 0, bold, italic));
    if (!f) return -1;
    velmora::win::SelectScope scope(dc_.get(), f.get());
    SIZE size = {};
    if (!GetTextExtentPoint32W(dc_.get(), text.c_str(), static_cast<int>(text.size()), &size)) return -1;
    return known_[key] = static_cast<double>(size.cx) / kHeight;
}
