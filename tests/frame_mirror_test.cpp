// The window's 32-bit copy of the frame: it follows every way of drawing
// into a tracked 24-bit frame, and reports exactly what changed.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/frame_mirror.h"
#include "graphics/pemlib2002.h"

namespace {

// Positions written out in the tests rest on this size: a row takes 800 * 3 = 2400 bytes, a
// multiple of four, and row 599 is the last.
constexpr int W = 800, H = 600;

// Fills whole strides, any padding included, with the low byte of each generator value. A fixed
// seed gives the same picture on every run, so a failure can be repeated.
TBitmap Noise(int w, int h, unsigned seed, TPixelFormat pf = pf24bit) {
  TBitmap b(w, h, pf);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (size_t i = 0; i < b.Stride(); ++i) b.Row(y)[i] = uint8_t(rng());
  return b;
}

// The 32-bit value the mirror must hold for a frame pixel: blue, green and red lie in that order
// in the frame, and alpha is always full. Bytes 01 02 03 give 0xff030201.
uint32_t Native(const TBitmap& f, int x, int y) {
  const uint8_t* p = f.Row(y) + size_t(x) * 3;
  return 0xff000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Right and Bottom belong to the rectangle, so a picture 20 pixels wide at column 0 ends at Right
// 19.
bool Inside(const std::vector<TRect>& rects, int x, int y) {
  for (const TRect& r : rects)
    if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) return true;
  return false;
}

// Updates the mirror and checks it against the frame pixel by pixel: every
// pixel equals the frame's, and every pixel that changed lies in a reported
// rectangle. Returns the rectangles.
std::vector<TRect> UpdateAndCheck(TFrameMirror& m, TBitmap& frame, const std::string& what) {
  // The old pixels must be copied before Update overwrites them. A mirror without pixels gives an
  // empty copy, and then every pixel counts as changed.
  const std::vector<uint32_t> before(m.Bits(), m.Bits() + size_t(m.Width()) * m.Height());
  const std::vector<TRect> rects = m.Update(frame);
  EXPECT_EQ(m.Width(), frame.Width());
  EXPECT_EQ(m.Height(), frame.Height());
  int wrong = 0, unreported = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      const uint32_t now = m.Bits()[size_t(y) * m.Width() + x];
      // Counting stops the messages after three per call; a wholly wrong frame would otherwise
      // report 480,000 pixels.
      if (now != Native(frame, x, y) && ++wrong <= 3)
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " not sent";
      const bool changed = before.empty() || before[size_t(y) * m.Width() + x] != now;
      if (changed && !Inside(rects, x, y) && ++unreported <= 3)
        ADD_FAILURE() << what << ": change at " << x << "," << y << " not reported";
    }
  return rects;
}

TEST(FrameMirror, FollowsEveryWayOfDrawingAndReportsWhatChanged) {
  TBitmap frame(W, H);
  frame.TrackDamage();
  TFrameMirror mirror;
  UpdateAndCheck(mirror, frame, "first");
  const TBitmap pic = Noise(120, 90, 1), big = Noise(W, H, 2), mask = Noise(120, 90, 3, pf8bit);
  TBitmap keyed = Noise(60, 40, 4);
  keyed.Row(0)[0] = keyed.Row(0)[1] = keyed.Row(0)[2] = 9;
  // The cases run in order on one frame and one mirror, so each update must account for just the
  // drawing done since the one before. The direct writes use XOR with a nonzero value, which
  // changes the byte whatever it held: byte 1234 of row 333 is the green of pixel 411, since 411 *
  // 3 + 1 = 1234.
  const struct {
    const char* what;
    std::function<void()> draw;
  } cases[] = {
      {"DrawBitmap24 across the corner", [&] { DrawBitmap24(-30, -20, frame, pic); }},
      {"CopyRect24", [&] { CopyRect24(700, 500, TRect{10, 10, 109, 79}, frame, pic); }},
      {"CopyRectKeyed24", [&] { CopyRectKeyed24(300, 200, TRect{0, 0, 59, 39}, frame, keyed); }},
      {"DrawMasked24", [&] { DrawMasked24(400, 50, frame, pic, mask); }},
      {"ComposeMasked24", [&] { ComposeMasked24(10, 450, frame, big, pic, mask); }},
      {"BlendMasked24", [&] { BlendMasked24(600, 100, TRect{5, 5, 40, 40}, frame, big, pic, mask); }},
      {"Blend24", [&] { Blend24(0, 0, frame, big, frame, 77); }},
      {"CopyBitmap24", [&] { CopyBitmap24(frame, big); }},
      {"a row written directly", [&] { frame.Row(333)[1234] ^= 0x55; }},
      {"the whole picture through Bits", [&] { frame.Bits()[W * 3 * 599 + 5] ^= 0x0F; }},
      {"a picture assigned to it", [&] { frame = Noise(W, H, 5); }},
  };
  for (const auto& c : cases) {
    c.draw();
    UpdateAndCheck(mirror, frame, c.what);
    // Nothing drawn since: nothing to send.
    EXPECT_TRUE(mirror.Update(frame).empty()) << c.what;
  }
}

TEST(FrameMirror, RedrawingTheSamePixelsSendsNothing) {
  TBitmap frame(W, H);
  frame.TrackDamage();
  const TBitmap page = Noise(W, H, 6);
  CopyBitmap24(frame, page);
  TFrameMirror mirror;
  EXPECT_EQ(mirror.Update(frame).size(), 1u);
  CopyBitmap24(frame, page);
  // Pixel 150,150 first receives the page's 50,50, then the copy in place puts the page's 150,150
  // back. Damage that ends in the old colours must not be reported.
  DrawBitmap24(100, 100, frame, page);  // the page's own pixels elsewhere...
  CopyRect24(5, 7, TRect{5, 7, 300, 200}, frame, page);  // ...and in place
  const std::vector<TRect> rects = mirror.Update(frame);
  // Only the shifted copy changed pixels: rows 100.. from column 100 on.
  ASSERT_FALSE(rects.empty());
  for (const TRect& r : rects) {
    EXPECT_GE(r.Left, 100);
    EXPECT_GE(r.Top, 100);
  }
}

TEST(FrameMirror, SeparateAreasComeAsSeparateRectangles) {
  TBitmap frame(W, H);
  frame.TrackDamage();
  TFrameMirror mirror;
  // Takes up the first report of the whole frame, so that the next update holds the two icons
  // alone.
  mirror.Update(frame);
  const TBitmap dot = Noise(20, 20, 7);
  DrawBitmap24(0, 0, frame, dot);
  DrawBitmap24(740, 570, frame, dot);
  const std::vector<TRect> rects = UpdateAndCheck(mirror, frame, "two icons");
  ASSERT_EQ(rects.size(), 2u);
  // The upper icon is expected first. It covers 0 to 19 both ways, the other starts at 740,570;
  // some limits are inequalities because a noise pixel may happen to equal what it covers.
  EXPECT_EQ(rects[0].Top, 0);
  EXPECT_LE(rects[0].Bottom, 19);
  EXPECT_LE(rects[0].Right, 19);
  EXPECT_GE(rects[1].Left, 740);
  EXPECT_GE(rects[1].Top, 570);
}

}  // namespace
