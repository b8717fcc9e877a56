#pragma once
// Text advances measured with GDI in the faces the view draws with, handed to the
// drawing's layout while the display list is built (screen, printing, PDF).
#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "render/Text.h"
#include "velmora/win/Owned.h"

class GdiTextMeasure : public cadctl::render::TextMeasure {
  public:
    GdiTextMeasure();
    // -1 when GDI gives no answer (the layout then estimates).
    double Advance(std::string_view utf8, const std::string& font, bool bold, bool italic) override;

  private:
    velmora::win::UniqueMemDc dc_;
    std::map<std::tuple<std::wstring, bool, bool>, velmora::win::UniqueFont> fonts_;
    // Drawings repeat their texts (labels, dimension values): each is asked once.
    std::unordered_map<std::string, double> known_;
};
