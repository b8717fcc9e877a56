// libFuzzer entry of the proxy graphics interpreter and its drawing (see RenderFuzz.cpp).
#include "RenderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzProxyGraphic(data, size);
}
