// Runs the real program on a fixture game under a private X server, lets a
// scene crossfade from a red page to a blue one, grabs the screen with xwd
// and checks that the window shows the blue page whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/png_writer.h"
#include "support/process.h"

using namespace testing_support;

namespace {

struct Screenshot {
  int width = 0, height = 0;
  // Counts of pixels of exactly these colours.
  long blue = 0, red = 0, other = 0;
};

uint32_t Be32(const std::string& d, size_t at) {
  return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
         uint32_t(uint8_t(d[at + 2])) << 8 | uint32_t(uint8_t(d[at + 3]));
}

int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Reads a ZPixmap XWD dump of 24 or 32 bits per pixel (the header is
// big-endian; the pixels follow the dump's byte order).
bool ReadXwd(const std::string& path, Screenshot& out) {
  std::ifstream in(path, std::ios::binary);
  const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 100) return false;
  const uint32_t headerSize = Be32(d, 0), format = Be32(d, 8);
  const uint32_t width = Be32(d, 16), height = Be32(d, 20), byteOrder = Be32(d, 28);
  const uint32_t bpp = Be32(d, 44), bytesPerLine = Be32(d, 48);
  const uint32_t redMask = Be32(d, 56), greenMask = Be32(d, 60), blueMask = Be32(d, 64);
  const uint32_t ncolors = Be32(d, 76);
  if (format != 2 || (bpp != 24 && bpp != 32)) return false;
  const size_t data = size_t(headerSize) + size_t(ncolors) * 12;
  if (d.size() < data + size_t(bytesPerLine) * height) return false;
  out.width = int(width);
  out.height = int(height);
  const int bytes = int(bpp / 8);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = data + size_t(y) * bytesPerLine + size_t(x) * bytes;
      uint32_t v = 0;
      for (int i = 0; i < bytes; ++i) {
        const uint32_t b = uint8_t(d[at + i]);
        v |= byteOrder == 0 ? b << (8 * i) : b << (8 * (bytes - 1 - i));
      }
      const uint32_t r = (v & redMask) >> Shift(redMask);
      const uint32_t g = (v & greenMask) >> Shift(greenMask);
      const uint32_t b = (v & blueMask) >> Shift(blueMask);
      if (r == 0 && g == 0 && b == 255)
        ++out.blue;
      else if (r == 255 && g == 0 && b == 0)
        ++out.red;
      else
        ++out.other;
    }
  return true;
}

TEST(EndToEnd, CrossfadeEndsOnTheNewPage) {
  XvfbServer x;
  if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
  if (!HaveProgram("xwd")) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  TempGame game;
  game.CopySystemAssets();
  game.Write("savepath.ini", "[SYSTEM]\r\nSAVEPATH=save00\r\n");
  game.Write("emotion/red.png", SolidPng(800, 600, {255, 0, 0, 255}));
  game.Write("emotion/blue.png", SolidPng(800, 600, {0, 0, 255, 255}));
  game.Write("emotion/Start.ybk", "#START\r\nXBOOK fade s -\r\nEND\r\n");
  game.Write("emotion/fade.xml",
             "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<xbook>\r\n<scene id=\"s\">\r\n"
             "<image x=\"0\" y=\"0\" src=\"red\" alpha=\"0\"/><turn/>\r\n"
             "<image x=\"0\" y=\"0\" src=\"blue\" alpha=\"0\"/><turnAlpha frame=\"400\"/>\r\n"
             "<wait value=\"600000\" key=\"0\"/>\r\n</scene>\r\n</xbook>\r\n");
  ChildProcess p;
  ASSERT_TRUE(StartGameProgram(p, TESSARIN_BIN, x.Display(), game.root.string()));
  // Start-up, the first flip and the 400 ms crossfade: grab the screen
  // until the fade has ended (a busy machine may start slowly).
  const std::string shot = (game.root / "screen.xwd").string();
  Screenshot s;
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 2000 : 1000));
    ASSERT_TRUE(p.Running());
    ChildProcess grab;
    ASSERT_TRUE(
        grab.Start({"sh", "-c", "xwd -root -silent -display " + x.Display() + " > " + shot}));
    ASSERT_EQ(grab.Wait(15000), 0);
    s = Screenshot{};
    ASSERT_TRUE(ReadXwd(shot, s));
    if (s.red == 0 && s.blue >= 800L * 600 - 1000) break;
  }
  EXPECT_EQ(s.width, 1024);
  EXPECT_EQ(s.height, 768);
  // The whole 800 x 600 frame is the blue page (a pointer may cover a few
  // pixels); no pixel of the red page or of a mid-fade frame is left.
  EXPECT_GE(s.blue, 800L * 600 - 1000) << "other " << s.other;
  EXPECT_EQ(s.red, 0);

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(15000), 0);
}

}  // namespace
