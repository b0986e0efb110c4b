/*
 * Encodes pictures as PNG bytes in memory with libpng. PngBytes asks its callback for the pixels
 * row by row, and Append collects what libpng emits in the string that is returned. SolidPng takes
 * the same path with a callback that ignores the coordinates.
 */
#include "support/png_writer.h"

#include <png.h>

#include <vector>

namespace testing_support {

namespace {

void Append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), n);
}

}  // namespace

std::string PngBytes(int w, int h, const std::function<Rgba(int, int)>& px, bool withAlpha) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a zero width or height, which png_set_IHDR
  // refuses, ends in an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, w, h, 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = withAlpha ? 4 : 3;
  // One packed row, reused for the whole picture: 2 RGB pixels take 6 bytes.
  std::vector<uint8_t> row(size_t(w) * channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba c = px(x, y);
      uint8_t* p = &row[size_t(x) * channels];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      if (withAlpha) p[3] = c.a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string SolidPng(int w, int h, Rgba c, bool withAlpha) {
  return PngBytes(w, h, [c](int, int) { return c; }, withAlpha);
}

}  // namespace testing_support
