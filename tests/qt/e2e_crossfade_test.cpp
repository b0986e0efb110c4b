// Runs the real program on a fixture game under a private X server, lets a
// scene crossfade from a red page to a blue one, grabs the screen with xwd
// and checks that the window shows the blue page whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/png_writer.h"
#include "support/process.h"
#include "support/screen.h"

using namespace testing_support;

namespace {

// Counts of pixels of exactly these colours.
struct Counts {
  long blue = 0, red = 0, other = 0;
};

Counts Count(const Screenshot& s) {
  Counts c;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const Rgb p = s.At(x, y);
      if (p == Rgb{0, 0, 255})
        ++c.blue;
      else if (p == Rgb{255, 0, 0})
        ++c.red;
      else
        ++c.other;
    }
  return c;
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
  Counts c;
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 2000 : 1000));
    ASSERT_TRUE(p.Running());
    ASSERT_TRUE(s.Grab(x.Display(), shot));
    c = Count(s);
    if (c.red == 0 && c.blue >= 800L * 600 - 1000) break;
  }
  EXPECT_EQ(s.width, 1024);
  EXPECT_EQ(s.height, 768);
  // The whole 800 x 600 frame is the blue page (a pointer may cover a few
  // pixels); no pixel of the red page or of a mid-fade frame is left.
  EXPECT_GE(c.blue, 800L * 600 - 1000) << "other " << c.other;
  EXPECT_EQ(c.red, 0);

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(15000), 0);
}

}  // namespace
