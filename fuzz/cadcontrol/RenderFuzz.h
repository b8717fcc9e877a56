#pragma once
// Bodies of the drawing pipeline's fuzz targets, shared with the corpus replay test.
#include <cstddef>
#include <cstdint>

int FuzzMText(const std::uint8_t* data, std::size_t size);
int FuzzHatch(const std::uint8_t* data, std::size_t size);
int FuzzSpline(const std::uint8_t* data, std::size_t size);
int FuzzProxyGraphic(const std::uint8_t* data, std::size_t size);
