/*
 * Turns an entity's colour index and optional true colour into the RGB value to draw, in two
 * stages. Resolve settles inheritance from layer and block and sends plain indices through AciRgb,
 * which has fixed entries at both ends of the palette and computes the hues between them.
 * OnBackground then applies what depends on the page, so one resolved ColorRef can serve several
 * backgrounds. No state is kept between calls.
 */
#include "Color.h"

#include <cmath>

namespace cadctl::render {

namespace {

Rgb Pack(int r, int g, int b) { return static_cast<Rgb>((r << 16) | (g << 8) | b); }

// Indices 10..249 are 24 hues of 15 degrees, each in five values; odd indices are the
// half-saturated form of the even one before them.
Rgb HueEntry(int aci) {
    static const int kValues[5] = {255, 165, 127, 76, 38};
    // Index 30 gives hue 30, sector 0.5 and so red 1, green 0.5, blue 0: at value 255 that is 255,
    // 127, 0. Index 31 averages each channel with the value and gives 255, 191, 127.
    const int hue = (aci / 10 - 1) * 15;
    const int step = aci % 10;
    const int v = kValues[step / 2];
    const double sector = hue / 60.0;
    const int i = static_cast<int>(sector);
    const double frac = sector - i;
    double r = 0, g = 0, b = 0;
    switch (i % 6) {
        case 0:
            r = 1, g = frac, b = 0;
            break;
        case 1:
            r = 1 - frac, g = 1, b = 0;
            break;
        case 2:
            r = 0, g = 1, b = frac;
            break;
        case 3:
            r = 0, g = 1 - frac, b = 1;
            break;
        case 4:
            r = frac, g = 0, b = 1;
            break;
        default:
            r = 1, g = 0, b = 1 - frac;
            break;
    }
    auto channel = [&](double c) {
        int even = static_cast<int>(std::floor(c * v));
        return step % 2 ? (even + v) / 2 : even;
    };
    return Pack(channel(r), channel(g), channel(b));
}

}  // namespace

Rgb AciRgb(int aci) {
    switch (aci) {
        case 1:
            return 0xFF0000;
        case 2:
            return 0xFFFF00;
        case 3:
            return 0x00FF00;
        case 4:
            return 0x00FFFF;
        case 5:
            return 0x0000FF;
        case 6:
            return 0xFF00FF;
        case 8:
            return 0x808080;
        case 9:
            return 0xC0C0C0;
        case 250:
            return 0x333333;
        case 251:
            return 0x505050;
        case 252:
            return 0x696969;
        case 253:
            return 0x828282;
        case 254:
            return 0xBEBEBE;
        case 255:
            return 0xFFFFFF;
        default:
            break;
    }
    // Index 7 has no case above and ends in the white below, like 0, negatives and anything over
    // 255.
    if (aci >= 10 && aci <= 249) return HueEntry(aci);
    return 0xFFFFFF;
}

ColorRef Resolve(int aci, std::int32_t trueColor, const ColorRef& layer, const ColorRef& block) {
    if (trueColor >= 0 && aci != kByLayer && aci != kByBlock) {
        ColorRef c;
        c.aci = aci;
        c.trueColor = trueColor & 0xFFFFFF;
        c.rgb = static_cast<Rgb>(c.trueColor);
        return c;
    }
    if (trueColor >= 0 && aci == kByLayer) {
        // A true colour without an index (some writers leave 62 out): the true colour wins.
        ColorRef c;
        c.aci = 0;
        c.trueColor = trueColor & 0xFFFFFF;
        c.rgb = static_cast<Rgb>(c.trueColor);
        return c;
    }
    // ByBlock with a true colour also gets here, since both branches above exclude it: the block's
    // colour wins.
    if (aci == kByLayer) return layer;
    if (aci == kByBlock) return block;
    ColorRef c;
    c.aci = aci < 0 ? -aci : aci;  // a negative layer colour means "layer off"; the colour stays
    // Tested after the sign is removed, so -7 counts as foreground too.
    c.foreground = c.aci == 7 || c.aci > 255;
    c.rgb = AciRgb(c.aci);
    return c;
}

Rgb OnBackground(const ColorRef& c, Rgb background, bool paper) {
    const auto lum = [](Rgb v) {
        return 0.299 * ((v >> 16) & 255) + 0.587 * ((v >> 8) & 255) + 0.114 * (v & 255);
    };
    const bool light = lum(background) > 128;
    if (c.foreground) return light ? 0x000000 : 0xFFFFFF;
    // The weights add up to 1, so white scores 255 and turns black, while pure yellow at about 226
    // stays.
    if (paper && lum(c.rgb) > 230) return 0x000000;
    return c.rgb;
}

}  // namespace cadctl::render
