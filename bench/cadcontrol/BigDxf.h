#pragma once
// The frame benchmarks' grid (BigDrawing.h) as DXF text, for the benchmarks that read
// or save a big file.
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The frame benchmarks' grid (BigDrawing.h) as a DXF file: an ENTITIES section of
// lines, circles, bulged LWPOLYLINEs and texts in seven colours.
std::string BigDxf(int n) {
    std::string s = "  0\nSECTION\n  2\nENTITIES\n";
    s.reserve(static_cast<size_t>(n) * 90);
    char buf[400];
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
    for (int i = 0; i < n; ++i) {
        const double x = (i % side) * 10.0, y = (i / side) * 10.0;
        const int color = 1 + i % 7;
        switch (i % 5) {
            case 0:
            case 1:
                std::snprintf(buf, sizeof buf,
                              "  0\nLINE\n  8\n0\n 62\n%d\n 10\n%g\n 20\n%g\n 11\n%g\n 21\n%g\n", color, x, y,
                              x + 8, y + 6);
                break;
            case 2:
                std::snprintf(buf, sizeof buf, "  0\nCIRCLE\n  8\n0\n 62\n%d\n 10\n%g\n 20\n%g\n 40\n3\n",
                              color, x + 4, y + 4);
                break;
            case 3:
                std::snprintf(
                    buf, sizeof buf,
                    "  0\nLWPOLYLINE\n  8\n0\n 62\n%d\n 90\n3\n 70\n0\n 10\n%g\n 20\n%g\n 10\n%g\n 20\n%g\n"
                    " 42\n0.4\n 10\n%g\n 20\n%g\n",
                    color, x, y, x + 6, y, x + 6, y + 6);
                break;
            default:
                std::snprintf(buf, sizeof buf,
                              "  0\nTEXT\n  8\n0\n 62\n%d\n 10\n%g\n 20\n%g\n 40\n1.5\n  1\nA-%d\n", color, x,
                              y + 1, i % 1000);
                break;
        }
        s += buf;
    }
    s += "  0\nENDSEC\n  0\nEOF\n";
    return s;
}

}  // namespace
