// The BMP reader over any bytes (plain, run-length coded or with colour
// masks, 1 to 32 bits): a picture it accepts is 8-bit (with its palette) or
// 24-bit within the size limit and converts to 24 bits; a failed read leaves
// the bitmap as it was.
#include "fuzz_support.h"
#include "graphics/pemlib2002.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bmp(3, 2);
  if (!LoadBmpFromMemory(data, size, bmp)) {
    FUZZ_CHECK(bmp.Width() == 3 && bmp.Height() == 2 && bmp.PixelFormat() == pf24bit);
    return 0;
  }
  FUZZ_CHECK(bmp.PixelFormat() == pf8bit || bmp.PixelFormat() == pf24bit);
  FUZZ_CHECK(bmp.Width() > 0 && bmp.Width() <= MaxImageSide);
  FUZZ_CHECK(bmp.Height() > 0 && bmp.Height() <= MaxImageSide);
  // The map loader keeps 8-bit pictures; the card composer widens them.
  if (bmp.PixelFormat() == pf8bit) {
    bmp.SetPixelFormat(pf24bit);
    FUZZ_CHECK(bmp.PixelFormat() == pf24bit);
  }
  return 0;
}
