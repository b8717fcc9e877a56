// The toolkit's PNG decoder against ImageMagick: images in every colour type, bit depth,
// filter type and interlacing (written by make_png_fixtures.py's encoder and by
// ImageMagick itself) must decode to the pixels ImageMagick reads from them; damaged and
// invalid images must give their status, never a crash (the tests run under ASan and
// UBSan natively).

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "png_decoder.h"

using duicore::DecodePng;
using duicore::PngImage;
using duicore::PngStatus;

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

}  // namespace
