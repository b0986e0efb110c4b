// The screen of a private X server in end-to-end tests: read from the file
// the server keeps it in (or grabbed with xwd) as RGB pixels, and the X tools
// (xdotool, xmodmap) that drive it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/pemlib2002.h"

namespace testing_support {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

class Screenshot {
 public:
  int width = 0, height = 0;
  Rgb At(int x, int y) const;
  // Reads a ZPixmap XWD dump of 24 or 32 bits per pixel (the header is
  // big-endian; the pixels follow the dump's byte order).
  bool ReadXwd(const std::string& path);
  // Grabs the whole screen of `display` into `path` and reads it.
  bool Grab(const std::string& display, const std::string& path);
  // The share (0..1) of the pixels of the rectangle [x0, x1) x [y0, y1) of
  // `picture` (24-bit) that the screen shows, each colour byte within
  // `tolerance`, the picture's (0, 0) lying at the screen's (ox, oy).
  double Matches(const TBitmap& picture, int ox, int oy, int x0, int y0, int x1, int y1,
                 int tolerance = 0) const;
  // The pixels of exactly this colour on the whole screen.
  long Count(const Rgb& colour) const;

 private:
  std::vector<uint8_t> rgb_;
};

// Runs an X client on `display` and returns what it wrote to its standard
// output (empty when it failed or took longer than `ms`).
std::string RunX(const std::string& display, const std::vector<std::string>& argv,
                 int ms = 20000);

// The visible windows of process `pid` whose name matches the regular
// expression `name` (xdotool; names in Japanese do not match reliably).
std::vector<std::string> FindWindows(const std::string& display, int pid, const std::string& name);

// A window's place and size on the screen; false when it has none.
struct WindowBox {
  int x = 0, y = 0, width = 0, height = 0;
};
bool WindowGeometry(const std::string& display, const std::string& window, WindowBox& box);

// Types Unicode text into the focused window of `display`: each character
// is bound to a spare key code first (xmodmap), so that applications see it
// as a plain key press.
bool TypeUnicode(const std::string& display, const std::u32string& text);

}  // namespace testing_support
