/*
 * Encodes a bitmap as a PNG in memory with libpng and can then store it as a file. EncodePng owns
 * the libpng structs and the buffers, while EncodeGuarded does the work that may end in a long
 * jump. Output reaches the caller's string through PngWrite, and the file is touched only after
 * the whole image has been encoded.
 */
#include "graphics/png_write.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/paths.h"

namespace {

void PngWrite(png_structp png, png_bytep data, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void PngFlush(png_structp) {}
// libpng requires that an error handler does not return, so this jumps back to the setjmp in
// EncodeGuarded.
void PngErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarningFn(png_structp, png_const_charp) {}

// A long jump runs no destructors, so the string and the row vector belong to the caller and are
// still released normally after an error.
bool EncodeGuarded(png_structp png, png_infop info, const TBitmap& bmp, std::string* out,
                   std::vector<png_byte>* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, PngWrite, PngFlush);
  const bool palette = bmp.PixelFormat() == pf8bit;
  png_set_IHDR(png, info, png_uint_32(bmp.Width()), png_uint_32(bmp.Height()), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  if (palette) {
    const uint8_t* p = bmp.Palette();
    // Palette entries are stored blue first: bytes 10, 20, 30 become red 30, green 20, blue 10.
    for (int i = 0; i < 256; ++i) colours[i] = {p[i * 3 + 2], p[i * 3 + 1], p[i * 3]};
    png_set_PLTE(png, info, colours, 256);
  }
  png_write_info(png, info);
  row->resize(bmp.Stride());
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* src = bmp.Row(y);
    if (palette) {
      std::copy(src, src + bmp.Width(), row->begin());
    } else {
      for (int x = 0; x < bmp.Width(); ++x) {
        (*row)[x * 3] = src[x * 3 + 2];
        (*row)[x * 3 + 1] = src[x * 3 + 1];
        (*row)[x * 3 + 2] = src[x * 3];
      }
    }
    png_write_row(png, row->data());
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool EncodePng(const TBitmap& bmp, std::string& out) {
  out.clear();
  if (bmp.Empty()) return false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarningFn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row;
  const bool ok = EncodeGuarded(png, info, bmp, &out, &row);
  png_destroy_write_struct(&png, &info);
  // Drops the partial bytes appended before an error.
  if (!ok) out.clear();
  return ok;
}

bool SavePngFile(const std::string& name, const TBitmap& bmp) {
  std::string data;
  return EncodePng(bmp, data) && plat::ReplaceWholeFile(name, data);
}
