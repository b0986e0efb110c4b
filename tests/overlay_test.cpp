// Screen overlays: the status icons' cells and places, the erase areas,
// the information image's frame count and the save icon animation, alone
// and through the idle loop on the fake clock.
#include <gtest/gtest.h>

#include <string>

#include "engine/u_xbook.h"
#include "support/harness.h"
#include "support/pixels.h"
#include "support/png_writer.h"

namespace {

using testing_support::Game;
using testing_support::PngBytes;
using testing_support::Rgba;
using testing_support::TempGame;

using testing_support::Bgr;
using testing_support::Fill;
using testing_support::Px;
using testing_support::Mix;

// Each cell of the icon sheet is one colour: red 10 + 30 x column, green
// 5 + 40 x row. Row 3 (the save icon) is half transparent in odd columns.
Bgr CellColour(int col, int row) { return {99, 5 + 40 * row, 10 + 30 * col}; }
int CellAlpha(int col, int row) { return row == 3 && col % 2 == 1 ? 128 : 255; }

const Bgr kLayer{60, 70, 80};    // WindowLayer
const Bgr kFrame{200, 10, 10};   // BackBuffer before the overlays

class OverlayTest : public ::testing::Test {
 protected:
  // An icon sheet with cells of `cell` pixels, loaded as the new game does.
  void LoadSheet(int cell) {
    tg.Write("system/sysicon.png",
             PngBytes(cell * 8, cell * 5,
                      [cell](int x, int y) {
                        const Bgr c = CellColour(x / cell, y / cell);
                        return Rgba{uint8_t(c.r), uint8_t(c.g), uint8_t(c.b),
                                    uint8_t(CellAlpha(x / cell, y / cell))};
                      },
                      true));
    ASSERT_TRUE(LoadImage(f().AppDir + "system\\sysicon.png", Xbook->IconSheet, true,
                          Xbook->IconMask));
    Xbook->IconSize = Xbook->IconSheet.Width() / 8;
  }
  void SetUp() override {
    LoadSheet(25);
    Fill(Xbook->WindowLayer, kLayer);
    Fill(Xbook->BackBuffer, kFrame);
    f().Mode = mdXbook;
  }
  // Parks the game in a mode whose step draws nothing (a long timed wait,
  // or a page wait whose cursor rests), so bursts run only the overlays.
  void Park(int32_t mode) {
    f().ErrorCode = 0;
    f().Running = 1;
    f().Mode = mode;
    f().EffectStart = g.clock.now;
    f().EffectDuration = 100000000;
    f().EffectEnd = f().EffectStart + f().EffectDuration;
    f().CursorFrame = 0;
    f().WaitFrames = 0;
  }
  TMainForm& f() { return g.form(); }
  TempGame tg;
  Game g{tg.AppDir()};
};

TEST_F(OverlayTest, StatusIconsSitAtTheirPlacesFromRowFour) {
  f().SkipAllowed = 1;
  f().ChoiceSkip = 1;
  f().ViewSkip = 1;
  f().ViewSkipAll = 1;
  f().DrawStatusIcons();
  const TBitmap& bb = Xbook->BackBuffer;
  struct Icon {
    int x, y, cell;
  };
  // Skipping allowed, choice skip above it, view skip and view skip for
  // all text side by side on the bottom row.
  for (const Icon& i : {Icon{770, 570, 0}, Icon{770, 548, 1}, Icon{740, 570, 2}, Icon{710, 570, 3}}) {
    EXPECT_EQ(Px(bb, i.x, i.y), CellColour(i.cell, 4)) << i.x << "," << i.y;
    EXPECT_EQ(Px(bb, i.x + 19, i.y + 19), CellColour(i.cell, 4)) << i.x << "," << i.y;
    EXPECT_EQ(Px(bb, i.x + 20, i.y + 19), kFrame) << i.x << "," << i.y;
    EXPECT_EQ(Px(bb, i.x + 19, i.y + 20), kFrame) << i.x << "," << i.y;
  }
  EXPECT_EQ(Px(bb, 770, 547), kFrame);
}

TEST_F(OverlayTest, StatusIconsOfSmallCellsReachIntoTheNextCell) {
  LoadSheet(12);
  f().SkipAllowed = 1;
  f().ViewSkip = 1;
  f().DrawStatusIcons();
  const TBitmap& bb = Xbook->BackBuffer;
  EXPECT_EQ(Px(bb, 770, 570), CellColour(0, 4));
  EXPECT_EQ(Px(bb, 770 + 12, 570), CellColour(1, 4));
  EXPECT_EQ(Px(bb, 789, 581), CellColour(1, 4));
  EXPECT_EQ(Px(bb, 789, 582), kFrame);  // the sheet ends with row 4
  EXPECT_EQ(Px(bb, 740 + 19, 570), CellColour(3, 4));
  EXPECT_EQ(Px(bb, 770, 590), kFrame);
}

TEST_F(OverlayTest, NothingIsDrawnOrErasedFromTheHiddenWindowOn) {
  f().SkipAllowed = 1;
  f().ViewSkip = 1;
  for (const int32_t mode : {mdHideWindow, mdTimedWait, mdSelectOpenDone, mdMapInput}) {
    f().Mode = mode;
    f().DrawStatusIcons();
    for (int kind = 0; kind <= 3; ++kind) f().EraseIcon(kind);
    EXPECT_EQ(Px(Xbook->BackBuffer, 770, 570), kFrame) << mode;
    EXPECT_EQ(Px(Xbook->BackBuffer, 0, 0), kFrame) << mode;
  }
}

TEST_F(OverlayTest, EraseIconRestoresItsAreaFromTheWindowLayer) {
  Xbook->InfoImage = TBitmap(30, 20);
  struct Case {
    int kind, l, t, r, b;
  };
  const Case cases[] = {{0, 770, 548, 789, 567},
                        {1, 740, 570, 759, 589},
                        {2, 710, 570, 729, 589},
                        {3, 0, 0, 30, 20}};  // "0 .. its width": one column more
  for (const Case& c : cases) {
    Fill(Xbook->BackBuffer, kFrame);
    f().EraseIcon(c.kind);
    const TBitmap& bb = Xbook->BackBuffer;
    EXPECT_EQ(Px(bb, c.l, c.t), kLayer) << c.kind;
    EXPECT_EQ(Px(bb, c.r, c.b), kLayer) << c.kind;
    EXPECT_EQ(Px(bb, c.r + 1, c.b), kFrame) << c.kind;
    EXPECT_EQ(Px(bb, c.r, c.b + 1), kFrame) << c.kind;
    if (c.l > 0) {
      EXPECT_EQ(Px(bb, c.l - 1, c.t), kFrame) << c.kind;
    }
    if (c.t > 0) {
      EXPECT_EQ(Px(bb, c.l, c.t - 1), kFrame) << c.kind;
    }
  }
  Fill(Xbook->BackBuffer, kFrame);
  for (const int kind : {-1, 4, 99}) f().EraseIcon(kind);
  EXPECT_EQ(Px(Xbook->BackBuffer, 0, 0), kFrame);
  EXPECT_EQ(Px(Xbook->BackBuffer, 780, 560), kFrame);
}

// What goes off while the message window is hidden stays off when it comes
// back: the snapshot that returns loses it, and the plain page shown
// meanwhile too.
TEST_F(OverlayTest, OverlaysEndedWhileTheWindowIsHiddenDoNotComeBackWithIt) {
  const Bgr page{30, 40, 50};
  const Bgr info{1, 2, 3};
  enum What { kViewSkipOff, kViewSkipAllOff, kChoiceSkipOff, kInfoRunsOut };
  struct Case {
    What what;
    int x, y;  // a pixel of the overlay
  };
  const Case cases[] = {{kViewSkipOff, 740, 570},
                        {kViewSkipAllOff, 710, 570},
                        {kChoiceSkipOff, 770, 548},
                        {kInfoRunsOut, 10, 10}};
  for (const Case& c : cases) {
    Fill(Xbook->ShownPage(), page);
    Fill(Xbook->WindowLayer, kLayer);
    Fill(Xbook->BackBuffer, kLayer);
    Xbook->WindowOpen = 1;
    f().SkipAllowed = 1;
    f().ChoiceSkip = c.what == kChoiceSkipOff ? 1 : 0;
    f().ViewSkip = 1;
    g.presenter.checked[Action::ViewSkip] = true;
    f().ViewSkipAll = 1;
    g.presenter.checked[Action::ViewSkipYaya] = true;
    Xbook->InfoImage = TBitmap(30, 20);
    Fill(Xbook->InfoImage, info);
    Xbook->InfoOn = c.what == kInfoRunsOut ? 1 : 0;
    Xbook->InfoFrame = 0;
    Xbook->InfoCount = 1000000;
    Park(mdPageWait);
    f().ResumeMode = mdXbook;
    f().PageWaitStyle = 0;
    g.Burst();
    ASSERT_NE(Px(Xbook->BackBuffer, c.x, c.y), kLayer) << c.what;
    // Hidden by a click in the lower left corner.
    g.input.mouseX = 10;
    g.input.mouseY = 590;
    g.input.Tap(VK_LBUTTON);
    for (int i = 0; i < 100 && f().Mode != mdWindowHidden; ++i) g.Burst();
    ASSERT_EQ(f().Mode, mdWindowHidden) << c.what;
    switch (c.what) {
      case kViewSkipOff: f().acViewSkipExecute(); break;
      case kViewSkipAllOff: f().acViewSkipYayaExecute(); break;
      case kChoiceSkipOff: f().acSentakuSkipExecute(); break;
      case kInfoRunsOut: Xbook->InfoCount = Xbook->InfoFrame; break;
    }
    g.Burst();
    EXPECT_EQ(Px(Xbook->BackBuffer, c.x, c.y), page) << c.what;
    g.input.Tap(VK_SPACE);
    for (int i = 0; i < 100 && f().Mode != mdPageWait; ++i) g.Burst();
    ASSERT_EQ(f().Mode, mdPageWait) << c.what;
    g.Burst();
    EXPECT_EQ(Px(Xbook->BackBuffer, c.x, c.y), kLayer) << c.what;
  }
}

TEST_F(OverlayTest, InformationImageShowsForItsCountOfPaintedFrames) {
  const Bgr info{1, 2, 3};
  // At a page wait and at a scene's timed wait alike.
  for (const int32_t mode : {mdPageWait, mdTimedWait})
  for (const int count : {3, 1, 0}) {
    Xbook->InfoImage = TBitmap(30, 20);
    Fill(Xbook->InfoImage, info);
    Fill(Xbook->BackBuffer, kFrame);
    Xbook->InfoOn = 1;
    Xbook->InfoFrame = 0;
    Xbook->InfoCount = count;
    Park(mode);
    for (int burst = 1; burst <= count + 2; ++burst) {
      const int paints = g.presenter.paints;
      g.Burst();
      ASSERT_EQ(g.presenter.paints, paints + 1);
      const bool shown = burst <= count;
      EXPECT_EQ(Px(Xbook->BackBuffer, 29, 19), shown ? info : kLayer) << mode << " " << count << " " << burst;
      EXPECT_EQ(Px(Xbook->BackBuffer, 30, 19), shown ? kFrame : kLayer) << mode << " " << count << " " << burst;
      EXPECT_EQ(Xbook->InfoOn, shown ? 1 : 0) << mode << " " << count << " " << burst;
    }
  }
  EXPECT_TRUE(g.presenter.boxes.empty());
}

TEST_F(OverlayTest, SaveIconSlidesInTurnsForTwentyCyclesAndEnds) {
  Park(mdTimedWait);
  f().SaveIconCycle = 1;
  f().SaveIconFrame = 0;
  const TBitmap& bb = Xbook->BackBuffer;
  auto drawn = [](int cell) {
    const Bgr icon = CellColour(cell, 3);
    return CellAlpha(cell, 3) == 255 ? icon : Mix(kLayer, icon, 255 - CellAlpha(cell, 3));
  };
  // First cycle: bursts 1..15 show cells 0..7 sliding from (-28, -28) in
  // steps of 4; the icon's bottom right pixel is at 24 + position.
  for (int burst = 1; burst <= 15; ++burst) {
    Fill(Xbook->BackBuffer, kFrame);
    g.Burst();
    const int cell = burst / 2;
    const int pos = cell * 4 - 28;
    ASSERT_EQ(f().SaveIconCycle, 1);
    ASSERT_EQ(f().SaveIconFrame, burst);
    // An area one pixel wide (cell 1 at -24) is not drawn.
    if (pos + 24 >= 1) {
      EXPECT_EQ(Px(bb, pos + 24, pos + 24), drawn(cell)) << burst;
      EXPECT_EQ(Px(bb, pos + 25, pos + 24), kFrame) << burst;
    } else {
      EXPECT_EQ(Px(bb, 0, 0), kFrame) << burst;
    }
  }
  // From the second cycle on at (0, 0).
  for (int burst = 16; burst <= 20 * 16 - 1; ++burst) {
    Fill(Xbook->BackBuffer, kFrame);
    g.Burst();
    const int cell = f().SaveIconFrame / 2;
    ASSERT_GE(f().SaveIconCycle, 2);
    ASSERT_LE(f().SaveIconCycle, 20);
    EXPECT_EQ(Px(bb, 0, 0), drawn(cell)) << burst;
    EXPECT_EQ(Px(bb, 24, 24), drawn(cell)) << burst;
    EXPECT_EQ(Px(bb, 25, 0), kFrame) << burst;
  }
  // Cycles 21 to 50 draw nothing; then the animation ends.
  for (int burst = 20 * 16; burst <= 50 * 16 - 1; ++burst) {
    Fill(Xbook->BackBuffer, kFrame);
    g.Burst();
    ASSERT_GT(f().SaveIconCycle, 20) << burst;
    EXPECT_EQ(Px(bb, 0, 0), kFrame) << burst;
  }
  EXPECT_EQ(f().SaveIconCycle, 50);
  g.Burst();
  EXPECT_EQ(f().SaveIconCycle, 0);
  const int frame = f().SaveIconFrame;
  g.Burst();
  EXPECT_EQ(f().SaveIconFrame, frame);
  EXPECT_TRUE(g.presenter.boxes.empty());
}

TEST_F(OverlayTest, TheIdleLoopDrawsStatusIconsThenTheInformationImageThenTheSaveIcon) {
  // All three overlap in the lower right or upper left; the later one wins.
  Park(mdPageWait);
  f().SkipAllowed = 1;
  Xbook->InfoImage = TBitmap(800, 600);
  Fill(Xbook->InfoImage, {5, 5, 5});
  Xbook->InfoOn = 1;
  Xbook->InfoFrame = 0;
  Xbook->InfoCount = 5;
  f().SaveIconCycle = 2;
  f().SaveIconFrame = 0;
  g.Burst();
  EXPECT_EQ(Px(Xbook->BackBuffer, 780, 580), (Bgr{5, 5, 5}));
  EXPECT_EQ(Px(Xbook->BackBuffer, 10, 10), CellColour(0, 3));
  // While a dialog is open no step runs but the overlays are still drawn.
  f().SaveOpen = 1;
  const int frame = f().SaveIconFrame;
  g.Burst();
  EXPECT_EQ(f().SaveIconFrame, frame + 1);
  EXPECT_EQ(Xbook->InfoFrame, 2);
}

}  // namespace
