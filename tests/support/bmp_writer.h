// Small BMP files for tests: 8-bit palette pictures (region maps) and
// 24-bit pictures.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace testing_support {

// BMP bytes of a w x h 8-bit picture whose pixel (x, y) has the palette
// index index(x, y); the palette is grey.
std::string Bmp8Bytes(int w, int h, const std::function<uint8_t(int, int)>& index);
// BMP bytes of a w x h 24-bit picture of one colour.
std::string Bmp24Bytes(int w, int h, uint8_t r, uint8_t g, uint8_t b);

}  // namespace testing_support
