#pragma once
// The sign-in window's picture of its sign-in code: a square of dark and light modules
// in the manner of a QR code (three finder squares, timing lines, data modules spread
// from the code's bytes). It is a picture for the user to recognise, not a QR code a
// phone can read; the code itself is shown as text beside it.

#include <cstdint>
#include <string>
#include <vector>

namespace sondrel {

struct ModuleGrid {
    int size = 0;               // modules per side
    std::vector<uint8_t> dark;  // size*size, row-major, 1 = dark
    bool At(int x, int y) const { return dark[static_cast<size_t>(y) * size + x] != 0; }
};

// Always 25x25; the same text always gives the same grid.
ModuleGrid MakeCodeGrid(const std::string& text);

// A 24-bit bottom-up BMP file of the grid, `scale` pixels per module and a quiet zone of
// two modules around it.
std::string EncodeGridBmp(const ModuleGrid& grid, int scale);

}  // namespace sondrel
