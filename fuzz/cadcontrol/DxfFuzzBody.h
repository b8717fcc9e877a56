#pragma once
// One fuzz input through the DXF reader and writer; a broken invariant aborts.
#include <cstddef>
#include <cstdint>

void RunDxfInput(const std::uint8_t* data, std::size_t size);
