// YBOOK system statements: save points, title, credit line, source menu,
// system menu, key-press watch, string flags in Game.ini, the card composer
// and the return to the title, with their reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "support/sound_log.h"
#include "support/ybook_run.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

class SystemStatements : public ::testing::Test {
 protected:
  SystemStatements() { LoadSystemSounds(f(), sounds); }
  TMainForm& f() { return r.f(); }
  std::string File() { return r.f().DataDir + "T.ybk"; }
  // Reads in binary so that the CR LF line ends can be compared as written. A missing file gives
  // an empty string, not a failure.
  std::string GameIni() {
    std::ifstream in(r.dir.root / "emotion" / "save00" / "Game.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  SoundLog sounds;
  // Refers to `sounds`, so it must stay declared after it: members are built in this order and
  // destroyed in reverse, which lets the log outlive its installation.
  SoundLogInstalled installed{sounds};
  ScriptRun r;
};

TEST_F(SystemStatements, SavePointRecordsPlaceFlagsCommentAndPath) {
  f().IntFlags[7] = 70;
  f().StrFlags[3] = Sj("名前");
  // The two assignments after SAVE_POINT make the live flags differ from the snapshot: integer
  // flag 7 goes from 70 to 1 and string flag 3 from 名前 to x. A snapshot taken late, or shared with
  // the live flags, would fail below. The third category is a lone dash, which ends the path
  // before 項.
  r.Script("#S\nSAVE_POINT scene2 #RESUME \"  第一章　 \" 章 節 - 項\n&7 = 1\n$3 = x");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().SaveFile, "scene2");
  EXPECT_EQ(f().SaveLabel, "#RESUME");
  // Blanks and controls go; the full-width blank is a character of the title.
  EXPECT_EQ(f().SaveComment, Sj("第一章　"));
  EXPECT_EQ(f().PathParts, (std::vector<std::string>{Sj("ゲームデータ"), Sj("章"), Sj("節")}));
  // The snapshot stays as the flags were at the save point.
  EXPECT_EQ(f().SavedIntFlags[7], 70);
  EXPECT_EQ(f().SavedStrFlags[3], Sj("名前"));
  EXPECT_EQ(f().IntFlags[7], 1);
  EXPECT_EQ(f().CategoryGiven, 1);
  EXPECT_EQ(f().SavePointPassed, 1);
  EXPECT_EQ(f().SaveIconCycle, 1);
  EXPECT_EQ(f().SaveIconFrame, 0);
  EXPECT_EQ(sounds.slots, std::vector<int>{5});
  EXPECT_TRUE(r.game.presenter.shown.empty()) << "SAVE_POINT opens no dialog";
  EXPECT_FALSE(f().SaveOpen);
}

TEST_F(SystemStatements, CategoryPathStopsAtTheFirstDash) {
  // The expected path is the fixed root name plus the categories before the first lone dash: `a b
  // - c` gives the root, a and b, and a leading dash leaves the root alone. A double dash is an
  // ordinary name, so `a -- b c` keeps four.
  const struct {
    const char* tokens;
    std::vector<std::string> parts;
  } cases[] = {
      {"a b - c", {"a", "b"}},
      {"- - - -", {}},
      {"- a b c", {}},
      {"a b c d", {"a", "b", "c", "d"}},
      {"a b c -", {"a", "b", "c"}},
      {"a -- b c", {"a", "--", "b", "c"}},
  };
  for (const auto& c : cases) {
    r.Script(std::string("#S\nSAVE_POINT f #L t ") + c.tokens);
    ASSERT_EQ(f().ErrorCode, 0) << c.tokens;
    std::vector<std::string> want{Sj("ゲームデータ")};
    want.insert(want.end(), c.parts.begin(), c.parts.end());
    EXPECT_EQ(f().PathParts, want) << c.tokens;
  }
}

TEST_F(SystemStatements, SaveRecordsAndOpensTheSaveDialogWhenReady) {
  f().GameReady = 1;
  r.Script("#S\nSAVE f #L title a b c d");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().SaveFile, "f");
  EXPECT_EQ(f().SaveOpen, 1);
  EXPECT_EQ(r.game.presenter.shown, std::vector<Dialog>{Dialog::Save});
  // The save point's sound, then the save command's.
  ASSERT_GE(sounds.slots.size(), 2u);
  // SAVE first does the work of SAVE_POINT, heard as slot 5, and then that of the save command,
  // slot 1. The size check above keeps these two reads inside the vector.
  EXPECT_EQ(sounds.slots[0], 5);
  EXPECT_EQ(sounds.slots[1], 1);
  EXPECT_EQ(Ybook->LineIndex, 2);
}

TEST_F(SystemStatements, SaveRecordsButTheCommandRefusesWhenNotReady) {
  f().GameReady = 0;
  r.Script("#S\nSAVE f #L title a b c d");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().SavePointPassed, 1);
  EXPECT_FALSE(f().SaveOpen);
  EXPECT_TRUE(r.game.presenter.shown.empty());
}

TEST_F(SystemStatements, TooFewTokensReportError7AndStay) {
  // Every line is one argument short: SAVE has six of its seven, STR_LOAD lacks its default and
  // CARDSELECT has two of three.
  const char* lines[] = {
      "SAVE f #L t a b c",      "SAVE_POINT f #L t a b c", "CAPTION", "COPYRIGHT",
      "OPENSOURCE",             "SYSTEMMENU",              "SLIDE_KEY_CHK",
      "STR_SAVE",               "STR_LOAD 1",              "CARDSELECT 1 2",
  };
  for (const char* line : lines) {
    r.Script(std::string("#S\n") + line);
    const std::string first = std::string(line).substr(0, std::string(line).find(' '));
    EXPECT_EQ(f().ErrorCode, 7) << line;
    EXPECT_EQ(f().ErrorText, r.Report(7, File(), 1, first, "YBOOK : スクリプトの引数が足りません."))
        << line;
    EXPECT_EQ(Ybook->LineIndex, 1) << line;
    EXPECT_EQ(f().CardOpen, 0) << line;
  }
}

TEST_F(SystemStatements, CaptionTakesTheTitleOrAStringFlag) {
  f().StrFlags[3] = Sj("旗の題");
  // With two arguments the second is a string flag number, with or without the dollar sign, and
  // the first is not shown. With one or three arguments the first is the title itself, so `a b c`
  // gives a.
  const struct {
    const char* line;
    std::string title;
  } cases[] = {
      {"CAPTION x 3", Sj("旗の題")},
      {"CAPTION x $3", Sj("旗の題")},
      {"CAPTION 題名", Sj("題名")},
      {"CAPTION a b c", "a"},
  };
  for (const auto& c : cases) {
    // The first two cases expect the same title; clearing it keeps the second from passing on the
    // result of the first.
    f().GameTitle.clear();
    r.Script(std::string("#S\n") + c.line);
    ASSERT_EQ(f().ErrorCode, 0) << c.line;
    EXPECT_EQ(f().GameTitle, c.title) << c.line;
    EXPECT_EQ(r.game.presenter.title, c.title + " // freeKorvane") << c.line;
    EXPECT_EQ(Ybook->LineIndex, 2) << c.line;
  }
}

TEST_F(SystemStatements, CaptionWithABadFlagReportsError8) {
  // A number past the end, a negative one and a word that is no number end in the same report. It
  // names `_CAPTION` with a leading underscore, not the token in the script.
  for (const char* line : {"CAPTION x 300", "CAPTION x -1", "CAPTION x y"}) {
    f().GameTitle = "old";
    r.Script(std::string("#S\n") + line);
    EXPECT_EQ(f().ErrorCode, 8) << line;
    EXPECT_EQ(f().ErrorText,
              r.Report(8, File(), 1, "_CAPTION", "YBOOK : メッセージフラグの設定値が範囲外です."))
        << line;
    EXPECT_EQ(f().GameTitle, "old") << line;
  }
}

TEST_F(SystemStatements, CopyrightSetsTheCreditLine) {
  r.Script("#S\nCOPYRIGHT \"(c) 2004 作者\"");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().CreditLine, Sj("(c) 2004 作者"));
  EXPECT_EQ(Ybook->LineIndex, 2);
}

TEST_F(SystemStatements, OpenSourceShowsTheSourceMenuOnlyFor1) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {"2", false}, {"0", false}, {"x", false}, {"$1", true}, {"-1", false}};
  // The case `2` follows `1` on the same form, so it proves that the menu is switched off again
  // and not just left hidden. A value such as `x` also turns it off, without an error.
  for (const auto& c : cases) {
    r.Script(std::string("#S\nOPENSOURCE ") + c.value);
    ASSERT_EQ(f().ErrorCode, 0) << c.value;
    EXPECT_EQ(f().SourceMenuEnabled, c.on ? 1 : 0) << c.value;
    EXPECT_EQ(r.game.presenter.visible[Action::OpenSource], c.on) << c.value;
  }
}

TEST_F(SystemStatements, SystemMenuFollowsTheMessageFlag) {
  // 10400 is the highest message flag accepted, as the range test below refuses 10401. The second
  // script names flag 0, which this test does not set, and the four actions are disabled again.
  f().MesFlags[10400] = 1;
  r.Script("#S\nSYSTEMMENU 10400");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().GameReady, 1);
  for (Action a : {Action::Save, Action::Load, Action::GameTitle, Action::About})
    EXPECT_TRUE(r.game.presenter.enabled[a]);
  r.Script("#S\nSYSTEMMENU 0");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().GameReady, 0);
  for (Action a : {Action::Save, Action::Load, Action::GameTitle, Action::About})
    EXPECT_FALSE(r.game.presenter.enabled[a]);
  EXPECT_EQ(Ybook->LineIndex, 2);
}

TEST_F(SystemStatements, SystemMenuOutOfRangeReportsError8AndIsNotPassed) {
  for (const char* value : {"10401", "-1", "x"}) {
    f().GameReady = 1;
    r.Script(std::string("#S\nSYSTEMMENU ") + value);
    EXPECT_EQ(f().ErrorCode, 8) << value;
    EXPECT_EQ(f().ErrorText,
              r.Report(8, File(), 1, "SYSTEMMENU", "YBOOK : メッセージフラグの設定値が範囲外です."))
        << value;
    EXPECT_EQ(Ybook->LineIndex, 1) << value;
    EXPECT_EQ(f().GameReady, 1) << value;
  }
}

TEST_F(SystemStatements, SlideKeyWatchClearsTheFlagAndAKeySetsIt) {
  // Starts non-zero to show that the statement itself clears the flag. The key press then stores
  // 1, not the code of the key.
  f().IntFlags[5] = 9;
  r.Script("#S\nSLIDE_KEY_CHK 5");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().IntFlags[5], 0);
  EXPECT_EQ(f().SlideKeyCheck, 1);
  EXPECT_EQ(f().SlideKeyFlag, 5);
  int key = 'A';
  f().FormKeyDown(key, 0);
  EXPECT_EQ(f().IntFlags[5], 1);

  r.Script("#S\nSLIDE_KEY_CHK *");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().SlideKeyCheck, 0);
  f().IntFlags[5] = 0;
  f().FormKeyDown(key, 0);
  EXPECT_EQ(f().IntFlags[5], 0);
}

TEST_F(SystemStatements, SlideKeyWithABadFlagReportsError10) {
  r.Script("#S\nSLIDE_KEY_CHK 256");
  EXPECT_EQ(f().ErrorCode, 10);
  EXPECT_EQ(f().ErrorText,
            r.Report(10, File(), 1, "#S [SLIDE_KEY]", "YBOOK : 代入先フラグが範囲外です."));
  EXPECT_EQ(f().SlideKeyCheck, 0);
}

TEST_F(SystemStatements, StringFlagsKeepTheirBlanksThroughGameIni) {
  f().StrFlags[4] = Sj(" 名 前 ");
  // The flag is overwritten between saving and loading, so the old value can only come back from
  // the file. The quotes written there keep the outer blanks, and `def` goes unused because the
  // entry exists.
  r.Script("#S\nSTR_SAVE 4\n$4 = x\nSTR_LOAD 4 def");
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().StrFlags[4], Sj(" 名 前 "));
  EXPECT_NE(GameIni().find("[STRFLAG]\r\n4=\"" + Sj(" 名 前 ") + "\"\r\n"), std::string::npos)
      << GameIni();
  r.Script("#S\nSTR_LOAD 9 \"de fault\"");
  EXPECT_EQ(f().StrFlags[9], "de fault");
}

TEST_F(SystemStatements, AStringFlagThatCannotBeWrittenIsToldAndTheScriptGoesOn) {
  // A read-only folder, twice over: a folder where Game.ini should be, and
  // a file layer that refuses to put Game.ini in place.
  const fs::path ini = r.dir.root / "emotion" / "save00" / "Game.ini";
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "refused rename");
    r.game.presenter.boxes.clear();
    f().StrFlags[5].clear();
    if (folder) fs::create_directory(ini);
    else plat::SetFileFaultHook([](plat::FileStep step, const std::string& file) {
      return step == plat::FileStep::Rename && fs::path(file).filename() == "Game.ini";
    });
    r.Script("#S\n$4 = kept\nSTR_SAVE 4\n$5 = after");
    // Taken out before the checks: a failing ASSERT leaves the test at once and would otherwise
    // leave the hook in place for later tests.
    plat::SetFileFaultHook(nullptr);
    fs::remove_all(ini);
    EXPECT_EQ(f().ErrorCode, 0);
    ASSERT_EQ(r.game.presenter.boxes.size(), 1u);
    EXPECT_EQ(r.game.presenter.boxes[0].kind, IPresenter::BoxKind::Warning);
    EXPECT_EQ(r.game.presenter.boxes[0].text, Sj("エラー : Game.ini の保存に失敗しました."));
    EXPECT_EQ(f().StrFlags[5], "after");
  }
}

TEST_F(SystemStatements, StringFlagReports) {
  const struct {
    const char* line;
    bool saveDir;
    int code;
    const char* syntax;
    const char* message;
  } cases[] = {
      {"STR_SAVE 256", true, 10, "#S [StrSave]", "YBOOK : 代入先フラグが範囲外です."},
      {"STR_LOAD -1 d", true, 10, "#S [StrLoad]", "YBOOK : 代入先フラグが範囲外です."},
      {"STR_SAVE 3", false, 33, "#S [StrSave]", "YBOOK : セーブフォルダが存在しません."},
  };
  const std::string saveDir = f().SaveDir;
  for (const auto& c : cases) {
    f().SaveDir = c.saveDir ? saveDir : f().AppDir + "nosuch\\";
    r.Script(std::string("#S\n") + c.line);
    EXPECT_EQ(f().ErrorCode, c.code) << c.line;
    EXPECT_EQ(f().ErrorText, r.Report(c.code, File(), 1, c.syntax, c.message)) << c.line;
  }
  // Without a save folder STR_LOAD gives its default.
  f().SaveDir = f().AppDir + "nosuch\\";
  r.Script("#S\nSTR_LOAD 3 dflt");
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().StrFlags[3], "dflt");
}

TEST_F(SystemStatements, CardSelectOpensTheComposerAndMarksTheScriptsStale) {
  f().IntFlags[1] = 40;
  f().IntFlags[2] = 60;
  f().StrFlags[3] = Sj("喜び");
  r.Load("#S\nCARDSELECT 1 2 3");
  // Raised after Load and before the one statement runs, so the 0 seen below comes from CARDSELECT
  // itself.
  Ybook->XbookLoaded = 1;
  r.Run(1);
  ASSERT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(f().CardOpen, 1);
  EXPECT_EQ(sounds.slots, std::vector<int>{3});
  EXPECT_EQ(Ybook->LoadedFile, "NASI");
  EXPECT_EQ(Ybook->XbookLoaded, 0);
  EXPECT_EQ(Ybook->LineIndex, 2);
}

TEST_F(SystemStatements, CardSelectWithABadIndexReportsError21AndOpensNothing) {
  // A word that is no number is reported as -1, as in `1 2 x`. The arguments are checked from left
  // to right, so `300 x 999` names 300 alone.
  const struct {
    const char* args;
    const char* syntax;
  } cases[] = {
      {"256 1 1", "#S [256]"},
      {"1 -1 1", "#S [-1]"},
      {"1 1 256", "#S [256]"},
      {"300 x 999", "#S [300]"},  // the first failure in token order
      {"1 2 x", "#S [-1]"},
  };
  for (const auto& c : cases) {
    sounds.slots.clear();
    r.Script(std::string("#S\nCARDSELECT ") + c.args);
    EXPECT_EQ(f().ErrorCode, 21) << c.args;
    EXPECT_EQ(f().ErrorText,
              r.Report(21, File(), 1, c.syntax, "YBOOK : SELECT : 代入先のフラグが範囲外です."))
        << c.args;
    EXPECT_EQ(f().CardOpen, 0) << c.args;
    EXPECT_TRUE(sounds.slots.empty()) << c.args;
  }
}

TEST_F(SystemStatements, TitleResetReturnsToTheTitleInPlace) {
  f().MesFlags[12] = 1;
  r.Load("#S\nTITLE_RESET\nEND");
  r.Run(1);
  EXPECT_EQ(f().Mode, mdTitle);
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Ybook->LineIndex, 1);
  EXPECT_EQ(sounds.slots, std::vector<int>{1});
  EXPECT_TRUE(std::filesystem::exists(r.dir.root / "emotion" / "save00" / "MesFlag.mfg"));
}

TEST_F(SystemStatements, InKeyIgnoresItsTokens) {
  r.Script("#S\nIN_KEY\nIN_KEY 1 2 3 \"x\"");
  EXPECT_EQ(f().ErrorCode, 0);
  EXPECT_EQ(Ybook->LineIndex, 3);
}

}  // namespace
