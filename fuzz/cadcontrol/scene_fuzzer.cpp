// libFuzzer entry of the whole view: DXF bytes read, built and framed (see RenderFuzz.cpp).
#include "RenderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzScene(data, size);
}
