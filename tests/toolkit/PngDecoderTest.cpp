// The toolkit's PNG decoder against ImageMagick: images in every colour type, bit depth,
// filter type and interlacing (written by make_png_fixtures.py's encoder and by
// ImageMagick itself) must decode to the pixels ImageMagick reads from them; damaged and
// invalid images must give their status, never a crash (the tests run under ASan and
// UBSan natively).

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "png_decoder.h"

using duicore::DecodePng;
using duicore::PngImage;
using duicore::PngLimits;
using duicore::PngStatus;

// The largest single allocation of the program since it was last reset: the decoder must
// not allocate for an image its data cannot fill.
static std::atomic<size_t> g_largestAllocation{0};

void* operator new(size_t size) {
    size_t seen = g_largestAllocation.load();
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {}
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

std::string FixturePath(const std::string& name) { return std::string(TOOLKIT_FIXTURES) + "/png/" + name; }

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::vector<std::string>> ReadTable(const std::string& name) {
    std::ifstream f(FixturePath(name));
    EXPECT_TRUE(f.good()) << name;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

PngStatus Decode(const std::vector<uint8_t>& bytes, PngImage& image) {
    return DecodePng(bytes.data(), bytes.size(), image);
}

const char* Name(PngStatus s) {
    switch (s) {
        case PngStatus::Ok:
            return "Ok";
        case PngStatus::NotPng:
            return "NotPng";
        case PngStatus::Damaged:
            return "Damaged";
        case PngStatus::TooLarge:
            return "TooLarge";
    }
    return "?";
}

TEST(PngDecoder, DecodesEveryFormLikeImageMagick) {
    auto table = ReadTable("good.txt");
    ASSERT_GE(table.size(), 30u);
    for (const auto& row : table) {
        SCOPED_TRACE(row[0]);
        PngImage image;
        ASSERT_EQ(Decode(ReadFile(FixturePath("good/" + row[0] + ".png")), image), PngStatus::Ok);
        ASSERT_EQ(image.width, static_cast<uint32_t>(std::stoul(row[1])));
        ASSERT_EQ(image.height, static_cast<uint32_t>(std::stoul(row[2])));
        std::vector<uint8_t> rgba = ReadFile(FixturePath("good/" + row[0] + ".rgba"));
        ASSERT_EQ(rgba.size(), image.pixels.size());
        int wrong = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            uint8_t a = rgba[i + 3];
            auto pm = [a](uint8_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
            const uint8_t expected[4] = {pm(rgba[i + 2]), pm(rgba[i + 1]), pm(rgba[i]), a};
            for (int c = 0; c < 4; ++c) {
                if (image.pixels[i + c] != expected[c] && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << i / 4 << " byte " << c << ": " << int(image.pixels[i + c])
                                  << " instead of " << int(expected[c]);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    PutBE32(out, static_cast<uint32_t>(body.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, static_cast<uint32_t>(crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start))));
}

TEST(PngDecoder, SixteenBitSamplesKeepTheirHighByte) {
    // One row of four grey+alpha pixels: (0x12AB, 0xFF01), (0x0080, 0x7FFF), ...
    const uint16_t samples[8] = {0x12AB, 0xFF01, 0x8000, 0x80FF, 0xFFFF, 0x00FF, 0x01FE, 0xFFFF};
    std::vector<uint8_t> raw = {0};
    for (uint16_t s : samples) {
        raw.push_back(static_cast<uint8_t>(s >> 8));
        raw.push_back(static_cast<uint8_t>(s));
    }
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", {0, 0, 0, 4, 0, 0, 0, 1, 16, 4, 0, 0, 0});
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    PngImage image;
    ASSERT_EQ(Decode(png, image), PngStatus::Ok);
    ASSERT_EQ(image.width, 4u);
    // grey, alpha -> premultiplied B, G, R, A
    const uint8_t expected[16] = {0x12, 0x12, 0x12, 0xFF, 0x40, 0x40, 0x40, 0x80,
                                  0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.end()),
              std::vector<uint8_t>(expected, expected + 16));
}

TEST(PngDecoder, DamagedAndInvalidImagesGiveTheirStatus) {
    auto table = ReadTable("bad.txt");
    ASSERT_GE(table.size(), 20u);
    for (const auto& row : table) {
        SCOPED_TRACE(row[0]);
        PngImage image;
        PngStatus status = Decode(ReadFile(FixturePath("bad/" + row[0] + ".png")), image);
        EXPECT_STREQ(Name(status), row[1].c_str());
        if (status != PngStatus::Ok) {
            EXPECT_EQ(image.width, 0u);
            EXPECT_TRUE(image.pixels.empty());
        }
    }
}

TEST(PngDecoder, EveryTruncationIsRefused) {
    for (const char* name : {"rgba8_mixed", "palette2", "rgb16_interlaced"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> whole = ReadFile(FixturePath(std::string("good/") + name + ".png"));
        for (size_t n = 0; n < whole.size(); ++n) {
            std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            PngImage image;
            PngStatus status = Decode(part, image);
            ASSERT_EQ(status, n < 8 ? PngStatus::NotPng : PngStatus::Damaged) << "length " << n;
        }
        PngImage none;
        EXPECT_EQ(DecodePng(nullptr, 0, none), PngStatus::NotPng);
    }
}

TEST(PngDecoder, RandomDamageNeverBreaksTheDecoder) {
    std::vector<uint8_t> whole = ReadFile(FixturePath("good/rgba8_interlaced.png"));
    std::mt19937 rng(20261218);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = whole;
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[8 + rng() % (bytes.size() - 8)] ^= static_cast<uint8_t>(1 + rng() % 255);
        PngImage image;
        PngStatus status = Decode(bytes, image);
        if (status != PngStatus::Ok)
            ++refused;
        else
            EXPECT_EQ(image.pixels.size(), size_t(image.width) * image.height * 4);
    }
    // Damage inside a checksummed chunk is caught (only the checksums of optional
    // chunks may be hit without effect; there are none in this file).
    EXPECT_EQ(refused, 3000);
}

// A PNG made here: the header, optional image data chunks, the end.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
    };
    be32(static_cast<uint32_t>(body.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    be32(static_cast<uint32_t>(crc32(0L, png.data() + start, static_cast<uInt>(png.size() - start))));
}

std::vector<uint8_t> MakePng(uint32_t w, uint32_t h, uint8_t depth, uint8_t colorType,
                             const std::vector<std::vector<uint8_t>>& idat) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(v >> shift));
    ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    for (const auto& data : idat) Chunk(png, "IDAT", data);
    Chunk(png, "IEND", {});
    return png;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(n);
    EXPECT_EQ(compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    out.resize(n);
    return out;
}

// RGBA 8-bit rows of one colour, unfiltered.
std::vector<uint8_t> SolidRows(uint32_t w, uint32_t h) {
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x) raw.insert(raw.end(), {0x10, 0x20, 0x30, 0xFF});
    }
    return raw;
}

TEST(PngDecoderLimits, AHeaderAnnouncingAHugeImageAllocatesNothingForIt) {
    // 65 bytes announcing 8192x8192 16-bit RGBA (about 770 MB of rows and pixels) with an
    // empty stream: refused by the default bounds, and, with bounds that would let it in,
    // because its data cannot fill it; either way without a large allocation.
    std::vector<uint8_t> bomb = MakePng(8192, 8192, 16, 6, {Deflate({})});
    ASSERT_EQ(bomb.size(), 65u);
    const PngLimits open = {8192, 8192ull * 8192ull, ~0ull};
    struct Case {
        const PngLimits* limits;
        PngStatus status;
    };
    for (const Case& c :
         {Case{&duicore::kDefaultPngLimits, PngStatus::TooLarge},
          Case{&duicore::kNetworkPngLimits, PngStatus::TooLarge}, Case{&open, PngStatus::Damaged}}) {
        PngImage image;
        g_largestAllocation = 0;
        EXPECT_STREQ(Name(DecodePng(bomb.data(), bomb.size(), image, *c.limits)), Name(c.status));
        EXPECT_LT(g_largestAllocation.load(), 64u * 1024u);
    }
    // Enough compressed data for the header's rows is read; rows stop growing where the
    // data stops (here after a thousandth of the image).
    // A second chunk of 600 KB makes the file long enough to be worth reading.
    std::vector<uint8_t> rows(8192 * (8192 * 8 + 1) / 1000, 0);
    std::vector<uint8_t> big = MakePng(8192, 8192, 16, 6, {Deflate(rows), std::vector<uint8_t>(600 * 1024)});
    PngImage image;
    g_largestAllocation = 0;
    EXPECT_EQ(DecodePng(big.data(), big.size(), image, open), PngStatus::Damaged);
    EXPECT_LT(g_largestAllocation.load(), 4 * rows.size());
    EXPECT_GE(g_largestAllocation.load(), rows.size());  // the rows did grow to what arrived
}

TEST(PngDecoderLimits, EachBoundRefusesJustPastIt) {
    // A 300x200 RGBA image: 60000 pixels, 200 rows of 1201 bytes plus 240000 bytes of pixels.
    const std::vector<uint8_t> png = MakePng(300, 200, 8, 6, {Deflate(SolidRows(300, 200))});
    const uint64_t bytes = 200 * 1201 + 60000 * 4;
    struct Case {
        PngLimits limits;
        PngStatus status;
    } cases[] = {
        {{300, 60000, bytes}, PngStatus::Ok},        {{299, 60000, bytes}, PngStatus::TooLarge},
        {{300, 59999, bytes}, PngStatus::TooLarge},  {{300, 60000, bytes - 1}, PngStatus::TooLarge},
        {duicore::kNetworkPngLimits, PngStatus::Ok}, {{9000, ~0ull, ~0ull}, PngStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.limits.maxSide << " " << c.limits.maxPixels << " " << c.limits.maxBytes);
        PngImage image;
        EXPECT_STREQ(Name(DecodePng(png.data(), png.size(), image, c.limits)), Name(c.status));
        EXPECT_EQ(image.pixels.size(), c.status == PngStatus::Ok ? 240000u : 0u);
    }
    // The side bound of the decoder holds whatever the caller allows.
    const std::vector<uint8_t> wide = MakePng(8193, 1, 8, 0, {Deflate(std::vector<uint8_t>(8194))});
    PngImage image;
    EXPECT_EQ(DecodePng(wide.data(), wide.size(), image, {~0u, ~0ull, ~0ull}), PngStatus::TooLarge);
}

TEST(PngDecoderLimits, RowsGrowAcrossManyChunksToALargeImage) {
    // 2000x1500 RGBA in 700 image data chunks: the rows grow from their first block to
    // 12 MB while the data arrives, and every pixel comes out.
    const uint32_t w = 2000, h = 1500;
    std::vector<uint8_t> z = Deflate(SolidRows(w, h));
    std::vector<std::vector<uint8_t>> chunks;
    const size_t step = z.size() / 700 + 1;
    for (size_t at = 0; at < z.size(); at += step)
        chunks.emplace_back(z.begin() + static_cast<std::ptrdiff_t>(at),
                            z.begin() + static_cast<std::ptrdiff_t>(std::min(z.size(), at + step)));
    const std::vector<uint8_t> png = MakePng(w, h, 8, 6, chunks);
    PngImage image;
    ASSERT_EQ(DecodePng(png.data(), png.size(), image), PngStatus::Ok);
    ASSERT_EQ(image.pixels.size(), size_t(w) * h * 4);
    const uint8_t bgra[4] = {0x30, 0x20, 0x10, 0xFF};
    size_t wrong = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 4) wrong += std::memcmp(&image.pixels[i], bgra, 4) != 0;
    EXPECT_EQ(wrong, 0u);
    // The same image beyond the network bounds.
    EXPECT_EQ(DecodePng(png.data(), png.size(), image, duicore::kNetworkPngLimits), PngStatus::Ok);
    const std::vector<uint8_t> tall = MakePng(100, 2049, 8, 6, {Deflate(SolidRows(100, 2049))});
    EXPECT_EQ(DecodePng(tall.data(), tall.size(), image, duicore::kNetworkPngLimits), PngStatus::TooLarge);
}

}  // namespace
