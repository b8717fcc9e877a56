// Feeds arbitrary bytes to the toolkit's PNG decoder; a decoded image must have exactly
// its pixel buffer. Seed it with the test images:
//   png_fuzzer -max_total_time=60 NEW_DIR build/native/tests/toolkit/fixtures/core/png/good

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);  // exactly sized: over-reads show
    duicore::PngImage image;
    if (duicore::DecodePng(bytes.data(), bytes.size(), image) == duicore::PngStatus::Ok) {
        if (image.width == 0 || image.height == 0 ||
            image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
            std::abort();
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            const uint8_t a = image.pixels[i + 3];
            if (image.pixels[i] > a || image.pixels[i + 1] > a || image.pixels[i + 2] > a) std::abort();
        }
    }
    return 0;
}
