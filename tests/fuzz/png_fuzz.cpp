// The PNG reader over any bytes, with and without the alpha plane: a picture
// it accepts is 24-bit within the size limit, its mask matches it, a picture
// read with its mask also reads without, and a failed read leaves the
// bitmaps as they were.
#include "fuzz_support.h"
#include "graphics/pemlib2002.h"

namespace {

void CheckPicture(const TBitmap& bmp) {
  FUZZ_CHECK(bmp.PixelFormat() == pf24bit);
  FUZZ_CHECK(bmp.Width() > 0 && bmp.Width() <= MaxImageSide);
  FUZZ_CHECK(bmp.Height() > 0 && bmp.Height() <= MaxImageSide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBitmap bmp(3, 2), mask(3, 2, pf8bit);
  bool hasAlpha = false;
  const bool withMask = LoadPngFromMemory(data, size, bmp, &mask, &hasAlpha);
  if (withMask) {
    CheckPicture(bmp);
    FUZZ_CHECK(hasAlpha);
    FUZZ_CHECK(mask.PixelFormat() == pf8bit);
    FUZZ_CHECK(mask.Width() == bmp.Width() && mask.Height() == bmp.Height());
  } else {
    FUZZ_CHECK(bmp.Width() == 3 && bmp.Height() == 2 && mask.Width() == 3);
  }
  TBitmap plain(3, 2);
  bool plainAlpha = false;
  if (LoadPngFromMemory(data, size, plain, nullptr, &plainAlpha)) {
    CheckPicture(plain);
  } else {
    FUZZ_CHECK(!withMask);
    FUZZ_CHECK(plain.Width() == 3 && plain.Height() == 2);
  }
  if (withMask) FUZZ_CHECK(plainAlpha);
  return 0;
}
