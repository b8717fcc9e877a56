#pragma once
// Decoder of PNG images held in memory into 32-bit premultiplied BGRA pixels, the form
// the renderer draws. Portable (no Windows header), zlib for the image data. Handles
// every PNG colour type and bit depth, palettes with transparency, colour-key
// transparency and interlacing; ancillary chunks other than tRNS are skipped.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace duicore {

enum class PngStatus {
    Ok,
    NotPng,    // the bytes do not start with the PNG signature (another format)
    Damaged,   // a PNG, but truncated, with a bad checksum or invalid contents
    TooLarge,  // wider or higher than the decoder accepts, or out of memory
};

const char* PngStatusText(PngStatus status);

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    // Rows top to bottom, 4 bytes a pixel (blue, green, red, alpha), colours multiplied
    // by alpha; width * 4 bytes a row.
    std::vector<uint8_t> pixels;
};

// Largest width or height accepted.
constexpr uint32_t kMaxPngSide = 8192;

// How large an image the decoder accepts; beyond any bound it gives TooLarge before it
// allocates anything for the image.
struct PngLimits {
    uint32_t maxSide;    // width and height
    uint64_t maxPixels;  // width * height
    uint64_t maxBytes;   // the decoded pixels and the inflated rows together
};

// Images of the skin and files of the user's own.
constexpr PngLimits kDefaultPngLimits = {kMaxPngSide, 4096ull * 4096ull, 160ull << 20};
// Images that came from the network (pictures of users, sign-in codes): much smaller.
constexpr PngLimits kNetworkPngLimits = {2048, 2048ull * 2048ull, 48ull << 20};

bool LooksLikePng(const uint8_t* data, size_t size);

// Decodes a whole image. On any status but Ok `out` is left empty. Memory grows only as
// inflated image data arrives, and an image whose compressed data could not possibly
// fill it is refused (Damaged) at its header.
PngStatus DecodePng(const uint8_t* data, size_t size, PngImage& out,
                    const PngLimits& limits = kDefaultPngLimits);

}  // namespace duicore
