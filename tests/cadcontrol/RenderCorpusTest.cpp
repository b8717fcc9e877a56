// The fuzzing corpora of the drawing pipeline replayed on every run (under the
// sanitizers): each input goes through MTEXT, hatch, spline or proxy graphics
// handling and a frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RenderFuzz.h"

namespace {

size_t Replay(const char* folder, int (*body)(const std::uint8_t*, std::size_t)) {
    size_t n = 0;
    const std::filesystem::path dir = std::filesystem::path(CADCONTROL_CORPUS_DIR) / folder;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++n;
    }
    return n;
}

}  // namespace

TEST(RenderCorpus, MTextHatchAndSplineInputsReplayCleanly) {
    EXPECT_GE(Replay("mtext", FuzzMText), 3u);
    EXPECT_GE(Replay("hatch", FuzzHatch), 3u);
    EXPECT_GE(Replay("spline", FuzzSpline), 3u);
}

TEST(RenderCorpus, ProxyGraphicsStreamsReplayCleanly) { EXPECT_GE(Replay("proxy", FuzzProxyGraphic), 3u); }
// DXF inputs through reading, the display list under its budget and frames: the DXF
// fuzzer's seeds (the drawings made to take a viewer down among them) and what the
// scene fuzzer kept.
TEST(RenderCorpus, DxfInputsBuildWithinTheirBudget) { EXPECT_GE(Replay("scene", FuzzScene), 9u); }
