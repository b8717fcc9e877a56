// Saving a big drawing with an added entity writes its extents: their cost in the
// 32-bit control, beside the anchor (the extents as the bounds of a whole display
// list, as saving found them before). Writes a DXF file of N entities (the frame
// benchmarks' grid), reads it as the control does, adds a line, then prints the time
// and the peak working set of: the extents without a display list, the anchor, and
// the whole save (the file's text).
//   wine build/win/bench/cadcontrol/cadcontrol_save_extents.exe [N] [FILE]
// (N defaults to 1,000,000; FILE, the DXF file written and read, to one in %TEMP%.)
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchFiles.h"
#include "BigDxf.h"
#include "render/Scene.h"

namespace {

double PeakMb() {
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return pmc.PeakWorkingSetSize / 1048576.0;
}

void Print(const char* step, double seconds, double peakBefore, const cadctl::render::Box& b) {
    std::printf("%-34s %6.2f s   peak working set +%7.1f MB   box (%g, %g)-(%g, %g)\n", step, seconds,
                PeakMb() - peakBefore, b.minX, b.minY, b.maxX, b.maxY);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int n = argc > 1 ? _wtoi(argv[1]) : 1000000;
    const std::wstring path = BenchFilePath(argc, argv, 2, L"velmora-save-extents.dxf");
    if (n <= 0) {
        std::fprintf(stderr, "usage: cadcontrol_save_extents [N] [FILE]\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    {
        std::ofstream out(path.c_str(), std::ios::binary);
        out << BigDxf(n);
        if (!out) return 1;
    }
    cadctl::Drawing d;
    if (!ReadDrawingFile(path, d)) return 1;
    d.entities.push_back(cadctl::Entity::MakeLine({-50, -50, 0}, {-40, -45, 0}));
    std::printf("%zu entities read and one added; peak working set %.1f MB\n", d.entities.size(), PeakMb());

    // The new way first: the peak working set only grows.
    double peak = PeakMb();
    auto t = Clock::now();
    const cadctl::render::Box walked = cadctl::render::DrawnExtents(d);
    Print("extents without a display list", seconds(t), peak, walked);

    peak = PeakMb();
    t = Clock::now();
    {
        const cadctl::render::DisplayList list = cadctl::render::BuildScene(d);
        Print("anchor: bounds of a display list", seconds(t), peak, list.bounds);
    }

    peak = PeakMb();
    t = Clock::now();
    const std::string saved = cadctl::WriteDxf(d);
    std::printf("%-34s %6.2f s   peak working set +%7.1f MB   %.1f MB written\n", "whole save (file text)",
                seconds(t), PeakMb() - peak, saved.size() / 1048576.0);
    DeleteFileW(path.c_str());
    return 0;
}
