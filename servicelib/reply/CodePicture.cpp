/*
 * Turns a text into a 25x25 module grid and writes such a grid as an uncompressed BMP.
 * MakeCodeGrid draws the finder squares and timing lines first and marks them in `fixed`; a
 * pseudo-random stream seeded from the text then fills the modules left unmarked.
 */
#include "CodePicture.h"

namespace sondrel {
namespace {

constexpr int kSize = 25;

// Covers -1..7 so that the 7x7 square also gets a light border one module wide. At a corner part
// of that border lies off the grid and is skipped: with ox = 18, x = 7 would be column 25.
void Finder(ModuleGrid& g, int ox, int oy, std::vector<uint8_t>& fixed) {
    for (int y = -1; y <= 7; ++y) {
        for (int x = -1; x <= 7; ++x) {
            const int px = ox + x, py = oy + y;
            if (px < 0 || py < 0 || px >= g.size || py >= g.size) continue;
            const bool ring = (x == 0 || x == 6 || y == 0 || y == 6) && x >= 0 && x <= 6 && y >= 0 && y <= 6;
            const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            const size_t i = static_cast<size_t>(py) * g.size + px;
            g.dark[i] = (ring || core) ? 1 : 0;
            fixed[i] = 1;
        }
    }
}

void PutLe(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

ModuleGrid MakeCodeGrid(const std::string& text) {
    ModuleGrid g;
    g.size = kSize;
    g.dark.assign(kSize * kSize, 0);
    std::vector<uint8_t> fixed(kSize * kSize, 0);
    Finder(g, 0, 0, fixed);
    Finder(g, kSize - 7, 0, fixed);
    Finder(g, 0, kSize - 7, fixed);
    // Indices 8 to 16 lie between the finder borders, so the lines don't overwrite them.
    for (int i = 8; i < kSize - 8; ++i) {  // timing lines
        g.dark[6 * kSize + i] = (i % 2 == 0);
        g.dark[i * kSize + 6] = (i % 2 == 0);
        fixed[6 * kSize + i] = fixed[i * kSize + 6] = 1;
    }
    // Data modules: a 32-bit FNV-1a state over the text drives a xorshift stream.
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    // Xorshift never leaves zero, which would make all data modules light.
    if (h == 0) h = 1;
    for (int i = 0; i < kSize * kSize; ++i) {
        // Skipping here doesn't advance the stream, so a change to the fixed area shifts the data
        // modules after it.
        if (fixed[i]) continue;
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        g.dark[i] = (h >> 7) & 1;
    }
    return g;
}

std::string EncodeGridBmp(const ModuleGrid& grid, int scale) {
    if (scale < 1) scale = 1;
    const int quiet = 2;
    const int side = (grid.size + 2 * quiet) * scale;
    // BMP rows are padded to a multiple of four bytes: at scale 1 the side is 29, and 87 bytes
    // become 88.
    const int rowBytes = ((side * 3) + 3) & ~3;
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes) * side;
    std::string out;
    out.reserve(54 + pixelBytes);
    out += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels.
    PutLe(out, 54 + pixelBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);  // BITMAPINFOHEADER
    PutLe(out, static_cast<uint32_t>(side), 4);
    PutLe(out, static_cast<uint32_t>(side), 4);  // positive: bottom-up
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, pixelBytes, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int row = side - 1; row >= 0; --row) {
        // At scale 4, pixel rows 8 to 11 give module row 0; rows 0 to 7 give negative values and
        // stay light.
        const int my = row / scale - quiet;
        std::string line;
        line.reserve(rowBytes);
        for (int col = 0; col < side; ++col) {
            const int mx = col / scale - quiet;
            const bool dark = mx >= 0 && my >= 0 && mx < grid.size && my < grid.size && grid.At(mx, my);
            const char v = dark ? static_cast<char>(0x1F) : static_cast<char>(0xFF);
            line.push_back(v);
            line.push_back(v);
            line.push_back(v);
        }
        line.resize(rowBytes, 0);
        out += line;
    }
    return out;
}

}  // namespace sondrel
