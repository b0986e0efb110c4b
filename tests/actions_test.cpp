// The main window's actions: save and load with their refusals and reports,
// title and end questions, the skip toggles, the full-screen switch and its
// menu, the source menu, help, About and the comment page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "player/save_data.h"
#include "support/harness.h"
#include "support/sound_log.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh game in its own temporary folder, with a presenter that records what
// would be shown and a log that records which sound slots are played. The tests set fields of the
// form directly, call an action and then compare these records.
class Actions : public ::testing::Test {
 protected:
  Actions() {
    // The body runs after the members below are built, so the game and the sound log already
    // exist. The error fields are cleared so that nothing from starting up makes an action refuse.
    LoadSystemSounds(f(), sounds);
    f().ErrorCode = 0;
    f().ErrorText.clear();
  }
  TMainForm& f() { return g.form(); }
  RecordingPresenter& p() { return g.presenter; }
  std::string Read(const fs::path& file) {
    // Binary mode keeps CR LF as it is on disk, which the comparisons of whole files depend on.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A game past a save point with its category path.
  void AtSavePoint() {
    // Puts back just these four fields. Tests that loop call it on each pass and then clear
    // InfoOpen, ErrorCode and the records themselves where they matter.
    f().GameReady = 1;
    f().SavePointPassed = 1;
    f().CategoryGiven = 1;
    f().PathParts = {Sj("ゲームデータ"), "a"};
  }
  std::string ScriptReport(int code, const std::string& syntax) {
    // A second form composes the expected report, so the form under test keeps its own error state
    // and the wording of the message table is not copied into the tests.
    TMainForm probe(p(), g.input);  // only for the composed text
    probe.InitMessageTable();
    probe.SetScriptError(code, Ybook->FileName, Ybook->LineIndex, Xbook->XbookFile,
                         Xbook->SceneId, syntax);
    return probe.ErrorText;
  }

  // The order of these members matters: the log has to exist before it is installed, and the game
  // is built last from the folder's path. Destruction runs the other way, so the game goes before
  // the log and the folder it uses.
  TempGame dir;
  SoundLog sounds;
  SoundLogInstalled installed{sounds};
  Game g{dir.AppDir()};
};

// ---- Save and load --------------------------------------------------------------

TEST_F(Actions, SaveIsRefusedSilentlyWhenNotReadyOrADialogIsOpen) {
  // Each row gives one reason to refuse while the rest would allow saving. A refusal here is
  // quiet: no dialog, no info box and no sound.
  const struct {
    const char* name;
    uint8_t ready, load, memo;
  } cases[] = {{"not ready", 0, 0, 0}, {"load open", 1, 1, 0}, {"memo open", 1, 0, 1}};
  for (const auto& c : cases) {
    AtSavePoint();
    // Written after AtSavePoint, which sets GameReady to 1 and would otherwise undo the first row.
    f().GameReady = c.ready;
    f().LoadOpen = c.load;
    f().TrMemoOpen = c.memo;
    f().acSaveExecute();
    f().acLoadExecute();
    EXPECT_EQ(f().SaveOpen, 0) << c.name;
    EXPECT_EQ(f().InfoOpen, 0) << c.name;
    EXPECT_TRUE(p().shown.empty()) << c.name;
    EXPECT_TRUE(sounds.slots.empty()) << c.name;
  }
}

TEST_F(Actions, SaveBeforeASavePointShowsItsBox) {
  AtSavePoint();
  // Takes back one condition of AtSavePoint, so the missing save point is the sole reason for the
  // refusal.
  f().SavePointPassed = 0;
  f().CardOpen = 1;
  f().acSaveExecute();
  EXPECT_EQ(p().info.caption, Sj("情報"));
  EXPECT_EQ(p().info.heading, Sj("セーブポイント未通過"));
  EXPECT_EQ(p().info.text, Sj("セーブポイントを通過していないため、セーブは行えません。"));
  EXPECT_EQ(f().InfoOpen, 1);
  EXPECT_EQ(f().SaveOpen, 0);
  // The refusal comes before the composer is touched.
  EXPECT_EQ(f().CardOpen, 1);
  EXPECT_EQ(f().CardWasOpen, 0);
}

TEST_F(Actions, SaveAndLoadWithAnErrorPendingCloseTheComposerThenRefuse) {
  for (bool save : {true, false}) {
    AtSavePoint();
    // The box from the first pass would still count as an open dialog and hide the refusal that
    // the second pass is about.
    f().InfoOpen = 0;
    f().CardOpen = 1;
    f().CardWasOpen = 0;
    f().ErrorCode = 62;
    if (save) f().acSaveExecute();
    else f().acLoadExecute();
    // The composer's state moves from CardOpen to CardWasOpen although the command is then
    // refused; compare the test above, where the refusal leaves both as they were.
    EXPECT_EQ(f().CardOpen, 0) << save;
    EXPECT_EQ(f().CardWasOpen, 1) << save;
    EXPECT_EQ(p().info.heading, Sj("エラー発生")) << save;
    EXPECT_EQ(p().info.text,
              Sj("エラーが発生しているため、実行できません。「タイトルに戻る」かゲームを再起動"
                 "してください。"))
        << save;
    // The sum is 0 only if neither dialog is open, so one check serves both commands.
    EXPECT_EQ(f().SaveOpen + f().LoadOpen, 0) << save;
  }
}

TEST_F(Actions, SaveOpensThePreparedDialogWithTheHourglassAround) {
  AtSavePoint();
  f().acSaveExecute();
  ASSERT_EQ(f().ErrorCode, 0) << f().ErrorText;
  EXPECT_EQ(f().SaveOpen, 1);
  EXPECT_EQ(p().shown, std::vector<Dialog>{Dialog::Save});
  // The hourglass goes on once before the work and off once after it; a pair in another order or a
  // missing false would leave the cursor busy.
  EXPECT_EQ(p().busyCalls, (std::vector<bool>{true, false}));
  ASSERT_FALSE(sounds.slots.empty());
  EXPECT_EQ(sounds.slots.front(), 1);
}

TEST_F(Actions, LoadOpensThePreparedDialogWithoutASoundOfItsOwn) {
  f().GameReady = 1;
  f().acLoadExecute();
  ASSERT_EQ(f().ErrorCode, 0) << f().ErrorText;
  EXPECT_EQ(f().LoadOpen, 1);
  EXPECT_EQ(p().shown, std::vector<Dialog>{Dialog::Load});
  EXPECT_EQ(p().busyCalls, (std::vector<bool>{true, false}));
  // Unlike saving, whose first sound is slot 1, the load command plays nothing while it opens.
  EXPECT_TRUE(sounds.slots.empty());
}

TEST_F(Actions, AFailedPreparationReportsAndLeavesNoDialogOpen) {
  // A map that cannot be read stops the game with error 101; a save folder
  // that cannot be written into (here: gone) is told as a failed write and
  // the game goes on.
  const fs::path saveDir = dir.root / "emotion" / "save00";
  for (bool readFails : {true, false}) {
    for (bool save : {true, false}) {
      SCOPED_TRACE(testing::Message() << "read " << readFails << " save " << save);
      // Sets CategoryGiven on each pass, without which the save preparation would not read the
      // category files.
      AtSavePoint();
      f().ErrorCode = 0;
      f().ErrorText.clear();
      p().shown.clear();
      p().boxes.clear();
      if (readFails) {
        f().SaveDir = f().AppDir + "emotion\\save00\\";
        // One byte over the size limit is enough to make reading the map fail, whatever the
        // content. The file remains for the second pass of the inner loop and is written again
        // there.
        std::ofstream(saveDir / "category.map", std::ios::binary)
            << std::string(MaxSaveListBytes + 1, 'x');
      } else {
        // The folder does not exist, so there is no map to read and the attempt to write one
        // fails. This takes the path that fills FailedWrite instead of giving error 101.
        f().SaveDir = f().AppDir + "nosuch\\";
      }
      if (save) f().acSaveExecute();
      else f().acLoadExecute();
      if (readFails) {
        EXPECT_EQ(f().ErrorCode, erSaveRead);
        // The report names the command that failed, so the expected text differs between save and
        // load although the cause is the same.
        EXPECT_EQ(f().ErrorText,
                  ScriptReport(erSaveRead, Sj(save ? "<セーブ> : " : "<ロード> : ") + f().SaveDir));
        EXPECT_TRUE(p().boxes.empty());
      } else {
        EXPECT_EQ(f().ErrorCode, 0);
        ASSERT_EQ(p().boxes.size(), 1u);
        const fs::path map = dir.root / "nosuch" / "category.map";
        // The box shows the path in this system's form but in Shift-JIS, hence the conversion of
        // the native name.
        EXPECT_EQ(p().boxes[0].text,
                  Sj("ファイルの書き込みに失敗しました.") + "\n\r" + plat::Utf8ToSjis(map.string()));
      }
      EXPECT_TRUE(p().shown.empty());
      // Not shown, so not open: the title command stays usable.
      EXPECT_EQ(f().SaveOpen + f().LoadOpen, 0);
      EXPECT_FALSE(f().IsDialogOpen());
      // The last call has to be false: a failed preparation must also take the hourglass away.
      EXPECT_EQ(p().busyCalls.back(), false);
    }
  }
}

// An exception stops the game without an error code: save and load refuse
// as after an error, and a load that was under way resumes the game.
TEST_F(Actions, AfterAnExceptionSaveAndLoadRefuseAndALoadResumes) {
  dir.WriteIdleGame();
  // Waiting for the timed wait puts the script in a steady place, so the burst in which the
  // drawing fails is an ordinary one.
  ASSERT_TRUE(g.RunUntilMode(mdTimedWait, 50));
  AtSavePoint();
  const auto throwOnPaint = [this] {
    // The exception is thrown from the paint callback and must be caught inside Burst, which
    // leaves Running at 0 and ErrorCode at 0. The callback is removed straight after, so later
    // bursts can draw again.
    p().onPaint = [] { throw std::runtime_error("drawing failed"); };
    g.Burst();
    p().onPaint = nullptr;
    ASSERT_EQ(f().Running, 0);
    ASSERT_EQ(f().ErrorCode, 0);
    ASSERT_FALSE(p().boxes.empty());
    EXPECT_EQ(p().boxes.back().text, "drawing failed");
    p().boxes.clear();
  };
  // The load dialog is open when the burst's drawing fails.
  f().acLoadExecute();
  ASSERT_EQ(f().LoadOpen, 1);
  throwOnPaint();
  int32_t flags[256] = {};
  std::string strs[256];
  for (auto& s : strs) s = "NASI";
  // A single unusual value among zeros. Finding 33 in IntFlags[3] at the end proves that the flags
  // came from this file.
  flags[3] = 33;
  ASSERT_TRUE(plat::WriteWholeFile(f().SaveDir + "g001.Sav",
                                   EncodeSaveFile("Start", "#START", flags, strs)));
  // Stands in for a choice made in the load dialog: FinishLoad is given the chosen path and the
  // mark that something was chosen.
  f().LoadChosen = 1;
  f().LoadSavePath = f().SaveDir + "g001.Sav";
  f().FinishLoad();
  // The load sets the game running again and starts it as a new game from the file; the following
  // run to the timed wait shows that the script really proceeds.
  EXPECT_EQ(f().Running, 1);
  EXPECT_EQ(f().Mode, mdNewGame);
  EXPECT_TRUE(g.RunUntilMode(mdTimedWait, 50));
  EXPECT_EQ(f().IntFlags[3], 33);

  // Second half: the game is stopped the same way, but with no load under way, so both commands
  // have to refuse.
  AtSavePoint();
  throwOnPaint();
  for (bool save : {true, false}) {
    p().shown.clear();
    if (save) f().acSaveExecute();
    else f().acLoadExecute();
    EXPECT_EQ(p().info.heading, Sj("エラー発生")) << save;
    EXPECT_EQ(f().SaveOpen + f().LoadOpen, 0) << save;
    EXPECT_TRUE(p().shown.empty()) << save;
    // Closes the box, so the load command in the second pass meets the stopped game and not an
    // open dialog.
    f().InfoFormClose();
  }
}

// ---- Title and end --------------------------------------------------------------

TEST_F(Actions, TitleAndEndAskTheirQuestions) {
  f().GameReady = 1;
  f().acGameTitleExecute();
  EXPECT_EQ(p().info.kind, InfoKind::Question);
  EXPECT_EQ(p().info.caption, Sj("問い合わせ"));
  EXPECT_EQ(p().info.heading, Sj("タイトル画面"));
  EXPECT_EQ(p().info.text, Sj("「タイトル画面」にもどります."));
  EXPECT_EQ(f().InfoDialog.FollowUp, fuReturnToTitle);
  // The question just asked counts as an open dialog and would block the next action.
  f().InfoOpen = 0;
  f().GameReady = 0;  // ending needs no game
  f().acGameEndExecute();
  EXPECT_EQ(p().info.heading, Sj("ゲーム終了"));
  EXPECT_EQ(p().info.text, Sj("ゲームを終了しますか?"));
  EXPECT_EQ(f().InfoDialog.FollowUp, fuEndGame);
}

// Two separate reasons are tried: first an open composer stops both commands, then a game that is
// not ready stops the title command. Ending is left out of the second part because it works
// without a game.
TEST_F(Actions, TitleAndEndDoNothingWhileADialogIsOpen) {
  f().GameReady = 1;
  f().CardOpen = 1;
  f().acGameTitleExecute();
  f().acGameEndExecute();
  EXPECT_EQ(p().infoShows, 0);
  f().CardOpen = 0;
  f().GameReady = 0;
  f().acGameTitleExecute();
  EXPECT_EQ(p().infoShows, 0);
}

// ---- Skip modes -----------------------------------------------------------------

TEST_F(Actions, ViewSkipsToggleByTheirCheckMarks) {
  // The rows hold pointers to members, so one body checks both toggles with their own handler,
  // field and menu action.
  const struct {
    Action action;
    void (TMainForm::*handler)();
    uint8_t TMainForm::*field;
  } cases[] = {
      {Action::ViewSkip, &TMainForm::acViewSkipExecute, &TMainForm::ViewSkip},
      {Action::ViewSkipYaya, &TMainForm::acViewSkipYayaExecute, &TMainForm::ViewSkipAll},
  };
  for (const auto& c : cases) {
    sounds.slots.clear();
    p().checked[c.action] = false;
    f().*c.field = 0;
    (f().*c.handler)();
    EXPECT_TRUE(p().checked[c.action]);
    EXPECT_EQ(f().*c.field, 1);
    EXPECT_EQ(p().infoShows, 0);
    // Off again: the field follows the check mark, whatever it held.
    f().*c.field = 0;
    (f().*c.handler)();
    EXPECT_FALSE(p().checked[c.action]);
    EXPECT_EQ(f().*c.field, 0);
    // Slot 1 is played for switching on and slot 0 for switching off. The log is cleared per row,
    // so the rows do not add up.
    EXPECT_EQ(sounds.slots, (std::vector<int>{1, 0}));
  }
}

TEST_F(Actions, ChoiceSkipNeedsASceneThatAllowsIt) {
  // Without permission from the scene, the field stays 0 and no sound is played; the same call
  // works as soon as SkipAllowed is set.
  f().SkipAllowed = 0;
  f().acSentakuSkipExecute();
  EXPECT_EQ(f().ChoiceSkip, 0);
  EXPECT_TRUE(sounds.slots.empty());
  f().SkipAllowed = 1;
  f().acSentakuSkipExecute();
  EXPECT_EQ(f().ChoiceSkip, 1);
  f().acSentakuSkipExecute();
  EXPECT_EQ(f().ChoiceSkip, 0);
  EXPECT_EQ(sounds.slots, (std::vector<int>{1, 0}));
}

TEST_F(Actions, CtrlSkipAdvisesOnlyWhenTurnedOn) {
  f().CtrlSkipEnabled = 0;
  f().acCTRLSkipExecute();
  EXPECT_EQ(f().CtrlSkipEnabled, 1);
  EXPECT_TRUE(p().checked[Action::CTRLSkip]);
  EXPECT_EQ(p().infoShows, 1);
  EXPECT_EQ(p().info.heading, Sj("CTRLスキップ"));
  EXPECT_EQ(p().info.text,
            Sj("メッセージのスキップは、矢印キーの「→」でも代用できます。CTRL キーは、"
               "ショートカットキーと割り当てが重複するため、本システムではこのチェックを OFF "
               "にすることを推奨しています。"));
  // The box is open: a dialog is open, so the toggle waits.
  f().acCTRLSkipExecute();
  EXPECT_EQ(f().CtrlSkipEnabled, 1);
  f().InfoOpen = 0;
  f().acCTRLSkipExecute();
  EXPECT_EQ(f().CtrlSkipEnabled, 0);
  EXPECT_FALSE(p().checked[Action::CTRLSkip]);
  // Still 1 after switching off: the advice was shown by the first call alone, and the blocked
  // second call did not repeat it.
  EXPECT_EQ(p().infoShows, 1);
}

// ---- Full screen --------------------------------------------------------------

TEST_F(Actions, FullScreenBitDepthIsTheLast800x600ModeOf16To32Bits) {
  using M = IPresenter::DisplayMode;
  // Later matches replace earlier ones even when they are smaller: 16, 32, 24 gives 24 and 24, 16
  // gives 16. Other sizes and 8 bits do not count, so in the fourth row the 32 survives the
  // 800x600 mode of 8 bits after it. Without a match the value stays 0.
  const struct {
    std::vector<M> modes;
    int bits;
  } cases[] = {
      {{{800, 600, 16}, {800, 600, 32}, {800, 600, 24}}, 24},
      {{{800, 600, 24}, {800, 600, 16}}, 16},
      {{{800, 600, 8}, {1024, 768, 32}, {640, 480, 16}}, 0},
      {{{800, 600, 32}, {800, 600, 8}, {1920, 1080, 24}}, 32},
      {{}, 0},
  };
  for (const auto& c : cases) {
    // Reset per row, because a row without a usable mode leaves the field alone and would
    // otherwise show the previous result.
    f().FullScreenBitCount = 0;
    p().displayModes = c.modes;
    f().DXDrawInitialize();
    EXPECT_EQ(f().FullScreenBitCount, c.bits);
  }
}

TEST_F(Actions, AltEnterSwitchesWithTheMenuBarAndNotWhileADialogIsOpen) {
  f().SaveOpen = 1;
  f().acAltEnterExecute();
  EXPECT_EQ(f().FullScreen, 0);
  EXPECT_TRUE(p().fullScreenCalls.empty());
  f().SaveOpen = 0;

  p().displayModes = {{800, 600, 32}};
  f().acAltEnterExecute();
  EXPECT_EQ(f().FullScreen, 1);
  EXPECT_FALSE(p().menuBar);
  EXPECT_EQ(f().FullScreenBitCount, 32);
  f().acAltEnterExecute();
  EXPECT_EQ(f().FullScreen, 0);
  EXPECT_TRUE(p().menuBar);
  EXPECT_EQ(p().cursor, crNomal);
  // Two entries for three calls: the one made while the save dialog was open did not reach the
  // window.
  EXPECT_EQ(p().fullScreenCalls, (std::vector<bool>{true, false}));
  // The memo window is centred on both switches, into full screen and back.
  EXPECT_EQ(p().centred, (std::vector<Dialog>{Dialog::TrMemo, Dialog::TrMemo}));
}

// A screen smaller than the frame cannot take full screen: the window stays,
// with its menu bar, and a box says the display mode could not be set. The
// next exit writes FULLSCREEN=0.
TEST_F(Actions, FullScreenRefusedByTheScreenKeepsTheWindowAndSaysSo) {
  p().fullScreenRefused = true;
  // Starts from a hidden cursor, so the check for crNomal shows that the refusal brings the
  // pointer back.
  p().cursor = crNone;
  f().acAltEnterExecute();
  EXPECT_EQ(f().FullScreen, 0);
  EXPECT_TRUE(p().menuBar);
  EXPECT_EQ(p().cursor, crNomal);
  ASSERT_EQ(p().boxes.size(), 1u);
  EXPECT_EQ(p().boxes[0].kind, IPresenter::BoxKind::Error);
  // This test lists no display modes, so the message reports a depth of 0 bits.
  EXPECT_EQ(p().boxes[0].text, Sj("ディスプレイモードを変更できません (800x600 0bit)"));
  // The next request tries again.
  p().fullScreenRefused = false;
  f().acAltEnterExecute();
  EXPECT_EQ(f().FullScreen, 1);
  // Two true entries and no false: the first refusal left nothing behind that stops another
  // attempt.
  EXPECT_EQ(p().fullScreenCalls, (std::vector<bool>{true, true}));
}

// The desktop switched the window by its own key or menu: the game follows
// even with a dialog open (the window has switched already); a screen too
// small for the frame puts the window back with the mode box.
TEST_F(Actions, TheDesktopsOwnFullScreenSwitchIsFollowed) {
  f().SaveOpen = 1;
  f().FollowWindowFullScreen(true);
  EXPECT_EQ(f().FullScreen, 1);
  EXPECT_FALSE(p().menuBar);
  f().FollowWindowFullScreen(true);  // already so: nothing more
  f().FollowWindowFullScreen(false);
  EXPECT_EQ(f().FullScreen, 0);
  EXPECT_TRUE(p().menuBar);
  // Three calls gave two entries, so the repeated true was ignored because the form was already in
  // that state.
  EXPECT_EQ(p().fullScreenCalls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(p().boxes.empty());

  p().fullScreenCalls.clear();
  p().fullScreenRefused = true;
  f().FollowWindowFullScreen(true);
  EXPECT_EQ(f().FullScreen, 0);
  EXPECT_TRUE(p().menuBar);
  // The false after the refused true is what puts the window back; the form's own flag and menu
  // bar have to agree with it.
  EXPECT_EQ(p().fullScreenCalls, (std::vector<bool>{true, false}));
  ASSERT_EQ(p().boxes.size(), 1u);
  EXPECT_EQ(p().boxes[0].kind, IPresenter::BoxKind::Error);
}

TEST_F(Actions, MainMenuCallMovesThePointerOnlyInFullScreen) {
  f().acViewMainMenuExecute();
  // The pair -1, -1 is the presenter's untouched value, so in a window the pointer was not moved.
  EXPECT_EQ(p().cursorPos, std::make_pair(-1, -1));
  f().FullScreen = 1;
  p().menuBar = false;
  f().acViewMainMenuExecute();
  // The height depends on whether the menu bar is showing: 20 when it is hidden, 200 when it is
  // visible.
  EXPECT_EQ(p().cursorPos, std::make_pair(20, 20));
  p().menuBar = true;
  f().acViewMainMenuExecute();
  EXPECT_EQ(p().cursorPos, std::make_pair(20, 200));
}

// ---- Source menu, help, About, clicks ---------------------------------------------

// The tag file is read by an editor on this system: native paths (the names
// as spelled on disk), UTF-8 text.
TEST_F(Actions, TagFileNamesTheScriptLineAndTheScene) {
  // The files are created as Y.ybk and X.xml but named below with other letter case, so the tag
  // file has to look up the spelling on disk. The folder is 表, whose second Shift-JIS byte is
  // 0x5C, the code of the backslash; splitting the path by bytes would break it.
  dir.Write("emotion/\xE8\xA1\xA8/Y.ybk", "#A\r\n");  // 表
  dir.Write("emotion/X.xml", "<xbook/>\r\n");
  Ybook->FileName = f().DataDir + Sj("表") + "\\y.YBK";
  Ybook->LineIndex = 12;
  Ybook->Label = Sj("#開始");
  Xbook->XbookFile = f().DataDir + "x.xml";
  Xbook->SceneId = Sj("場面2");
  const std::string ybookNative = (dir.root / "emotion" / "\xE8\xA1\xA8" / "Y.ybk").string();
  const std::string xbookNative = (dir.root / "emotion" / "X.xml").string();
  f().mnTagFileClick();
  EXPECT_TRUE(p().shellOpens.empty()) << "the source menu is off";
  f().SourceMenuEnabled = 1;
  f().FullScreen = 1;
  const uint32_t before = g.clock.now;
  f().mnTagFileClick();
  EXPECT_EQ(f().FullScreen, 0) << "leaves full screen first";
  const fs::path tag = dir.root / "emotion" / "save00" / "TagFile.Txt";
  EXPECT_EQ(Read(tag), "\"" + ybookNative + "\" 12,1 #開始\r\n\r\n場面2\r\n\"" + xbookNative +
                           "\"\r\n");
  EXPECT_EQ(p().shellOpens, std::vector<std::string>{f().SaveDir + "TagFile.Txt"});
  // The test clock moves by 1000 between the two readings, the second the program waits when it
  // hands a file to the shell.
  EXPECT_EQ(g.clock.now - before, 1000u);
  // Without an XBOOK file: the one tag-jump line.
  Xbook->XbookFile.clear();
  f().mnTagFileClick();
  EXPECT_EQ(Read(tag), "\"" + ybookNative + "\" 12,1 #開始\r\n");
}

TEST_F(Actions, ScriptAndHelpOpenOnlyFilesThatExist) {
  dir.Write("emotion/Y.ybk", "#A\r\n");
  dir.Write("help/game.html", "<html/>");
  Ybook->FileName = f().DataDir + "Y.ybk";
  // Named but not created. The script command opens the existing script, skips this one and shows
  // no box about it.
  Xbook->XbookFile = f().DataDir + "missing.xml";
  f().SourceMenuEnabled = 1;
  f().mnScriptClick();
  f().mnGameHelpClick();
  EXPECT_EQ(p().shellOpens,
            (std::vector<std::string>{Ybook->FileName, f().AppDir + "help\\game.html"}));
  EXPECT_TRUE(p().boxes.empty());
}

// A missing help file is named in a box, as a path of this system; nothing is
// opened and the program does not stand still for the shell's second.
TEST_F(Actions, AMissingHelpFileIsNamedInABox) {
  const struct {
    void (TMainForm::*item)();
    const char* file;
  } cases[] = {{&TMainForm::mnGameHelpClick, "game.html"},
               {&TMainForm::mnSystemHelpClick, "tessarin.chm"}};
  for (const auto& c : cases) {
    p().boxes.clear();
    // Set so that the check at the end can show that full screen is left only when there is
    // something to open.
    f().FullScreen = 1;
    const uint32_t before = g.clock.now;
    (f().*c.item)();
    ASSERT_EQ(p().boxes.size(), 1u) << c.file;
    const std::string shown = plat::Utf8ToSjis((dir.root / "help" / c.file).string());
    EXPECT_EQ(p().boxes[0].text, Sj("ヘルプファイル ") + shown + Sj(" がみつかりません."));
    // The path in the box must be in this system's form, without the backslashes the game uses
    // inside.
    EXPECT_EQ(p().boxes[0].text.find('\\'), std::string::npos);
    EXPECT_TRUE(p().shellOpens.empty());
    // An unchanged clock shows that the wait belongs to opening a file and is not spent on a
    // missing one.
    EXPECT_EQ(g.clock.now, before);
    EXPECT_EQ(f().FullScreen, 1) << "nothing to read beside the game";
  }
  f().FullScreen = 0;
}

// In a folder whose name Shift-JIS cannot spell the box keeps the name as it
// is on disk, where each such letter showed as '?'.
TEST(ActionsInAFolder, AMissingHelpFileInAFolderShiftJisCannotSpellIsNamedAsOnDisk) {
  // Builds its own folder and game instead of using the fixture, because the folder has to be
  // renamed before the game starts in it.
  TempGame dir;
  const fs::path plain = dir.root;
  // The added name holds an accented letter and an emoji as UTF-8 bytes, neither of which
  // Shift-JIS can represent. Changing dir.root itself keeps later paths pointing at the renamed
  // folder.
  dir.root += "_caf\xC3\xA9 \xF0\x9F\x8E\xAE";
  fs::rename(plain, dir.root);
  Game g(plat::SjisPathFromNative(dir.root.string()) + "\\");
  g.form().mnSystemHelpClick();
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  // The text is compared after conversion for display, where the folder's real name has to come
  // back in full.
  EXPECT_EQ(plat::SjisToShownUtf8(g.presenter.boxes[0].text),
            std::string("ヘルプファイル ") + (dir.root / "help" / "tessarin.chm").string() +
                " がみつかりません.");
}

TEST_F(Actions, AboutShowsTitleEmptyLineAndCreditLine) {
  f().GameTitle = Sj("物語");
  f().CreditLine = "(c) 2004";
  // First tried with no game ready, where the click must leave AboutOpen at 0.
  f().GameReady = 0;
  f().freeKorvane1Click();
  EXPECT_EQ(f().AboutOpen, 0);
  f().GameReady = 1;
  f().freeKorvane1Click();
  EXPECT_EQ(f().AboutOpen, 1);
  EXPECT_EQ(p().aboutLines, (std::vector<std::string>{Sj("物語"), "", "(c) 2004"}));
  EXPECT_EQ(p().shown, std::vector<Dialog>{Dialog::About});
  f().AboutFormClose();
  EXPECT_EQ(f().AboutOpen, 0);
  EXPECT_EQ(sounds.slots, (std::vector<int>{0, 1}));
}

TEST_F(Actions, AClickBringsEveryOpenDialogForwardInOrder) {
  f().FormClick();
  EXPECT_TRUE(p().shown.empty());
  f().InfoOpen = 1;
  f().SaveOpen = 1;
  f().CardOpen = 1;
  f().FormClick();
  // The order is fixed and does not follow the order in which the flags were set above. The info
  // dialog comes last and so ends up in front of the others.
  EXPECT_EQ(p().shown, (std::vector<Dialog>{Dialog::Card, Dialog::Save, Dialog::Info}));
}

// ---- Comment page --------------------------------------------------------------

TEST(CommentPage, NameAndAddressesComeFromTheSceneFile) {
  // The name is the file's last part without its last extension: "a.b.xml" gives "a.b". Both kinds
  // of slash separate folders, a name without either is used whole, and an empty one leaves an
  // empty part, "W//s9/".
  const struct {
    const char* file;
    const char* scene;
    const char* address;
  } cases[] = {
      {"C:\\game\\emotion\\scenes/op.xml", "s2", "W/op/s2/"},
      {"C:\\game\\emotion\\a.b.xml", "s", "W/a.b/s/"},
      {"op", "s", "W/op/s/"},
      {"", "s9", "W//s9/"},
  };
  for (const auto& c : cases) {
    const auto lines = TMainForm::CommentPageLines(c.file, c.scene, "C?u=", "W/");
    // Checked with ASSERT because the lines below are read by index and a shorter page would be
    // read past its end.
    ASSERT_EQ(lines.size(), 37u);
    // The scene address s is the base, the file name and the scene id; a puts the comment prefix
    // in front of it. The page uses a for the redirect and its link, and s for the second link.
    const std::string s = c.address, a = "C?u=" + s;
    EXPECT_EQ(lines[2], "<meta http-equiv=\"refresh\" CONTENT=\"10;URL=" + a + "\">") << c.file;
    EXPECT_EQ(lines[33], "<div class=\"code\"><p><a href=\"" + a + "\">" + a + "</a></p></div>");
    EXPECT_EQ(lines[35],
              "<div class=\"code\"><p><a target=\"_blank\" href=\"" + s + "\">" + s +
                  "</a></p></div>");
  }
  // A second byte 0x5C of a double-byte name is no folder separator.
  const auto lines = TMainForm::CommentPageLines(Sj("d\\表示.xml"), "s", "", "");
  // 表示 begins with the bytes 0x95 0x5C. Taking the second as a backslash would cut the name and
  // leave 示 alone, so the search has to step over double-byte characters.
  EXPECT_EQ(lines[35], "<div class=\"code\"><p><a target=\"_blank\" href=\"" + Sj("表示") +
                           "/s/\">" + Sj("表示") + "/s/</a></p></div>");
}

// Scene ids and addresses are escaped for the HTML text and attributes they
// stand in, so no value can add markup to the page or leave its quotes.
TEST(CommentPage, HostileValuesAreEscaped) {
  // The rows try a closing quote with a tag, single quotes and text that looks escaped already. In
  // the last row "s&amp;" becomes "s&amp;amp;", since values are taken as plain text and each
  // ampersand is escaped. The base is joined as it is, so "b=2" runs straight into "op".
  const struct {
    const char* scene;
    const char* base;
    const char* s;  // the scene address as it appears in the page
  } cases[] = {
      {"\"><script>alert(1)</script>", "W/",
       "W/op/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;/"},
      {"a' onclick='x", "W/", "W/op/a&#39; onclick=&#39;x/"},
      {"s&amp;", "W/?a=1&b=2", "W/?a=1&amp;b=2op/s&amp;amp;/"},
  };
  for (const auto& c : cases) {
    const auto lines = TMainForm::CommentPageLines("op.xml", c.scene, "C?u=<x>&y=\"", c.base);
    ASSERT_EQ(lines.size(), 37u);
    const std::string s = c.s, a = "C?u=&lt;x&gt;&amp;y=&quot;" + s;
    EXPECT_EQ(lines[2], "<meta http-equiv=\"refresh\" CONTENT=\"10;URL=" + a + "\">") << c.scene;
    EXPECT_EQ(lines[33], "<div class=\"code\"><p><a href=\"" + a + "\">" + a + "</a></p></div>");
    EXPECT_EQ(lines[35], "<div class=\"code\"><p><a target=\"_blank\" href=\"" + s + "\">" + s +
                             "</a></p></div>");
    // Only the page's own tags remain: lines 3, 34 and 36 hold no other.
    for (int i : {2, 33, 35}) {
      const std::string& l = lines[i];
      // An even number of double quotes means that no value has closed an attribute early or left
      // one open.
      EXPECT_EQ(std::count(l.begin(), l.end(), '"') % 2, 0) << l;
      EXPECT_EQ(l.find("<script"), std::string::npos) << l;
      EXPECT_EQ(l.find('\''), std::string::npos) << l;
    }
  }
  // Double-byte characters pass unchanged, whatever their second byte.
  const auto lines = TMainForm::CommentPageLines("op.xml", Sj("表示"), "", "");
  // Escaping must not touch bytes inside a double-byte character, so the scene id stands in the
  // page as it was given.
  EXPECT_EQ(lines[35], "<div class=\"code\"><p><a target=\"_blank\" href=\"op/" + Sj("表示") +
                           "/\">op/" + Sj("表示") + "/</a></p></div>");
}

TEST(CommentPage, FixedLinesAreTheSystemsOwn) {
  const auto l = TMainForm::CommentPageLines("x.xml", "s", "", "");
  EXPECT_EQ(l[0], "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  EXPECT_EQ(l[1],
            "<html lang=\"ja\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=shift_jis\">");
  EXPECT_EQ(l[5],
            "font-family: \"Lucida Grande\", \"Lucida Sans Unicode\", \"Trebuchet MS\", "
            "Trebuchet, Arial, sans-serif;");
  EXPECT_EQ(l[20], Sj("font-family: \"ＭＳゴシック\",\"Osaka-等幅\",monospace;"));
  EXPECT_EQ(l[29], Sj("<title>tarvo 登録</title>"));
  EXPECT_EQ(l[31], Sj("<body #FFFFF8><h1>現在のシーンのコメントを tarvo に公開</h1>"));
  EXPECT_EQ(l[32], Sj("<p>10 秒後、下記の tarvo サーバ登録ページに移動します。</p>"));
  EXPECT_EQ(l[34], Sj("<p>このゲームシーンのインターネット上のアドレスは下記になります。</p>"));
  EXPECT_EQ(l[36], "</body></html>");
  const char* css[] = {"<style>", "body {", "font-size: 90%;", "line-height: 1.5em;",
                       "background-color: #FFFCFB;", "margin: 10px;", "padding: 10px;", "}",
                       "h1 {", "padding: 6px;", "border-width: 0px 0px 1px;",
                       "border-color: silver;", "border-style: solid;", "line-height: 1.5em;",
                       "}", "div.code {"};
  const int at[] = {3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(l[at[i]], css[i]) << at[i];
  const char* code[] = {"background-color: whitesmoke;", "margin: 3%;", "padding: 6px;",
                        "border-width: 1px;", "border-color: silver;", "border-style: double;",
                        "}", "</style>"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(l[21 + i], code[i]) << 21 + i;
  EXPECT_EQ(l[30], "</head>");
}

TEST_F(Actions, CommentPageIsWrittenAndOpenedOnlyWithTheSourceMenu) {
  f().CommentBase = "https://c.example/reg?u=";
  f().WebApiBase = "https://w.example/";
  Xbook->XbookFile = f().DataDir + "op.xml";
  Xbook->SceneId = "s2";
  f().acTarvoOpenExecute();
  // With the source menu off, the page must not even be written, not merely left unopened.
  EXPECT_FALSE(fs::exists(dir.root / "emotion" / "tarvo.html"));
  f().SourceMenuEnabled = 1;
  f().acTarvoOpenExecute();
  std::string want;
  for (const auto& line : TMainForm::CommentPageLines(Xbook->XbookFile, "s2", f().CommentBase,
                                                      f().WebApiBase))
    want += line + "\r\n";
  // Each line, the last included, ends in CR LF. Comparing with the generated lines keeps this
  // test about the writing, as the content is checked elsewhere.
  EXPECT_EQ(Read(dir.root / "emotion" / "tarvo.html"), want);
  EXPECT_NE(want.find("https://c.example/reg?u=https://w.example/op/s2/"), std::string::npos);
  EXPECT_EQ(p().shellOpens, std::vector<std::string>{f().DataDir + "tarvo.html"});
}

TEST_F(Actions, AnUnwritableCommentPageIsReportedAndNotOpened) {
  f().SourceMenuEnabled = 1;
  // The folder is missing, so creating the page fails. The result must be one error box and no
  // attempt to open a page that was not written.
  f().DataDir = f().AppDir + "nosuch\\";
  f().acTarvoOpenExecute();
  EXPECT_TRUE(p().shellOpens.empty());
  ASSERT_EQ(p().boxes.size(), 1u);
  EXPECT_EQ(p().boxes[0].kind, IPresenter::BoxKind::Error);
}

}  // namespace
