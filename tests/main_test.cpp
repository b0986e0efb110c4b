// The game state record, start-up, the idle loop and the error reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "graphics/frame_mirror.h"
#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

// A game whose start script waits in a long scene, so bursts run without
// reaching an error.
class MainTest : public ::testing::Test {
 protected:
  MainTest() {
    dir.Write("emotion/Start.ybk", "#START\r\nXBOOK idle s -\r\n");
    dir.Write("emotion/idle.xml",
              "<?xml version=\"1.0\"?>\r\n<xbook>\r\n<scene id=\"s\">\r\n"
              "<wait value=\"9999\" key=\"0\"/>\r\n</scene>\r\n</xbook>\r\n");
  }
  TempGame dir;
};

// The game at its timed wait, painted once; each paint records what reaches
// the window's copy of the frame.
class PaintTest : public MainTest {
 protected:
  PaintTest() { g.presenter.onPaint = [this] { sent.push_back(mirror.Update(Xbook->BackBuffer)); }; }
  void SetUp() override {
    ASSERT_TRUE(g.RunUntilMode(mdTimedWait));
    g.Burst();
  }
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
  TFrameMirror mirror;
  std::vector<std::vector<TRect>> sent;
};

TEST_F(MainTest, FlagIndexChecksAndExpandFlagRef) {
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  EXPECT_TRUE(f.IsIntFlagIndex(0));
  EXPECT_TRUE(f.IsIntFlagIndex(255));
  EXPECT_FALSE(f.IsIntFlagIndex(-1));
  EXPECT_FALSE(f.IsStrFlagIndex(256));
  EXPECT_TRUE(f.IsMesFlagIndex(10400));
  EXPECT_FALSE(f.IsMesFlagIndex(10401));

  // Before the first title step the string flags are empty, not "NASI".
  EXPECT_EQ(f.StrFlags[5], "");
  f.ClearFlagTables();
  f.IntFlags[5] = -3;
  f.IntFlags[7] = 42;
  f.StrFlags[0] = "*";
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"&5", "-3"}, {"&+7", "42"}, {"$0", "*"}, {"$5", "NASI"}, {"&", "&"},
      {"$", "$"},   {"&-1", "&-1"}, {"$300", "$300"}, {"&abc", "&abc"}, {"&256", "&256"},
      {"x&5", "x&5"}, {"&5a", "&5a"}, {"", ""},       {"%3", "%3"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.ExpandFlagRef(c.in), c.out) << c.in;
}

TEST_F(MainTest, BurstRunsOncePerSeventeenMilliseconds) {
  Game g(dir.AppDir());
  const int before = g.presenter.paints;
  // Each idle call sleeps 1 ms on the fake clock.
  for (int i = 0; i < 170; ++i) g.form().AppIdle();
  EXPECT_EQ(g.presenter.paints - before, 10);
}

TEST_F(MainTest, BurstClockSurvivesTheWrap) {
  Game g(dir.AppDir());
  g.clock.now = 0xFFFFFFF0u;
  g.form().LastTick = 0xFFFFFFF0u;
  const int before = g.presenter.paints;
  for (int i = 0; i < 34; ++i) g.form().AppIdle();
  EXPECT_EQ(g.presenter.paints - before, 2);
}

TEST_F(MainTest, IdleWaitLastsUntilTheNextBurstIsDue) {
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  // Milliseconds since the last burst began -> wait until the next is due
  // (more than 16 ms after it); across the clock's wrap too.
  const struct {
    uint32_t last, now;
    int32_t wait;
  } cases[] = {
      {5000, 5000, 17}, {5000, 5005, 12}, {5000, 5016, 1}, {5000, 5017, 0},
      {5000, 5040, 0},  {0xFFFFFFF8u, 2, 7}, {0xFFFFFFF0u, 1, 0},
  };
  for (const auto& c : cases) {
    f.LastTick = c.last;
    g.clock.now = c.now;
    EXPECT_EQ(f.IdleWait(), c.wait) << c.last << " " << c.now;
  }
  // A stopped game waits for input.
  f.Running = 0;
  EXPECT_EQ(f.IdleWait(), -1);
  f.Running = 1;
  // Called without a pause when the wait says, every call runs a burst,
  // 17 ms apart.
  g.clock.now = f.LastTick = 7000;
  for (int i = 0; i < 20; ++i) {
    const uint32_t last = f.LastTick;
    const int before = g.presenter.paints;
    g.clock.now += uint32_t(f.IdleWait());
    f.AppIdle(0);
    EXPECT_EQ(g.presenter.paints, before + 1) << i;
    EXPECT_EQ(f.LastTick - last, 17u) << i;
  }
  // One millisecond earlier and the call finds nothing due.
  const int before = g.presenter.paints;
  g.clock.now += uint32_t(f.IdleWait()) - 1;
  f.AppIdle(0);
  EXPECT_EQ(g.presenter.paints, before);
}

// What a burst leaves in the frame reaches the window's copy through the
// paint, and only what changed is sent.
TEST_F(PaintTest, ABurstSendsOnlyWhatItChanged) {
  // A burst that changes nothing sends nothing.
  sent.clear();
  g.Burst();
  g.Burst();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].empty());
  EXPECT_TRUE(sent[1].empty());
  // The information image over a corner that was sent in another colour:
  // the burst that draws it sends at least its 30 x 20 pixels, and only
  // around them.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      uint8_t* p = Xbook->BackBuffer.Row(y) + x * 3;
      p[0] = 1, p[1] = 2, p[2] = 3;
    }
  mirror.Update(Xbook->BackBuffer);
  Xbook->InfoImage = TBitmap(30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 90; ++x) Xbook->InfoImage.Row(y)[x] = 200;
  Xbook->InfoOn = 1;
  Xbook->InfoFrame = 0;
  Xbook->InfoCount = 5;
  sent.clear();
  g.Burst();
  ASSERT_EQ(sent.size(), 1u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      bool in = false;
      for (const TRect& r : sent[0])
        in = in || (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom);
      ASSERT_TRUE(in) << x << "," << y;
    }
  for (const TRect& r : sent[0]) {
    EXPECT_LE(r.Right, 29);
    EXPECT_LE(r.Bottom, 19);
  }
  // Drawn again the same: nothing more to send.
  sent.clear();
  g.Burst();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].empty());
  EXPECT_EQ(f.Mode, mdTimedWait);
}

// Behind an open dialog, and at a choice or map wait with nothing asked to
// be redrawn, a burst would change nothing: the wait lasts until input. A
// burst in such a state indeed sends nothing and leaves the mode; anything
// that a burst would show or do keeps the bursts coming.
TEST_F(PaintTest, IdleWaitWaitsForInputWhileABurstWouldChangeNothing) {
  uint8_t TGameRecord::*const dialogs[] = {&TGameRecord::CardOpen,  &TGameRecord::SaveOpen,
                                           &TGameRecord::LoadOpen,  &TGameRecord::TrMemoOpen,
                                           &TGameRecord::AboutOpen, &TGameRecord::InfoOpen};
  // A choice or map wait takes the pointer resting on the frame at its
  // first burst.
  const auto settle = [&] {
    g.Burst();
    mirror.Update(Xbook->BackBuffer);
  };
  // Each case starts from the timed wait with every dialog closed and the
  // frame painted.
  const struct {
    const char* what;
    std::function<void()> set;
    bool idle;
  } cases[] = {
      {"timed wait", [] {}, false},
      {"page wait", [&] { f.Mode = mdPageWait; }, false},
      {"choice wait", [&] { f.Mode = mdSelectInput; settle(); }, true},
      {"map wait in an inactive window", [&] { f.Mode = mdMapInput; g.input.active = false; },
       true},
      {"map wait", [&] { f.Mode = mdMapInput; settle(); }, true},
      {"choice wait before the pointer is taken", [&] { f.Mode = mdSelectInput; }, false},
      {"choice to redraw", [&] { f.Mode = mdSelectInput; settle(); Select->Redraw = 1; }, false},
      {"map to redraw", [&] { f.Mode = mdMapInput; settle(); Select->Redraw = 1; }, false},
      {"choice with a held skip",
       [&] { f.Mode = mdSelectInput; settle(); f.CtrlSkipActive = 1; }, false},
      {"map with the save icon", [&] { f.Mode = mdMapInput; settle(); f.SaveIconCycle = 3; },
       false},
      {"save dialog", [&] { f.SaveOpen = 1; }, true},
      {"save dialog, page wait", [&] { f.SaveOpen = 1; f.Mode = mdPageWait; }, true},
      {"save dialog, choice to redraw",
       [&] { f.SaveOpen = 1; f.Mode = mdSelectInput; Select->Redraw = 1; }, true},
      {"dialog over the information image", [&] { f.InfoOpen = 1; Xbook->InfoOn = 1; }, false},
      {"dialog over the save icon", [&] { f.LoadOpen = 1; f.SaveIconCycle = 1; }, false},
      {"dialog with an error to show", [&] { f.AboutOpen = 1; f.ErrorCode = 5; }, false},
      {"dialog with a switch to full screen", [&] { f.TrMemoOpen = 1; f.AltEnterRequest = 1; },
       false},
      {"dialog over a frame not yet painted",
       [&] { f.CardOpen = 1; Xbook->BackBuffer.Row(300)[30] ^= 0xff; }, false},
  };
  for (const auto& c : cases) {
    f.Mode = mdTimedWait;
    for (auto d : dialogs) f.*d = 0;
    Select->Redraw = 0;
    f.CtrlSkipActive = 0;
    f.SaveIconCycle = 0;
    f.AltEnterRequest = 0;
    Xbook->InfoOn = 0;
    f.ErrorCode = 0;
    g.input.active = true;
    mirror.Update(Xbook->BackBuffer);
    c.set();
    EXPECT_EQ(f.IdleWait() == -1, c.idle) << c.what;
    if (!c.idle) continue;
    const int32_t mode = f.Mode;
    sent.clear();
    f.AppIdle();
    g.clock.now += 17;
    f.AppIdle();
    for (const auto& s : sent) EXPECT_TRUE(s.empty()) << c.what;
    EXPECT_EQ(f.Mode, mode) << c.what;
    EXPECT_TRUE(g.presenter.boxes.empty()) << c.what;
  }
  // Every dialog counts.
  mirror.Update(Xbook->BackBuffer);
  for (auto d : dialogs) {
    f.Mode = mdTimedWait;
    for (auto e : dialogs) f.*e = 0;
    f.*d = 1;
    EXPECT_EQ(f.IdleWait(), -1);
  }
}

TEST_F(MainTest, FirstBurstRunsTitleAndNewGame) {
  Game g(dir.AppDir());
  g.Burst();
  TMainForm& f = g.form();
  EXPECT_EQ(f.StrFlags[5], "NASI");
  EXPECT_EQ(f.GameTitle, "Welcome To");
  EXPECT_EQ(g.presenter.title, "Welcome To // freeKorvane");
  EXPECT_EQ(Ybook->Label, "#START");
  EXPECT_EQ(Ybook->FileName.rfind(f.DataDir + "Start", 0), 0u);
  EXPECT_EQ(f.Mode, mdTimedWait);  // the same burst ran the script into its scene
  EXPECT_FALSE(g.presenter.enabled[Action::Save]);
}

TEST_F(MainTest, EffectModesEndTheBurst) {
  Game g(dir.AppDir());
  g.Burst();
  TMainForm& f = g.form();
  f.ErrorCode = 0;
  f.Mode = mdFlipPage;
  g.Burst();
  EXPECT_EQ(f.Mode, mdXbook);  // flipped, then the loop set 310 and the burst ended

  f.Mode = mdTimedWait;
  f.EffectStart = g.clock.now;
  f.EffectDuration = 100;
  f.EffectEnd = f.EffectStart + 100;
  g.Burst();
  EXPECT_EQ(f.Mode, mdTimedWait);
  g.clock.now += 100;
  g.Burst();
  EXPECT_EQ(f.Mode, mdXbook);
}

TEST_F(MainTest, DialogOpenStopsSteppingButStillPaints) {
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  f.InfoOpen = 1;
  const int before = g.presenter.paints;
  g.Burst();
  EXPECT_EQ(f.Mode, mdTitle);
  EXPECT_EQ(g.presenter.paints, before + 1);
}

TEST_F(MainTest, YbookErrorReportAndBox) {
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  g.Burst();
  f.SetYbookError(erTooFewArgs, "C:\\game\\emotion\\a.ybk", 12, "SELECT 1");
  const std::string br = "\n\r";
  const std::string text = "C:\\game\\emotion\\a.ybk" + br + "12" + Sj(" 行") + br +
                           Sj("構文 [ ") + "SELECT 1 ]" + br + br +
                           Sj("YBOOK : スクリプトの引数が足りません.");
  EXPECT_EQ(f.ErrorText, text);
  g.Burst();
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_EQ(g.presenter.boxes[0].kind, IPresenter::BoxKind::Warning);
  EXPECT_EQ(g.presenter.boxes[0].text, Sj("エラー : Code") + "7" + br + br + text);
  EXPECT_EQ(f.Running, 0);
  // The game stays stopped.
  g.Burst();
  EXPECT_EQ(g.presenter.boxes.size(), 1u);
}

// The box shows the paths of the install folder as native paths (each name
// as spelled on disk), while the report keeps the game's spelling; other
// text with backslashes is left alone.
TEST_F(MainTest, ErrorBoxShowsInstallPathsAsNativePaths) {
  dir.Write("emotion/\xE8\xA1\xA8/Scene.xml", "<xbook/>");  // 表
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  g.Burst();
  const std::string xbook = f.DataDir + Sj("表") + "\\scene.XML";
  f.SetScriptError(erSaveRead, f.DataDir + "Start", 3, xbook, "s\\1",
                   Sj("<セーブ> : ") + f.SaveDir);
  const std::string report = f.ErrorText;
  g.Burst();
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  const std::string root = plat::Utf8ToSjis(dir.root.string());
  const std::string br = "\n\r";
  EXPECT_EQ(g.presenter.boxes[0].text,
            Sj("エラー : Code") + "101" + br + br + Sj("呼び出し元 YFile :") + br + root +
                "/emotion/Start" + br + "3" + Sj(" 行") + br + br + Sj("呼び出し先 XFile :") +
                br + root + "/emotion/" + Sj("表") + "/Scene.xml" + br +
                Sj("呼び出し先 Scene :") + br + "s\\1" + br + Sj("構文 [ <セーブ> : ") + root +
                "/emotion/save00/ ]" + br + br + f.Messages[erSaveRead]);
  EXPECT_EQ(f.ErrorText, report);
  EXPECT_NE(report.find(xbook), std::string::npos);
}

// A game installed in a folder whose name Shift-JIS cannot hold (an accented
// letter, a sign) names its files in the error box with that folder's name.
TEST_F(MainTest, ErrorBoxNamesFilesInFoldersShiftJisCannotSpell) {
  for (const std::string name : {"caf\xC3\xA9", "\xC3\x89t\xC3\xA9 \xE8\xA1\xA8", "\xF0\x9F\x8E\xAE"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path game = dir.root / name;
    std::filesystem::create_directories(game / "emotion");
    std::filesystem::copy(dir.root / "system", game / "system");
    dir.Write(name + "/emotion/Start.ybk", "#START\r\nXBOOK nofile s -\r\n");
    Game g(plat::SjisPathFromNative(game.string()) + "\\");
    g.RunUntilMode(-1);  // runs until the box
    ASSERT_EQ(g.form().ErrorCode, erFileRead);
    ASSERT_EQ(g.presenter.boxes.size(), 1u);
    const std::string shown = plat::SjisToShownUtf8(g.presenter.boxes[0].text);
    EXPECT_NE(shown.find("\n\r" + (game / "emotion" / "nofile").string() + "\n\r-1"),
              std::string::npos)
        << shown;
  }
}

TEST_F(MainTest, ScriptErrorReportAndCodesWithoutText) {
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  const std::string br = "\n\r";
  f.SetScriptError(40, "Y", -1, "X", "s1", "<tag> : t");
  EXPECT_EQ(f.ErrorText, Sj("呼び出し元 YFile :") + br + "Y" + br + "-1" + Sj(" 行") + br + br +
                             Sj("呼び出し先 XFile :") + br + "X" + br +
                             Sj("呼び出し先 Scene :") + br + "s1" + br + Sj("構文 [ ") +
                             "<tag> : t ]" + br + br + "NASI");
  // The last report wins.
  f.SetYbookError(erSceneNotFound, "X.xml", -1, "s2");
  EXPECT_EQ(f.ErrorCode, 52);
  EXPECT_EQ(f.ErrorText.substr(0, 5 + 2 + 2), "X.xml" + br + "-1");
  EXPECT_NE(f.ErrorText.find(br + "\x83\x89"), std::string::npos);  // ends in text 52
  EXPECT_EQ(f.Messages[3], Sj("YBOOK : 解析がファイルの末端まで達しました.\n\rラベルのあと文を書いていないか、} が足りません."));
  EXPECT_EQ(f.Messages[16], "YBOOK : \x89\x45\x8A\x87\x8C\xCA( \x81\x70)\x82\xAA\x93\x4B\x8D\x87\x8A\x4F\x82\xCC\x95\xB6\x96\x40\x82\xC5\x82\xB7.");
  EXPECT_EQ(f.Messages[34], "NASI");
  EXPECT_EQ(f.Messages[105], "NASI");
}

TEST_F(MainTest, MissingDecoderLibraryShowsTwoBoxes) {
  plat::SetClock(nullptr);
  FakeClock clock;
  plat::SetClock(&clock);
  ScriptedInput input;
  RecordingPresenter presenter;
  {
    TMainForm f(presenter, input);
    f.StartFolder = dir.AppDir();
    f.DecoderFile = "libno-such-decoder.so.0";
    f.FormCreate();
    EXPECT_EQ(f.ErrorCode, 1);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, Sj("エラー : libno-such-decoder.so.0 がみつかりません."));
    clock.now += 17;
    f.AppIdle();
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(presenter.boxes[1].text, Sj("エラー : Code") + "1\n\r\n\r");
    EXPECT_EQ(f.Mode, mdTitle);  // no title step ran
    f.FormDestroy();
  }
  plat::SetClock(nullptr);
}

TEST_F(MainTest, NewGameReportsASaveFolderThatCannotBeCreated) {
  dir.Write("savepath.ini", "[SYSTEM]\r\nSAVEPATH=missing\\deeper\r\n");
  Game g(dir.AppDir());
  g.Burst();
  TMainForm& f = g.form();
  EXPECT_EQ(f.ErrorCode, erSaveFolderCreate);
  EXPECT_EQ(f.Mode, mdNewGame);
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_NE(g.presenter.boxes[0].text.find(Sj("<セーブフォルダ作成> : ") +
                                           plat::ShownPath(f.SaveDir) + " ]"),
            std::string::npos);
}

TEST_F(MainTest, ReadSavePathIni) {
  const struct {
    const char* ini;  // nullptr: no file
    const char* saveDirTail;
    bool webDefault;
    const char* install;
  } cases[] = {
      {nullptr, "emotion\\save00\\", false, "\x81\x40"},
      {"[SYSTEM]\r\nSAVEPATH=abc\r\n", "emotion\\abc\\", true, "\x81\x40"},
      {"[system]\r\nsavepath = abc\\\r\nINSTNAME=\"Taro\"\r\n", "emotion\\abc\\", true, "Taro"},
      {"[SYSTEM]\r\nSAVEPATH=..\\..\\etc\r\n", "emotion\\save00\\", true, "\x81\x40"},
      {"[SYSTEM]\r\nSAVEPATH=/tmp/x\r\n", "emotion\\save00\\", true, "\x81\x40"},
      {"[SYSTEM]\r\nSAVEPATH=C:\\x\r\n", "emotion\\save00\\", true, "\x81\x40"},
      {"[SYSTEM]\r\nSAVEPATH=a/../..\r\n", "emotion\\save00\\", true, "\x81\x40"},
  };
  for (const auto& c : cases) {
    TempGame d;
    if (c.ini) d.Write("savepath.ini", c.ini);
    Game g(d.AppDir());
    TMainForm& f = g.form();
    EXPECT_EQ(f.SaveDir, f.AppDir + c.saveDirTail) << (c.ini ? c.ini : "(none)");
    EXPECT_EQ(f.InstallName, c.install);
    if (c.webDefault) {
      EXPECT_NE(f.WebApiBase.find("/xbook/morin/"), std::string::npos);
    } else {
      EXPECT_EQ(f.WebApiBase, "");
      EXPECT_EQ(f.CommentBase, "");
    }
  }
  TempGame d;
  d.Write("savepath.ini", "[SYSTEM]\r\nWEBAPI=http://h/w/\r\nTARVO=t\r\n");
  Game g(d.AppDir());
  EXPECT_EQ(g.form().WebApiBase, "http://h/w/");
  EXPECT_EQ(g.form().CommentBase, "t");
}

TEST_F(MainTest, FormCloseQuery) {
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  EXPECT_TRUE(f.FormCloseQuery());
  f.CardOpen = 1;
  EXPECT_TRUE(f.FormCloseQuery());  // the card composer alone does not prevent it
  f.AskYesNo("q", "h", "t", fuReturnToTitle);
  f.InfoYesClick();
  EXPECT_FALSE(f.FormCloseQuery());  // another question is open, even answered
  f.AskYesNo("q", "h", "t", fuEndGame);
  EXPECT_FALSE(f.FormCloseQuery());  // the end-game question is not answered yet
  f.InfoYesClick();
  EXPECT_TRUE(f.FormCloseQuery());  // the end-game question was confirmed
  f.InfoFormClose();
  f.SaveOpen = 1;
  EXPECT_FALSE(f.FormCloseQuery());
}

// A clock that moves on by 1 ms whenever it is read.
class CreepingClock : public FakeClock {
 public:
  uint32_t Now() override { return now++; }
};

// Runs `run` on a game whose script loops without ever waiting, on a
// creeping clock; the loop shows no box.
void RunNeverWaitingScript(
    TempGame& dir,
    const std::function<void(TMainForm&, CreepingClock&, RecordingPresenter&)>& run) {
  dir.Write("emotion/Start.ybk", "#START\r\nWHILE &9 = 0 do {\r\n  INC& 1\r\n}\r\n");
  CreepingClock clock;
  plat::SetClock(&clock);
  ScriptedInput input;
  RecordingPresenter presenter;
  {
    TMainForm f(presenter, input);
    f.StartFolder = dir.AppDir();
    f.FormCreate();
    run(f, clock, presenter);
    EXPECT_TRUE(presenter.boxes.empty());
    f.FormDestroy();
  }
  plat::SetClock(nullptr);
}

TEST_F(MainTest, AScriptThatNeverWaitsDoesNotHoldTheBurst) {
  RunNeverWaitingScript(dir, [](TMainForm& f, CreepingClock& clock, RecordingPresenter& presenter) {
    for (int burst = 1; burst <= 3; ++burst) {
      clock.now += 17;
      f.AppIdle();  // returns although the loop never ends
      EXPECT_EQ(f.Mode, mdYbook);
      EXPECT_EQ(presenter.paints, burst);
    }
    EXPECT_GT(f.IntFlags[1], 0);
  });
}

// Driven as the window drives it (a burst whenever the idle wait says), a
// script that never waits keeps running but leaves the processor idle for
// most of the time instead of running bursts back to back.
TEST_F(MainTest, AScriptThatNeverWaitsLeavesTheProcessorMostlyIdle) {
  RunNeverWaitingScript(dir, [](TMainForm& f, CreepingClock& clock, RecordingPresenter&) {
    const uint32_t start = clock.now;
    uint32_t busy = 0;
    int32_t counted = 0;
    while (clock.now - start < 3000) {
      const int32_t wait = f.IdleWait();
      ASSERT_GE(wait, 0);
      clock.now += uint32_t(wait);
      const uint32_t before = clock.now;
      f.AppIdle(0);
      busy += clock.now - before;
      ASSERT_EQ(f.Mode, mdYbook);
      if (clock.now - start > 1000 && !counted) counted = f.IntFlags[1];
    }
    EXPECT_LT(busy, (clock.now - start) / 3);
    EXPECT_GT(f.IntFlags[1], counted);  // the loop still goes on
  });
}

// A presenter whose answer box fails, to raise an exception inside a step.
class ThrowingPresenter : public RecordingPresenter {
 public:
  void ShowAnswerBox(int) override { throw std::runtime_error("boom"); }
};

TEST_F(MainTest, ExceptionInAStepStopsTheGameWithItsMessage) {
  FakeClock clock;
  plat::SetClock(&clock);
  ScriptedInput input;
  ThrowingPresenter presenter;
  {
    TMainForm f(presenter, input);
    f.StartFolder = dir.AppDir();
    f.FormCreate();
    clock.now += 17;
    f.AppIdle();
    f.ErrorCode = 0;
    presenter.boxes.clear();
    f.Mode = mdSelectOpenDone;
    clock.now += 17;
    f.AppIdle();
    EXPECT_EQ(f.Running, 0);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, IPresenter::BoxKind::Error);
    EXPECT_EQ(presenter.boxes[0].text, "boom");
    f.FormDestroy();
  }
  plat::SetClock(nullptr);
}

}  // namespace
