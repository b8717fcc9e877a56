// The memory a DXF file takes in the 32-bit control: reads one file as the control
// does (one string of the file's size, then the reader) and prints the time and the
// process's peak working set and private bytes.
//   wine build/win/bench/cadcontrol/cadcontrol_dxf_read_memory.exe FILE
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchFiles.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cadcontrol_dxf_read_memory FILE\n");
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    double mb = 0;
    cadctl::Drawing d;
    if (!ReadDrawingFile(argv[1], d, &mb)) return 1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    std::printf(
        "%.1f MB, %zu entities, %.2f s, peak working set %.0f MB, private %.0f MB, entity %zu bytes\n", mb,
        d.entities.size(), s, pmc.PeakWorkingSetSize / 1048576.0, pmc.PrivateUsage / 1048576.0,
        sizeof(cadctl::Entity));
    return 0;
}
