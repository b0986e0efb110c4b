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
// BMP bytes of a w x h picture of 1, 4 or 8 bits per pixel: compression as
// the info header gives it (0 none, 1 the 8-bit code, 2 the 4-bit code),
// `colours` palette entries (PaletteRed/Green/Blue of the entry's number)
// and the pixel data as stored.
std::string PaletteBmpBytes(int w, int h, int bits, uint32_t compression, int colours,
                            const std::string& pixels);
inline uint8_t PaletteRed(int i) { return uint8_t(255 - i); }
inline uint8_t PaletteGreen(int i) { return uint8_t(i * 16); }
inline uint8_t PaletteBlue(int i) { return uint8_t(i); }
// As Bmp8Bytes, stored with the 8-bit run-length code.
std::string Rle8Bytes(int w, int h, const std::function<uint8_t(int, int)>& index);
// BMP bytes of a w x h 32-bit picture of one colour whose red, green and
// blue are given by masks after the info header.
std::string Bmp32MaskedBytes(int w, int h, uint32_t pixel);
// BMP bytes of a w x h 24-bit picture of one colour.
std::string Bmp24Bytes(int w, int h, uint8_t r, uint8_t g, uint8_t b);

}  // namespace testing_support
