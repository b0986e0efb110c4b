// The message text renderer: supersampling and blend arithmetic, clipping,
// the line-breaking rules, the typing cadence and the automatic page break.
#include "engine/u_kotodama.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/u_xbook.h"
#include "support/harness.h"

namespace {

using testing_support::Game;
using testing_support::Sj;
using testing_support::TempGame;

// A renderer with a fixed 8-pixel cell and one synthetic glyph:
// cell (0, 0) fully inked, cell (1, 0) with 5 of 16 sub-samples, cell (2, 1)
// fully inked. Double-byte characters are 30 pixels wide, others 15.
class FakeKoto : public TKoto {
 public:
  int renders = 0;

 protected:
  int32_t FontCell(int32_t) override { return 8; }
  void RenderLarge(const std::string&, int32_t, int& w, int& h) override {
    ++renders;
    for (int y = 0; y < 4; ++y) std::memset(GlyphBitmap.Row(y), 0, 4);
    std::memset(GlyphBitmap.Row(0) + 4, 0, 4);
    GlyphBitmap.Row(1)[4] = 0;
    for (int y = 4; y < 8; ++y) std::memset(GlyphBitmap.Row(y) + 8, 0, 4);
    w = 12;
    h = 8;
  }
  int32_t CharAdvance(const std::string& c, const std::string&, int32_t) override {
    return c.size() == 2 ? 30 : 15;
  }
};

void Fill(TBitmap& bmp, uint8_t b, uint8_t g, uint8_t r) {
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) {
      uint8_t* p = bmp.Row(y) + x * 3;
      p[0] = b, p[1] = g, p[2] = r;
    }
}

std::string Px(const TBitmap& bmp, int x, int y) {
  const uint8_t* p = bmp.Row(y) + x * 3;
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// A game whose Koto is the fake renderer, stopped in no particular mode.
class KotoGameTest : public ::testing::Test {
 protected:
  KotoGameTest() : g(dir.AppDir()) {
    delete Koto;
    koto = new FakeKoto();
    Koto = koto;
    TMainForm& f = g.form();
    f.ErrorCode = 0;
    f.Running = 1;
    f.InitWaitTable();
  }
  TempGame dir;
  Game g;
  FakeKoto* koto = nullptr;
};

TEST_F(KotoGameTest, SupersamplingBlendsTextOverItsShadow) {
  TBitmap& bb = Xbook->BackBuffer;
  Fill(bb, 10, 200, 128);
  koto->PenX = 100;
  koto->PenY = 50;
  koto->TextR = 255, koto->TextG = 0, koto->TextB = 0;
  koto->DrawTextChar(Sj("あ"));

  EXPECT_EQ(Px(bb, 100, 50), "0,1,254");     // text only, 16 of 16
  EXPECT_EQ(Px(bb, 101, 50), "6,139,166");   // text only, 5 of 16
  EXPECT_EQ(Px(bb, 102, 51), "0,0,253");     // shadow, then text over it
  EXPECT_EQ(Px(bb, 104, 52), "21,117,80");   // shadow only, alpha 128
  EXPECT_EQ(Px(bb, 105, 50), "10,200,128");  // no ink
  EXPECT_EQ(koto->Coverage[0][0], 16);
  EXPECT_EQ(koto->Coverage[0][1], 5);
  EXPECT_EQ(koto->Coverage[1][2], 16);
  EXPECT_EQ(koto->Coverage[1][1], 0);
  // Shadow and text share one rendering; the character is not rendered
  // again, but another size is.
  EXPECT_EQ(koto->renders, 1);
  koto->DrawTextChar(Sj("あ"));
  EXPECT_EQ(koto->renders, 1);
  koto->DrawGlyph(Sj("あ"), 0, 0, -20, bb, 0, 0, 0, 255);
  EXPECT_EQ(koto->renders, 2);
}

TEST(KotoGlyph, ClipsToTheBitmapAndDrawsNothingWithoutArea) {
  FakeKoto k;
  TBitmap bmp(16, 16, pf24bit);
  const auto draw = [&](int x, int y, int size, uint8_t alpha) {
    Fill(bmp, 10, 200, 128);
    k.DrawGlyph(Sj("あ"), x, y, size, bmp, 255, 0, 0, alpha);
  };
  // Left edge: cell (2, 1) lands on (0, 1); cell (2, 0) has no ink.
  draw(-2, 0, -30, 255);
  EXPECT_EQ(Px(bmp, 0, 1), "0,1,254");
  EXPECT_EQ(Px(bmp, 0, 0), "10,200,128");
  // Right edge: the cell clipped to one column has no area.
  draw(15, 0, -30, 255);
  EXPECT_EQ(Px(bmp, 15, 0), "10,200,128");
  draw(14, 0, -30, 255);
  EXPECT_EQ(Px(bmp, 14, 0), "0,1,254");
  EXPECT_EQ(Px(bmp, 15, 0), "6,139,166");
  // Sizes of 0 and above and a zero alpha draw nothing.
  for (const int size : {0, 5}) {
    draw(0, 0, size, 255);
    EXPECT_EQ(Px(bmp, 0, 0), "10,200,128") << size;
  }
  draw(0, 0, -30, 0);
  EXPECT_EQ(Px(bmp, 0, 0), "10,200,128");
}

TEST(KotoLineBreak, MarksAndTheRightEdge) {
  const char* opening = "「『（＜";
  const char* margin = "っッ々ゝ…―、。．，～ー！」』？）＞ぁぃぅぇぉァィゥェォヵヶゃゅょャュョゎヮ";
  const std::string openSj = Sj(opening), marginSj = Sj(margin);
  ASSERT_EQ(openSj.size(), 8u);
  ASSERT_EQ(marginSj.size(), 76u);
  for (size_t i = 0; i < openSj.size(); i += 2)
    EXPECT_TRUE(TKoto::IsOpeningMark(openSj.substr(i, 2))) << i;
  for (size_t i = 0; i < marginSj.size(); i += 2) {
    EXPECT_TRUE(TKoto::IsLastMarginMark(marginSj.substr(i, 2))) << i;
    EXPECT_FALSE(TKoto::IsOpeningMark(marginSj.substr(i, 2))) << i;
  }
  const std::string others[] = {Sj("あ"), Sj("漢"), "A", ".", "!", "\x81", Sj("・")};
  for (const std::string& o : others) {
    EXPECT_FALSE(TKoto::IsOpeningMark(o)) << o;
    EXPECT_FALSE(TKoto::IsLastMarginMark(o)) << o;
  }
  EXPECT_FALSE(TKoto::IsOpeningMark(Sj("」")));
  EXPECT_FALSE(TKoto::IsLastMarginMark(Sj("「")));

  // Text rectangle 0..600, h = 30: the last two character heights start at
  // 540, the last one at 570. Double-byte width 30, single-byte 15.
  const struct {
    const char* c;
    int penX;
    bool indent;
    int newX, newY;
  } cases[] = {
      {"「", 510, false, 510, 0},  // ends at 540: not beyond 540
      {"「", 511, false, 0, 40},   // within two heights of the edge
      {"「", 511, true, 100, 40},  // the new line starts at the indent
      {"漢", 540, false, 540, 0},  // ends at 570
      {"漢", 541, false, 0, 40},   // reaches into the last height
      {"。", 541, false, 541, 0},  // a mark may
      {"。", 570, false, 570, 0},  // ends exactly at the edge
      {"。", 571, false, 0, 40},   // nothing passes the edge
      {"ッ", 560, false, 560, 0},
      {"A", 555, false, 555, 0},   // single-byte 15: ends at 570
      {"A", 556, false, 0, 40},
      {"」", 571, true, 100, 40},
  };
  FakeKoto k;
  for (const auto& c : cases) {
    k.IndentOn = c.indent ? 1 : 0;
    k.IndentX = c.indent ? 100 : 0;
    k.PenX = c.penX;
    k.PenY = 0;
    const std::string ch = std::string(c.c) == "A" ? "A" : Sj(c.c);
    k.BreakLine(ch, k.MeasureChar(ch));
    EXPECT_EQ(k.PenX, c.newX) << c.c << " at " << c.penX;
    EXPECT_EQ(k.PenY, c.newY) << c.c << " at " << c.penX;
    EXPECT_EQ(k.CursorX, c.newY ? c.newX : k.CursorX);
  }
}

TEST(KotoText, ResetNextCharAndDoubleByteTest) {
  FakeKoto k;
  k.TextR = 9, k.ShadowA = 1, k.LinePitch = 3, k.FontHeight = -12, k.TypeSpeed = 5;
  k.FaceMincho = 0, k.IndentOn = 1, k.ColorTagOpen = 1, k.TextRight = 5;
  k.ResetKoto();
  EXPECT_EQ(k.TextR, 0);
  EXPECT_EQ(k.TextA, 255);
  EXPECT_EQ(k.ShadowR, 33);
  EXPECT_EQ(k.ShadowA, 128);
  EXPECT_EQ(k.FontHeight, -30);
  EXPECT_EQ(k.CanvasFontHeight, -30);
  EXPECT_EQ(k.LinePitch, 40);
  EXPECT_EQ(k.TypeSpeed, 60);
  EXPECT_EQ(k.FaceMincho, 1);
  EXPECT_EQ(k.TextRight, 600);
  EXPECT_EQ(k.TextBottom, 400);
  EXPECT_EQ(k.WindowOpenTime, 800);
  EXPECT_EQ(k.WindowCloseTime, 500);
  EXPECT_EQ(k.IndentOn, 0);
  EXPECT_EQ(k.ColorTagOpen, 0);

  // A lead byte at the end of the text stands alone.
  k.MessageText = "a" + Sj("漢") + "\x82";
  std::string c;
  k.NextChar(c);
  EXPECT_EQ(c, "a");
  k.NextChar(c);
  EXPECT_EQ(c, Sj("漢"));
  k.NextChar(c);
  EXPECT_EQ(c, "\x82");
  EXPECT_EQ(k.CharIndex, 5);
  k.NextChar(c);
  EXPECT_EQ(c, "");
  EXPECT_EQ(k.CharIndex, 6);

  EXPECT_TRUE(TKoto::IsAllDoubleByte(""));
  EXPECT_TRUE(TKoto::IsAllDoubleByte(Sj("漢字")));
  EXPECT_FALSE(TKoto::IsAllDoubleByte(Sj("漢a")));
  EXPECT_FALSE(TKoto::IsAllDoubleByte("\x82"));
}

// Characters typed after each of `frames` bursts.
std::vector<int> Typed(Game& g, int32_t speed, int frames) {
  TKoto& k = *Koto;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "a";
  k.TypeSpeed = speed;
  k.TextRight = 100000;
  k.ClearText();
  k.MessageText = text;
  g.form().Mode = mdTyping;
  std::vector<int> typed;
  for (int i = 0; i < frames; ++i) {
    g.Burst();
    typed.push_back(k.CharIndex - 1);
  }
  return typed;
}

TEST_F(KotoGameTest, TypingCadenceFollowsTheThirtyTwoFrameCycle) {
  std::vector<int> t = Typed(g, 60, 33);
  EXPECT_EQ((std::vector<int>{t[0], t[1], t[2], t[3], t[4]}), (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(t[31], 60);
  EXPECT_EQ(t[32], 61);  // the next cycle begins

  t = Typed(g, 10, 4);
  EXPECT_EQ(t, (std::vector<int>{0, 0, 0, 1}));

  // Speed 0 or below types nothing until a skip shows everything at once.
  for (const int speed : {0, -5}) {
    t = Typed(g, speed, 40);
    EXPECT_EQ(t.back(), 0) << speed;
  }
  g.form().ViewSkipAll = 1;
  koto->MessageText = "abc";
  g.Burst();
  EXPECT_EQ(koto->ShowAllAtOnce, 1);
  EXPECT_EQ(koto->CharIndex, 4);  // the text is done with its third character
}

TEST_F(KotoGameTest, TextEndReturnsToTheScene) {
  TMainForm& f = g.form();
  koto->ClearText();
  f.Mode = mdTyping;
  koto->TypeStep();
  EXPECT_EQ(f.Mode, mdXbook);
  EXPECT_EQ(koto->PenX, 0);

  koto->ClearText();
  koto->MessageText = Sj("あい");
  koto->ShowAllAtOnce = 1;
  f.Mode = mdTyping;
  koto->TypeStep();
  EXPECT_EQ(f.Mode, mdTyping);
  koto->TypeStep();
  EXPECT_EQ(f.Mode, mdXbook);  // the last character is typed in this step
  EXPECT_EQ(koto->PenX, 60);
  EXPECT_EQ(koto->CursorX, 60);
}

// A text is done with its last character: one that ends in the last
// character height leaves the pen there, so a following br starts the very
// next line and a following page waits once, on the text.
TEST_F(KotoGameTest, TheEndOfATextLeavesThePenAfterItsLastCharacter) {
  TMainForm& f = g.form();
  std::string row, tenBreaks, elevenLines;
  for (int i = 0; i < 19; ++i) row += "一";
  for (int i = 0; i < 10; ++i) tenBreaks += "<br/>";
  for (int i = 0; i < 11; ++i) elevenLines += "あ<br/>";
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::pair<int32_t, int32_t>> waits;  // the cursor at each page wait
  };
  // Default rectangle (0, 0)-(600, 400), 30-pixel characters: 19 kanji end
  // at 570, where only a mark of the last margin such as 。 may follow.
  const Case cases[] = {
      {"mid-line", "あい<page/>", {{60, 0}}},
      {"right edge", row + "。<page/>", {{600, 0}}},
      {"right edge, then a line break", row + "。<br/>次<page/>", {{30, 40}}},
      {"right edge of the last line", tenBreaks + row + "。<page/>", {{600, 400}}},
      {"after a page break", tenBreaks + row + row + "。<page/>", {{570, 400}, {600, 0}}},
      // The last line's break leaves the pen below the rectangle: the page
      // break waits after the last typed character, not there.
      {"a line break after the last line", elevenLines + "い<page/>", {{30, 400}, {30, 0}}},
      // So do the click waits that the line break leaves below it.
      {"page after the last line's break", elevenLines + "<page/>い<page/>", {{30, 400}, {30, 0}}},
      {"next after the last line's break", elevenLines + "<next/>い<page/>",
       {{30, 400}, {30, 400}, {30, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing_support::StartTestScene(
        "<?xml version=\"1.0\"?>\r\n<xbook>\r\n<scene id=\"s\">" + Sj(c.body) + "</scene>\r\n"));
    Xbook->WindowOpen = 1;
    koto->ResetKoto();
    koto->HomePen();
    koto->ShowAllAtOnce = 1;
    std::vector<std::pair<int32_t, int32_t>> waits;
    for (int i = 0; i < 200 && f.Mode != mdYbook && f.ErrorCode == 0; ++i) {
      if (f.Mode == mdPageWait) {
        waits.emplace_back(koto->CursorX, koto->CursorY);
        g.input.Tap(VK_SPACE);
      }
      // The scene ends with the window open: stop there.
      if (f.Mode == mdXbook && Xbook->CurrentTokenText() == "</scene>") break;
      g.Burst();
    }
    EXPECT_EQ(f.ErrorCode, 0);
    EXPECT_EQ(waits, c.waits);
  }
}

TEST_F(KotoGameTest, PageBreakTypesTheCharacterAtTheTopOfTheNextPage) {
  TMainForm& f = g.form();
  Xbook->WindowOpen = 1;
  Fill(Xbook->WindowLayer, 50, 50, 50);
  CopyBitmap24(Xbook->BackBuffer, Xbook->WindowLayer);
  // Two characters per line (the third would reach into the last height),
  // lines at 0 and 40; a line at 80 lies below the rectangle.
  koto->TextLeft = 0, koto->TextTop = 0, koto->TextRight = 100, koto->TextBottom = 50;
  koto->HomePen();
  koto->ShowAllAtOnce = 1;
  koto->ClearText();
  koto->MessageText = Sj("あいうえおか");
  f.Mode = mdTyping;
  for (int i = 0; i < 10 && f.Mode == mdTyping; ++i) koto->TypeStep();

  EXPECT_EQ(f.Mode, mdPageWait);
  EXPECT_EQ(f.ResumeMode, mdTyping);
  EXPECT_EQ(f.PageWaitStyle, 1);
  EXPECT_EQ(f.CursorFrame, 100);
  EXPECT_EQ(f.StepOn, 0);
  EXPECT_EQ(koto->CharIndex, 9);  // お is still to come
  EXPECT_EQ(koto->CursorX, 60);   // after え
  EXPECT_EQ(koto->CursorY, 40);
  for (int y = 51; y < 120; ++y)  // nothing below the rectangle
    for (int x = 0; x < 120; ++x) ASSERT_EQ(Px(Xbook->BackBuffer, x, y), "50,50,50") << x << y;

  // The click clears the window, homes the pen and typing goes on.
  g.input.Tap(VK_SPACE);
  g.Burst();
  EXPECT_EQ(f.Mode, mdTyping);
  EXPECT_EQ(Px(Xbook->BackBuffer, 0, 0), "50,50,50");
  g.Burst();
  EXPECT_EQ(koto->CharIndex, 13);  // お and か, the last character
  EXPECT_EQ(koto->PenX, 60);
  EXPECT_EQ(koto->PenY, 0);
  EXPECT_NE(Px(Xbook->BackBuffer, 0, 0), "50,50,50");  // お at the top
}

TEST_F(KotoGameTest, ACharacterThatCannotFitAnywhereStillMovesOn) {
  TMainForm& f = g.form();
  koto->TextLeft = 0, koto->TextTop = 0, koto->TextRight = 20, koto->TextBottom = 10;
  koto->HomePen();
  koto->ShowAllAtOnce = 1;
  koto->ClearText();
  koto->MessageText = Sj("ああ");
  f.Mode = mdTyping;
  koto->TypeStep();
  // Too wide for the rectangle: typed on the next line, then the page waits.
  EXPECT_EQ(f.Mode, mdPageWait);
  EXPECT_EQ(koto->CharIndex, 3);
}

// A text rectangle or line pitch at the ends of the 32-bit range (a scene's
// mistake): the pen wraps as 32-bit numbers do and every character is
// typed in its own step, the text ending or its page waiting.
TEST_F(KotoGameTest, APenAtTheEndsOfTheNumberRangeWrapsAndTheTextGoesOn) {
  TMainForm& f = g.form();
  const int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  const struct {
    const char* what;
    int32_t left, top, right, bottom, pitch;
  } cases[] = {
      {"left edge at the largest number", kMax - 5, 0, kMax, 400, 40},
      {"line pitch of the largest number", 0, 0, 40, kMax, kMax},
      {"line pitch of the smallest number", 0, kMin + 10, 40, 400, kMin},
      {"rectangle at the far corner", kMax - 1, kMax - 1, kMax, kMax, 40},
  };
  for (const auto& c : cases) {
    koto->TextLeft = c.left, koto->TextTop = c.top;
    koto->TextRight = c.right, koto->TextBottom = c.bottom;
    koto->LinePitch = c.pitch;
    koto->HomePen();
    koto->ShowAllAtOnce = 1;
    koto->ClearText();
    koto->MessageText = Sj("あいうえお");
    int steps = 0;
    for (f.Mode = mdTyping; f.Mode != mdXbook && steps < 10; ++steps) {
      f.Mode = mdTyping;
      koto->TypeStep();
    }
    EXPECT_EQ(f.Mode, mdXbook) << c.what;
    EXPECT_EQ(steps, 5) << c.what;
  }
}

}  // namespace
