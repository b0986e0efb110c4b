/*
 * Reads the pixels of an X display and drives its windows through command-line tools. Grab obtains
 * an XWD dump, from the server's own screen file or from xwd, and ReadXwd decodes it into the RGB
 * buffer that At, Matches and Count read. The window functions parse the text RunX captures from a
 * tool, while TypeUnicode also starts tools directly, because it needs their exit codes. Failures
 * come back as false or empty results.
 */
#include "support/screen.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "support/process.h"

namespace testing_support {

namespace {

// The cast through uint8_t stops bytes above 127 from being sign-extended into the higher bits.
// The caller must make sure that four bytes exist at `at`.
uint32_t Be32(const std::string& d, size_t at) {
  return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
         uint32_t(uint8_t(d[at + 2])) << 8 | uint32_t(uint8_t(d[at + 3]));
}

// Counts the zero bits below the mask's lowest set bit: 0x00FF0000 gives 16. A zero mask gives 0
// instead of looping forever.
int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// A file that cannot be opened reads as an empty string, which ReadXwd then rejects as too short.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file name of its own for each call in this process.
std::string ScratchFile(const char* what) {
  static int counter = 0;
  return (std::filesystem::temp_directory_path() /
          ("tessarin_x_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + what))
      .string();
}

// One argument quoted for sh.
std::string Quote(const std::string& a) {
  // A single quote cannot stand inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: a'b becomes 'a'\''b'.
  std::string q = "'";
  for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

Rgb Screenshot::At(int x, int y) const {
  // Stored channels run from 0 to 255, so this value never equals a real pixel.
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  const uint8_t* p = &rgb_[(size_t(y) * width + x) * 3];
  return {p[0], p[1], p[2]};
}

bool Screenshot::ReadXwd(const std::string& path) {
  const std::string d = ReadWhole(path);
  if (d.size() < 100) return false;
  const uint32_t headerSize = Be32(d, 0), format = Be32(d, 8);
  const uint32_t w = Be32(d, 16), h = Be32(d, 20), byteOrder = Be32(d, 28);
  const uint32_t bpp = Be32(d, 44), bytesPerLine = Be32(d, 48);
  const uint32_t redMask = Be32(d, 56), greenMask = Be32(d, 60), blueMask = Be32(d, 64);
  const uint32_t ncolors = Be32(d, 76);
  if (format != 2 || (bpp != 24 && bpp != 32)) return false;
  // The pixels start after the header and a colour table of 12 bytes an entry: a header of 160
  // bytes with 256 colours puts them at 3232.
  const size_t data = size_t(headerSize) + size_t(ncolors) * 12;
  // A truncated dump is refused before any member changes, so a failed read leaves the previous
  // picture in place.
  if (d.size() < data + size_t(bytesPerLine) * h) return false;
  width = int(w);
  height = int(h);
  rgb_.assign(size_t(w) * h * 3, 0);
  const int bytes = int(bpp / 8);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Rows advance by bytesPerLine rather than by w * bytes, which skips any padding at the end
      // of a row.
      const size_t at = data + size_t(y) * bytesPerLine + size_t(x) * bytes;
      uint32_t v = 0;
      for (int i = 0; i < bytes; ++i) {
        const uint32_t b = uint8_t(d[at + i]);
        // The bytes 10 20 30 00 (hex) become 0x00302010 when byteOrder is 0 and 0x10203000
        // otherwise.
        v |= byteOrder == 0 ? b << (8 * i) : b << (8 * (bytes - 1 - i));
      }
      uint8_t* p = &rgb_[(size_t(y) * w + x) * 3];
      // With a red mask of 0xFF0000, the value 0x00302010 gives red 0x30. A channel narrower than
      // eight bits would keep its raw value, unscaled.
      p[0] = uint8_t((v & redMask) >> Shift(redMask));
      p[1] = uint8_t((v & greenMask) >> Shift(greenMask));
      p[2] = uint8_t((v & blueMask) >> Shift(blueMask));
    }
  return true;
}

bool Screenshot::Grab(const std::string& display, const std::string& path) {
  const std::string screen = XvfbServer::FramebufferOf(display);
  // Displays of this process's XvfbServer objects have a screen file. It is copied first, so
  // decoding works on the copy and not on the file the server keeps writing.
  if (!screen.empty()) {
    std::error_code ec;
    std::filesystem::copy_file(screen, path, std::filesystem::copy_options::overwrite_existing,
                               ec);
    return !ec && ReadXwd(path);
  }
  ChildProcess grab;
  if (!grab.Start({"sh", "-c", "xwd -root -silent > " + Quote(path)}, {{"DISPLAY", display}}))
    return false;
  // A dump counts only if the shell exits with 0 within 30 seconds; otherwise whatever is in the
  // file is not read.
  return grab.Wait(30000) == 0 && ReadXwd(path);
}

double Screenshot::Matches(const TBitmap& picture, int ox, int oy, int x0, int y0, int x1,
                           int y1, int tolerance) const {
  long same = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = picture.Row(y);
    // The total advances in the loop header, so it counts matching and differing pixels alike.
    for (int x = x0; x < x1; ++x, ++all) {
      const uint8_t* p = row + size_t(x) * 3;  // blue, green, red
      const Rgb s = At(ox + x, oy + y);
      if (std::abs(s.r - p[2]) <= tolerance && std::abs(s.g - p[1]) <= tolerance &&
          std::abs(s.b - p[0]) <= tolerance)
        ++same;
    }
  }
  // An empty rectangle gives 0 instead of a division by zero.
  return all ? double(same) / double(all) : 0;
}

long Screenshot::Count(const Rgb& colour) const {
  long n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) n += At(x, y) == colour;
  return n;
}

std::string RunX(const std::string& display, const std::vector<std::string>& argv, int ms) {
  const std::string out = ScratchFile(".out");
  std::string cmd;
  // Quoting every argument keeps spaces and shell characters literal; only the redirection added
  // below is left for the shell to interpret.
  for (const std::string& a : argv) cmd += Quote(a) + " ";
  ChildProcess p;
  if (!p.Start({"sh", "-c", cmd + "> " + Quote(out)}, {{"DISPLAY", display}})) return {};
  // A timeout yields -1, so partial output is dropped just as after a failing exit code. The file
  // is removed in either case.
  const int rc = p.Wait(ms);
  std::string text = rc == 0 ? ReadWhole(out) : std::string();
  std::error_code ec;
  std::filesystem::remove(out, ec);
  return text;
}

std::vector<std::string> FindWindows(const std::string& display, int pid, const std::string& name) {
  // With --all a window must meet both conditions, the process and the name, rather than either
  // one.
  std::istringstream out(RunX(display, {"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                        std::to_string(pid), "--name", name}));
  std::vector<std::string> ids;
  for (std::string line; std::getline(out, line);)
    if (!line.empty()) ids.push_back(line);
  return ids;
}

bool WindowGeometry(const std::string& display, const std::string& window, WindowBox& box) {
  std::istringstream out(RunX(display, {"xdotool", "getwindowgeometry", "--shell", window}));
  int found = 0;
  for (std::string line; std::getline(out, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    int* field = key == "X" ? &box.x : key == "Y" ? &box.y : key == "WIDTH" ? &box.width
                                     : key == "HEIGHT" ? &box.height : nullptr;
    if (field) {
      *field = value;
      ++found;
    }
  }
  // Other keys in the output are skipped, so success means that four wanted lines came. On failure
  // the box may already be partly filled.
  return found == 4;
}

// Works in three steps: find unused key codes, bind one to each character, then press them in text
// order. The bindings stay in the server's map afterwards.
bool TypeUnicode(const std::string& display, const std::u32string& text) {
  // Key codes without any symbol in the server's map.
  std::istringstream map(RunX(display, {"xmodmap", "-pk"}));
  std::vector<int> spare;
  for (std::string line; std::getline(map, line);) {
    std::istringstream fields(line);
    int code = 0;
    std::string sym;
    // A line with a number and nothing after it is a free key code. Heading lines fail to parse as
    // a number and drop out.
    if (fields >> code && !(fields >> sym) && code > 8) spare.push_back(code);
  }
  // Each character takes a code of its own, even a repeated one, so too long a text fails before
  // the map is changed.
  if (spare.size() < text.size()) return false;
  std::vector<std::string> bind = {"xmodmap"};
  std::vector<std::string> keys = {"xdotool", "key", "--delay", "150"};
  for (size_t i = 0; i < text.size(); ++i) {
    char hex[16];
    // U+3042 becomes U3042 and the letter A becomes U0041, the keysym form that both xmodmap and
    // xdotool accept.
    std::snprintf(hex, sizeof hex, "U%04X", unsigned(text[i]));
    bind.push_back("-e");
    bind.push_back("keycode " + std::to_string(spare[i]) + " = " + hex);
    keys.push_back(hex);
  }
  ChildProcess b;
  if (!b.Start(bind, {{"DISPLAY", display}}) || b.Wait(20000) != 0) return false;
  // Clients take the new map in before the keys come.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ChildProcess k;
  return k.Start(keys, {{"DISPLAY", display}}) && k.Wait(20000) == 0;
}

}  // namespace testing_support
