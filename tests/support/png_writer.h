// Small pictures for tests, written as PNG files.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace testing_support {

struct Rgba {
  uint8_t r, g, b, a;
};

// PNG bytes of a w x h picture whose pixel (x, y) is px(x, y); RGBA when
// withAlpha, else RGB (no alpha channel).
std::string PngBytes(int w, int h, const std::function<Rgba(int, int)>& px, bool withAlpha);
// A picture of one colour.
std::string SolidPng(int w, int h, Rgba c, bool withAlpha = false);

}  // namespace testing_support
