// Every file of the fuzzing corpus, through the fuzz target's function.
#include "XmlFuzzBody.h"

#include <gtest/gtest.h>

#include <cstddef>

struct XmlCorpusEntry {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};
extern const XmlCorpusEntry kXmlCorpus[];
extern const std::size_t kXmlCorpusCount;

TEST(XmlCorpus, EveryFileReplays) {
    ASSERT_GE(kXmlCorpusCount, 20u);
    for (std::size_t i = 0; i < kXmlCorpusCount; ++i) {
        SCOPED_TRACE(kXmlCorpus[i].name);
        RunXmlInput(kXmlCorpus[i].data, kXmlCorpus[i].size);
    }
}
