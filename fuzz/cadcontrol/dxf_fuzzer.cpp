/*
 * Passes each libFuzzer input unchanged to the shared DXF check body.
 */
#include <cstddef>
#include <cstdint>

#include "DxfFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunDxfInput(data, size);
    return 0;
}
