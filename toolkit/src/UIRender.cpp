// Drawing: colours, borders, text (GDI) and images (GDI+, PNG with alpha).

#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <velmora/win/Owned.h>
#include <velmora/win/SystemLibrary.h>

#include "png_decoder.h"

#include "internal.h"

namespace DuiLib {

// A decoded image: premultiplied 32-bit pixels in a DIB section, drawn with AlphaBlend
// where it is drawn at its own size; stretched or faded it is drawn by GDI+ (started
// then, not before), through a GDI+ bitmap over the same pixels.
struct LoadedImage {
    velmora::win::UniqueBitmap dib;  // top-down BGRA, colours multiplied by alpha
    void* bits = nullptr;            // the DIB's pixels
    int width = 0, height = 0;
    std::unique_ptr<Gdiplus::Bitmap> gdiplus;  // over `bits`, made when first needed
    FILETIME stamp = {0, 0};                   // files outside the skin: last write time
    ULONGLONG size = 0;
};

namespace {

ULONG_PTR g_gdiplusToken = 0;
bool g_gdiplusFailed = false;
duicore::PngLimits g_limits[2] = {duicore::kDefaultPngLimits, duicore::kNetworkPngLimits};

const duicore::PngLimits& LimitsFor(bool outsideSkin) { return g_limits[outsideSkin ? 1 : 0]; }
std::map<std::wstring, std::unique_ptr<LoadedImage>>* g_images = nullptr;

// GDI+ is loaded on first use (the program links it delay-loaded): a system without it
// gives a logged failure, and what needs it is not drawn.
bool EnsureGdiplus() {
    if (g_gdiplusToken) return true;
    if (g_gdiplusFailed) return false;
    if (!::LoadLibraryW(L"gdiplus.dll")) {  // kept loaded for the process
        g_gdiplusFailed = true;
        LogFailure(L"GDI+ cannot be loaded (%lu)", ::GetLastError());
        return false;
    }
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) != Gdiplus::Ok) {
        g_gdiplusToken = 0;
        g_gdiplusFailed = true;
        LogFailure(L"GDI+ did not start");
        return false;
    }
    return true;
}

std::map<std::wstring, std::unique_ptr<LoadedImage>>& Images() {
    if (!g_images) g_images = new std::map<std::wstring, std::unique_ptr<LoadedImage>>();
    return *g_images;
}

// A top-down 32-bit DIB section of w x h for `img`.
bool MakeDib(LoadedImage& img, int w, int h) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    img.dib.reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &img.bits, nullptr, 0));
    if (!img.dib || !img.bits) {
        img.dib.reset();
        img.bits = nullptr;
        return false;
    }
    img.width = w;
    img.height = h;
    return true;
}

// Decodes image bytes into `img`. PNGs (every skin image) are decoded here; other
// formats, and PNGs this decoder finds damaged, go through GDI+'s codecs, which are much
// slower to start.
bool Decode(const std::string& bytes, const duicore::PngLimits& limits, LoadedImage& img) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (duicore::LooksLikePng(data, bytes.size())) {
        duicore::PngImage image;
        duicore::PngStatus status = duicore::DecodePng(data, bytes.size(), image, limits);
        if (status == duicore::PngStatus::Ok) {
            if (!MakeDib(img, static_cast<int>(image.width), static_cast<int>(image.height))) return false;
            std::memcpy(img.bits, image.pixels.data(), image.pixels.size());
            return true;
        }
        if (status == duicore::PngStatus::TooLarge) {
            LogFailure(L"PNG image: %hs", duicore::PngStatusText(status));  // no other decoder tries it
            return false;
        }
        LogFailure(L"PNG image: %hs; trying the system codecs", duicore::PngStatusText(status));
    }
    if (!EnsureGdiplus()) return false;
    if (!velmora::win::SystemLibraryHas(L"shlwapi.dll", {"SHCreateMemStream"})) return false;  // delay-loaded
    auto stream = velmora::win::ComPtr<IStream>::Adopt(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
    if (!stream) return false;
    // The decoded bitmap reads from the stream: it goes first.
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream.get()));
    if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok) return false;
    UINT w = decoded->GetWidth(), h = decoded->GetHeight();
    if (w == 0 || h == 0 || w > duicore::kMaxPngSide || h > duicore::kMaxPngSide || w > limits.maxSide ||
        h > limits.maxSide || static_cast<uint64_t>(w) * h > limits.maxPixels ||
        static_cast<uint64_t>(w) * h * 4 > limits.maxBytes)
        return false;
    if (!MakeDib(img, static_cast<int>(w), static_cast<int>(h))) return false;
    // Converted to premultiplied BGRA straight into the DIB.
    Gdiplus::Rect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    Gdiplus::BitmapData into = {};
    into.Width = w;
    into.Height = h;
    into.Stride = static_cast<INT>(w * 4);
    into.PixelFormat = PixelFormat32bppPARGB;
    into.Scan0 = img.bits;
    if (decoded->LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                          PixelFormat32bppPARGB, &into) != Gdiplus::Ok) {
        img.dib.reset();
        img.bits = nullptr;
        return false;
    }
    decoded->UnlockBits(&into);
    return true;
}

// The GDI+ view of an image's pixels, for stretched and faded drawing.
Gdiplus::Bitmap* GdiplusView(LoadedImage& img) {
    if (img.gdiplus) return img.gdiplus.get();
    if (!EnsureGdiplus()) return nullptr;
    img.gdiplus.reset(new Gdiplus::Bitmap(img.width, img.height, img.width * 4, PixelFormat32bppPARGB,
                                          static_cast<BYTE*>(img.bits)));
    if (img.gdiplus->GetLastStatus() != Gdiplus::Ok) img.gdiplus.reset();
    return img.gdiplus.get();
}

bool FileStamp(const std::wstring& path, FILETIME& stamp, ULONGLONG& size) {
    WIN32_FILE_ATTRIBUTE_DATA fad;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &fad)) return false;
    stamp = fad.ftLastWriteTime;
    size = (static_cast<ULONGLONG>(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
    return true;
}

}  // namespace

LoadedImage* GetSkinImage(const std::wstring& file) {
    if (file.empty()) return nullptr;
    bool external = duicore::IsAbsolutePath(file);
    FILETIME stamp = {0, 0};
    ULONGLONG size = 0;
    if (external && !FileStamp(file, stamp, size)) return nullptr;
    auto& images = Images();
    auto it = images.find(file);
    if (it != images.end()) {
        LoadedImage* img = it->second.get();
        if (!external) return img->dib ? img : nullptr;
        // A file outside the skin may be rewritten (a downloaded picture): reload then.
        if (img->dib && ::CompareFileTime(&img->stamp, &stamp) == 0 && img->size == size) return img;
    }
    auto img = std::make_unique<LoadedImage>();
    img->stamp = stamp;
    img->size = size;
    std::string bytes;
    if (CPaintManagerUI::LoadSkinFile(file.c_str(), bytes)) {
        if (!Decode(bytes, LimitsFor(external), *img))
            LogFailure(L"image \"%ls\" cannot be decoded", file.c_str());
    }
    LoadedImage* raw = img.get();
    images[file] = std::move(img);  // a failure is remembered too: no retry per paint
    return raw->dib ? raw : nullptr;
}

ImageLimits CPaintManagerUI::GetImageLimits(bool outsideSkin) {
    const duicore::PngLimits& l = LimitsFor(outsideSkin);
    return ImageLimits{l.maxSide, static_cast<UINT>(l.maxPixels), static_cast<UINT>(l.maxBytes)};
}

void CPaintManagerUI::SetImageLimits(bool outsideSkin, const ImageLimits& limits) {
    g_limits[outsideSkin ? 1 : 0] = duicore::PngLimits{limits.maxSide, limits.maxPixels, limits.maxBytes};
}

CDuiString ImageFileDescription(const wchar_t* file, const wchar_t* dest) {
    std::wstring d = duicore::QuoteImageFile(file ? file : L"");
    if (dest && *dest) {
        d += L" dest='";
        d += dest;
        d += L"'";
    }
    return CDuiString(d);
}

void ShutdownGdiplus() {
    delete g_images;  // GDI+ views of the images before GDI+ ends
    g_images = nullptr;
    if (!g_gdiplusToken) return;
    Gdiplus::GdiplusShutdown(g_gdiplusToken);
    g_gdiplusToken = 0;
}

void FillColor(HDC dc, const RECT& rc, DWORD argb) {
    BYTE alpha = static_cast<BYTE>(argb >> 24);
    if (alpha == 0 || rc.right <= rc.left || rc.bottom <= rc.top) return;
    if (alpha == 255 || !EnsureGdiplus()) {
        velmora::win::UniqueBrush brush(::CreateSolidBrush(ToColorRef(argb)));
        if (brush) ::FillRect(dc, &rc, brush.get());
        return;
    }
    Gdiplus::Graphics g(dc);
    Gdiplus::SolidBrush brush{Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb))};
    g.FillRectangle(&brush, static_cast<INT>(rc.left), static_cast<INT>(rc.top),
                    static_cast<INT>(rc.right - rc.left), static_cast<INT>(rc.bottom - rc.top));
}

void DrawBorder(HDC dc, const RECT& rc, DWORD argb, int size) {
    if (size <= 0 || (argb >> 24) == 0) return;
    RECT top = {rc.left, rc.top, rc.right, rc.top + size};
    RECT bottom = {rc.left, rc.bottom - size, rc.right, rc.bottom};
    RECT left = {rc.left, rc.top + size, rc.left + size, rc.bottom - size};
    RECT right = {rc.right - size, rc.top + size, rc.right, rc.bottom - size};
    FillColor(dc, top, argb);
    FillColor(dc, bottom, argb);
    FillColor(dc, left, argb);
    FillColor(dc, right, argb);
}

int ImageScaleFor(UINT dpi) {
    // The nearest rendering; half way between two, the larger (drawn smaller it stays sharp).
    static const int kScales[] = {100, 125, 150, 200};
    const int percent = static_cast<int>(dpi) * 100 / 96;
    int best = kScales[0];
    for (int s : kScales)
        if (std::abs(s - percent) <= std::abs(best - percent)) best = s;
    return best;
}

std::wstring ScaledImageName(const std::wstring& file, int percent) {
    if (percent == 100) return file;
    const size_t slash = file.find_last_of(L"\\/");
    size_t dot = file.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) dot = file.size();
    return file.substr(0, dot) + L"@" + std::to_wstring(percent) + file.substr(dot);
}

namespace {

// The skin's rendering of `file` for `dpi` and its scale in percent: the file itself at
// 100 %, for files outside the skin, and where the skin has no such rendering.
std::pair<std::wstring, int> RenderingFor(const std::wstring& file, UINT dpi) {
    const int percent = ImageScaleFor(dpi);
    if (percent == 100 || duicore::IsAbsolutePath(file)) return {file, 100};
    static std::map<std::wstring, bool> present;  // UI thread only; the skin does not change
    std::wstring scaled = ScaledImageName(file, percent);
    auto it = present.find(scaled);
    if (it == present.end()) it = present.emplace(scaled, SkinFileExists(scaled)).first;
    return it->second ? std::make_pair(scaled, percent) : std::make_pair(file, 100);
}

}  // namespace

bool DrawImageDescription(HDC dc, const RECT& control, const std::wstring& description, UINT dpi) {
    if (description.empty()) return false;
    auto desc = duicore::ParseImageDescription(description);
    if (!desc || desc->file.empty()) return false;
    const auto [file, percent] = RenderingFor(desc->file, dpi);
    LoadedImage* img = GetSkinImage(file);
    if (!img) return false;
    auto px = [dpi](int v) { return dpi == 96 ? v : ::MulDiv(v, static_cast<int>(dpi), 96); };
    RECT dst = control;
    if (desc->dest) {
        dst.left = control.left + px(desc->dest->left);
        dst.top = control.top + px(desc->dest->top);
        dst.right = control.left + px(desc->dest->right);
        dst.bottom = control.top + px(desc->dest->bottom);
    }
    if (dst.right <= dst.left || dst.bottom <= dst.top) return false;
    INT sx = 0, sy = 0, sw = img->width, sh = img->height;
    if (desc->source) {
        // The source rectangle names pixels of the image at 100 %.
        auto at = [percent](int v) { return percent == 100 ? v : ::MulDiv(v, percent, 100); };
        sx = at(desc->source->left);
        sy = at(desc->source->top);
        sw = at(desc->source->right) - sx;
        sh = at(desc->source->bottom) - sy;
        if (sw <= 0 || sh <= 0) return false;
    }
    const INT dw = static_cast<INT>(dst.right - dst.left), dh = static_cast<INT>(dst.bottom - dst.top);
    // At its own size, from inside the image and without fading (every skin image at
    // 100 %): a straight blend of the premultiplied pixels, no GDI+.
    if (dw == sw && dh == sh && desc->fade == 255 && sx >= 0 && sy >= 0 && sx + sw <= img->width &&
        sy + sh <= img->height) {
        velmora::win::UniqueMemDc mem(::CreateCompatibleDC(dc));
        if (!mem) return false;
        velmora::win::SelectScope selected(mem.get(), img->dib.get());
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // gdi32's own name of AlphaBlend: msimg32.dll only forwards to it.
        return ::GdiAlphaBlend(dc, dst.left, dst.top, dw, dh, mem.get(), sx, sy, sw, sh, blend) != FALSE;
    }
    Gdiplus::Bitmap* bmp = GdiplusView(*img);
    if (!bmp) return false;
    Gdiplus::Graphics g(dc);
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    Gdiplus::Rect target(static_cast<INT>(dst.left), static_cast<INT>(dst.top), dw, dh);
    Gdiplus::ImageAttributes attrs;
    attrs.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    if (desc->fade < 255) {
        Gdiplus::ColorMatrix m = {{{1, 0, 0, 0, 0},
                                   {0, 1, 0, 0, 0},
                                   {0, 0, 1, 0, 0},
                                   {0, 0, 0, desc->fade / 255.0f, 0},
                                   {0, 0, 0, 0, 1}}};
        attrs.SetColorMatrix(&m);
    }
    return g.DrawImage(bmp, target, sx, sy, sw, sh, Gdiplus::UnitPixel, &attrs) == Gdiplus::Ok;
}

void DrawTextIn(HDC dc, HFONT font, const std::wstring& text, RECT rc, DWORD argb, UINT format) {
    if (text.empty()) return;
    velmora::win::SelectScope selected(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ToColorRef(argb));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
}

}  // namespace DuiLib
