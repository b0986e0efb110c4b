// XBOOK text and message window tags: their checks and reports, their
// effect on the renderer, and the window fades under the fake clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/u_kotodama.h"
#include "engine/u_xbook.h"
#include "engine/u_xparse.h"
#include "engine/u_ybook.h"
#include "support/harness.h"

namespace {

using testing_support::Game;
using testing_support::Sj;
using testing_support::TempGame;

// Opens the root element without closing it: Load appends only one scene and its end tag, and the
// scenes in these tests end before the root would matter.
const std::string kHead = "<?xml version=\"1.0\"?>\r\n<xbook>\r\n";

// Sets whole rows over the stride, padding included, so that every channel of every pixel holds v
// and a single byte can stand for the picture.
void Fill(TBitmap& bmp, uint8_t v) {
  for (int y = 0; y < bmp.Height(); ++y)
    for (size_t i = 0; i < bmp.Stride(); ++i) bmp.Row(y)[i] = v;
}

class XbookTextTest : public ::testing::Test {
 protected:
  XbookTextTest() : g(dir.AppDir()) {
    f().ErrorCode = 0;
    f().Running = 1;
    f().InitWaitTable();
  }
  TMainForm& f() { return g.form(); }

  // Scene "s" with body; stops on the first element.
  void Load(const std::string& body) {
    // A failed ASSERT leaves only this helper; the calling test goes on with whatever scene state
    // there is.
    ASSERT_TRUE(testing_support::StartTestScene(kHead + "<scene id=\"s\">" + body + "</scene>\r\n", 3));
  }
  // Runs the body's elements one by one until an error or a mode change.
  void Step(int elements = 1) {
    for (int i = 0; i < elements && f().ErrorCode == 0; ++i) {
      // Mode is put back before every element, so a tag that switched to typing or a wait does not
      // hold up the next one. After the last element the new mode stays for the test to read.
      f().Mode = mdXbook;
      Xbook->StepScene();
    }
  }
  std::string Report(int code, const std::string& syntax) {
    return Sj("呼び出し元 YFile :\n\rY.ybk\n\r3 行\n\r\n\r呼び出し先 XFile :\n\rX.xml\n\r") +
           Sj("呼び出し先 Scene :\n\rs\n\r構文 [ ") + syntax + " ]\n\r\n\r" + f().Messages[code];
  }

  // Must stay declared before g: members are built in this order and destroyed in reverse, so the
  // directory exists before the game takes its path and outlives it.
  TempGame dir;
  Game g;
};

// Runs one element per row and compares code, full report and renderer state. In the rows, 64 goes
// with a window in the wrong state, 58 with a missing attribute or wrong tag form, 71 with an end
// tag that has no opening, and 69 with closing the window while indent, colour or size is still
// open, looked for in that order.
TEST_F(XbookTextTest, ChecksReportTheirCodesWithExactContexts) {
  // Leaves out sa on purpose: a row that adds it has the full set of attributes, and a row that
  // does not gets 58.
  const std::string col = "r=\"1\" g=\"2\" b=\"3\" a=\"4\" sr=\"5\" sg=\"6\" sb=\"7\"";
  const struct {
    std::string body;
    bool open;
    int code;
    // The context after the colon is the token reached when the check fails. An end tag is one
    // token by itself, so its rows show the </scene> behind it instead of ">".
    std::string syntax;
    // Tag flags that the row wants already set; rows that leave them out start with no tag open.
    uint8_t indent = 0, color = 0, size = 0;
  } cases[] = {
      {"<textColor " + col + " sa=\"8\">", false, 64, "<textColor> : >"},
      {"<textColor " + col + ">", true, 58, "<textColor> : >"},
      {"<xtextColor " + col + "/>", false, 58, "<xtextColor> : >"},
      {"<xtextColor " + col + " sa=\"8\">", false, 58, "<xtextColor> : >"},
      {"</textColor>", false, 64, "</textColor> : </scene>"},
      {"</textColor>", true, 71, "<textColor> : </scene>"},
      {"<textSpeed frame=\"3\">", false, 64, "<textSpeed> : >"},
      {"<xtextSpeed/>", false, 58, "<xtextSpeed> : >"},
      {"</textSpeed>", true, 71, "<textSpeed> : </scene>"},
      {"<textSize height=\"-4\" line=\"20\">", true, 65, "<xtextSize> : >"},
      {"<xtextSize height=\"-128\" line=\"20\"/>", false, 65, "<xtextSize> : >"},
      {"<xtextSize height=\"-20\"/>", false, 58, "<xtextSize> : >"},
      {"<textSize height=\"-20\" line=\"20\">", false, 64, "<textSize> : >"},
      {"</textSize>", false, 64, "</textSize> : </scene>"},
      {"<textFace>", true, 58, "<textFace> : >"},
      {"</textFace>", true, 71, "<textFace> : </scene>"},
      {"<br>", true, 58, "<br> : >"},
      {"<br/>", false, 64, "<br> : >"},
      {"<next/>", false, 64, "<next> : >"},
      {"<page/>", false, 64, "<page> : >"},
      {"<strText value=\"256\"/>", true, 66, "<strText> : >"},
      {"<strText value=\"1\"/>", false, 64, "<strText> : >"},
      {"<intText value=\"-1\"/>", true, 66, "<intText> : >"},
      {"<mesText value=\"10401\" true=\"a\" false=\"b\"/>", true, 67, "<MesText> : >"},
      {"<mesText value=\"1\" true=\"a\"/>", true, 58, "<mesText> : >"},
      {"<indent>", false, 64, "<indent> : >"},
      {"</indent>", false, 64, "</indent> : </scene>"},
      {"<memoAdd str=\"a\"/>", false, 58, "<memoAdd> : >"},
      {"<xwindow x=\"10\" y=\"0\" xx=\"9\" yy=\"0\" src=\"w\"/>", false, 63, "<xwindow> : >"},
      {"<xwindow x=\"0\" y=\"5\" xx=\"9\" yy=\"4\" src=\"w\"/>", false, 63, "<xwindow> : >"},
      {"<xwindow x=\"0\" y=\"0\" xx=\"9\" yy=\"9\" src=\"w\"/>", true, 61, "<xwindow> : >"},
      {"<xwindow x=\"0\" y=\"0\" xx=\"9\" src=\"w\"/>", false, 58, "<xwindow> : >"},
      {"<xwindowAnime openFrame=\"1\"/>", false, 58, "<xwindowAnime> : >"},
      {"<xwindowAnime openFrame=\"1\" closeFrame=\"1\"/>", true, 61, "<xwindowAnime> : >"},
      {"<window>", true, 61, "<window> : >"},
      {"</window>", false, 64, "</window> : </scene>"},
      {"</window>", true, 69, "<indent> : </scene>", 1, 1, 0},
      {"</window>", true, 69, "<textColor> : </scene>", 0, 1, 1},
      {"</window>", true, 69, "<textSize> : </scene>", 0, 0, 1},
  };
  for (const auto& c : cases) {
    // Step does nothing while ErrorCode is set, so every row relies on Load to clear the error of
    // the row before.
    Load(c.body);
    Xbook->WindowOpen = c.open ? 1 : 0;
    Koto->ResetKoto();
    // Set after ResetKoto, so that the reset cannot undo the open tags the row asks for.
    Koto->IndentOn = c.indent;
    Koto->ColorTagOpen = c.color;
    Koto->SizeTagOpen = c.size;
    const std::string before = Koto->MessageText;
    Step();
    EXPECT_EQ(f().ErrorCode, c.code) << c.body;
    EXPECT_EQ(f().ErrorText, Report(c.code, c.syntax)) << c.body;
    EXPECT_EQ(Koto->TextR, 0) << c.body;  // nothing changed
    // -30, 600 and 800 are the values a reset leaves. A tag has to finish its checks before it
    // stores anything: a height of -128 must not replace -30.
    EXPECT_EQ(Koto->FontHeight, -30) << c.body;
    EXPECT_EQ(Koto->TextRight, 600) << c.body;
    EXPECT_EQ(Koto->WindowOpenTime, 800) << c.body;
  }
}

// Opens two colour tags, closes both and follows the values. The second opening overwrites the
// saved colours, so one end tag returns to the first opening's colours and the second has nothing
// to return to.
TEST_F(XbookTextTest, ColourTagsStoreBytesAndRestoreOneSaveSlot) {
  Load("<textColor r=\"255\" g=\"0\" b=\"0\" a=\"255\" sr=\"0\" sg=\"0\" sb=\"0\" sa=\"128\">"
       "<textColor r=\"300\" g=\"-1\" b=\"abc\" a=\"1\" sr=\"2\" sg=\"3\" sb=\"4\" sa=\"5\">"
       "</textColor></textColor>");
  Xbook->WindowOpen = 1;
  Step();
  EXPECT_EQ(Koto->TextR, 255);
  EXPECT_EQ(Koto->ShadowA, 128);
  EXPECT_EQ(Koto->ColorTagOpen, 1);
  Step();
  // Only the low byte is kept: 300 - 256 = 44, and -1 becomes 255. The text "abc" ends as 255 too.
  EXPECT_EQ(Koto->TextR, 44);
  EXPECT_EQ(Koto->TextG, 255);
  EXPECT_EQ(Koto->TextB, 255);
  EXPECT_EQ(Koto->ShadowB, 4);
  Step();  // back to the colours of the first opening
  EXPECT_EQ(Koto->TextR, 255);
  EXPECT_EQ(Koto->TextB, 0);
  EXPECT_EQ(Koto->ShadowA, 128);
  // The marker is a flag and not a depth: one end tag clears it although two tags were opened, so
  // the next end tag gives 71.
  EXPECT_EQ(Koto->ColorTagOpen, 0);
  Step();
  EXPECT_EQ(f().ErrorCode, 71);

  // The x-form works with the window closed and saves nothing.
  Load("<xtextColor r=\"1\" g=\"2\" b=\"3\" a=\"4\" sr=\"5\" sg=\"6\" sb=\"7\" sa=\"8\"/>");
  Xbook->WindowOpen = 0;
  Koto->ResetKoto();
  Step();
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Koto->TextA, 4);
  EXPECT_EQ(Koto->ShadowA, 8);
  EXPECT_EQ(Koto->ColorTagOpen, 0);
}

// Three steps open the paired tags, three close them and three run the x-forms. The pairs return
// to the reset values; the x-forms set values that stay and mark no tag as open.
TEST_F(XbookTextTest, SpeedSizeAndFaceTags) {
  Load("<textSpeed frame=\"7\"><textSize height=\"-127\" line=\"50\"><textFace style=\"2\">"
       "</textFace></textSize></textSpeed>"
       "<xtextSize height=\"-5\" line=\"9\"/><xtextFace style=\"0\"/><xtextSpeed frame=\"-3\"/>");
  Xbook->WindowOpen = 1;
  Koto->ResetKoto();
  Step(3);
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Koto->TypeSpeed, 7);
  // -127 here and -5 below are the outermost heights that pass; the check table shows -128 and -4
  // refused with 65.
  EXPECT_EQ(Koto->FontHeight, -127);
  EXPECT_EQ(Koto->CanvasFontHeight, -127);
  EXPECT_EQ(Koto->LinePitch, 50);
  EXPECT_EQ(Koto->FaceMincho, 0);  // any style but 0 is the Gothic face
  EXPECT_EQ(Koto->GlyphFontName, f().GothicFont);
  EXPECT_EQ(Koto->CanvasFontName, f().GothicFont);
  Step(3);
  EXPECT_EQ(Koto->FaceMincho, 1);
  EXPECT_EQ(Koto->GlyphFontName, f().MinchoFont);
  EXPECT_EQ(Koto->FontHeight, -30);
  EXPECT_EQ(Koto->CanvasFontHeight, -30);
  EXPECT_EQ(Koto->LinePitch, 40);
  EXPECT_EQ(Koto->TypeSpeed, 60);
  EXPECT_EQ(Koto->SpeedTagOpen + Koto->SizeTagOpen + Koto->FaceTagOpen, 0);
  Step(3);
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Koto->FontHeight, -5);
  EXPECT_EQ(Koto->LinePitch, 9);
  EXPECT_EQ(Koto->FaceMincho, 1);
  // Unlike the height, a negative speed is stored as given.
  EXPECT_EQ(Koto->TypeSpeed, -3);
  EXPECT_EQ(Koto->SizeTagOpen, 0);
}

// Walks one scene tag by tag, with pen, mode and flags preset to values that the tag has to
// change.
TEST_F(XbookTextTest, BreaksWaitsIndentAndFlagTexts) {
  f().StrFlags[3] = Sj("名前\n\r");
  f().IntFlags[4] = -12;
  f().MesFlags[10400] = 1;
  Load("<br/><indent><br/></indent><next/><page/><strText value=\"3\"/><intText value=\"4\"/>"
       "<mesText value=\"10400\" true=\"T\" false=\"F\"/><mesText value=\"0\" true=\"T\" "
       "false=\"F\"/><memoAdd str=\"body\" tag=\"note\"/>");
  Xbook->WindowOpen = 1;
  Koto->ResetKoto();
  Koto->HomePen();
  // Away from the left edge, so that <br/> must both return the pen to 0 and move it down by the
  // line pitch of 40.
  Koto->PenX = 70;
  Step();
  EXPECT_EQ(Koto->PenX, 0);
  EXPECT_EQ(Koto->PenY, 40);
  Koto->PenX = 70;
  Step(2);  // indent, br
  EXPECT_EQ(Koto->IndentOn, 1);
  // <indent> takes the pen's present column as the margin. The following <br/> then returns to 70
  // instead of 0, while PenY goes from 40 to 80.
  EXPECT_EQ(Koto->IndentX, 70);
  EXPECT_EQ(Koto->PenX, 70);
  EXPECT_EQ(Koto->PenY, 80);
  EXPECT_EQ(Koto->CursorX, 70);
  Step();  // /indent
  EXPECT_EQ(Koto->IndentOn, 0);
  EXPECT_EQ(Koto->IndentX, 0);

  // The first round runs <next/>, which waits with style 0, the second <page/> with style 1.
  for (const int style : {0, 1}) {
    // Set beforehand, like StepOn, to show that entering the wait clears both; otherwise a
    // leftover skip would carry over into the next text.
    Koto->ShowAllAtOnce = 1;
    f().StepOn = 1;
    Step();
    EXPECT_EQ(f().Mode, mdPageWait);
    EXPECT_EQ(f().PageWaitStyle, style);
    EXPECT_EQ(f().ResumeMode, mdXbook);
    EXPECT_EQ(f().CursorFrame, 200);
    EXPECT_EQ(f().WaitFrames, 0);
    EXPECT_EQ(f().StepOn, 0);
    EXPECT_EQ(Koto->ShowAllAtOnce, 0);
  }
  // In the order of the tags: string flag 3, number flag 4, then message flag 10400, which is set
  // and picks the true text, and flag 0, which picks the false one. 10400 is the highest number
  // accepted, as 10401 gives 67.
  const std::string texts[] = {Sj("名前\n\r"), "-12", "T", "F"};
  for (const std::string& t : texts) {
    // A leftover position from an earlier text; the tag must start again at 1.
    Koto->CharIndex = 5;
    Step();
    EXPECT_EQ(f().Mode, mdTyping);
    EXPECT_EQ(Koto->MessageText, t);  // typed as it is
    EXPECT_EQ(Koto->CharIndex, 1);
    EXPECT_EQ(f().TextLog.back(), t);
  }
  Xbook->WindowOpen = 0;  // memoAdd does not need the window
  Step();
  EXPECT_EQ(f().ErrorCode, 0);
  ASSERT_FALSE(g.presenter.memoAppends.empty());
  EXPECT_EQ(g.presenter.memoAppends.back(), "\r\n<note>\r\nbody\r\n</note>");
}

// A tab, a line break or another control byte that a string flag brings
// into the text is passed over: the screen and the pen end as for the text
// without it.
TEST_F(XbookTextTest, ControlBytesFromAStringFlagAreNotTyped) {
  struct Typed {
    int32_t penX, penY;
    std::vector<uint8_t> frame;
  };
  // Types one flag text to its end on an evenly filled buffer and returns the pen and the top left
  // 400 by 60 pixels, at three bytes a pixel.
  const auto type = [&](const std::string& flag) {
    f().StrFlags[0] = flag;
    Load("<strText value=\"0\"/>");
    Xbook->WindowOpen = 1;
    Koto->ResetKoto();
    Koto->HomePen();
    Fill(Xbook->BackBuffer, 200);
    Step();
    // Set after Step, once the text is in place, so that few calls finish it. The loop is bounded,
    // so typing that sticks fails the mode check below instead of hanging.
    Koto->ShowAllAtOnce = 1;
    for (int i = 0; i < 50 && f().Mode == mdTyping; ++i) Koto->TypeStep();
    EXPECT_EQ(f().Mode, mdXbook);
    Typed t{Koto->PenX, Koto->PenY, {}};
    for (int y = 0; y < 60; ++y)
      t.frame.insert(t.frame.end(), Xbook->BackBuffer.Row(y), Xbook->BackBuffer.Row(y) + 400 * 3);
    return t;
  };
  const Typed clean = type(Sj("あい"));
  // Guards the comparison: if nothing were typed, all results would be equal and the test would
  // prove nothing.
  ASSERT_GT(clean.penX, 0);
  for (const std::string& inner : {std::string("\t"), std::string("\r\n"), std::string("\x01\x1f")}) {
    // The control bytes stand both between the characters and behind the last one, where a moved
    // pen would show even if no later character did.
    const Typed t = type(Sj("あ") + inner + Sj("い") + inner);
    EXPECT_EQ(t.penX, clean.penX);
    EXPECT_EQ(t.penY, clean.penY);
    EXPECT_TRUE(t.frame == clean.frame) << "a control byte left a mark";
  }
}

// Gives the layers flat colours: page 0, window picture 200 and a mask that lets the picture
// through. Any byte of a blend then tells how far the fade has come.
class WindowFadeTest : public XbookTextTest {
 protected:
  WindowFadeTest() {
    dir.CopySystemAssets();
    Fill(Xbook->ShownPage(), 0);
    Fill(Xbook->WindowImage, 200);
    Fill(Xbook->WindowMask, 0);  // the window's own pixels everywhere
  }
  // Byte 900 is the first channel of pixel 300 in row 300; with flat layers one sample is enough.
  int Byte(const TBitmap& b) { return b.Row(300)[900]; }
};

// Equal edges (1 to 1, 2 to 2) pass the rectangle check, so the first tag gets as far as the
// picture and fails with 60, not 63, leaving the old rectangle. The second tag loads and stores
// its own.
TEST_F(WindowFadeTest, XwindowSetsTheRectangleOnlyWhenThePictureLoads) {
  Load("<xwindow x=\"1\" y=\"2\" xx=\"1\" yy=\"2\" src=\"nowhere\"/>"
       "<xwindow x=\"10\" y=\"20\" xx=\"700\" yy=\"500\" src=\"" +
       dir.AppDir() + "system\\sysicon.png\"/><xwindowAnime openFrame=\"0\" closeFrame=\"-7\"/>");
  Step();
  EXPECT_EQ(f().ErrorCode, 60);
  EXPECT_EQ(Koto->TextRight, 600);
  f().ErrorCode = 0;
  Xbook->Parser->NextToken();  // past the failed tag's '>'
  Step(2);
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Koto->TextLeft, 10);
  EXPECT_EQ(Koto->TextTop, 20);
  EXPECT_EQ(Koto->TextRight, 700);
  EXPECT_EQ(Koto->TextBottom, 500);
  EXPECT_EQ(Koto->WindowOpenTime, 0);
  EXPECT_EQ(Koto->WindowCloseTime, 0);  // a negative time is no fade
}

// Drives a 100 ms opening and closing by setting the clock by hand and reading one blended byte at
// chosen times.
TEST_F(WindowFadeTest, OpenAndCloseFadeByElapsedTime) {
  Load("<window></window>");
  Koto->WindowOpenTime = 100;
  Koto->WindowCloseTime = 100;
  Koto->ShowAllAtOnce = 1;
  Koto->PenX = 33;
  // A value that neither layer has, so the first fade step must really redraw the buffer.
  Fill(Xbook->BackBuffer, 77);
  Step();
  ASSERT_EQ(f().Mode, mdWindowOpen);
  // The finished window picture is composed when the tag runs; the steps only blend towards it.
  // WindowOpen stays 0 until WindowOpenDone.
  EXPECT_EQ(Byte(Xbook->WindowLayer), 200);
  EXPECT_EQ(Xbook->WindowOpen, 0);

  const uint32_t start = f().EffectStart;
  Xbook->WindowOpenStep();  // weight 0: the page itself
  EXPECT_EQ(Byte(Xbook->BackBuffer), 0);
  g.clock.now = start + 50;  // 50 / 1 * 2.55 = 127.5, rounded to 128
  Xbook->WindowOpenStep();
  // The blend divides by 256: 200 * 128 / 256 = 100. Further on, 200 * 252 / 256 = 196.9 is cut to
  // 196.
  EXPECT_EQ(Byte(Xbook->BackBuffer), 100);
  g.clock.now = start + 99;  // 252.45 -> 252
  Xbook->WindowOpenStep();
  EXPECT_EQ(Byte(Xbook->BackBuffer), 196);
  EXPECT_EQ(f().Mode, mdWindowOpen);
  // Reaching the full duration only changes the mode; the window counts as open, and text state is
  // reset, once WindowOpenDone has run.
  g.clock.now = start + 100;
  Xbook->WindowOpenStep();
  EXPECT_EQ(f().Mode, mdWindowOpenDone);
  Xbook->WindowOpenDone();
  EXPECT_EQ(Xbook->WindowOpen, 1);
  EXPECT_EQ(Byte(Xbook->BackBuffer), 200);
  EXPECT_EQ(Koto->ShowAllAtOnce, 0);
  EXPECT_EQ(Koto->PenX, 0);

  // The clock wraps during the fade.
  g.clock.now = 0xFFFFFFF0u;
  Step();
  ASSERT_EQ(f().Mode, mdWindowClose);
  // The sum wraps to 9, yet the unsigned difference from the start is still 25. Closing runs the
  // other way: 200 - 200 * 64 / 256 = 150.
  g.clock.now = 0xFFFFFFF0u + 25;  // 63.75 -> 64
  Xbook->WindowCloseStep();
  EXPECT_EQ(Byte(Xbook->BackBuffer), 150);
  g.clock.now = 0xFFFFFFF0u + 100;
  Xbook->WindowCloseStep();
  EXPECT_EQ(f().Mode, mdWindowCloseDone);
  Xbook->WindowCloseDone();
  EXPECT_EQ(Xbook->WindowOpen, 0);
  EXPECT_EQ(Byte(Xbook->BackBuffer), 0);
  // The layer holds the bare page again, so nothing of the closed window is left to blend from.
  EXPECT_EQ(Byte(Xbook->WindowLayer), 0);

  // A fade without duration ends at once.
  f().Mode = mdWindowOpen;
  f().EffectStart = g.clock.now;
  f().EffectDuration = 0;
  // The clock has not moved, but an elapsed time of 0 already reaches a duration of 0.
  Xbook->WindowOpenStep();
  EXPECT_EQ(f().Mode, mdWindowOpenDone);
}

TEST_F(WindowFadeTest, NoFadeWithoutTimeOrWithTheSkipMode) {
  // First round: no fade times and no skip. Second round: long times with the skip mode on. Both
  // must go straight to the done modes.
  for (const bool skip : {false, true}) {
    Load("<window></window>");
    Koto->WindowOpenTime = skip ? 800 : 0;
    Koto->WindowCloseTime = skip ? 500 : 0;
    f().ViewSkipAll = skip ? 1 : 0;
    Step();
    EXPECT_EQ(f().Mode, mdWindowOpenDone) << skip;
    // Needed before the next Step, as </window> is refused while the window is not open. Likewise
    // WindowCloseDone lets the next round open it again.
    Xbook->WindowOpenDone();
    Step();
    EXPECT_EQ(f().Mode, mdWindowCloseDone) << skip;
    Xbook->WindowCloseDone();
  }
}

// Sets up a page wait by hand, then hides the window with the left key and brings it back with
// space, letting the idle loop move the clock. Hiding takes at least 600 ms, restoring at least
// 350 ms.
TEST_F(WindowFadeTest, HideAndRestoreRunTheirFullTimeThroughTheIdleLoop) {
  Xbook->WindowOpen = 1;
  Fill(Xbook->BackBuffer, 200);
  Fill(Xbook->WindowLayer, 200);
  f().ViewSkipAll = 1;  // no skip shortens these fades
  f().Mode = mdPageWait;
  f().ResumeMode = mdXbook;
  f().PageWaitStyle = 0;
  g.input.Press(VK_LEFT);
  g.Burst();
  g.input.Release(VK_LEFT);
  ASSERT_EQ(f().Mode, mdHideWindow);
  const uint32_t hideStart = f().EffectStart;
  int bursts = 0;
  // The bound turns a fade that does not end into a failed check instead of an endless loop.
  while (f().Mode != mdWindowHidden && bursts < 100) {
    g.Burst();
    ++bursts;
    if (f().Mode == mdHideWindow) {
      EXPECT_LT(plat::Elapsed(hideStart, g.clock.now), 600u);
    }
  }
  EXPECT_EQ(f().Mode, mdWindowHidden);
  EXPECT_GE(plat::Elapsed(hideStart, g.clock.now), 600u);
  // Many bursts within the time show that the fade went in small steps and not in one jump.
  EXPECT_GT(bursts, 30);
  EXPECT_EQ(Byte(Xbook->BackBuffer), 0);

  g.input.Tap(VK_SPACE);
  g.Burst();
  ASSERT_EQ(f().Mode, mdRestoreWindow);
  const uint32_t restoreStart = f().EffectStart;
  bursts = 0;
  // Restoring ends in the wait that was interrupted, not in the scene mode.
  while (f().Mode != mdPageWait && bursts < 100) {
    g.Burst();
    ++bursts;
    if (f().Mode == mdRestoreWindow) {
      EXPECT_LT(plat::Elapsed(restoreStart, g.clock.now), 350u);
    }
  }
  EXPECT_EQ(f().Mode, mdPageWait);
  EXPECT_GE(plat::Elapsed(restoreStart, g.clock.now), 350u);
  EXPECT_GT(bursts, 15);
  EXPECT_EQ(Byte(Xbook->BackBuffer), 200);
}

}  // namespace

namespace {

// The demo's arrival scene types in both faces, fits every page in its
// window (none breaks by itself) and lets the player hide the window at a
// click wait.
TEST(DemoTextTest, IntroTypesPagesInBothFacesAndHidesTheWindow) {
  TempGame tg;
  tg.CopyDemoData();
  // Replaces the start script with one that plays the single scene and then meets END, whose
  // message box stops the loop below.
  tg.Write("emotion/Start.ybk", "#START\r\nXBOOK harbour arrive 200\r\nEND\r\n");
  tg.CopySystemAssets();
  Game g(tg.AppDir());
  // Drops boxes from the start-up, so that the first one seen belongs to the script.
  g.presenter.boxes.clear();
  bool autoBreak = false, gothic = false, mincho = false, hidden = false;
  int waits = 0;
  for (int i = 0; i < 20000 && g.presenter.boxes.empty(); ++i) {
    TMainForm& f = g.form();
    if (f.Mode == mdTyping) (Koto->FaceMincho ? mincho : gothic) = true;
    // Waits made by tags resume in mdXbook; a wait that resumes typing broke into a running text
    // because the page was full.
    if (f.Mode == mdPageWait && f.ResumeMode == mdTyping) autoBreak = true;
    // Counts bursts spent waiting, not separate waits: a key is tapped on every twentieth.
    if (f.Mode == mdPageWait && ++waits % 20 == 0) {
      // Hide the window at the first wait, then go on.
      g.input.Tap(hidden ? VK_SPACE : VK_LEFT);
    }
    if (f.Mode == mdWindowHidden) {
      hidden = true;
      g.input.Tap(VK_SPACE);
    }
    g.Burst();
  }
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_EQ(g.form().ErrorCode, 6) << g.form().ErrorText;  // END
  EXPECT_FALSE(autoBreak);
  EXPECT_TRUE(gothic);
  EXPECT_TRUE(mincho);
  EXPECT_TRUE(hidden);
  // The number given in the XBOOK command is marked once the scene has been played.
  EXPECT_EQ(g.form().MesFlags[200], 1);
}

}  // namespace
