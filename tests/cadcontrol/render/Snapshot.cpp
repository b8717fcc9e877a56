// Draws a DXF file the way the control's window does into an offscreen bitmap and
// writes it as a 24-bit BMP:
//   cadcontrol_snapshot IN.dxf OUT.bmp [WIDTH HEIGHT [black|white [MINX MINY MAXX MAXY]]]
// The extents, when given, are fitted instead of the drawing's own (to line pictures up).
// Used to set the control's pictures beside other programs' renderings.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Dxf.h"
#include "Editor.h"
#include "View.h"
#include "WinPlatform.h"
#include "render/Scene.h"
#include "velmora/win/Owned.h"

// Turns one DXF file into one picture: the bytes are parsed into a Drawing, drawn through a memory
// DC onto a 32-bit bitmap whose pixels can be read directly, then repacked as BMP rows. Without
// extents RenderDrawing does the whole drawing step; with them the stages run here one by one,
// from display list to viewport to frame, so that the viewport can be fitted to the given box. The
// output file is opened last, so an earlier failure leaves it untouched. Exit code 2 means wrong
// usage, 1 a failure.
HINSTANCE g_module = GetModuleHandleW(nullptr);

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cadcontrol_snapshot IN.dxf OUT.bmp [WIDTH HEIGHT [black]]\n");
        return 2;
    }
    // Width and height count only as a pair: a width alone leaves 1200 by 900.
    const int w = argc > 4 ? _wtoi(argv[3]) : 1200, h = argc > 4 ? _wtoi(argv[4]) : 900;
    cadctl::Settings s;
    s.blackBackground = argc > 5 && std::wstring(argv[5]) == L"black";
    std::string bytes, error;
    WinPlatform files([] { return HWND(nullptr); }, [](bool) {});
    if (!files.ReadFile(ToUtf8(argv[1]), bytes, error)) {
        std::fprintf(stderr, "cannot read: %s\n", error.c_str());
        return 1;
    }
    cadctl::Drawing d;
    if (!cadctl::ReadDxf(bytes, d, error)) {
        std::fprintf(stderr, "not a drawing: %s\n", error.c_str());
        return 1;
    }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run top-down, so pixel (x, y) is at index y * w + x below.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    velmora::win::UniqueMemDc dc(CreateCompatibleDC(nullptr));
    velmora::win::UniqueBitmap bmp(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dc || !bmp) return 1;
    {
        velmora::win::SelectScope sel(dc.get(), bmp.get());
        RECT r = {0, 0, w, h};
        // All four extents are needed; with only one to three of them the other branch draws the
        // picture.
        if (argc > 9) {
            using namespace cadctl::render;
            SceneOptions so;
            so.measure = files.Measure();  // as the view lays texts out
            const DisplayList list = BuildScene(d, so);
            Viewport v;
            v.width = w;
            v.height = h;
            Box box;
            box.Add(Vec2{_wtof(argv[6]), _wtof(argv[7])});
            box.Add(Vec2{_wtof(argv[8]), _wtof(argv[9])});
            v.Fit(box);
            FrameOptions o;
            o.background = s.blackBackground ? 0x000000 : 0xFFFFFF;
            o.lineweights = s.lineweight;
            Frame frame;
            PrepareFrame(list, v, o, frame);
            velmora::win::UniqueBrush bg(
                CreateSolidBrush(s.blackBackground ? RGB(0, 0, 0) : RGB(255, 255, 255)));
            FillRect(dc.get(), &r, bg.get());
            DrawFrame(dc.get(), frame, POINT{0, 0}, static_cast<std::uint32_t*>(bits), w, h);
        } else {
            RenderDrawing(dc.get(), r, &d, s, false);
        }
        // GDI may still hold batched drawing calls; they must be finished before the bitmap's
        // memory is read directly.
        GdiFlush();
    }
    // Bottom-up 24-bit rows, padded to four bytes.
    const int stride = (w * 3 + 3) & ~3;
    // The file header takes 14 bytes and the info header 40; the zero fill also supplies the row
    // padding: 5 pixels take 15 bytes in a stride of 16.
    std::vector<unsigned char> out(54 + static_cast<size_t>(stride) * h, 0);
    auto put32 = [&](size_t at, unsigned v) {
        for (int k = 0; k < 4; ++k) out[at + k] = static_cast<unsigned char>(v >> (8 * k));
    };
    out[0] = 'B', out[1] = 'M';
    put32(2, static_cast<unsigned>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(w));
    put32(22, static_cast<unsigned>(h));
    out[26] = 1, out[28] = 24;
    const auto* px = static_cast<const unsigned*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned v = px[static_cast<size_t>(y) * w + x];
            // Row 0 is the top of the picture and goes last in the file, since the positive height
            // in the header means bottom-up rows.
            unsigned char* p = &out[54 + static_cast<size_t>(h - 1 - y) * stride + x * 3];
            p[0] = v & 255, p[1] = (v >> 8) & 255, p[2] = (v >> 16) & 255;
        }
    FILE* f = _wfopen(argv[2], L"wb");
    if (!f) return 1;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    std::printf("%zu entities\n", d.entities.size());
    return 0;
}
