// The DXF fuzzer's corpus, replayed through the fuzz target's own function (an
// input that breaks an invariant aborts the test).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "DxfFuzzBody.h"
#include "NativePlatform.h"

TEST(DxfFuzzCorpus, EveryInputKeepsTheReadersInvariants) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CADCONTROL_DXF_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = ReadAll(entry.path().string());
        std::fprintf(stderr, "%s\n", entry.path().filename().c_str());  // names the input if one aborts
        RunDxfInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++n;
    }
    EXPECT_GT(n, 5u);
}
