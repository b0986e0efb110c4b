// Input polling, the wait rules and the main window's key and mouse events.
#include <gtest/gtest.h>

#include "engine/u_kotodama.h"
#include "engine/u_xbook.h"
#include "support/harness.h"

namespace {

using testing_support::Game;
using testing_support::RecordingPresenter;
using testing_support::ScriptedInput;
using testing_support::TempGame;

struct Poll {
  int32_t up = 0, down = 0, left = 0, right = 0, advance = 0, mouse = 0;
};

// A main window as its creation leaves it, engine objects included.
class InputTest : public ::testing::Test {
 protected:
  InputTest() {
    form.InitWaitTable();
    presenter.cursor = -1;
  }
  Poll DoPoll() {
    Poll p;
    form.PollInput(p.up, p.down, p.left, p.right, p.advance, p.mouse);
    return p;
  }
  TempGame temp;
  Game game{temp.AppDir()};
  TMainForm& form = game.form();
  RecordingPresenter& presenter = game.presenter;
  ScriptedInput& input = game.input;
};

TEST_F(InputTest, WaitTableAsInitialised) {
  const int32_t expected[9][4] = {
      {1, 2, 3, 4}, {0, 4, 3, 4}, {0, 4, 3, 4}, {0, 4, 3, 3}, {0, 0, 3, 3},
      {0, 0, 0, 3}, {0, 0, 0, 3}, {0, 0, 0, 0}, {0, 0, 0, 0},
  };
  for (int k = 0; k < 9; ++k)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(form.WaitTable[k][c], expected[k][c]) << k << "," << c;
}

// Skip settings of one case: SkipAllowed, ViewSkipAll, ViewSkip, ChoiceSkip.
struct Skip {
  const char* name;
  uint8_t allowed, viewAll, view, choice;
};

constexpr Skip kSkips[] = {
    {"none", 0, 0, 0, 0},          {"allowed", 1, 0, 0, 0},
    {"viewAll", 0, 1, 0, 0},       {"viewAll+allowed", 1, 1, 0, 0},
    {"view", 0, 0, 1, 0},          {"view+allowed", 1, 0, 1, 0},
    {"choice+allowed", 1, 0, 0, 1}, {"choice", 0, 0, 0, 1},
};

// For each wait kind and each skip setting of kSkips: the result without
// input and the result on a new click, as "FT" strings.
const char* const kExpected[9][8] = {
    // none  allowed viewAll vA+al view  v+al  ch+al choice
    {"FF", "FT", "FT", "FT", "FF", "TT", "TT", "FF"},  // wkTurn
    {"FF", "FF", "TT", "TT", "FF", "TT", "TT", "FF"},  // wkWindowOpen
    {"FF", "FF", "TT", "TT", "FF", "TT", "TT", "FF"},  // wkWindowClose
    {"FF", "FF", "TT", "TT", "FF", "TT", "TT", "FF"},  // wkText
    {"FF", "FF", "FF", "FF", "FF", "TT", "TT", "FF"},  // wkWait
    {"FF", "FF", "FF", "FF", "FF", "FF", "TT", "FF"},  // wkNext
    {"FF", "FF", "FF", "FF", "FF", "FF", "TT", "FF"},  // wkPage
    {"FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF"},  // wkWindowHide
    {"FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF"},  // wkChoice
};

TEST(WaitRules, EveryKindUnderEverySkipSetting) {
  for (int kind = 0; kind < 9; ++kind) {
    for (int s = 0; s < 8; ++s) {
      for (int withInput = 0; withInput < 2; ++withInput) {
        for (int vk : {VK_LBUTTON, VK_SPACE}) {
          RecordingPresenter presenter;
          ScriptedInput input;
          TMainForm form(presenter, input);
          form.InitWaitTable();
          form.SkipAllowed = kSkips[s].allowed;
          form.ViewSkipAll = kSkips[s].viewAll;
          form.ViewSkip = kSkips[s].view;
          form.ChoiceSkip = kSkips[s].choice;
          if (withInput) input.Press(vk);
          const bool expected = kExpected[kind][s][withInput] == 'T';
          EXPECT_EQ(form.IsWaitSatisfied(kind), expected)
              << "kind " << kind << ", " << kSkips[s].name << (withInput ? ", new input " : ", idle ")
              << vk;
        }
      }
    }
  }
}

TEST_F(InputTest, InterruptibleWaitEndsOnlyTheXbookWaitOnANewInput) {
  form.WaitInterruptible = 1;
  EXPECT_FALSE(form.IsWaitSatisfied(wkWait));
  input.Press(VK_SPACE);
  EXPECT_TRUE(form.IsWaitSatisfied(wkWait));
  EXPECT_FALSE(form.IsWaitSatisfied(wkWait)) << "a held key is not new";
  input.Release(VK_SPACE);
  input.Press(VK_RETURN);
  EXPECT_FALSE(form.IsWaitSatisfied(wkNext));
}

TEST_F(InputTest, HeldInputIsNotNew) {
  // A click with SkipAllowed ends a page turn; holding the button does not
  // end the next one.
  form.SkipAllowed = 1;
  input.Press(VK_LBUTTON);
  EXPECT_TRUE(form.IsWaitSatisfied(wkTurn));
  EXPECT_FALSE(form.IsWaitSatisfied(wkTurn));
  input.Release(VK_LBUTTON);
  EXPECT_FALSE(form.IsWaitSatisfied(wkTurn));
  input.Press(VK_LBUTTON);
  EXPECT_TRUE(form.IsWaitSatisfied(wkTurn));
}

TEST_F(InputTest, OutOfRangeKindIsNeverSatisfied) {
  form.ViewSkipAll = 1;
  form.SkipAllowed = 1;
  form.ChoiceSkip = 1;
  input.Press(VK_SPACE);
  EXPECT_FALSE(form.IsWaitSatisfied(9));
  EXPECT_FALSE(form.IsWaitSatisfied(-1));
}

TEST_F(InputTest, AdvanceKeysAreNewOnceThenHeld) {
  for (int vk : {VK_SPACE, VK_RETURN, VK_Z, VK_X, VK_NUMPAD5}) {
    input.Press(vk);
    EXPECT_EQ(DoPoll().advance, 1) << vk;
    EXPECT_EQ(DoPoll().advance, 2) << vk;
    EXPECT_EQ(DoPoll().advance, 2) << vk;
    input.Release(vk);
    EXPECT_EQ(DoPoll().advance, 0) << vk;
    EXPECT_EQ(form.KeyHeld, 0);
  }
  input.Press(VK_LBUTTON);
  EXPECT_EQ(DoPoll().mouse, 1);
  EXPECT_EQ(DoPoll().mouse, 2);
  input.Release(VK_LBUTTON);
  EXPECT_EQ(DoPoll().mouse, 0);
  EXPECT_EQ(form.MouseHeld, 0);
}

TEST_F(InputTest, TwoPollsInOneStepSeeAPressAsNewOnlyOnce) {
  // The page wait polls, then asks the wait test, which polls again.
  form.SkipAllowed = 1;
  input.Press(VK_SPACE);
  EXPECT_EQ(DoPoll().advance, 1);
  EXPECT_FALSE(form.IsWaitSatisfied(wkTurn));
  input.Release(VK_SPACE);
  input.Press(VK_LBUTTON);
  EXPECT_EQ(DoPoll().mouse, 1);
  EXPECT_FALSE(form.IsWaitSatisfied(wkTurn));
}

TEST_F(InputTest, TapBetweenTwoPollsCountsOnce) {
  input.Tap(VK_SPACE);
  EXPECT_EQ(DoPoll().advance, 1);
  EXPECT_EQ(DoPoll().advance, 0);
  EXPECT_EQ(form.KeyHeld, 0);
  input.Tap(VK_LBUTTON);
  EXPECT_EQ(DoPoll().mouse, 1);
  EXPECT_EQ(DoPoll().mouse, 0);
  // Taps of two advance keys in one interval are one press.
  input.Tap(VK_Z);
  input.Tap(VK_X);
  EXPECT_EQ(DoPoll().advance, 1);
  EXPECT_EQ(DoPoll().advance, 0);
}

// A press is new though the poll before saw the key or another advance key
// down and no poll saw it released: release and press came in one interval.
TEST_F(InputTest, APressAfterAnUnseenReleaseIsNew) {
  const struct {
    int held, tapped;
    int32_t Poll::*field;
  } cases[] = {{VK_SPACE, VK_SPACE, &Poll::advance},
               {VK_RETURN, VK_SPACE, &Poll::advance},
               {VK_LBUTTON, VK_LBUTTON, &Poll::mouse}};
  for (const auto& c : cases) {
    input.Press(c.held);
    EXPECT_EQ(DoPoll().*c.field, 1) << c.held;
    input.Release(c.held);
    input.Tap(c.tapped);
    EXPECT_EQ(DoPoll().*c.field, 1) << c.tapped;
    EXPECT_EQ(DoPoll().*c.field, 0) << c.tapped;
    // A key still held stays held.
    input.Press(c.held);
    EXPECT_EQ(DoPoll().*c.field, 1) << c.held;
    EXPECT_EQ(DoPoll().*c.field, 2) << c.held;
    input.Release(c.held);
    EXPECT_EQ(DoPoll().*c.field, 0) << c.held;
  }
}

// Advance keys pressed together are one press: while one of them stays down
// a second one pressed, or the first let go, is no new press.
TEST_F(InputTest, AdvanceKeysHeldTogetherAreOnePress) {
  const struct {
    int first, second;
  } cases[] = {{VK_SPACE, VK_RETURN}, {VK_RETURN, VK_SPACE}, {VK_Z, VK_X}, {VK_SPACE, VK_NUMPAD5}};
  for (const auto& c : cases) {
    input.Press(c.first);
    EXPECT_EQ(DoPoll().advance, 1) << c.first;
    input.Press(c.second);
    EXPECT_EQ(DoPoll().advance, 2) << c.second;
    input.Release(c.first);
    EXPECT_EQ(DoPoll().advance, 2) << c.second;
    input.Release(c.second);
    EXPECT_EQ(DoPoll().advance, 0) << c.second;
    // A second key tapped while the first stays down.
    input.Press(c.first);
    EXPECT_EQ(DoPoll().advance, 1) << c.first;
    input.Tap(c.second);
    EXPECT_EQ(DoPoll().advance, 2) << c.second;
    input.Release(c.first);
    EXPECT_EQ(DoPoll().advance, 0) << c.first;
  }
}

TEST_F(InputTest, ArrowsCountOnEveryPoll) {
  struct Case {
    int vk;
    int32_t Poll::*field;
  };
  const Case cases[] = {{VK_UP, &Poll::up},       {VK_NUMPAD8, &Poll::up},
                        {VK_DOWN, &Poll::down},   {VK_NUMPAD2, &Poll::down},
                        {VK_LEFT, &Poll::left},   {VK_NUMPAD4, &Poll::left},
                        {VK_RIGHT, &Poll::right}, {VK_NUMPAD6, &Poll::right}};
  for (const Case& c : cases) {
    input.Press(c.vk);
    for (int i = 0; i < 3; ++i) {
      const Poll p = DoPoll();
      EXPECT_EQ(p.*c.field, 1) << c.vk;
      EXPECT_EQ(p.up + p.down + p.left + p.right, 1) << c.vk;
    }
    input.Release(c.vk);
    EXPECT_EQ(DoPoll().*c.field, 0) << c.vk;
  }
}

TEST_F(InputTest, ClickInTheLowerCornersActsAsAnArrow) {
  struct Case {
    int dx, dy;
    int32_t left, up, mouse;
  };
  const Case cases[] = {
      {79, 501, 1, 0, 0},  {0, 650, 1, 0, 0},    {80, 501, 0, 0, 1},  {79, 500, 0, 0, 1},
      {721, 501, 0, 1, 0}, {800, 620, 0, 1, 0},  {720, 501, 0, 0, 1}, {721, 500, 0, 0, 1},
      {400, 300, 0, 0, 1},
  };
  for (const Case& c : cases) {
    form.MouseHeld = 0;
    form.KeyHeld = 0;
    input.mouseX = c.dx;
    input.mouseY = c.dy;
    input.Press(VK_LBUTTON);
    input.Press(VK_SPACE);
    input.Press(VK_DOWN);
    const Poll p = DoPoll();
    EXPECT_EQ(p.left, c.left) << c.dx << "," << c.dy;
    EXPECT_EQ(p.up, c.up) << c.dx << "," << c.dy;
    EXPECT_EQ(p.mouse, c.mouse) << c.dx << "," << c.dy;
    const bool corner = c.left || c.up;
    // A corner click reads no key in that poll.
    EXPECT_EQ(p.advance, corner ? 0 : 1) << c.dx << "," << c.dy;
    EXPECT_EQ(p.down, corner ? 0 : 1) << c.dx << "," << c.dy;
    EXPECT_EQ(form.KeyHeld, corner ? 0 : 1);
    EXPECT_EQ(form.MouseHeld, 1);
    input.down.clear();
  }
}

TEST_F(InputTest, CornerClickHeldIsAnOrdinaryHeldButton) {
  input.mouseX = 10;
  input.mouseY = 550;
  input.Press(VK_LBUTTON);
  EXPECT_EQ(DoPoll().left, 1);
  const Poll p = DoPoll();
  EXPECT_EQ(p.left, 0);
  EXPECT_EQ(p.mouse, 2);
}

TEST_F(InputTest, InactiveWindowReportsNothingAndKeepsHeldStates) {
  input.Press(VK_SPACE);
  input.Press(VK_LBUTTON);
  input.Press(VK_LEFT);
  DoPoll();
  input.active = false;
  input.Release(VK_SPACE);
  input.Release(VK_LBUTTON);
  const Poll p = DoPoll();
  EXPECT_EQ(p.advance + p.mouse + p.left + p.up + p.down + p.right, 0);
  EXPECT_EQ(form.KeyHeld, 1);
  EXPECT_EQ(form.MouseHeld, 1);
  form.ViewSkipAll = 1;
  EXPECT_TRUE(form.IsWaitSatisfied(wkText)) << "settings alone still decide";
}

TEST_F(InputTest, SkipKeyHeldByRightNumPad6OrCtrl) {
  EXPECT_FALSE(form.IsSkipKeyHeld());
  for (int vk : {VK_RIGHT, VK_NUMPAD6, VK_CONTROL}) {
    input.Press(vk);
    EXPECT_TRUE(form.IsSkipKeyHeld()) << vk;
    input.Release(vk);
  }
  input.Press(VK_UP);
  EXPECT_FALSE(form.IsSkipKeyHeld());
  input.Press(VK_CONTROL);
  EXPECT_TRUE(form.IsCtrlHeld());
}

TEST_F(InputTest, SetSkipAllowedOnlyEnablesTheAction) {
  form.SetSkipAllowed(true);
  EXPECT_TRUE(presenter.enabled[Action::SentakuSkip]);
  EXPECT_EQ(form.SkipAllowed, 0);
  form.SetSkipAllowed(false);
  EXPECT_FALSE(presenter.enabled[Action::SentakuSkip]);
}

TEST_F(InputTest, KeyHidesTheCursorUntilTheMouseMoves) {
  int key = 'A';
  form.FormKeyDown(key, 0);
  EXPECT_EQ(form.CursorHidden, 1);
  EXPECT_EQ(presenter.cursor, crNone);
  form.LastMouseX = 100;
  form.LastMouseY = 100;
  form.FormMouseMove(0, 100, 100);  // no move
  EXPECT_EQ(presenter.cursor, crNone);
  form.FormMouseMove(0, 101, 100);
  EXPECT_EQ(presenter.cursor, crNomal);
  EXPECT_EQ(form.CursorHidden, 0);
  EXPECT_EQ(form.LastMouseX, 101);
}

TEST_F(InputTest, KeysIgnoredWhileADialogIsOpenButDialogsComeForward) {
  form.SaveOpen = 1;
  form.ChoiceSkip = 1;
  int key = 'A';
  form.FormKeyDown(key, 0);
  EXPECT_EQ(form.CursorHidden, 0);
  EXPECT_EQ(form.ChoiceSkip, 1);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0], Dialog::Save);
}

TEST_F(InputTest, WhichKeysEndTheChoiceSkip) {
  struct Case {
    int key;
    unsigned shift;
    bool ends;
  };
  const Case cases[] = {
      {VK_RIGHT, 0, false}, {VK_UP, 0, false}, {VK_DOWN, 0, false}, {'A', ssCtrl, false},
      {VK_CONTROL, ssCtrl, false}, {VK_LEFT, 0, true}, {VK_SPACE, 0, true}, {'A', ssShift, true},
      // The number pad's arrows are arrows: holding NumPad6 skips as the
      // Right arrow does. Its 4, the left arrow, is no skip key.
      {VK_NUMPAD6, 0, false}, {VK_NUMPAD8, 0, false}, {VK_NUMPAD2, 0, false},
      {VK_NUMPAD4, 0, true}, {VK_NUMPAD5, 0, true},
  };
  for (const Case& c : cases) {
    form.ChoiceSkip = 1;
    int key = c.key;
    form.FormKeyDown(key, c.shift);
    EXPECT_EQ(form.ChoiceSkip, c.ends ? 0 : 1) << c.key << " " << c.shift;
  }
}

TEST_F(InputTest, AnyActingClickEndsTheChoiceSkip) {
  form.ChoiceSkip = 1;
  form.FormMouseDown(MouseButton::Right, 0, 300, 300);
  EXPECT_EQ(form.ChoiceSkip, 1) << "the right button does not act";
  form.FormMouseDown(MouseButton::Middle, 0, 300, 300);
  EXPECT_EQ(form.ChoiceSkip, 0);
  form.ChoiceSkip = 1;
  input.active = false;
  form.FormMouseDown(MouseButton::Left, 0, 300, 300);
  EXPECT_EQ(form.ChoiceSkip, 1);
  input.active = true;
  form.FormMouseDown(MouseButton::Left, 0, 300, 300);
  EXPECT_EQ(form.ChoiceSkip, 0);
}

TEST_F(InputTest, SlideKeyCheckMarksItsFlagOnKeyAndClick) {
  form.SlideKeyCheck = 1;
  form.SlideKeyFlag = 7;
  int key = VK_SPACE;
  form.FormKeyDown(key, 0);
  EXPECT_EQ(form.IntFlags[7], 1);
  form.IntFlags[7] = 0;
  form.FormMouseDown(MouseButton::Left, 0, 300, 300);
  EXPECT_EQ(form.IntFlags[7], 1);
  // An index outside the table writes nothing.
  form.SlideKeyFlag = 256;
  form.FormMouseDown(MouseButton::Left, 0, 300, 300);
  form.FormKeyDown(key, 0);
  form.SlideKeyFlag = -1;
  form.FormMouseDown(MouseButton::Left, 0, 300, 300);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(form.IntFlags[i], i == 7 ? 1 : 0);
}

TEST_F(InputTest, FullScreenMenuBarFollowsTheMouse) {
  form.FullScreen = 1;
  presenter.menuBar = false;
  const struct {
    int y;
    bool shown;
  } steps[] = {{100, false}, {59, true}, {100, true}, {150, true}, {151, false}, {60, false}, {10, true}};
  int x = 0;
  for (const auto& s : steps) {
    form.FormMouseMove(0, ++x, s.y);
    EXPECT_EQ(presenter.menuBar, s.shown) << s.y;
  }
  form.FullScreen = 0;
  form.FormMouseMove(0, ++x, 300);
  EXPECT_TRUE(presenter.menuBar) << "a window keeps its menu bar";
}

// A tap counts at the next burst's polls and no later. A key tapped while
// the text types does not end the page wait that follows, Ctrl with the
// Ctrl skip on too, though only the page wait reads it; a tap between two
// bursts of the page wait ends it.
TEST_F(InputTest, TapWhileTheTextTypesDoesNotEndTheNextPageWait) {
  form.ErrorCode = 0;
  form.Running = 1;
  form.CtrlSkipEnabled = 1;
  for (int vk : {VK_CONTROL, VK_SPACE, VK_RIGHT, VK_NUMPAD6, VK_DOWN, VK_LBUTTON}) {
    SCOPED_TRACE(vk);
    ASSERT_TRUE(testing_support::StartTestScene(
        "<?xml version=\"1.0\"?>\r\n<xbook>\r\n<scene id=\"s\">" +
        testing_support::Sj("あいうえおかきくけこ<page/>さしすせそ<page/>") + "</scene>\r\n"));
    Xbook->WindowOpen = 1;
    Koto->ResetKoto();
    Koto->HomePen();
    ASSERT_TRUE(game.RunUntilMode(mdTyping, 50));
    input.Tap(vk);
    game.Burst();
    ASSERT_EQ(form.Mode, mdTyping) << "the page types over more than one burst";
    ASSERT_TRUE(game.RunUntilMode(mdPageWait, 500));
    for (int i = 0; i < 5; ++i) {
      game.Burst();
      ASSERT_EQ(form.Mode, mdPageWait) << "burst " << i;
    }
    input.Tap(vk);
    game.Burst();
    EXPECT_NE(form.Mode, mdPageWait);
    EXPECT_EQ(form.ChoiceSkip, 0);
  }
}

}  // namespace
