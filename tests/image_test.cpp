// Pictures, the cache and page turns: the fade weight, the rule wipe, the
// picture loader's lookup and reports, each tag's checks and effect, and
// the timed turns on the fake clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "support/harness.h"
#include "support/pixels.h"
#include "support/png_writer.h"

namespace {

using testing_support::Game;
using testing_support::PngBytes;
using testing_support::Rgba;
using testing_support::Sj;
using testing_support::SolidPng;
using testing_support::TempGame;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<xbook>\r\n";

using testing_support::Bgr;
using testing_support::Fill;
using testing_support::Px;
using testing_support::SetPx;

using testing_support::Mix;

std::string Scrambled(std::string bytes, uint8_t key) {
  for (char& c : bytes) c = char(uint8_t(c) ^ key);
  return bytes;
}

std::string ScriptReport(const std::string& syntax, const std::string& messageUtf8) {
  return Sj("呼び出し元 YFile :\n\r") + "Y.ybk\n\r7" + Sj(" 行") + "\n\r\n\r" +
         Sj("呼び出し先 XFile :") + "\n\r" + "X.xml\n\r" + Sj("呼び出し先 Scene :") + "\n\r" +
         "s\n\r" + Sj("構文 [ ") + syntax + " ]" + "\n\r\n\r" + Sj(messageUtf8);
}

const char* const kMsg58 = "XBOOK : タグのパラメーター数が足りません.";
const char* const kMsg59 =
    "XBOOK : imege ファイルの読み込みに失敗しました.\n\rαチャネル、暗号などに不具合がある可能性があります.";
const char* const kMsg60 = "XBOOK : image ファイルがみつかりません.";
const char* const kMsg61 = "XBOOK : ウインドウが開いています.";
const char* const kMsg68 = "XBOOK : value は 0 から 3 の間を指定して下さい.";
const char* const kMsg70 = "XBOOK : Rect 矩形が\n\rrx < rxx , ry < ryy\n\rでありません.";

const Bgr kShown{10, 20, 30};
const Bgr kHidden{200, 150, 100};

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f().InitWaitTable();
    Xbook->Flip = 1;
    Xbook->WindowOpen = 0;
    Fill(Xbook->ShownPage(), kShown);
    Fill(Xbook->HiddenPage(), kHidden);
    Fill(Xbook->BackBuffer, kShown);
  }
  TMainForm& f() { return g.form(); }

  // Runs scene "s" made of body until an error, a mode other than 310 or
  // the scene's end.
  void RunScene(const std::string& body) {
    ASSERT_TRUE(testing_support::StartTestScene(kHead + "<scene id=\"s\">" + body +
                                                "</scene>\r\n</xbook>\r\n"));
    for (int i = 0; i < 50 && f().ErrorCode == 0 && f().Mode == mdXbook; ++i) Xbook->StepScene();
  }
  void WritePicture(const std::string& rel, const std::string& bytes) { tg.Write(rel, bytes); }

  TempGame tg;
  Game g{tg.AppDir()};
};

TEST(FadeWeight, SamplePointsInExtendedPrecision) {
  struct Case {
    uint32_t elapsed, duration;
    uint16_t weight;
  };
  const Case cases[] = {
      {0, 100, 0},    {1, 100, 3},     {99, 100, 252}, {15, 16, 239}, {3, 7, 109},
      {2, 3, 170},    {599, 600, 255},
      // Exact halves in extended precision go to the even neighbour
      // (a double product would fall just below and give 127, 229, 59).
      {50, 100, 128}, {90, 100, 230},  {175, 350, 128}, {70, 300, 60},
      // Just below a half in extended precision (a double gives 196).
      {230, 300, 195}, {460, 600, 195},
      // At or past the end (and a zero duration) the new page is whole.
      {100, 100, 255}, {700, 100, 255}, {0, 0, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FadeWeight(c.elapsed, c.duration), c.weight) << c.elapsed << "/" << c.duration;
}

TEST_F(ImageTest, RuleWipeFollowsTheRuleAndCountsMissingRulePixelsAs255) {
  // A 6 x 4 page and a 4 x 3 rule picture: outside the rule every pixel
  // counts as 255 (last to change).
  TBitmap target(6, 4), source(6, 4), dst(6, 4), rule(4, 3);
  const int blue[3][4] = {{0, 64, 128, 255}, {10, 20, 30, 40}, {200, 100, 50, 1}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      SetPx(target, x, y, {x * 40 + y * 7, 255 - x * 20, 90 + y * 30});
      SetPx(source, x, y, {250 - y * 50, x * 9, 30 + x * y * 5});
      if (x < 4 && y < 3) SetPx(rule, x, y, {blue[y][x], 255 - blue[y][x], 77});
    }
  const auto& table = *Xbook->WeightTable;
  for (const int w : {0, 1, 64, 128, 200, 255}) {
    Fill(dst, {1, 2, 3});
    Xbook->RuleWipe(0, 0, dst, target, source, rule, uint16_t(w));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const int v = x < 4 && y < 3 ? blue[y][x] : 255;
        EXPECT_EQ(Px(dst, x, y), Mix(Px(target, x, y), Px(source, x, y), table[w][v]))
            << "w " << w << " at " << x << "," << y;
      }
  }
  // Value 0 shows the new page from the start; 255 still the old one.
  Xbook->RuleWipe(0, 0, dst, target, source, rule, 0);
  EXPECT_EQ(Px(dst, 0, 0), Mix(Px(target, 0, 0), Px(source, 0, 0), 255));
  EXPECT_EQ(Px(dst, 3, 0), Px(source, 3, 0));
  EXPECT_EQ(Px(dst, 5, 3), Px(source, 5, 3));
  // A weight beyond the table reads its last row.
  TBitmap capped(6, 4);
  Xbook->RuleWipe(0, 0, dst, target, source, rule, 255);
  Xbook->RuleWipe(0, 0, capped, target, source, rule, 999);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(capped, x, y), Px(dst, x, y));
}

TEST_F(ImageTest, RuleWipeOffsetAndWideRowsMatchThePerPixelRule) {
  std::mt19937 rng(7);
  auto noise = [&](int w, int h, TPixelFormat pf = pf24bit) {
    TBitmap b(w, h, pf);
    for (int y = 0; y < h; ++y)
      for (size_t x = 0; x < b.Stride(); ++x) b.Row(y)[x] = uint8_t(rng());
    return b;
  };
  const auto& table = *Xbook->WeightTable;
  struct Case {
    int x, y, sw, sh, rw, rh;
  };
  // Rows long enough for the vector path, a source placed inside and
  // across the page's edges, rules shorter and narrower than the source.
  const Case cases[] = {{0, 0, 150, 5, 150, 5}, {3, 2, 140, 4, 131, 3}, {-5, -1, 160, 9, 160, 2},
                        {7, 0, 53, 7, 40, 7}};
  // Both vector paths (AVX-512 where the processor has it, and the AVX2 one
  // other machines take), rule pictures of 24 bits and of one byte a pixel
  // (the plane the wipe step reads), at every weight: each table row is
  // looked up its own way.
  for (const bool avx512 : {true, false}) {
    AllowRuleWipeAvx512(avx512);
    for (const TPixelFormat rulePf : {pf24bit, pf8bit})
      for (int w = 0; w < 256; ++w)
        for (const Case& c : cases) {
          const TBitmap target = noise(150, 7), source = noise(c.sw, c.sh),
                        rule = noise(c.rw, c.rh, rulePf);
          TBitmap dst = noise(150, 7);
          const TBitmap before = dst;
          Xbook->RuleWipe(c.x, c.y, dst, target, source, rule, uint16_t(w));
          int wrong = 0;
          for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 150; ++x) {
              const int sx = x - c.x, sy = y - c.y;
              const bool inside = sx >= 0 && sy >= 0 && sx < c.sw && sy < c.sh;
              const int v = inside && sx < c.rw && sy < c.rh
                                ? rule.Row(sy)[size_t(sx) * rule.BytesPerPixel()]
                                : 255;
              const Bgr want = inside ? Mix(Px(target, x, y), Px(source, sx, sy), table[w][v])
                                      : Px(before, x, y);
              if (!(Px(dst, x, y) == want) && ++wrong <= 3)
                ADD_FAILURE() << (avx512 ? "avx512" : "avx2") << " rule " << int(rulePf)
                              << " bits, w " << w << " case " << c.x << "," << c.y << " at "
                              << x << "," << y;
            }
        }
  }
  AllowRuleWipeAvx512(true);
}

TEST_F(ImageTest, LoadImageLooksUpPlainThenScrambledThenTheNameBelowAppDir) {
  const uint8_t key = f().ScrambleKey;
  WritePicture("emotion/both.png", SolidPng(3, 2, {255, 0, 0, 255}));
  WritePicture("emotion/both.pnx", Scrambled(SolidPng(4, 4, {0, 0, 255, 255}), key));
  WritePicture("emotion/only.pnx", Scrambled(SolidPng(5, 1, {0, 255, 0, 128}, true), key));
  WritePicture("pics/ext.png", SolidPng(2, 2, {9, 8, 7, 255}));
  WritePicture("emotion/pics/ext.png", SolidPng(1, 1, {1, 1, 1, 255}));
  WritePicture("bare", SolidPng(6, 6, {4, 5, 6, 255}));
  struct Case {
    std::string name;
    bool alpha;
    int w, h;
    Bgr at00;
  };
  const Case cases[] = {
      {"both", false, 3, 2, {0, 0, 255}},        // the plain file wins
      {"only", true, 5, 1, {0, 255, 0}},         // scrambled, with its alpha
      {"pics\\ext.png", false, 2, 2, {7, 8, 9}},  // as given, below AppDir
      {tg.AppDir() + "pics\\ext.png", false, 2, 2, {7, 8, 9}},
      {"bare", false, 6, 6, {6, 5, 4}},          // no data file: the name itself
  };
  for (const Case& c : cases) {
    TBitmap bmp(1, 1), mask(1, 1, pf8bit);
    f().ErrorCode = 0;
    ASSERT_TRUE(LoadImage(c.name, bmp, c.alpha, mask)) << c.name << ": " << f().ErrorCode;
    EXPECT_EQ(bmp.Width(), c.w) << c.name;
    EXPECT_EQ(bmp.Height(), c.h) << c.name;
    EXPECT_EQ(Px(bmp, 0, 0), c.at00) << c.name;
    if (c.alpha) {
      EXPECT_EQ(mask.Row(0)[0], 255 - 128);
    }
  }
}

TEST_F(ImageTest, EveryPictureTagReportsAMissingOrBrokenFile) {
  WritePicture("emotion/broken.png", "not a picture");
  WritePicture("emotion/opaque.png", SolidPng(2, 2, {1, 2, 3, 255}));
  const std::string dataDir = f().DataDir;
  struct Case {
    std::string tag;
    int code;
    std::string syntax;
    const char* message;
  };
  const Case cases[] = {
      {"<image x=\"0\" y=\"0\" src=\"nothing\" alpha=\"0\"/>", 60, Sj("<画像読み込み> : ") + "nothing",
       kMsg60},
      {"<cacheInImage x=\"0\" y=\"0\" src=\"nothing\" alpha=\"1\"/>", 60,
       Sj("<画像読み込み> : ") + "nothing", kMsg60},
      {"<turnImage frame=\"10\" src=\"nothing\"/>", 60, Sj("<画像読み込み> : ") + "nothing", kMsg60},
      {"<informationImage count=\"2\" src=\"nothing\"/>", 60, Sj("<画像読み込み> : ") + "nothing",
       kMsg60},
      {"<image x=\"0\" y=\"0\" src=\"sub\\none.png\" alpha=\"0\"/>", 60,
       Sj("<画像読み込み> : ") + "sub\\none.png", kMsg60},
      {"<image x=\"0\" y=\"0\" src=\"broken\" alpha=\"0\"/>", 59,
       "<image> : " + dataDir + "broken.png", kMsg59},
      // alpha 1 needs an alpha channel.
      {"<image x=\"0\" y=\"0\" src=\"opaque\" alpha=\"1\"/>", 59,
       "<image> : " + dataDir + "opaque.png", kMsg59},
      {"<cacheInImage x=\"0\" y=\"0\" src=\"broken\" alpha=\"0\"/>", 59,
       "<image> : " + dataDir + "broken.png", kMsg59},
  };
  for (const Case& c : cases) {
    RunScene(c.tag);
    EXPECT_EQ(f().ErrorCode, c.code) << c.tag;
    EXPECT_EQ(f().ErrorText, ScriptReport(c.syntax, c.message)) << c.tag;
    EXPECT_EQ(f().Mode, mdXbook) << c.tag;
  }
  // The page was not touched and no timed turn started.
  EXPECT_EQ(Px(Xbook->HiddenPage(), 0, 0), kHidden);
}

TEST_F(ImageTest, TagChecksReportWithTheTagsPrefix) {
  struct Case {
    std::string tag;
    int code;
    std::string syntax;
    const char* message;
    bool windowOpen;
  };
  const Case cases[] = {
      {"<image x=\"0\" y=\"0\" src=\"a\"/>", 58, "<image> : >", kMsg58, false},
      {"<image x=\"0\" y=\"0\" src=\"a\" alpha=\"0\">", 58, "<image> : >", kMsg58, false},
      {"<image X=\"0\" y=\"0\" src=\"a\" alpha=\"0\"/>", 58, "<image> : >", kMsg58, false},
      {"<cacheInImage x=\"1\" src=\"a\" alpha=\"0\"/>", 58, "<cacheInImage> : >", kMsg58, false},
      {"<cacheIn value=\"0\" x=\"0\"/>", 58, "<cacheIn> : >", kMsg58, false},
      {"<cacheOut x=\"0\"/>", 58, "<cacheOut> : >", kMsg58, false},
      {"<cacheOutRect x=\"0\" y=\"0\" rx=\"0\" ry=\"0\" rxx=\"1\"/>", 58, "<cacheOutRet> : >",
       kMsg58, false},
      {"<turn>", 58, "<turn> : >", kMsg58, false},
      {"<turnAlpha/>", 58, "<turn> : >", kMsg58, false},
      {"<turnImage frame=\"10\"/>", 58, "<turn> : >", kMsg58, false},
      {"<informationImage src=\"a\"/>", 58, "<informationImage> : >", kMsg58, false},
      {"<cacheIn value=\"4\" x=\"0\" y=\"0\"/>", 68, "<cacheIn> : >", kMsg68, false},
      {"<cacheIn value=\"-1\" x=\"0\" y=\"0\"/>", 68, "<cacheIn> : >", kMsg68, false},
      {"<cacheOutRect x=\"0\" y=\"0\" rx=\"10\" ry=\"0\" rxx=\"9\" ryy=\"5\"/>", 70,
       "<cacheOutRet> : >", kMsg70, false},
      {"<cacheOutRect x=\"0\" y=\"0\" rx=\"0\" ry=\"6\" rxx=\"9\" ryy=\"5\"/>", 70,
       "<cacheOutRet> : >", kMsg70, false},
      {"<turn/>", 61, "<turn> : >", kMsg61, true},
      {"<turnAlpha frame=\"100\"/>", 61, "<turn> : >", kMsg61, true},
      {"<turnImage frame=\"100\" src=\"nothing\"/>", 61, "<turn> : >", kMsg61, true},
  };
  for (const Case& c : cases) {
    Xbook->WindowOpen = c.windowOpen ? 1 : 0;
    RunScene(c.tag);
    EXPECT_EQ(f().ErrorCode, c.code) << c.tag;
    EXPECT_EQ(f().ErrorText, ScriptReport(c.syntax, c.message)) << c.tag;
    EXPECT_EQ(f().Mode, mdXbook) << c.tag;
  }
}

TEST_F(ImageTest, ImageDrawsOnTheHiddenPageOpaqueOrThroughItsAlpha) {
  // Columns: opaque, half transparent, transparent.
  const Rgba fig[3] = {{50, 100, 200, 255}, {50, 100, 200, 128}, {50, 100, 200, 0}};
  WritePicture("emotion/fig.png", PngBytes(3, 2, [&](int x, int) { return fig[x]; }, true));
  const Bgr figBgr{200, 100, 50};
  RunScene("<image x=\"5\" y=\"6\" src=\"fig\" alpha=\"1\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  const TBitmap& hidden = Xbook->HiddenPage();
  EXPECT_EQ(Px(hidden, 5, 6), figBgr);
  EXPECT_EQ(Px(hidden, 6, 7), Mix(kHidden, figBgr, 255 - 128));
  EXPECT_EQ(Px(hidden, 7, 6), Mix(kHidden, figBgr, 255));
  EXPECT_EQ(Px(hidden, 8, 6), kHidden);
  EXPECT_EQ(Px(hidden, 5, 8), kHidden);
  EXPECT_EQ(Px(Xbook->ShownPage(), 5, 6), kShown);

  // Any alpha other than 1 draws opaque.
  RunScene("<image x=\"20\" y=\"0\" src=\"fig\" alpha=\"2\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Px(hidden, 22, 1), figBgr);

  // A picture larger than the page is clipped, TempImage stays the
  // screen-sized layer, and the picture is not held once drawn.
  WritePicture("emotion/big.png",
               PngBytes(803, 602, [](int x, int y) { return Rgba{uint8_t(x), uint8_t(y), 9, 255}; },
                        false));
  RunScene("<image x=\"-2\" y=\"-1\" src=\"big\" alpha=\"0\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Px(hidden, 0, 0), (Bgr{9, 1, 2}));
  EXPECT_EQ(Px(hidden, 799, 599), (Bgr{9, 600 & 255, 801 & 255}));
  EXPECT_TRUE(Xbook->PictureImage.Empty());
  EXPECT_EQ(Xbook->TempImage.Width(), 800);
  EXPECT_EQ(Xbook->TempImage.Height(), 600);
}

TEST_F(ImageTest, CacheTagsMoveTheRightPixels) {
  // Every layer has its own colour with a marker at (0, 0); the cache a
  // gradient.
  TBitmap* layers[4] = {&Xbook->HiddenPage(), &Xbook->ShownPage(), &Xbook->WindowLayer,
                        &Xbook->BackBuffer};
  for (int v = 0; v < 4; ++v) {
    Fill(*layers[v], {v * 50, 7, 7});
    SetPx(*layers[v], 0, 0, {v * 50, 99, 99});
  }
  for (int v = 0; v < 4; ++v) {
    Fill(Xbook->Cache, {1, 1, 1});
    RunScene("<cacheIn value=\"" + std::to_string(v) + "\" x=\"100\" y=\"50\"/>");
    ASSERT_EQ(f().ErrorCode, 0) << v;
    EXPECT_EQ(Px(Xbook->Cache, 100, 50), (Bgr{v * 50, 99, 99})) << v;
    EXPECT_EQ(Px(Xbook->Cache, 101, 51), (Bgr{v * 50, 7, 7})) << v;
    EXPECT_EQ(Px(Xbook->Cache, 99, 50), (Bgr{1, 1, 1})) << v;
    EXPECT_EQ(Px(Xbook->Cache, 100, 49), (Bgr{1, 1, 1})) << v;
  }

  auto cachePx = [](int x, int y) { return Bgr{x & 255, y & 255, 77}; };
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) SetPx(Xbook->Cache, x, y, cachePx(x, y));
  TBitmap& hidden = Xbook->HiddenPage();
  Fill(hidden, kHidden);
  RunScene("<cacheOut x=\"-10\" y=\"5\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Px(hidden, 0, 5), cachePx(10, 0));
  EXPECT_EQ(Px(hidden, 789, 599), cachePx(799, 594));
  EXPECT_EQ(Px(hidden, 790, 5), kHidden);
  EXPECT_EQ(Px(hidden, 0, 4), kHidden);

  // Last column and row included.
  Fill(hidden, kHidden);
  RunScene("<cacheOutRect x=\"300\" y=\"200\" rx=\"10\" ry=\"20\" rxx=\"12\" ryy=\"21\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  for (int y = 199; y <= 202; ++y)
    for (int x = 299; x <= 303; ++x) {
      const bool in = x >= 300 && x <= 302 && y >= 200 && y <= 201;
      EXPECT_EQ(Px(hidden, x, y), in ? cachePx(x - 290, y - 180) : kHidden) << x << "," << y;
    }

  // A rectangle one column wide, or the defaults, pass and draw nothing.
  Fill(hidden, kHidden);
  RunScene("<cacheOutRect x=\"0\" y=\"0\" rx=\"10\" ry=\"20\" rxx=\"10\" ryy=\"40\"/>");
  EXPECT_EQ(f().ErrorCode, 0);
  RunScene("<cacheOutRect x=\"0\" y=\"0\" rx=\"\" ry=\"a\" rxx=\"&999\" ryy=\"-1\"/>");
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Px(hidden, 0, 0), kHidden);
  EXPECT_EQ(Px(hidden, 0, 10), kHidden);

  // cacheInImage composes over what the cache holds.
  WritePicture("emotion/half.png", SolidPng(2, 2, {0, 0, 240, 128}, true));
  Fill(Xbook->Cache, {40, 40, 40});
  RunScene("<cacheInImage x=\"1\" y=\"1\" src=\"half\" alpha=\"1\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Px(Xbook->Cache, 1, 1), Mix(Bgr{40, 40, 40}, Bgr{240, 0, 0}, 127));
  EXPECT_EQ(Px(Xbook->Cache, 0, 0), (Bgr{40, 40, 40}));
  EXPECT_EQ(Px(hidden, 1, 1), kHidden);
}

TEST_F(ImageTest, TurnAlphaCrossfadesByTheClockAndThenFlips) {
  // Starting just before the clock wraps: the end is found from the
  // elapsed time, not from an EffectEnd that wrapped to a small number.
  g.clock.now = 0xFFFFFFC0u;
  RunScene("<turnAlpha frame=\"200\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  ASSERT_EQ(f().Mode, mdCrossfade);
  const uint32_t start = f().EffectStart;
  EXPECT_EQ(f().EffectDuration, 200u);
  EXPECT_EQ(f().EffectEnd, start + 200u);
  struct Step {
    uint32_t elapsed;
    int weight;
  };
  for (const Step s : {Step{0, 0}, Step{16, 20}, Step{100, 128}, Step{199, 254}}) {
    g.clock.now = start + s.elapsed;
    Fill(Xbook->BackBuffer, {1, 2, 3});
    Xbook->CrossfadeStep();
    ASSERT_EQ(f().Mode, mdCrossfade) << s.elapsed;
    // A weight of 0 leaves the frame as it was.
    const Bgr want = s.weight == 0 ? Bgr{1, 2, 3} : Mix(kHidden, kShown, s.weight);
    EXPECT_EQ(Px(Xbook->BackBuffer, 400, 300), want) << s.elapsed;
  }
  g.clock.now = start + 200;
  Xbook->CrossfadeStep();
  EXPECT_EQ(f().Mode, mdFlipPage);
  Xbook->FlipPage();
  EXPECT_EQ(Xbook->Flip, 0);
  EXPECT_EQ(Px(Xbook->ShownPage(), 0, 0), kHidden);
  EXPECT_EQ(Px(Xbook->WindowLayer, 0, 0), kHidden);
  EXPECT_EQ(Px(Xbook->BackBuffer, 799, 599), kHidden);
}

TEST_F(ImageTest, TurnsFlipAtOnceOrWhenSkipped) {
  RunScene("<turn/>");
  EXPECT_EQ(f().Mode, mdFlipPage);

  // A zero length flips at the next step.
  RunScene("<turnAlpha frame=\"0\"/>");
  ASSERT_EQ(f().Mode, mdCrossfade);
  Xbook->CrossfadeStep();
  EXPECT_EQ(f().Mode, mdFlipPage);

  // A click while skipping is allowed ends the crossfade at the next step.
  f().SkipAllowed = 1;
  RunScene("<turnAlpha frame=\"5000\"/>");
  ASSERT_EQ(f().Mode, mdCrossfade);
  g.clock.now += 100;
  Xbook->CrossfadeStep();
  EXPECT_EQ(f().Mode, mdCrossfade);
  g.input.Tap(VK_LBUTTON);
  Xbook->CrossfadeStep();
  EXPECT_EQ(f().Mode, mdFlipPage);

  // The choice skip skips the timed turn at the tag.
  f().ChoiceSkip = 1;
  RunScene("<turnAlpha frame=\"5000\"/>");
  EXPECT_EQ(f().Mode, mdFlipPage);
}

TEST_F(ImageTest, TurnImageWipesThroughTheRulePicture) {
  // Blue 0 on the left quarter, 255 on the next; the rule covers only the
  // top half of the page, so the rest counts as 255.
  WritePicture("emotion/rule.png",
               PngBytes(400, 300, [](int x, int) { return Rgba{9, 9, uint8_t(x < 200 ? 0 : 255), 255}; },
                        false));
  RunScene("<turnImage frame=\"1000\" src=\"rule\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  ASSERT_EQ(f().Mode, mdRuleWipe);
  const uint32_t start = f().EffectStart;
  const auto& table = *Xbook->WeightTable;
  struct Step {
    uint32_t elapsed;
    int weight;
  };
  for (const Step s : {Step{0, 0}, Step{500, 128}, Step{900, 230}}) {
    g.clock.now = start + s.elapsed;
    Xbook->RuleWipeStep();
    ASSERT_EQ(f().Mode, mdRuleWipe);
    const TBitmap& bb = Xbook->BackBuffer;
    EXPECT_EQ(Px(bb, 10, 10), Mix(kHidden, kShown, 255)) << s.elapsed;
    const Bgr late = Mix(kHidden, kShown, table[s.weight][255]);
    EXPECT_EQ(Px(bb, 300, 10), late) << s.elapsed;
    EXPECT_EQ(Px(bb, 600, 10), late) << s.elapsed;
    EXPECT_EQ(Px(bb, 10, 400), late) << s.elapsed;
  }
  g.clock.now = start + 1000;
  Xbook->RuleWipeStep();
  EXPECT_EQ(f().Mode, mdFlipPage);
  EXPECT_EQ(Xbook->TempImage.Width(), 800);
  EXPECT_EQ(Xbook->TempImage.Height(), 600);
}

TEST_F(ImageTest, InformationImageArmsTheOverlay) {
  WritePicture("emotion/info.png", SolidPng(30, 20, {1, 2, 3, 255}));
  RunScene("<informationImage count=\"3\" src=\"info\"/>");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Xbook->InfoOn, 1);
  EXPECT_EQ(Xbook->InfoFrame, 0);
  EXPECT_EQ(Xbook->InfoCount, 3);
  EXPECT_EQ(Xbook->InfoImage.Width(), 30);
  EXPECT_EQ(Px(Xbook->InfoImage, 0, 0), (Bgr{3, 2, 1}));
  // The scene goes on with its next element in the same burst.
  EXPECT_EQ(f().Mode, mdYbook);
}

}  // namespace

namespace {

// Two of the demo's scenes with the generated pictures: the slope
// crossfades, keeps its page in the cache, flips to the door and back; the
// diner wipes through a rule picture to the keeper drawn through her alpha,
// crossfades to the empty room, waits, and crossfades again to the room
// with its window, and that alone, taken from the cache (the harbour lit).
TEST(ImageDemoTest, PictureScenePlaysThroughEveryTurn) {
  TempGame tg;
  tg.CopyDemoData();
  tg.Write("emotion/Start.ybk",
           "#START\r\nXBOOK title howto *\r\nXBOOK harbour slope 201\r\n"
           "XBOOK harbour diner 202\r\nEND\r\n");
  tg.CopySystemAssets();
  Game g(tg.AppDir());
  g.presenter.boxes.clear();
  TBitmap diner, dinerLit, haru, haruMask;
  ASSERT_TRUE(LoadPngFile((tg.root / "emotion" / "bg_diner.png").string(), diner));
  ASSERT_TRUE(LoadPngFile((tg.root / "emotion" / "bg_diner_lit.png").string(), dinerLit));
  ASSERT_TRUE(LoadPngAlphaFile((tg.root / "emotion" / "haru.png").string(), haru, haruMask));
  // A pixel of the keeper's face, opaque in her picture drawn at (110, 140).
  const int fx = 130, fy = 108;
  ASSERT_EQ(Px(haruMask, fx, fy).b, 0);
  std::set<int32_t> modes;
  bool keeperShown = false;
  for (int i = 0; i < 20000 && g.presenter.boxes.empty(); ++i) {
    if (g.form().Mode == mdPageWait) {
      if (Xbook->SceneId == "diner" && Px(Xbook->ShownPage(), 110 + fx, 140 + fy) == Px(haru, fx, fy))
        keeperShown = true;
      if (i % 3 == 0) g.input.Tap(VK_SPACE);
    }
    g.Burst();
    modes.insert(g.form().Mode);
  }
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_EQ(g.form().ErrorCode, erEnd) << g.form().ErrorText;
  EXPECT_EQ(g.form().MesFlags[201], 1);
  EXPECT_EQ(g.form().MesFlags[202], 1);
  for (const int32_t m : {mdCrossfade, mdRuleWipe, mdFlipPage, mdTimedWait})
    EXPECT_TRUE(modes.count(m)) << m;
  EXPECT_TRUE(keeperShown);
  // The last page: the room without the keeper, shown whole, its window
  // (462..708, 72..268) from the lit room in the cache.
  EXPECT_EQ(Px(Xbook->ShownPage(), 110 + fx, 140 + fy), Px(diner, 110 + fx, 140 + fy));
  EXPECT_EQ(Px(Xbook->BackBuffer, 10, 10), Px(diner, 10, 10));
  for (const auto& [x, y] : {std::pair{475, 85}, {600, 220}, {695, 255}}) {
    EXPECT_FALSE(Px(dinerLit, x, y) == Px(diner, x, y)) << x << "," << y;
    EXPECT_EQ(Px(Xbook->ShownPage(), x, y), Px(dinerLit, x, y)) << x << "," << y;
  }
  EXPECT_EQ(Xbook->TempImage.Width(), 800);
}

}  // namespace
