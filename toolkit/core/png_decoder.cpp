/*
 * Turns the bytes of a PNG held in memory into premultiplied BGRA pixels. DecodePng empties the
 * output, hands over to Decode, and empties it again on failure. Decode walks the chunks once: the
 * header fixes the sizes and creates the Inflater, palette and transparency chunks fill Palette
 * and ColorKey, and image data goes through Inflater::Feed. Once the end chunk has been met and
 * the rows are complete, it allocates the pixels; then, pass by pass, Unfilter restores the rows
 * in place and StoreRow converts them.
 */
#include "png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace duicore {

const char* PngStatusText(PngStatus status) {
    switch (status) {
        case PngStatus::Ok:
            return "ok";
        case PngStatus::NotPng:
            return "not a PNG image";
        case PngStatus::Damaged:
            return "damaged PNG image";
        case PngStatus::TooLarge:
            return "PNG image too large";
    }
    return "unknown PNG status";
}

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t ReadBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Packs a four-letter name the way ReadBE32 reads the type field, so the two compare as plain
// numbers. The reference to an array of five admits only literals of four characters plus the
// terminator.
uint32_t ChunkType(const char (&name)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8) | static_cast<uint8_t>(name[3]);
}

struct Header {
    uint32_t width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    int channels = 0;  // samples a pixel
};

// A colour type outside the five cases is refused here, so Channels does not return 0 for an
// accepted header and StoreRow may treat its default case as type 6.
bool ValidDepth(int colorType, int depth) {
    switch (colorType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

int Channels(int colorType) {
    switch (colorType) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
    }
}

// Bytes of one row of `w` pixels in the stored form, without the filter byte.
uint64_t RowBytes(const Header& h, uint64_t w) { return (w * h.channels * h.depth + 7) / 8; }

// The seven interlacing passes: start and step in x and y.
struct Pass {
    int x0, y0, dx, dy;
};
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
const Pass kWhole = {0, 0, 1, 1};

// Counts the columns or rows a pass takes out of `total`, rounding up. With total 5, start 4 and
// step 8 it gives (5 - 4 + 7) / 8 = 1; with total 4 the pass starts beyond the image and gets 0,
// which the comparison catches before the unsigned subtraction could wrap.
uint64_t PassSize(uint32_t total, int start, int step) {
    return total > static_cast<uint32_t>(start) ? (total - start + step - 1) / step : 0;
}

// Picks whichever neighbour (a left, b up, c upper left) lies closest to a + b - c; ties go to a,
// then b, and that order must match the encoder's. For a = 10, b = 20, c = 15 the estimate is 15,
// the distances are 5, 5 and 0, and c is returned.
uint8_t Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the row filters of one pass in place. `rows` holds `count` rows of
// 1 + rowBytes bytes each. False on an unknown filter type.
bool Unfilter(uint8_t* rows, uint64_t count, uint64_t rowBytes, size_t bpp) {
    // No row precedes the first of a pass, and the filters then take the row above as zeros. Each
    // interlacing pass is handed over in its own call, so it starts afresh.
    const uint8_t* prev = nullptr;
    for (uint64_t y = 0; y < count; ++y) {
        uint8_t* row = rows + y * (rowBytes + 1);
        uint8_t filter = row[0];
        uint8_t* cur = row + 1;
        switch (filter) {
            case 0:
                break;
            case 1:
                // Left to right matters: cur[i - bpp] must already be restored when it is added.
                // The first bpp bytes have no left neighbour and stay as they are.
                for (uint64_t i = bpp; i < rowBytes; ++i)
                    cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
                break;
            case 2:
                if (prev)
                    for (uint64_t i = 0; i < rowBytes; ++i) cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
                break;
            case 3:
                for (uint64_t i = 0; i < rowBytes; ++i) {
                    int left = i >= bpp ? cur[i - bpp] : 0;
                    int up = prev ? prev[i] : 0;
                    cur[i] = static_cast<uint8_t>(cur[i] + ((left + up) >> 1));
                }
                break;
            case 4:
                for (uint64_t i = 0; i < rowBytes; ++i) {
                    int left = i >= bpp ? cur[i - bpp] : 0;
                    int up = prev ? prev[i] : 0;
                    int upLeft = (prev && i >= bpp) ? prev[i - bpp] : 0;
                    cur[i] = static_cast<uint8_t>(cur[i] + Paeth(left, up, upLeft));
                }
                break;
            default:
                return false;
        }
        prev = cur;
    }
    return true;
}

struct Palette {
    uint8_t rgba[256][4];
    int entries = 0;
};

struct ColorKey {
    bool present = false;
    uint16_t r = 0, g = 0, b = 0;  // gray images use r
};

// The sample `index` of a row in the stored bit depth (1, 2, 4, 8 or 16 bits).
uint32_t Sample(const uint8_t* row, uint64_t index, int depth) {
    switch (depth) {
        case 8:
            return row[index];
        case 16:
            return (static_cast<uint32_t>(row[index * 2]) << 8) | row[index * 2 + 1];
        default: {
            // Small samples are packed from the high bits down. At depth 2, index 3 starts at bit
            // 6, so the shift is 8 - 2 - 6 = 0 and the lowest two bits of the first byte are
            // taken.
            uint64_t bit = index * depth;
            int shift = 8 - depth - static_cast<int>(bit % 8);
            return (row[bit / 8] >> shift) & ((1u << depth) - 1);
        }
    }
}

// Stretches the small depths to the full range: 3 * 85 and 15 * 17 are both 255. Samples of 16
// bits keep just their high byte.
uint8_t To8(uint32_t v, int depth) {
    switch (depth) {
        case 1:
            return v ? 255 : 0;
        case 2:
            return static_cast<uint8_t>(v * 85);
        case 4:
            return static_cast<uint8_t>(v * 17);
        case 8:
            return static_cast<uint8_t>(v);
        default:
            return static_cast<uint8_t>(v >> 8);
    }
}

// Adding 127 before the division rounds to the nearest value: c = 200 with a = 128 gives 25727 /
// 255 = 100. An alpha of 255 leaves the colour unchanged.
uint8_t Premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

// Writes one unfiltered row of a pass into the output image.
bool StoreRow(const Header& h, const Palette& pal, const ColorKey& key, const uint8_t* row, uint64_t count,
              const Pass& pass, uint64_t y, PngImage& out) {
    // Here y is a row of the whole image, while i counts pixels within the pass; x spreads them
    // out, so with start 1 and step 2 pixel 2 lands in column 5.
    uint8_t* dst = out.pixels.data() + y * out.width * 4;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t x = pass.x0 + i * pass.dx;
        uint8_t r, g, b, a = 255;
        switch (h.colorType) {
            case 0: {
                uint32_t v = Sample(row, i, h.depth);
                r = g = b = To8(v, h.depth);
                // The key is matched on the full sample: in a 16-bit image 0x1234 and 0x12FF both
                // become 0x12, but a key of 0x1234 hides just the first.
                if (key.present && v == key.r) a = 0;
                break;
            }
            case 2: {
                uint32_t vr = Sample(row, i * 3, h.depth), vg = Sample(row, i * 3 + 1, h.depth),
                         vb = Sample(row, i * 3 + 2, h.depth);
                r = To8(vr, h.depth), g = To8(vg, h.depth), b = To8(vb, h.depth);
                if (key.present && vr == key.r && vg == key.g && vb == key.b) a = 0;
                break;
            }
            case 3: {
                uint32_t v = Sample(row, i, h.depth);
                // The bit depth can express more indexes than the palette has: with 3 entries at
                // depth 2, index 3 ends the decoding.
                if (static_cast<int>(v) >= pal.entries) return false;
                r = pal.rgba[v][0], g = pal.rgba[v][1], b = pal.rgba[v][2], a = pal.rgba[v][3];
                break;
            }
            case 4:
                r = g = b = To8(Sample(row, i * 2, h.depth), h.depth);
                a = To8(Sample(row, i * 2 + 1, h.depth), h.depth);
                break;
            default:
                r = To8(Sample(row, i * 4, h.depth), h.depth);
                g = To8(Sample(row, i * 4 + 1, h.depth), h.depth);
                b = To8(Sample(row, i * 4 + 2, h.depth), h.depth);
                a = To8(Sample(row, i * 4 + 3, h.depth), h.depth);
                break;
        }
        uint8_t* px = dst + x * 4;
        px[0] = Premultiply(b, a);
        px[1] = Premultiply(g, a);
        px[2] = Premultiply(r, a);
        px[3] = a;
    }
    return true;
}

// A deflate stream inflates to at most 1032 times its own size.
constexpr uint64_t kMaxDeflateRatio = 1032;
// The inflated rows start this large and double as data arrives.
constexpr uint64_t kFirstRowsBlock = 64 * 1024;

// The inflater of the image data: owns the zlib stream and the inflated rows, which grow
// only as inflated data arrives, up to the size the header announced.
class Inflater {
  public:
    explicit Inflater(uint64_t expected) : expected_(expected) { std::memset(&zs_, 0, sizeof(zs_)); }
    ~Inflater() {
        if (open_) inflateEnd(&zs_);
    }
    // zlib's internal state points back at its z_stream, and two copies would both call inflateEnd
    // on it.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // One chunk of compressed data. Data past the image's size is ignored, as other
    // decoders do.
    PngStatus Feed(const uint8_t* data, uint32_t length) {
        if (!open_) {
            if (inflateInit(&zs_) != Z_OK) return PngStatus::TooLarge;
            open_ = true;
        }
        if (ended_) return PngStatus::Ok;
        zs_.next_in = const_cast<Bytef*>(data);
        zs_.avail_in = length;
        while (zs_.avail_in > 0 && produced_ < expected_) {
            if (produced_ == rows_.size()) {
                // Grows 0, 65536, 131072 and so on, capped at expected_: for 100000 expected bytes
                // the sizes are 65536 and then 100000.
                uint64_t next =
                    std::min<uint64_t>(expected_, std::max<uint64_t>(kFirstRowsBlock, rows_.size() * 2));
                try {
                    rows_.resize(static_cast<size_t>(next));
                } catch (const std::bad_alloc&) {
                    return PngStatus::TooLarge;
                }
            }
            // The output pointer is set anew each round because the resize may have moved the
            // rows.
            zs_.next_out = rows_.data() + produced_;
            zs_.avail_out = static_cast<uInt>(rows_.size() - produced_);
            int rc = inflate(&zs_, Z_NO_FLUSH);
            produced_ = static_cast<uint64_t>(zs_.next_out - rows_.data());
            if (rc == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (rc != Z_OK) return PngStatus::Damaged;
        }
        return PngStatus::Ok;
    }

    bool Full() const { return produced_ == expected_; }
    uint8_t* Rows() { return rows_.data(); }

  private:
    z_stream zs_;
    bool open_ = false;
    bool ended_ = false;
    uint64_t expected_;
    uint64_t produced_ = 0;
    std::vector<uint8_t> rows_;
};

PngStatus Decode(const uint8_t* data, size_t size, PngImage& out, const PngLimits& limits) {
    if (!LooksLikePng(data, size)) return PngStatus::NotPng;
    size_t pos = 8;
    Header h;
    Palette pal;
    ColorKey key;
    bool seenHeader = false, seenData = false, dataEnded = false, seenEnd = false;

    uint64_t rawSize = 0;                // every pass's filtered rows, in order
    std::unique_ptr<Inflater> inflater;  // from the header on

    // Each round either returns or moves pos past one whole chunk, and pos stays within size, so
    // the subtractions below cannot wrap.
    while (!seenEnd) {
        if (size - pos < 12) return PngStatus::Damaged;  // truncated: no room for a chunk
        uint32_t length = ReadBE32(data + pos);
        uint32_t type = ReadBE32(data + pos + 4);
        // Must come before the body is touched. The first bound also keeps length + 4 in the
        // checksum call from wrapping.
        if (length > 0x7FFFFFFFu || length > size - pos - 12) return PngStatus::Damaged;
        const uint8_t* body = data + pos + 8;
        bool ancillary = (type >> 29 & 1) != 0;  // lower-case first letter
        uint32_t crc = static_cast<uint32_t>(crc32(0L, data + pos + 4, length + 4));
        pos += 12 + static_cast<size_t>(length);
        if (crc != ReadBE32(body + length)) {
            if (!ancillary) return PngStatus::Damaged;
            continue;  // a damaged optional chunk is dropped, as other decoders do
        }

        // Past this test the header has been accepted or is the current chunk, so the later
        // branches can rely on h and on inflater being set.
        if (!seenHeader && type != ChunkType("IHDR")) return PngStatus::Damaged;
        if (seenData && type != ChunkType("IDAT")) dataEnded = true;

        if (type == ChunkType("IHDR")) {
            if (seenHeader || length != 13) return PngStatus::Damaged;
            seenHeader = true;
            h.width = ReadBE32(body);
            h.height = ReadBE32(body + 4);
            h.depth = body[8];
            h.colorType = body[9];
            h.interlace = body[12];
            if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu)
                return PngStatus::Damaged;
            if (!ValidDepth(h.colorType, h.depth) || body[10] != 0 || body[11] != 0 || h.interlace > 1)
                return PngStatus::Damaged;
            if (h.width > kMaxPngSide || h.height > kMaxPngSide || h.width > limits.maxSide ||
                h.height > limits.maxSide)
                return PngStatus::TooLarge;
            const uint64_t pixels = static_cast<uint64_t>(h.width) * h.height;
            if (pixels > limits.maxPixels) return PngStatus::TooLarge;
            h.channels = Channels(h.colorType);
            // Adds up the filtered size of the passes. An 8x8 gray image of 8 bits takes 8 * 9 =
            // 72 bytes plain, but 79 interlaced: 64 samples and one filter byte for each of 15
            // pass rows.
            for (int p = 0; p < (h.interlace ? 7 : 1); ++p) {
                const Pass& pass = h.interlace ? kAdam7[p] : kWhole;
                uint64_t w = PassSize(h.width, pass.x0, pass.dx), rows = PassSize(h.height, pass.y0, pass.dy);
                if (w && rows) rawSize += rows * (RowBytes(h, w) + 1);
            }
            // With the default limits a 4096x4096 RGBA image of 8 bits needs about 134 million
            // bytes and fits in the 167,772,160 allowed; at 16 bits it needs about 201 million and
            // is refused.
            if (rawSize + pixels * 4 > limits.maxBytes) return PngStatus::TooLarge;
            // What is left of the file cannot inflate to the rows the header announces.
            if (static_cast<uint64_t>(size - pos) * kMaxDeflateRatio < rawSize) return PngStatus::Damaged;
            inflater = std::make_unique<Inflater>(rawSize);
            // Opaque until told otherwise, because tRNS may list fewer alphas than the palette has
            // entries.
            for (int i = 0; i < 256; ++i) {
                pal.rgba[i][0] = pal.rgba[i][1] = pal.rgba[i][2] = 0;
                pal.rgba[i][3] = 255;
            }
        } else if (type == ChunkType("PLTE")) {
            if (seenData || pal.entries || length % 3 != 0 || length == 0 || length > 768)
                return PngStatus::Damaged;
            if (h.colorType == 3 && static_cast<int>(length / 3) > (1 << h.depth)) return PngStatus::Damaged;
            pal.entries = static_cast<int>(length / 3);
            for (int i = 0; i < pal.entries; ++i) {
                pal.rgba[i][0] = body[i * 3];
                pal.rgba[i][1] = body[i * 3 + 1];
                pal.rgba[i][2] = body[i * 3 + 2];
            }
        } else if (type == ChunkType("tRNS")) {
            // Transparency is optional: a chunk that does not fit the image is ignored,
            // as other decoders do.
            if (seenData) return PngStatus::Damaged;
            if (h.colorType == 3) {
                // The entry count is still 0 if tRNS precedes PLTE, and the chunk is then ignored.
                if (pal.entries && static_cast<int>(length) <= pal.entries)
                    for (uint32_t i = 0; i < length; ++i) pal.rgba[i][3] = body[i];
            } else if (h.colorType == 0 && length == 2) {
                key.present = true;
                key.r = static_cast<uint16_t>((body[0] << 8) | body[1]);
            } else if (h.colorType == 2 && length == 6) {
                key.present = true;
                key.r = static_cast<uint16_t>((body[0] << 8) | body[1]);
                key.g = static_cast<uint16_t>((body[2] << 8) | body[3]);
                key.b = static_cast<uint16_t>((body[4] << 8) | body[5]);
            }
        } else if (type == ChunkType("IDAT")) {
            if (dataEnded) return PngStatus::Damaged;  // image data must be one run of chunks
            if (h.colorType == 3 && !pal.entries) return PngStatus::Damaged;
            seenData = true;
            PngStatus fed = inflater->Feed(body, length);
            if (fed != PngStatus::Ok) return fed;
        } else if (type == ChunkType("IEND")) {
            seenEnd = true;
        } else if (!ancillary) {
            return PngStatus::Damaged;  // an unknown critical chunk: the image cannot be read
        }
    }
    if (!seenData || !inflater->Full()) return PngStatus::Damaged;  // no or too little image data

    // The image itself only now: every row it needs has arrived.
    try {
        out.width = h.width;
        out.height = h.height;
        out.pixels.assign(static_cast<size_t>(h.width) * h.height * 4, 0);
    } catch (const std::bad_alloc&) {
        return PngStatus::TooLarge;
    }
    uint8_t* rows = inflater->Rows();
    // Filters work on whole bytes, so pixels smaller than a byte count as 1; 16-bit RGB gives 6.
    size_t bpp = static_cast<size_t>((h.channels * h.depth + 7) / 8);
    // Must visit the passes in the same order, and skip the same empty ones, as the loop that
    // computed rawSize, or `rows` would drift from the inflated data.
    for (int p = 0; p < (h.interlace ? 7 : 1); ++p) {
        const Pass& pass = h.interlace ? kAdam7[p] : kWhole;
        uint64_t w = PassSize(h.width, pass.x0, pass.dx), count = PassSize(h.height, pass.y0, pass.dy);
        if (!w || !count) continue;
        uint64_t rowBytes = RowBytes(h, w);
        if (!Unfilter(rows, count, rowBytes, bpp)) return PngStatus::Damaged;
        for (uint64_t r = 0; r < count; ++r) {
            if (!StoreRow(h, pal, key, rows + r * (rowBytes + 1) + 1, w, pass, pass.y0 + r * pass.dy, out))
                return PngStatus::Damaged;  // a palette index past the palette's end
        }
        rows += count * (rowBytes + 1);
    }
    return PngStatus::Ok;
}

}  // namespace

// A result of true also promises at least 8 bytes, which Decode needs to start at offset 8.
bool LooksLikePng(const uint8_t* data, size_t size) {
    return data && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

// The input must not lie in out.pixels, because that buffer is released before decoding starts.
// The second reset drops an image that was partly written when a bad filter or palette index
// turned up.
PngStatus DecodePng(const uint8_t* data, size_t size, PngImage& out, const PngLimits& limits) {
    out = PngImage();
    PngStatus status = Decode(data, size, out, limits);
    if (status != PngStatus::Ok) out = PngImage();
    return status;
}

}  // namespace duicore
