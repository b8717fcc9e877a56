#pragma once
// Bodies of the drawing pipeline's fuzz targets, shared with the corpus replay test.
#include <cstddef>
#include <cstdint>

int FuzzMText(const std::uint8_t* data, std::size_t size);
int FuzzHatch(const std::uint8_t* data, std::size_t size);
int FuzzSpline(const std::uint8_t* data, std::size_t size);
int FuzzProxyGraphic(const std::uint8_t* data, std::size_t size);
// Any bytes as a DXF file: read, built into display lists under a budget, framed.
int FuzzScene(const std::uint8_t* data, std::size_t size);
