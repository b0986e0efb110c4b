// The composer's opening, slots, gauges and close, and the two scripts it
// writes when it closes with a main card.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "authoring/card_composer.h"
#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "support/harness.h"
#include "support/killed_at_step.h"
#include "support/ybook_run.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const char* const kMainCard =
    "<title>Main</title>\r\n"
    "<mainYbook>\r\n"
    "#MAIN_LABEL {\r\n"
    "\tXBOOK u1_BrenX main_scene\r\n"
    "\r\n"
    "}\r\n"
    "</mainYbook>\r\n"
    "<subYbook>\r\n"
    "// main sub\r\n"
    "</subYbook>\r\n"
    "<startYbookEnd>\r\n"
    "  CALL main_end\r\n"
    "</startYbookEnd>\r\n"
    "<mainXbook>\r\n"
    "<scene id=\"main_scene\">\r\n"
    "</scene>\r\n"
    "</mainXbook>\r\n"
    "<startXbookBegin>\r\n"
    "\t<wait time=\"1\"/>\r\n"
    "</startXbookBegin>\r\n";

const char* const kSubCard =
    "<title>Sub</title>\r\n"
    "<subYbook>\r\n"
    "// sub one\r\n"
    "</subYbook>\r\n"
    "<startYbookSub1>\r\n"
    "XBOOK u1_BrenX sub\r\n"
    "</startYbookSub1>\r\n"
    "<subXbook>\r\n"
    "<!-- sub x -->\r\n"
    "</subXbook>\r\n"
    "<startXbookSub1>\r\n"
    "s1\r\n"
    "</startXbookSub1>\r\n";

class ScriptGenerationTest : public ::testing::Test {
 protected:
  ScriptGenerationTest() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
    dir.Write("emotion/Brenic/0012.bnc", kMainCard);
    dir.Write("emotion/Brenic/7.bnc", kSubCard);
    f.MesFlags[12] = 1;
    f.MesFlags[7] = 1;
    c.FixedDateTime = "2003/05/01 9:05:07";
  }
  std::string Read(const std::string& rel) {
    std::ifstream in(dir.root / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Opens the composer and double-clicks result rows (ids of the search
  // "すべて" under すべての項目: 0012, 7).
  void Open() {
    f.OpenCardForm(150, -5, Sj("怒り"));
    c.CardTreeViewChange(2);
  }
  TempGame dir;
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
  TCardComposer c{f};
};

TEST_F(ScriptGenerationTest, MainAndSubOneGiveTheseExactScripts) {
  Open();
  ASSERT_EQ(c.ResultIds, (std::vector<std::string>{"0012", "7"}));
  c.SearchListViewDblClick(0);
  c.SearchListViewDblClick(1);
  EXPECT_EQ(c.CurrentSlot, 3);
  ASSERT_TRUE(c.OKBitBtnClick());
  EXPECT_EQ(f.CardOpen, 0);
  EXPECT_FALSE(c.TimerEnabled);

  const std::string none = Sj("(未選択)");
  EXPECT_EQ(Read("emotion/u0_BrenY.ybk"),
            "// free Korvane Script File [Y BOOK]\r\n"
            "// BRENIC Script Card\r\n"
            "\r\n"
            "// mainYbook MainCard : 0012\r\n"
            "#MAIN_LABEL {\r\n"
            "\tXBOOK u1_BrenX main_scene\r\n"
            "\r\n"
            "}\r\n"
            "\r\n"
            "// subYbook SubCard1 : 7\r\n"
            "// sub one\r\n"
            "\r\n"
            "// subYbook SubCard2 : " + none + "\r\n"
            "\r\n"
            "// subYbook MainCard : 0012\r\n"
            "// main sub\r\n"
            "\r\n"
            "#START_YBOOK {\r\n"
            "// Start MainCard (Begin) : 0012\r\n"
            "// Start SubCard1 : 7\r\n"
            "XBOOK u1_BrenX sub\r\n"
            "// Start SubCard2 : " + none + "\r\n"
            "// Start MainCard (End) : 0012\r\n"
            "  CALL main_end\r\n"
            "}\r\n"
            "\r\n"
            "\r\n"
            "// 2003/05/01 9:05:07\r\n");
  EXPECT_EQ(Read("emotion/u1_BrenX.xml"),
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\r\n"
            "<xbook  xmlns=\"urn:freekorvane:xbook\" game=\"WrenOchre,\" "
            "update=\"2003/05/01 9:05:07\" >\r\n"
            "<!-- BRENIC Script Card -->\r\n"
            "\r\n"
            "<!-- mainXbook MainCard : 0012 -->\r\n"
            "<scene id=\"main_scene\">\r\n"
            "</scene>\r\n"
            "\r\n"
            "<!-- subXbook SubCard1 : 7 -->\r\n"
            "<!-- sub x -->\r\n"
            "\r\n"
            "<!-- subXbook SubCard2 : " + none + " -->\r\n"
            "\r\n"
            "<!-- subXbook MainCard : 0012 -->\r\n"
            "\r\n"
            "<scene id=\"start_xbook\">\r\n"
            "<!-- Start MainCard (begin) : 0012 -->\r\n"
            "\t<wait time=\"1\"/>\r\n"
            "<!-- Start SubCard1 : 7 -->\r\n"
            "s1\r\n"
            "<!-- Start SubCard2 : " + none + " -->\r\n"
            "<!-- Start MainCard (end) : 0012 -->\r\n"
            "</scene>\r\n"
            "\r\n"
            "\r\n"
            "</xbook>\r\n");
  EXPECT_FALSE(fs::exists(dir.root / "emotion/u0_BrenY.ybk.tmp"));
}

TEST_F(ScriptGenerationTest, TheSameCardAsMainAndSubGivesItsSubBlockTwice) {
  Open();
  c.SearchListViewDblClick(0);
  c.SearchListViewDblClick(0);
  c.Close();
  const std::string y = Read("emotion/u0_BrenY.ybk");
  EXPECT_NE(y.find("// subYbook SubCard1 : 0012\r\n// main sub\r\n"), std::string::npos);
  EXPECT_NE(y.find("// subYbook MainCard : 0012\r\n// main sub\r\n"), std::string::npos);
}

TEST_F(ScriptGenerationTest, AnUnclosedBlockContributesTheRestOfTheCard) {
  dir.Write("emotion/Brenic/0012.bnc", "<title>T</title>\r\n<startYbookBegin>\r\nA\r\n\r\nB");
  Open();
  c.SearchListViewDblClick(0);
  c.Close();
  EXPECT_NE(Read("emotion/u0_BrenY.ybk")
                .find("// Start MainCard (Begin) : 0012\r\nA\r\n\r\nB\r\n// Start SubCard1"),
            std::string::npos);
  // Reported once for each block that is read and runs open: here only
  // startYbookBegin, while the search read no blocks of this card.
  EXPECT_EQ(g.presenter.boxes.size(), 1u);
}

TEST_F(ScriptGenerationTest, ClosingWithoutAMainCardIsRefused) {
  Open();
  c.SearchListViewDblClick(1);  // into main
  c.CardImageMouseDown(1, true);  // right click empties it
  EXPECT_EQ(c.MainCard, Sj("(未選択)"));
  c.OKBitBtnClick();
  EXPECT_EQ(f.CardOpen, 1);
  EXPECT_EQ(f.InfoOpen, 1);
  EXPECT_EQ(g.presenter.info.heading, Sj("メインカード未選択"));
  EXPECT_EQ(g.presenter.info.text, Sj("メインカードを選択してください."));
  EXPECT_EQ(c.CurrentSlot, 1);
  EXPECT_FALSE(fs::exists(dir.root / "emotion/u0_BrenY.ybk"));
  // While the message is open nothing acts.
  EXPECT_FALSE(c.SearchListViewDblClick(0));
  EXPECT_EQ(c.MainCard, Sj("(未選択)"));
}

// A chosen card whose file went away after it was picked (renamed or deleted
// by its writer) would leave its blocks out of the scripts, so that the game
// runs a start label without its end: the close names the file, empties that
// slot and makes it current, and writes nothing until the choice is whole.
TEST_F(ScriptGenerationTest, AChosenCardWhoseFileIsGoneIsNamedAndItsSlotEmptied) {
  const struct {
    const char* id;
    int32_t slot;
    bool closesNext;  // the second close writes the scripts without it
  } cases[] = {{"0012", 1, false}, {"7", 2, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    dir.Write("emotion/Brenic/0012.bnc", kMainCard);
    dir.Write("emotion/Brenic/7.bnc", kSubCard);
    g.presenter.boxes.clear();
    if (f.InfoOpen) f.InfoFormClose();  // the main-card message of the case before
    f.CardOpen = 0;
    Open();
    c.SearchListViewDblClick(0);
    c.SearchListViewDblClick(1);
    fs::remove(dir.root / "emotion/Brenic" / (std::string(k.id) + ".bnc"));
    c.Close();
    EXPECT_EQ(f.CardOpen, 1);
    ASSERT_EQ(g.presenter.boxes.size(), 1u);
    EXPECT_EQ(g.presenter.boxes[0].kind, IPresenter::BoxKind::Warning);
    EXPECT_EQ(g.presenter.boxes[0].text,
              Sj("カードを読み込めませんでした : ") + plat::ShownPath(c.CardPath(k.id)));
    EXPECT_EQ(c.CurrentSlot, k.slot);
    EXPECT_EQ(k.slot == 1 ? c.MainCard : c.SubCard1, Sj("(未選択)"));
    EXPECT_EQ(c.SlotRows[size_t(k.slot - 1)], std::vector<std::string>{Sj("(未選択)")});
    EXPECT_FALSE(fs::exists(dir.root / "emotion/u0_BrenY.ybk"));
    c.Close();
    EXPECT_EQ(f.CardOpen, k.closesNext ? 0 : 1);
    EXPECT_EQ(fs::exists(dir.root / "emotion/u0_BrenY.ybk"), k.closesNext);
  }
  EXPECT_NE(Read("emotion/u0_BrenY.ybk").find("// Start SubCard1 : " + Sj("(未選択)") + "\r\n"),
            std::string::npos);
}

TEST_F(ScriptGenerationTest, AnAbortedCloseWritesNothingAndReopensWithEmptySlots) {
  dir.Write("emotion/u0_BrenY.ybk", "old");
  Open();
  c.SearchListViewDblClick(0);
  const int32_t step = c.GaugeStep1;
  f.CardWasOpen = 1;
  f.CloseCardFormAborted();
  EXPECT_EQ(f.CardOpen, 0);
  EXPECT_EQ(Read("emotion/u0_BrenY.ybk"), "old");
  EXPECT_FALSE(fs::exists(dir.root / "emotion/u1_BrenX.xml"));

  f.ReopenCardForm(true);
  EXPECT_EQ(f.CardOpen, 1);
  EXPECT_EQ(c.Aborted, 0);
  EXPECT_EQ(c.MainCard, Sj("(未選択)"));
  EXPECT_EQ(c.GaugeValue1, 100);
  EXPECT_EQ(c.GaugeStep1, step);
  EXPECT_EQ(g.presenter.shown.back(), Dialog::Card);
}

TEST_F(ScriptGenerationTest, OpeningSetsTheGaugesLabelAndCaption) {
  Open();
  EXPECT_EQ(f.CardOpen, 1);
  EXPECT_EQ(c.GaugeValue1, 100);
  EXPECT_EQ(c.GaugeValue2, 0);
  EXPECT_EQ(c.CardLabel, Sj("情動 : 怒り"));
  EXPECT_EQ(c.Caption, Sj("怒り : カードの選択"));
  EXPECT_EQ(c.CardIds, (std::vector<std::string>{"0012", "7"}));
  // A string flag that holds nothing ("NASI") shows nothing.
  f.CardOpen = 0;
  f.OpenCardForm(1, 2, "NASI");
  EXPECT_EQ(c.CardLabel, Sj("情動 : "));
  EXPECT_EQ(c.Caption, Sj(" : カードの選択"));
}

TEST_F(ScriptGenerationTest, SlotsFillInOrderAndRefillTheFirstEmptyOne) {
  Open();
  const std::string none = Sj("(未選択)");
  c.SearchListViewDblClick(0);
  c.SearchListViewDblClick(1);
  c.SearchListViewDblClick(1);
  EXPECT_EQ(c.MainCard, "0012");
  EXPECT_EQ(c.SubCard1, "7");
  EXPECT_EQ(c.SubCard2, "7");
  EXPECT_EQ(c.CurrentSlot, 3);
  c.SearchListViewDblClick(0);  // replaces sub 2
  EXPECT_EQ(c.SubCard2, "0012");
  EXPECT_EQ(c.SlotRows[2][0], "Main");

  // Main and sub 2 filled, sub 1 empty: filling sub 2 moves on to sub 1.
  c.SelectListViewRightDown(1);
  EXPECT_EQ(c.SubCard1, none);
  EXPECT_EQ(c.SlotRows[1], std::vector<std::string>{none});
  c.SelectListViewClick(2);
  c.SearchListViewDblClick(1);
  EXPECT_EQ(c.SubCard2, "7");
  EXPECT_EQ(c.CurrentSlot, 2);
  // Delete in the slot list empties the current slot.
  c.SelectListViewClick(0);
  c.SelectListViewKeyUp(46, 0);
  EXPECT_EQ(c.MainCard, none);
  EXPECT_EQ(c.CurrentSlot, 1);
  bool focusOk = true;
  c.SearchListViewEnter(0, focusOk);
  EXPECT_FALSE(focusOk);
  c.SearchListViewEnter(0, focusOk);
  EXPECT_TRUE(focusOk);
}

TEST_F(ScriptGenerationTest, GaugesGrowOneColumnPerTickUpToTwiceTheirValue) {
  // A fill picture whose top-left pixel is the colour key.
  TBitmap fill(312, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 1; x < 312; ++x) fill.Row(y)[x * 3] = 200;
  c.GaugeFillBitmap = fill;
  c.GaugeBackBitmap = TBitmap(312, 48);
  f.OpenCardForm(150, 30, "");
  int redraws = 0;
  for (int i = 0; i < 300; ++i) redraws += c.TimerTimer();
  EXPECT_EQ(redraws, 200);
  EXPECT_EQ(c.GaugeStep1, 200);
  EXPECT_EQ(c.GaugeStep2, 60);
  auto blue = [&](int x, int y) { return c.GaugeImage.Row(y)[x * 3]; };
  EXPECT_EQ(blue(79, 10), 0);
  EXPECT_EQ(blue(280, 10), 200);
  EXPECT_EQ(blue(281, 10), 0);
  EXPECT_EQ(blue(140, 30), 200);
  EXPECT_EQ(blue(141, 30), 0);

  // Both values 0: the picture is never redrawn.
  f.OpenCardForm(0, -3, "");
  c.GaugeImage = TBitmap(312, 48);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(c.TimerTimer());
}

// The composer stays open with the chosen cards, so the game never goes on
// with the scripts of an earlier choice (or none), and the same choice is
// confirmed again once the file can be written.
TEST_F(ScriptGenerationTest, AScriptThatCannotBeWrittenIsReportedAndTheOldOneStays) {
  Open();
  c.SearchListViewDblClick(0);
  c.SearchListViewDblClick(1);
  // The script's name taken by a folder: the rename cannot replace it.
  fs::create_directories(dir.root / "emotion/u1_BrenX.xml/x");
  c.Close();
  EXPECT_EQ(f.CardOpen, 1);
  EXPECT_TRUE(c.TimerEnabled);
  EXPECT_EQ(c.MainCard, "0012");
  EXPECT_EQ(c.SubCard1, "7");
  EXPECT_EQ(c.SlotRows[1].front(), "Sub");
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_EQ(g.presenter.boxes[0].kind, IPresenter::BoxKind::Warning);
  EXPECT_TRUE(fs::is_directory(dir.root / "emotion/u1_BrenX.xml"));
  EXPECT_FALSE(fs::exists(dir.root / "emotion/u1_BrenX.xml.tmp"));
  // The other script is not written alone.
  EXPECT_FALSE(fs::exists(dir.root / "emotion/u0_BrenY.ybk"));

  fs::remove_all(dir.root / "emotion/u1_BrenX.xml");
  c.Close();
  EXPECT_EQ(f.CardOpen, 0);
  EXPECT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_NE(Read("emotion/u0_BrenY.ybk").find("// Start SubCard1 : 7\r\nXBOOK u1_BrenX sub\r\n"),
            std::string::npos);
  EXPECT_NE(Read("emotion/u1_BrenX.xml").find("<!-- subXbook SubCard1 : 7 -->"),
            std::string::npos);
}

// The two scripts change together: when one of them cannot be written, or
// the program is killed while writing them, the game finds both of the
// earlier choice or both of the new one, never a mixed pair.
TEST_F(ScriptGenerationTest, TheTwoScriptsAreWrittenTogetherOrNotAtAll) {
  const std::map<std::string, std::string> before = {{"u0_BrenY.ybk", "old y"},
                                                      {"u1_BrenX.xml", "old x"}};
  auto putBack = [&] {
    for (const auto& [name, bytes] : before) {
      fs::remove_all(dir.root / "emotion" / name);
      dir.Write("emotion/" + name, bytes);
    }
  };
  auto scripts = [&] {
    std::map<std::string, std::string> m;
    for (const auto& [name, bytes] : before) m[name] = Read("emotion/" + name);
    return m;
  };
  auto choose = [&] {
    Open();
    c.SearchListViewDblClick(0);
  };
  for (const auto& [name, bytes] : before) {
    SCOPED_TRACE(name);
    putBack();
    g.presenter.boxes.clear();
    fs::remove(dir.root / "emotion" / name);
    fs::create_directories(dir.root / "emotion" / name);
    choose();
    c.Close();
    ASSERT_EQ(g.presenter.boxes.size(), 1u);
    EXPECT_EQ(g.presenter.boxes[0].text.substr(0, g.presenter.boxes[0].text.find('\n')),
              Sj("スクリプトを書き込めませんでした : ") +
                  plat::Utf8ToSjis((dir.root / "emotion" / name).string()));
    for (const auto& [other, old] : before) {
      if (other == name) continue;
      EXPECT_EQ(Read("emotion/" + other), old);
    }
  }
  bool sawOld = false, sawNew = false;
  for (size_t n = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed at step " << n);
    putBack();
    choose();
    const int status = testing_support::RunKilledBeforeStep(n, [&] { return c.Close(), 0; });
    ASSERT_GE(status, 0);
    // The next start of the program settles what the killed one left.
    TCardComposer next(f);
    c.Main.CardComposer = &c;
    for (const auto& e : fs::directory_iterator(dir.root / "emotion"))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    const auto now = scripts();
    if (now == before) {
      sawOld = true;
    } else {
      sawNew = true;
      EXPECT_EQ(now.at("u0_BrenY.ybk").substr(0, 2), "//");
      EXPECT_EQ(now.at("u1_BrenX.xml").substr(0, 1), "<");
    }
    if (status == 0) break;
    ASSERT_EQ(status, testing_support::KilledStatus);
    ASSERT_LT(n, 100u);
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

TEST(CardSelectTest, TheGameHoldsWhileTheComposerIsOpenThenRunsTheScriptItWrote) {
  ScriptRun r;
  TMainForm& f = r.f();
  r.dir.Write("emotion/Brenic/0012.bnc",
              "<title>T</title>\r\n<startYbookBegin>\r\n&5 = 42\r\n</startYbookBegin>\r\n"
              "<startYbookEnd>\r\nYBOOK T #AFTER\r\n</startYbookEnd>\r\n");
  f.MesFlags[12] = 1;
  TCardComposer c(f);
  r.Load("#S\n&1 = 80\n&2 = 20\nCARDSELECT 1 2 0\nYBOOK u0_BrenY #START_YBOOK\n"
         "#AFTER\n&3 = 7\nCARDSELECT 1 2 0\n");
  f.Mode = mdYbook;
  f.Running = 1;
  for (int i = 0; i < 20 && !f.CardOpen; ++i) r.game.Burst();
  ASSERT_EQ(f.CardOpen, 1);
  EXPECT_EQ(c.GaugeValue1, 80);
  EXPECT_EQ(c.GaugeValue2, 20);
  const int32_t line = Ybook->LineIndex;
  for (int i = 0; i < 5; ++i) r.game.Burst();
  EXPECT_EQ(Ybook->LineIndex, line);

  c.CardTreeViewChange(2);
  c.SearchListViewDblClick(0);
  c.OKBitBtnClick();
  ASSERT_EQ(f.CardOpen, 0);
  for (int i = 0; i < 50 && !f.CardOpen && f.ErrorCode == 0; ++i) r.game.Burst();
  EXPECT_EQ(f.ErrorCode, 0) << f.ErrorText;
  EXPECT_EQ(f.IntFlags[5], 42);
  EXPECT_EQ(f.IntFlags[3], 7);
  EXPECT_EQ(f.CardOpen, 1);
}

}  // namespace
