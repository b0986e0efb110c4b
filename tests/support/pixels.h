// Pixels of 24-bit pictures in tests.
#pragma once
#include <cstdint>
#include <ostream>

#include "graphics/pemlib2002.h"

namespace testing_support {

// Channels are ints in the bitmap's byte order, so a braced list reads blue, green, red, and Mix
// can take differences without wrapping.
struct Bgr {
  int b, g, r;
  bool operator==(const Bgr& o) const { return b == o.b && g == o.g && r == o.r; }
};

inline std::ostream& operator<<(std::ostream& os, const Bgr& c) {
  return os << "(b" << c.b << " g" << c.g << " r" << c.r << ")";
}

inline Bgr Px(const TBitmap& bmp, int x, int y) {
  const uint8_t* p = bmp.Row(y) + size_t(x) * 3;
  return {p[0], p[1], p[2]};
}

// The coordinates must lie inside the bitmap. Each channel keeps only its low eight bits, so 256
// is stored as 0.
inline void SetPx(TBitmap& bmp, int x, int y, Bgr c) {
  uint8_t* p = bmp.Row(y) + size_t(x) * 3;
  p[0] = uint8_t(c.b);
  p[1] = uint8_t(c.g);
  p[2] = uint8_t(c.r);
}

inline void Fill(TBitmap& bmp, Bgr c) {
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) SetPx(bmp, x, y, c);
}

// The blend rule: b + ((a - b) * m >> 8) per byte, arithmetic shift.
inline int Mix(int a, int b, int m) { return b + (((a - b) * m) >> 8); }
// With a = 200, b = 100, m = 128 gives 150 and m = 255 gives 199; only m = 256 yields a exactly.
inline Bgr Mix(Bgr a, Bgr b, int m) {
  return {Mix(a.b, b.b, m), Mix(a.g, b.g, m), Mix(a.r, b.r, m)};
}

}  // namespace testing_support
