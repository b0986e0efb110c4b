// The composed frame in the pixel format of the window system, kept up to
// date from what was written into the 24-bit frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/pemlib2002.h"

// 32-bit pixels 0xffRRGGBB in the machine's byte order (blue, green, red,
// 255 in memory), top row first, rows packed.
class TFrameMirror {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t Stride() const { return size_t(width_) * 4; }
  uint32_t* Bits() { return pixels_.data(); }
  const uint32_t* Bits() const { return pixels_.data(); }

  // Converts the area that `frame` marked as written since the last update
  // (all of it when it does not track its damage, or when its size changed)
  // and clears the frame's damage. Returns the areas whose pixels changed,
  // as inclusive rectangles: one for each run of neighbouring changed rows,
  // spanning the changed columns of those rows. Nothing changed, nothing
  // returned.
  std::vector<TRect> Update(TBitmap& frame);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};
