// libFuzzer entry of the drawing pipeline's mtext handling (see RenderFuzz.cpp).
#include "RenderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzMText(data, size);
}
