// libFuzzer entry: the reader, the walk, the search and the export text.
#include "XmlFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunXmlInput(data, size);
    return 0;
}
