// A pan frame of a 100k-entity drawing under Wine (or Windows), as the view draws it:
// preparing the frame and drawing it with GDI into the back buffer. Beside it the
// anchor: the same primitives drawn with one GDI call each, without index, culling or
// level of detail.   cadcontrol_pan_bench.exe [entities]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BigDrawing.h"
#include "View.h"
#include "render/Scene.h"
#include "velmora/win/Owned.h"

// GetModuleHandleW(nullptr) returns the handle of the running executable. The variable stands
// outside the unnamed namespace, so other translation units can link to it by name.
HINSTANCE g_module = GetModuleHandleW(nullptr);

namespace {

// Time in milliseconds. The counter's frequency is read once, on the first call. Multiplying by
// 1000.0 first keeps the division in floating point: at 10,000,000 ticks a second, 25,000 ticks
// come out as 2.5 ms rather than 2.
double Now() {
    static LARGE_INTEGER f = [] {
        LARGE_INTEGER v;
        QueryPerformanceFrequency(&v);
        return v;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000.0 / f.QuadPart;
}

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper of the two middle values: 20 samples give index 10, the eleventh smallest. The vector must
// not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace cadctl::render;
    const int n = argc > 1 ? _wtoi(argv[1]) : 100000;
    const int w = 1280, h = 800;
    const DisplayList list = BuildScene(Big(n));
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down: the first row in memory is the top row of the
    // picture, as in device coordinates.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    velmora::win::UniqueMemDc dc(CreateCompatibleDC(nullptr));
    // GDI draws into the same memory that bits points to, which lets DrawFrame take both the
    // device context and the raw pixels. The bitmap owns that memory, so bits is valid while bmp
    // lives.
    velmora::win::UniqueBitmap bmp(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    velmora::win::SelectScope sel(dc.get(), bmp.get());
    velmora::win::UniqueBrush white(CreateSolidBrush(RGB(255, 255, 255)));
    const RECT all = {0, 0, w, h};

    struct Level {
        const char* name;
        double zoom;
    };
    std::printf("%d entities, %dx%d, median of 20 pan frames (ms)\n", n, w, h);
    std::printf("%-10s %10s %10s %10s\n", "view", "prepare", "frame", "anchor");
    for (const Level& level : {Level{"whole", 1}, Level{"x4", 4}, Level{"x30", 30}}) {
        Viewport v;
        v.width = w;
        v.height = h;
        v.Fit(list.bounds);
        v.ZoomAt({w / 2.0, h / 2.0}, level.zoom);
        Frame frame;
        FrameOptions o;
        o.background = 0xFFFFFF;
        std::vector<double> prepare, total, anchor;
        for (int i = 0; i < 20; ++i) {
            // The pan happens before the clock starts, so its cost is not counted, yet each round
            // prepares a different view.
            v.Pan(7, 3);
            const double t0 = Now();
            PrepareFrame(list, v, o, frame);
            const double t1 = Now();
            FillRect(dc.get(), &all, white.get());
            DrawFrame(dc.get(), frame, POINT{0, 0}, static_cast<std::uint32_t*>(bits), w, h);
            // GDI may batch calls, so without the flush some drawing could finish after t2 was
            // read.
            GdiFlush();
            const double t2 = Now();
            prepare.push_back(t1 - t0);
            // Counted from t0, so the "frame" column includes the "prepare" column.
            total.push_back(t2 - t0);
        }
        // The anchor: every polyline of the display list, one Polyline call each.
        std::vector<POINT> pts;
        velmora::win::UniquePen pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
        velmora::win::SelectScope p(dc.get(), pen.get());
        for (int i = 0; i < 5; ++i) {
            v.Pan(7, 3);
            const double t0 = Now();
            // Clearing the background is timed here as it is in the frame loop, so both columns
            // carry that cost.
            FillRect(dc.get(), &all, white.get());
            for (const Prim& pr : list.prims) {
                if (pr.kind != PrimKind::kStroke) continue;
                pts.clear();
                for (std::uint32_t k = 0; k < pr.count; ++k) {
                    const Vec2 d = v.ToDevice(list.points[pr.first + k]);
                    // The cast truncates towards zero: 12.9 becomes 12.
                    pts.push_back({static_cast<LONG>(d.x), static_cast<LONG>(d.y)});
                }
                Polyline(dc.get(), pts.data(), static_cast<int>(pts.size()));
            }
            GdiFlush();
            anchor.push_back(Now() - t0);
        }
        std::printf("%-10s %10.1f %10.1f %10.1f\n", level.name, Median(prepare), Median(total),
                    Median(anchor));
    }
    return 0;
}
