// The memory of the view's display list in the 32-bit control, beside its anchors (the
// file's size and the memory the drawing model takes): writes a DXF file of N entities
// (the frame benchmarks' grid of lines, circles, bulged polylines and texts), reads
// it as the control does, builds the display list as the view does, and prints the
// process's private bytes and peak working set after each step.
//   wine build/win/bench/cadcontrol/cadcontrol_display_list_memory.exe [N] [FILE]
// (N defaults to 1,000,000; FILE, the DXF file written and read, to one in %TEMP%.)
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BenchFiles.h"
#include "BigDxf.h"
#include "render/Scene.h"

namespace {

struct Memory {
    double privateMb, peakMb;
};

// Private bytes as the committed private pages of the address space (Wine reports no
// PrivateUsage), and the peak working set.
Memory Now() {
    size_t committed = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (const char* p = nullptr; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) committed += mbi.RegionSize;
        const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= p) break;
        p = next;
    }
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return {committed / 1048576.0, pmc.PeakWorkingSetSize / 1048576.0};
}

void Print(const char* step, const Memory& m, double seconds) {
    std::printf("%-28s private %7.1f MB   peak working set %7.1f MB   %6.2f s\n", step, m.privateMb, m.peakMb,
                seconds);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int n = argc > 1 ? _wtoi(argv[1]) : 1000000;
    const std::wstring path = BenchFilePath(argc, argv, 2, L"velmora-display-list-memory.dxf");
    if (n <= 0) {
        std::fprintf(stderr, "usage: cadcontrol_display_list_memory [N] [FILE]\n");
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
    const Memory start = Now();
    Print("before reading", start, 0);

    auto t = Clock::now();
    double fileMb = 0;
    cadctl::Drawing d;
    if (!ReadDrawingFile(path, d, &fileMb)) return 1;
    const Memory read = Now();
    Print("read (file bytes + model)", read, seconds(t));

    t = Clock::now();
    cadctl::render::SceneStats stats;
    cadctl::render::DisplayList list = cadctl::render::BuildScene(d, cadctl::render::SceneOptions(), &stats);
    const Memory built = Now();
    Print("display list built", built, seconds(t));

    const double listMb = list.MemoryBytes() / 1048576.0;
    const size_t entities = d.entities.size();
    std::printf("\n%zu entities, file %.1f MB (%.0f bytes per entity)\n", entities, fileMb,
                fileMb * 1048576.0 / entities);
    std::printf("model + file bytes: %.1f MB private (%.0f bytes per entity, sizeof(Entity) %zu)\n",
                read.privateMb - start.privateMb, (read.privateMb - start.privateMb) * 1048576.0 / entities,
                sizeof(cadctl::Entity));
    std::printf("display list: %.1f MB by its own count (%.0f bytes per entity), %.1f MB private growth\n",
                listMb, listMb * 1048576.0 / entities, built.privateMb - read.privateMb);
    std::printf("  %zu primitives (%zu bytes each), %zu points (%zu bytes), %zu texts (%zu bytes + text)\n",
                list.prims.size(), sizeof(cadctl::render::Prim), list.points.size(),
                sizeof(cadctl::render::Vec2), list.texts.size(), sizeof(cadctl::render::TextItem));
    std::printf("peak working set %.1f MB\n", built.peakMb);
    DeleteFileW(path.c_str());
    return 0;
}
