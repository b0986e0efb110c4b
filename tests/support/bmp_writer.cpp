/*
 * Builds whole BMP files in memory as strings of bytes. Each builder gets the 54 bytes of headers
 * from Headers, appends the palette or colour masks if the format has them, then the pixel data.
 * Headers writes the sizes before that data follows, so its caller must pass the exact byte counts
 * of what it appends. Numbers wider than a byte go through Le16 and Le32, low byte first.
 */
#include "support/bmp_writer.h"

#include <vector>

namespace testing_support {

namespace {

void Le16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void Le32(std::string& s, uint32_t v) {
  Le16(s, v & 0xFFFF);
  Le16(s, v >> 16);
}

// File and info headers of a bottom-up BMP.
std::string Headers(int w, int h, int bits, uint32_t paletteBytes, uint32_t imageBytes,
                    uint32_t compression = 0) {
  std::string s = "BM";
  // Pixel data starts after the 14-byte file header, the 40-byte info header and the palette: 54 +
  // 1024 = 1078 with 256 entries.
  const uint32_t offset = 14 + 40 + paletteBytes;
  Le32(s, offset + imageBytes);
  Le32(s, 0);
  Le32(s, offset);
  Le32(s, 40);
  Le32(s, uint32_t(w));
  Le32(s, uint32_t(h));
  Le16(s, 1);
  Le16(s, uint32_t(bits));
  Le32(s, compression);
  Le32(s, imageBytes);
  Le32(s, 2835);
  Le32(s, 2835);
  Le32(s, paletteBytes / 4);
  Le32(s, 0);
  return s;
}

}  // namespace

std::string Bmp8Bytes(int w, int h, const std::function<uint8_t(int, int)>& index) {
  // Rows are padded to a multiple of 4 bytes: w = 5 gives 8 / 4 * 4 = 8, so three zeros follow
  // each row.
  const int stride = (w + 3) / 4 * 4;
  std::string s = Headers(w, h, 8, 256 * 4, uint32_t(stride * h));
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) s.push_back(char(i));
    s.push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) s.push_back(char(index(x, y)));
    s.append(size_t(stride - w), '\0');
  }
  return s;
}

std::string PaletteBmpBytes(int w, int h, int bits, uint32_t compression, int colours,
                            const std::string& pixels) {
  std::string s = Headers(w, h, bits, uint32_t(colours) * 4, uint32_t(pixels.size()), compression);
  for (int i = 0; i < colours; ++i) {
    s.push_back(char(PaletteBlue(i)));
    s.push_back(char(PaletteGreen(i)));
    s.push_back(char(PaletteRed(i)));
    s.push_back(0);
  }
  return s + pixels;
}

std::string Rle8Bytes(int w, int h, const std::function<uint8_t(int, int)>& index) {
  std::string code;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w;) {
      const uint8_t v = index(x, y);
      // The count is stored in one byte, so 300 equal pixels become runs of 255 and 45; a run
      // stops at the end of its row.
      int n = 1;
      while (x + n < w && n < 255 && index(x + n, y) == v) ++n;
      code.push_back(char(n));
      code.push_back(char(v));
      x += n;
    }
    code.append(2, '\0');  // end of the row
  }
  // The length is given because the literal begins with a zero byte.
  code.append("\0\1", 2);  // end of the picture
  std::string s = Headers(w, h, 8, 256 * 4, uint32_t(code.size()), 1);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) s.push_back(char(i));
    s.push_back(0);
  }
  return s + code;
}

std::string Bmp32MaskedBytes(int w, int h, uint32_t pixel) {
  // The three masks take the place of a palette.
  std::string s = Headers(w, h, 32, 12, uint32_t(w * h * 4), 3);
  // Offset 46 holds the colour count, which Headers set to 12 / 4 = 3 for the masks.
  s.replace(46, 4, 4, '\0');  // no palette colours
  Le32(s, 0xFF0000);
  Le32(s, 0xFF00);
  Le32(s, 0xFF);
  for (int i = 0; i < w * h; ++i) Le32(s, pixel);
  return s;
}

std::string Bmp24Bytes(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  const int stride = (w * 3 + 3) / 4 * 4;
  std::string s = Headers(w, h, 24, 0, uint32_t(stride * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s.push_back(char(b));
      s.push_back(char(g));
      s.push_back(char(r));
    }
    s.append(size_t(stride - w * 3), '\0');
  }
  return s;
}

}  // namespace testing_support
