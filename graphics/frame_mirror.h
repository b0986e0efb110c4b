// The composed frame in the pixel format of the window system, kept up to
// date from what was written into the 24-bit frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/pemlib2002.h"

// Native pixels are 32-bit 0xffRRGGBB in the machine's byte order (blue,
// green, red, 255 in memory).

// Converts into `out` (the frame's top-left pixel, rows `stride` bytes
// apart) the area that `frame` marked as written since the last call (all
// of it when `all`, or when it does not track its damage), storing only the
// pixels that differ from what `out` holds, and clears the frame's damage.
// Returns the areas whose pixels changed, as inclusive rectangles: one for
// each run of neighbouring changed rows, spanning the changed columns of
// those rows. Nothing changed, nothing returned.
std::vector<TRect> ConvertChanged(TBitmap& frame, uint32_t* out, size_t stride, bool all = false);

// Converts `area` of `frame` (inside it) into `out`, which points at the
// area's top-left pixel, rows `stride` bytes apart.
void ConvertArea(const TBitmap& frame, const TRect& area, uint32_t* out, size_t stride);

// The smallest rectangle holding what `frame` marked as written since its
// damage was cleared: all of it when it does not track its damage; Left >
// Right when nothing was written.
TRect DamageBound(const TBitmap& frame);

// The frame kept in native pixels, top row first, rows packed.
class TFrameMirror {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t Stride() const { return size_t(width_) * 4; }
  uint32_t* Bits() { return pixels_.data(); }
  const uint32_t* Bits() const { return pixels_.data(); }

  // ConvertChanged into the mirror, all of the frame when its size changed.
  std::vector<TRect> Update(TBitmap& frame);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};
