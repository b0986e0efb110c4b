// YBOOK jumps, sub-calls, RETURN, END and scene calls, run through the idle
// loop on a temporary install folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/u_loop.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "support/harness.h"

namespace {

using testing_support::Game;
using testing_support::Sj;
using testing_support::TempGame;

// Runs whole YBOOK scripts in a real game object and checks where they stop and what they leave
// behind. A test writes scripts and scene files into a temporary folder, starts a game over it and
// steps bursts, usually until the presenter holds a message box. The form's error text and flag
// tables, and the Ybook, Loop and Xbook globals, then show the result. Those globals belong to the
// running game, so a script has to be on disk before the game reaches it, and two games must not
// overlap.
const std::string kHead = "<?xml version=\"1.0\"?>\r\n<xbook>\r\n";

// A scene file of scenes holding only `body`.
std::string SceneFile(std::initializer_list<const char*> ids, const std::string& body = "") {
  std::string text = kHead;
  for (const char* id : ids) text += std::string("<scene id=\"") + id + "\">" + body + "</scene>\r\n";
  return text + "</xbook>\r\n";
}

// Builds the full text of a report box. The breaks are LF CR, not CR LF. `syntax` goes in as it is
// and must already be Shift-JIS, while the message is UTF-8 and is converted here.
std::string YbookReport(const std::string& file, int line, const std::string& syntax,
                        const std::string& messageUtf8) {
  return file + "\n\r" + std::to_string(line) + Sj(" 行") + "\n\r" + Sj("構文 [ ") + syntax +
         " ]" + "\n\r\n\r" + Sj(messageUtf8);
}

// Shared by END, by a RETURN with no open call and by the call depth limit; the syntax field tells
// them apart.
const char kEnd[] = "YBOOK : END 命令により終了しました.";
const char kMesFlag[] = "YBOOK : メッセージフラグの設定値が範囲外です.";

// `tg` is declared before `game`, so the game is destroyed first and its folder is still there
// while it shuts down.
class CallsTest : public ::testing::Test {
 protected:
  // Writes emotion/NAME.ybk from lines joined with CR LF.
  void Script(const std::string& name, std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\r\n";
    tg.Write("emotion/" + name + ".ybk", text);
  }
  // Starts the game and runs bursts until a report stops it.
  void Play(int limit = 400) {
    game.reset();  // the engine objects are globals: one game at a time
    game = std::make_unique<Game>(tg.AppDir());
    // A box left from start-up would end the loop below before the first burst.
    game->presenter.boxes.clear();
    for (int i = 0; i < limit && game->presenter.boxes.empty(); ++i) game->Burst();
    // A failed ASSERT leaves only Play, not the test that called it. The limit keeps a script that
    // never reports from hanging the run.
    ASSERT_FALSE(game->presenter.boxes.empty()) << "no report after " << limit << " bursts";
  }
  TMainForm& f() { return game->form(); }
  // The engine names files with backslashes, unlike the forward slashes passed to Write, and
  // reports quote them in that form.
  std::string Data(const std::string& file) { return tg.AppDir() + "emotion\\" + file; }

  TempGame tg;
  std::unique_ptr<Game> game;
};

TEST_F(CallsTest, YbsubInsideWhileReturnsIntoTheOpenBlocks) {
  Script("Start", {"#START",                       // 0
                   "WHILE &1 < 3 do {",            // 1
                   "IF &1 >= 0 then {",            // 2
                   "YBSUB sub #S",                 // 3
                   "INC& 2",                       // 4
                   "}",                            // 5
                   "}",                            // 6
                   "END"});                        // 7
  Script("sub", {"#S", "WHILE &9 < 1 do {", "INC& 1", "RETURN"});
  Play();
  EXPECT_EQ(f().IntFlags[1], 3);
  EXPECT_EQ(f().IntFlags[2], 3);
  EXPECT_EQ(f().ErrorCode, 6);
  EXPECT_EQ(f().ErrorText, YbookReport(Data("Start.ybk"), 7, "END", kEnd));
  EXPECT_TRUE(Ybook->CallFiles.empty());
  EXPECT_EQ(Loop->Depth, 0);
}

// Sets up a block stack by hand, saves it, jumps to another script and restores it, with no
// statement run in between.
TEST_F(CallsTest, PushAndPopKeepTheWholeBlockStack) {
  Script("Start", {"#START", "END"});
  Script("other", {"#O", "END"});
  Play();
  Loop->ResetBlocks();
  Loop->Depth = 3;
  Loop->Blocks[1] = {BlockWhile, 12};
  Loop->Blocks[2] = {BlockElse, -1};
  Loop->Blocks[3] = {BlockIf, -1};
  Loop->Blocks[100] = {BlockWhile, 99};  // entries above Depth travel too
  Ybook->FileName = Data("Start.ybk");
  Ybook->Label = "#START";
  Ybook->LineIndex = 1;
  Ybook->PushCall();
  ASSERT_EQ(Ybook->CallBlockKinds.size(), 1u);
  // The kinds are saved as text from entry 1 on, each followed by a space: While 2, Else 3, If 1,
  // then -1 for the unused entry 4.
  EXPECT_EQ(Ybook->CallBlockKinds[0].substr(0, 8), "2 3 1 -1");
  EXPECT_EQ(Ybook->CallBlockKinds[0].back(), ' ');

  Ybook->FileName = Data("other");
  Ybook->Label = "#O";
  ASSERT_TRUE(Ybook->GotoLabel());
  // The jump itself empties the block stack; without the saved copy the caller's blocks would be
  // lost.
  EXPECT_EQ(Loop->Depth, 0);
  EXPECT_EQ(Ybook->Lines[0], "#O");

  ASSERT_TRUE(Ybook->PopCall());
  EXPECT_EQ(Ybook->FileName, Data("Start.ybk"));
  EXPECT_EQ(Ybook->Label, "#START");
  EXPECT_EQ(Ybook->LineIndex, 2);
  EXPECT_EQ(Ybook->Lines[0], "#START");
  EXPECT_EQ(Loop->Depth, 3);
  EXPECT_EQ(Loop->Blocks[1].BlockKind, BlockWhile);
  EXPECT_EQ(Loop->Blocks[1].StartLine, 12);
  EXPECT_EQ(Loop->Blocks[2].BlockKind, BlockElse);
  EXPECT_EQ(Loop->Blocks[3].BlockKind, BlockIf);
  EXPECT_EQ(Loop->Blocks[4].BlockKind, -1);
  EXPECT_EQ(Loop->Blocks[100].StartLine, 99);
  EXPECT_TRUE(Ybook->CallFiles.empty());
  // With nothing left to pop the result is false, which is how a stray RETURN can be told from a
  // real one.
  EXPECT_FALSE(Ybook->PopCall());
}

TEST_F(CallsTest, EndAndStrayReturnReportSix) {
  struct Case {
    std::vector<const char*> lines;
    int line;
    std::string syntax;
  };
  const Case cases[] = {
      {{"#START", "end"}, 1, "end"},
      {{"#START", "RETURN"}, 1, "RETURN"},
      {{"#START", "Return"}, 1, "Return"},
      // A jump abandons the open calls.
      {{"#START", "YBSUB Start #B", "#B", "YBOOK Start #C", "#C", "RETURN"}, 5, "RETURN"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const char* l : c.lines) text += std::string(l) + "\r\n";
    tg.Write("emotion/Start.ybk", text);
    Play();
    EXPECT_EQ(f().ErrorText, YbookReport(Data("Start.ybk"), c.line, c.syntax, kEnd));
  }
}

TEST_F(CallsTest, CallStackDepthIsBounded) {
  Script("Start", {"#START", "YBSUB Start #R", "#R", "YBSUB Start #R"});
  Play();
  // The box names the reason: the call depth ran over its limit.
  EXPECT_EQ(f().ErrorText,
            YbookReport(Data("Start.ybk"), 3, Sj("YBSUB : 呼び出しの深さが上限の 10000 を超えました"),
                        kEnd));
  EXPECT_EQ(Ybook->CallFiles.size(), 10000u);
  EXPECT_EQ(Ybook->CallBlockLines.size(), 10000u);
}

// A probe flag turns a missing file or label into a 0 in that flag instead of a report. Flag 500
// is set to 1 first, so that the 0 read back proves it was cleared.
TEST_F(CallsTest, JumpProbesSetOrClearTheirFlag) {
  Script("main", {"#A", "INC& 7", "RETURN"});
  Script("Start", {"#START",
                   "%500 = 1",
                   "YBOOK main #MISSING 500",  // 2: flag 0, next line
                   "&1 = %500",
                   "YBOOK nofile #A 501",      // 4: flag 0, next line
                   "&2 = %501",
                   "YBSUB main #A 502",        // 6: flag 1, called
                   "&3 = %502",
                   "YBOOK main #A 503",        // 8: flag 1, jumps; RETURN then has no call
                   "END"});
  Play();
  EXPECT_EQ(f().IntFlags[1], 0);
  EXPECT_EQ(f().IntFlags[2], 0);
  EXPECT_EQ(f().IntFlags[3], 1);
  // Label #A runs twice, once called by YBSUB and once reached by YBOOK. The second RETURN has no
  // call to go back to, so the report names main.ybk.
  EXPECT_EQ(f().IntFlags[7], 2);
  EXPECT_EQ(f().MesFlags[503], 1);
  EXPECT_EQ(f().ErrorText, YbookReport(Data("main.ybk"), 2, "RETURN", kEnd));
}

TEST_F(CallsTest, BadProbeAndSkipFlagsReportEight) {
  tg.Write("emotion/s01.xml", SceneFile({"sc"}));
  struct Case {
    const char* statement;
    std::string syntax;
  };
  // A bad probe flag is reported under a fixed name, _YBOOK even for YBSUB, or _XBOOK. A bad skip
  // flag is reported under the keyword as written.
  const Case cases[] = {
      {"YBOOK Start #START 10401", "_YBOOK"},
      {"YBSUB Start #START x", "_YBOOK"},
      {"XBOOK s01 sc * -1", "_XBOOK"},
      {"XBOOK s01 sc -1", "XBOOK"},
      {"xbook s01 sc 10401", "xbook"},
      {"XBOOK s01 sc &4", "XBOOK"},  // number flag 4 holds 0 at the title: valid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Script("Start", {"#START", c.statement, "END"});
    Play();
    if (std::string(c.statement) == "XBOOK s01 sc &4") {
      // Flag 0 is a valid skip flag: the scene runs and END follows.
      EXPECT_EQ(f().ErrorCode, 6);
      // Running a scene marks its skip flag, here number 0.
      EXPECT_EQ(f().MesFlags[0], 1);
      continue;
    }
    EXPECT_EQ(f().ErrorText, YbookReport(Data("Start.ybk"), 1, c.syntax, kMesFlag));
  }
}

TEST_F(CallsTest, SkipFlagDecidesWhetherTheSceneMayBeSkipped) {
  // Each scene waits, so every scene call ends a burst in mode 350.
  tg.Write("emotion/s01.xml", SceneFile({"sc"}, "<wait value=\"30\" key=\"0\"/>"));
  Script("Start", {"#START",
                   "&4 = 120",
                   "XBOOK s01 sc &4",  // first time: not seen
                   "XBOOK s01 sc 120", // seen now
                   "XBOOK s01 sc -",
                   "XBOOK s01 sc *",
                   "END"});
  // Play would run straight to the report; the bursts are stepped here so that each scene can be
  // looked at while it waits.
  game = std::make_unique<Game>(tg.AppDir());
  TMainForm& form = game->form();
  std::vector<std::pair<int32_t, int>> seen;  // (SceneMesFlag, SkipAllowed) per scene
  int32_t last = 0;
  for (int i = 0; i < 400 && game->presenter.boxes.empty(); ++i) {
    game->Burst();
    // Records a scene once, on entering its wait. The first call with flag 120 finds it 0 and the
    // second finds it 1; "-" and "*" carry no flag (-1) and forbid or allow skipping outright.
    if (form.Mode == mdTimedWait && last != mdTimedWait)
      seen.emplace_back(Ybook->SceneMesFlag, form.SkipAllowed);
    last = form.Mode;
  }
  EXPECT_EQ(form.ErrorCode, 6);
  const std::vector<std::pair<int32_t, int>> expected = {{120, 0}, {120, 1}, {-1, 0}, {-1, 1}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(form.MesFlags[120], 1);
}

TEST_F(CallsTest, SceneProbeSetsOrClearsItsFlag) {
  tg.Write("emotion/s01.xml", SceneFile({"here"}));
  Script("Start", {"#START",
                   "XBOOK nofile here * 7",   // file missing: flag 7 := 0
                   "&1 = %7",
                   "XBOOK s01 gone * 8",      // scene missing: flag 8 := 0 at the start
                   "&2 = %8",
                   "XBOOK s01 here * 9",      // both there: flag 9 stays 1
                   "&3 = %9",
                   "XBOOK s01 here * 9 extra",  // six tokens: no probe
                   "END"});
  Play();
  EXPECT_EQ(f().IntFlags[1], 0);
  EXPECT_EQ(f().IntFlags[2], 0);
  EXPECT_EQ(f().IntFlags[3], 1);
  EXPECT_EQ(f().ErrorCode, 6);
  // No probe number is left over that a later scene call could use.
  EXPECT_EQ(f().XbookProbe, 0);
}

TEST_F(CallsTest, SceneFileIsReadOnlyWhenItChangesOrIsMarkedStale) {
  const std::string wait = "<wait value=\"30\" key=\"0\"/>";
  tg.Write("emotion/s01.xml", SceneFile({"a"}, wait));
  Script("Start", {"#START", "XBOOK s01 a *", "XBOOK s01 a *", "END"});
  game = std::make_unique<Game>(tg.AppDir());
  TMainForm& form = game->form();
  // The first scene call stops in its wait; then the file changes on disk.
  for (int i = 0; i < 50 && form.Mode != mdTimedWait; ++i) game->Burst();
  ASSERT_EQ(form.Mode, mdTimedWait);
  // The script has already moved past the XBOOK statement while its scene waits.
  ASSERT_EQ(Ybook->LineIndex, 2);
  ASSERT_EQ(Xbook->XbookFile, Data("s01.xml"));
  tg.Write("emotion/s01.xml", SceneFile({"b"}, wait));

  form.Mode = mdYbook;
  Ybook->StepStatement();  // the same file: not read again
  EXPECT_EQ(form.Mode, mdStartScene);
  form.StartScene();
  EXPECT_EQ(form.Mode, mdXbook);
  // Scene "a" is still found although the disk now holds only "b", so the text came from memory.
  EXPECT_EQ(Xbook->SceneLines[2].substr(0, 14), "<scene id=\"a\">");

  // The marks that CARDSELECT leaves make the next call read the file.
  Ybook->LineIndex = 1;
  Ybook->XbookLoaded = 0;
  form.Mode = mdYbook;
  Ybook->StepStatement();
  EXPECT_EQ(Xbook->SceneLines[2].substr(0, 14), "<scene id=\"b\">");
  EXPECT_EQ(Ybook->XbookLoaded, 1);
  form.StartScene();
  // The script still asks for "a", which the newly read file no longer has.
  EXPECT_EQ(form.ErrorCode, 52);
}

TEST_F(CallsTest, SceneFileFailuresReportOnTheFile) {
  struct Case {
    std::string file;  // written as emotion/s01.xml, or nothing
    int code;
    std::string syntax;
    int line;
    std::string message;
  };
  const Case cases[] = {
      {"", 1, "", -1, "ファイル読み込みに失敗しました."},
      {"<xbook><scene id=\"a\"></scene></xbook>", 51, "", -1,
       "XBOOK : XML ファイルが Xook 形式でありません."},
      {SceneFile({"b"}), 52, "a", -1,
       "XBOOK : ラベル検索に失敗しました.\n\rラベル名が異なるか、タグが足りません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    tg.Write("emotion/Start.ybk", "#START\r\nXBOOK s01 a *\r\nEND\r\n");
    if (!c.file.empty()) {
      tg.Write("emotion/s01.xml", c.file);
    } else {
      // Removing a file that does not exist is no error, so this works on the first row too.
      std::filesystem::remove(tg.root / "emotion" / "s01.xml");
    }
    Play();
    EXPECT_EQ(f().ErrorCode, c.code);
    // When no file is found the report keeps the name without its extension; once one was read,
    // the report gives its full name.
    const std::string file = c.code == 1 ? Data("s01") : Data("s01.xml");
    EXPECT_EQ(f().ErrorText, YbookReport(file, c.line, c.syntax, c.message));
    // The statement has moved on in every case.
    EXPECT_EQ(Ybook->LineIndex, 2);
  }
}

}  // namespace
