// Choices: SELECT through the idle loop with keys, mouse and typed answers,
// the screen's modes and effects, keyword lists, and the reports of the
// choice statements.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "support/bmp_writer.h"
#include "support/harness.h"
#include "support/pixels.h"
#include "support/png_writer.h"
#include "support/ybook_run.h"

namespace {

using testing_support::Game;
using testing_support::Px;
using testing_support::RecordingPresenter;
using testing_support::Rgba;
using testing_support::ScriptRun;
using testing_support::Sj;
using testing_support::TempGame;

// Shift-JIS text with CR LF line ends from UTF-8 lines joined by "\n".
std::string ScriptText(const std::string& utf8) {
  std::string out;
  for (char c : Sj(utf8)) {
    if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out + "\r\n";
}

std::string PanelPng() {
  return testing_support::PngBytes(800, 600, [](int, int) { return Rgba{20, 40, 160, 200}; }, true);
}

const char kThreeChoices[] =
    "#START\n"
    "SELECT_GRAPH 0 panel\n"
    "SELECT 5 SOUND {\n"
    "// 三択\n"
    "& 10 はい\n"
    "& 20 いいえ\n"
    "& 30 たぶん\n"
    "}\n"
    "&6 = 1\n"
    "END";

class SelectTest : public ::testing::Test {
 protected:
  SelectTest() {
    tg.CopySystemAssets();
    tg.Write("emotion/panel.png", PanelPng());
  }
  // Writes the start script and plays until `mode` (or a report).
  void Play(const std::string& utf8, int32_t mode) {
    tg.Write("emotion/Start.ybk", ScriptText(utf8));
    game.reset();  // the engine objects are globals: one game at a time
    // Each play starts with no seen flags (the last game saved its own).
    for (const auto& e : std::filesystem::recursive_directory_iterator(tg.root))
      if (e.path().filename() == "MesFlag.mfg") std::filesystem::remove(e.path());
    game = std::make_unique<Game>(tg.AppDir());
    game->presenter.boxes.clear();
    ASSERT_TRUE(game->RunUntilMode(mode)) << f().ErrorText;
  }
  TMainForm& f() { return game->form(); }
  RecordingPresenter& p() { return game->presenter; }
  // A key going down in the answer box; returns the key as the handler left it.
  int Key(int vk) {
    int k = vk;
    f().EditKeyDown(k, 0);
    return k;
  }
  // Types an answer and presses Enter in the answer box.
  void Answer(const std::string& utf8) {
    p().answerText = Sj(utf8);
    char c = '\r';
    f().EditKeyPress(c);
  }
  std::vector<int32_t> Trace(int32_t mode, int limit = 500) {
    return game->TraceModes(mode, limit);
  }

  TempGame tg;
  std::unique_ptr<Game> game;
};

using Modes = std::vector<int32_t>;

TEST_F(SelectTest, KeysAndEnterTakeAChoiceThroughEveryModeOfTheScreen) {
  Play(kThreeChoices, mdSelectOpen);
  EXPECT_EQ(Select->ListedCount, 3);
  EXPECT_EQ(Select->TargetFlag, 5);
  // One frame into the opening wipe: the panel shows from the centre out
  // over the frame shown before.
  const TBitmap before = Xbook->BackBuffer;
  game->Burst();
  ASSERT_EQ(f().Mode, mdSelectOpen);
  const uint32_t elapsed = game->clock.now - f().EffectStart;
  const int angle = int(std::nearbyint(elapsed / 5.0 * 0.9));
  const int w = int(std::nearbyint(400 * std::sin(angle * M_PI / 180)));
  ASSERT_GT(w, 2);
  EXPECT_EQ(Px(Xbook->BackBuffer, 400 - w, 300), Px(Xbook->TempImage, 400 - w, 300));
  EXPECT_EQ(Px(Xbook->BackBuffer, 400 + w, 300), Px(Xbook->TempImage, 400 + w, 300));
  EXPECT_EQ(Px(Xbook->BackBuffer, 400 - w - 1, 300), Px(before, 400 - w - 1, 300));
  EXPECT_EQ(Px(Xbook->BackBuffer, 400 + w + 1, 300), Px(before, 400 + w + 1, 300));
  EXPECT_NE(Px(before, 400, 300), Px(Xbook->TempImage, 400, 300));

  EXPECT_EQ(Trace(mdSelectInput), (Modes{mdSelectOpen, mdSelectOpenDone, mdSelectInput}));
  EXPECT_TRUE(p().answerShown && p().answerEnabled && p().answerFocused);
  EXPECT_EQ(p().answerTop, 384);

  // Down from the empty box: choice 1, the top line (row 2).
  EXPECT_EQ(Key(VK_DOWN), 16);
  EXPECT_EQ(p().answerText, Sj("1 はい"));
  EXPECT_EQ(p().answerSelLength, 50);
  EXPECT_EQ(Select->Current, 2);
  EXPECT_EQ(Select->Redraw, 1);
  EXPECT_NE(Px(Xbook->BackBuffer, 300, 250 + 16), Px(Xbook->TempImage, 300, 250 + 16));
  Key(VK_DOWN);
  EXPECT_EQ(p().answerText, Sj("2 いいえ"));
  EXPECT_EQ(Select->Previous, 2);
  EXPECT_EQ(Select->Current, 1);
  // The old bar's band is the panel again; the new bar lies one row lower.
  EXPECT_EQ(Px(Xbook->BackBuffer, 300, 250 + 10), Px(Xbook->TempImage, 300, 250 + 10));
  EXPECT_NE(Px(Xbook->BackBuffer, 300, 280 + 16), Px(Xbook->TempImage, 300, 280 + 16));
  game->Burst();
  EXPECT_EQ(Select->Redraw, 0);

  char enter = '\r';
  f().EditKeyPress(enter);
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(f().IntFlags[5], 20);
  EXPECT_EQ(f().Mode, mdSelectChosen);
  EXPECT_FALSE(p().answerEnabled);
  EXPECT_EQ(Select->Current, 1);

  // The closing wipe keeps the chosen bar's rows 296..349.
  game->Burst();
  EXPECT_FALSE(p().answerShown);
  ASSERT_EQ(f().Mode, mdSelectClose);
  for (int i = 0; i < 20; ++i) game->Burst();
  ASSERT_EQ(f().Mode, mdSelectClose);
  EXPECT_EQ(Px(Xbook->BackBuffer, 0, 295), Px(Xbook->ShownPage(), 0, 295));
  EXPECT_NE(Px(Xbook->BackBuffer, 300, 296 + 16), Px(Xbook->ShownPage(), 300, 296 + 16));

  EXPECT_EQ(Trace(mdYbook), (Modes{mdSelectClose, mdSelectFade, mdSelectCloseDone, mdYbook}));
  EXPECT_EQ(Px(Xbook->BackBuffer, 300, 312), Px(Xbook->ShownPage(), 300, 312));
  EXPECT_FALSE(p().answerShown);
  // The script goes on at the line after the block.
  Trace(-1, 5);
  EXPECT_EQ(f().IntFlags[6], 1);
  EXPECT_EQ(f().ErrorCode, erEnd);
}

TEST_F(SelectTest, TabUpAndDownPickTheNumberedChoiceWithWrapAround) {
  Play(kThreeChoices, mdSelectInput);
  struct Case {
    const char* answer;
    int key;
    int choice;  // 0: nothing happens
  };
  const Case cases[] = {
      {"", VK_DOWN, 1},   {"1 はい", VK_DOWN, 2}, {"3", VK_DOWN, 1},     {"", VK_UP, 3},
      {"1", VK_UP, 3},    {"3", VK_UP, 2},        {"2abc", 0x09, 2},     {"9", 0x09, 1},
      {"", 0x09, 3},      {"0", 0x09, 3},         {"2", 0x41, 0},
  };
  const char* const texts[] = {"", "1 はい", "2 いいえ", "3 たぶん"};
  for (const Case& c : cases) {
    Select->Current = -1;
    p().answerText = Sj(c.answer);
    const int key = Key(c.key);
    if (c.choice == 0) {
      EXPECT_EQ(Select->Current, -1) << c.answer;
      EXPECT_EQ(key, c.key);
      EXPECT_EQ(p().answerText, Sj(c.answer));
      continue;
    }
    EXPECT_EQ(Select->Current, 3 - c.choice) << c.answer << " key " << c.key;
    EXPECT_EQ(p().answerText, Sj(texts[c.choice])) << c.answer << " key " << c.key;
    EXPECT_EQ(key, c.key == 0x09 ? 0x09 : 16);
  }
}

TEST_F(SelectTest, MouseBandsHighlightRowsAndAClickConfirmsTheHoveredChoice) {
  Play(kThreeChoices, mdSelectInput);
  struct Move {
    int x, y;
    int current;
    int cursor;
  };
  // Row r spans y 340-30r .. 367-30r; the two rows between bands are empty.
  const Move moves[] = {
      {10, 340, 0, crHandPoint}, {700, 367, 0, crHandPoint}, {10, 368, -1, crNomal},
      {10, 310, 1, crHandPoint}, {10, 338, -1, crNomal},     {10, 280, 2, crHandPoint},
      {10, 279, -1, crNomal},    {20, 250, -1, crNomal},
  };
  for (const Move& m : moves) {
    f().FormMouseMove(0, m.x, m.y);
    EXPECT_EQ(Select->Current, m.current) << m.x << "," << m.y;
    EXPECT_EQ(p().cursor, m.cursor) << m.x << "," << m.y;
  }
  // A click between the bands confirms nothing, even with text in the box.
  p().answerText = "1";
  f().FormMouseDown(MouseButton::Left, 0, 20, 250);
  EXPECT_EQ(f().Mode, mdSelectInput);
  f().FormMouseMove(0, 10, 345);
  EXPECT_EQ(p().answerText, Sj("3 たぶん"));
  EXPECT_TRUE(p().answerFocused);
  f().FormMouseDown(MouseButton::Right, 0, 10, 345);
  EXPECT_EQ(f().Mode, mdSelectInput);
  f().FormMouseDown(MouseButton::Left, 0, 10, 345);
  EXPECT_EQ(f().IntFlags[5], 30);
  EXPECT_EQ(Select->Current, 0);
  EXPECT_EQ(f().Mode, mdSelectChosen);
}

TEST_F(SelectTest, APressOnAChoiceTakesThatChoiceAfterTheKeysMovedTheBar) {
  // The pointer rests on row 0 while Up moves the bar to row 1: the press
  // takes row 0's choice. Between the bands it takes the keys' choice.
  // From no row the first Up goes to the last choice, row 0.
  struct Case {
    int y;
    int ups;
    int value;
  };
  for (const Case& c : {Case{345, 1, 30}, Case{369, 2, 20}}) {
    Play(kThreeChoices, mdSelectInput);
    f().FormMouseMove(0, 10, c.y);
    for (int i = 0; i < c.ups; ++i) Key(VK_UP);
    ASSERT_EQ(Select->Current, 1) << c.y;
    f().FormMouseDown(MouseButton::Left, 0, 10, c.y);
    EXPECT_EQ(f().Mode, mdSelectChosen) << c.y;
    EXPECT_EQ(f().IntFlags[5], c.value) << c.y;
  }
}

TEST_F(SelectTest, TheChoiceUnderAPointerRestingAsTheScreenOpensIsHighlightedAtOnce) {
  // The pointer came to rest at (x, y) before the screen opened, so the
  // window reports no move there; the first frame of the input shows what
  // it rests on. A pointer hidden by the keys, on a window in front or on
  // an inactive window points at nothing.
  struct Case {
    const char* name;
    int y;
    bool onFrame, hidden, active;
    int32_t current;
    int cursor;
    const char* answer;
  };
  const Case cases[] = {
      {"on row 0", 345, true, false, true, 0, crHandPoint, "3 たぶん"},
      {"on row 2", 285, true, false, true, 2, crHandPoint, "1 はい"},
      {"between the rows", 369, true, false, true, -1, -1, ""},
      {"hidden by the keys", 345, true, true, true, -1, -1, ""},
      {"off the frame", 345, false, false, true, -1, -1, ""},
      {"window not active", 345, true, false, false, -1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play(kThreeChoices, mdSelectInput);
    f().LastMouseX = 10;
    f().LastMouseY = c.y;
    f().CursorHidden = c.hidden ? 1 : 0;
    game->input.onFrame = c.onFrame;
    game->input.frameX = 10;
    game->input.frameY = c.y;
    game->input.active = c.active;
    p().cursor = -1;
    const int paints = p().paints;
    game->Burst();
    EXPECT_EQ(Select->Current, c.current);
    EXPECT_EQ(p().cursor, c.cursor);
    EXPECT_EQ(p().answerText, Sj(c.answer));
    if (c.current < 0) continue;
    EXPECT_GT(p().paints, paints) << "the bar is shown in the same frame";
    EXPECT_NE(Px(Xbook->BackBuffer, 300, 340 - 30 * c.current + 16),
              Px(Xbook->TempImage, 300, 340 - 30 * c.current + 16));
    // Taken once: the keys move the bar away and it stays there.
    Key(VK_DOWN);
    const int32_t moved = Select->Current;
    game->Burst();
    EXPECT_EQ(Select->Current, moved);
  }
  // An inactive window takes the resting pointer once it is active again.
  game->input.active = true;
  game->Burst();
  EXPECT_EQ(Select->Current, 0);
}

// A plain choice, a hidden keyword choice and a text input.
std::string TypedScript(bool keywordSeen) {
  return std::string("#START\n") + (keywordSeen ? "%50 = 1\n" : "") +
         "KEYWORD_FILE words\n"
         "SELECT_GRAPH 0 panel\n"
         "SELECT 5 NOSOUND {\n"
         "& 1 はい\n"
         "% 2 かくし 50 *fruit\n"
         "$ 3 なまえ 7 8\n"
         "}\n"
         "END";
}

TEST_F(SelectTest, TypedAnswersMatchNumbersKeywordsAndDoubleByteText) {
  tg.Write("emotion/words.kwl", ScriptText("*FRUIT\n// 果物\nりんご\n\nApple\n}"));
  Play(TypedScript(false), mdSelectInput);
  EXPECT_EQ(Select->ListedCount, 2);
  EXPECT_EQ(Select->EntryOfNumber(2), 2);
  EXPECT_EQ(Select->Choices[2].NumberLabel, "2");
  // Answers that match nothing leave the screen as it is.
  for (const char* miss : {"apple", "やまだたろう", "2", "   ", "りんごx"}) {
    Answer(miss);
    EXPECT_EQ(f().Mode, mdSelectInput) << miss;
    EXPECT_TRUE(p().answerEnabled) << miss;
  }

  struct Case {
    bool keywordSeen;
    const char* answer;
    int value, mesFlag;
    const char* strFlag;
    int current;
  };
  const Case cases[] = {
      {false, "Apple", 2, 1, "NASI", -1},
      {false, "りんご", 2, 1, "NASI", -1},
      {false, " やまだ ", 3, 0, "やまだ", -1},
      {false, "1いいえ", 1, 0, "NASI", 1},
      {true, "2", 2, 1, "NASI", 1},
      {true, "3", 0, 1, "NASI", 0},  // a text input is never taken by number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Play(TypedScript(c.keywordSeen), mdSelectInput);
    Answer(c.answer);
    if (c.value == 0) {
      EXPECT_EQ(f().Mode, mdSelectInput);
      continue;
    }
    EXPECT_EQ(f().Mode, mdSelectChosen);
    EXPECT_EQ(f().IntFlags[5], c.value);
    EXPECT_EQ(f().MesFlags[50], c.mesFlag);
    EXPECT_EQ(f().StrFlags[7], Sj(c.strFlag));
    EXPECT_EQ(Select->Current, c.current);
  }
}

TEST_F(SelectTest, AnAnswerWithoutBarKeepsTheBoxAndMovesItUpWhileTheScreenCloses) {
  tg.Write("emotion/words.kwl", ScriptText("*fruit\nApple\n}"));
  Play(TypedScript(false), mdSelectInput);
  Answer("Apple");
  int lowest = 384;
  for (int i = 0; i < 60 && f().Mode != mdSelectFade; ++i) {
    game->Burst();
    lowest = std::min(lowest, p().answerTop);
    if (f().Mode == mdSelectClose) {
      EXPECT_TRUE(p().answerShown);
    }
  }
  EXPECT_LT(lowest, 384 - 100);
  EXPECT_EQ(Trace(mdYbook).back(), mdYbook);
  EXPECT_FALSE(p().answerShown);
}

TEST_F(SelectTest, SkipModesCutTheScreenShortAndAChoiceEndsTheChoiceSkip) {
  // A running choice skip stops at the choice; the opening wipe still runs.
  {
    ScriptRun r;
    r.f().SkipAllowed = 1;
    r.f().ChoiceSkip = 1;
    r.game.presenter.enabled[Action::SentakuSkip] = true;
    r.Load("#S\nSELECT 5 S {\n& 1 a\n}");
    Ybook->StepStatement();
    EXPECT_EQ(r.f().ErrorCode, 0) << r.f().ErrorText;
    EXPECT_EQ(r.f().ChoiceSkip, 0);
    EXPECT_EQ(r.f().SkipAllowed, 1);
    EXPECT_FALSE(r.game.presenter.enabled[Action::SentakuSkip]);
    EXPECT_EQ(r.f().Mode, mdSelectOpen);
    EXPECT_EQ(Ybook->LineIndex, 4);
  }
  // Skipping all: no wipes, no fade.
  tg.Write("emotion/Start.ybk", ScriptText(kThreeChoices));
  game.reset();
  game = std::make_unique<Game>(tg.AppDir());
  p().boxes.clear();
  f().ViewSkipAll = 1;
  EXPECT_EQ(Trace(mdSelectInput).back(), mdSelectInput);
  Answer("1");
  EXPECT_EQ(Trace(mdYbook), (Modes{mdSelectChosen, mdSelectCloseDone, mdYbook}));
  EXPECT_EQ(f().IntFlags[5], 10);

  // A skip mode that starts during the closing wipe ends the screen at once.
  Play(kThreeChoices, mdSelectInput);
  Answer("3");
  game->Burst();
  game->Burst();
  ASSERT_EQ(f().Mode, mdSelectClose);
  f().ViewSkipAll = 1;
  game->Burst();
  EXPECT_EQ(f().Mode, mdSelectCloseDone);
}

TEST(SelectDrawTest, ListedChoicesAreDrawnBottomAlignedAndHiddenKeywordsAreNot) {
  ScriptRun r;
  r.dir.Write("emotion/panel.png", PanelPng());
  r.dir.Write("emotion/words.kwl", ScriptText("*k\nkey\n}"));
  r.Load("#S\nKEYWORD_FILE words\nSELECT_GRAPH 0 panel\nSELECT 5 S {\n& 1 はい\n% 3 かくし 40 *k\n& 2 いいえ\n}");
  for (int i = 0; i < 3; ++i) Ybook->StepStatement();
  ASSERT_EQ(r.f().ErrorCode, 0) << r.f().ErrorText;
  TBitmap plain(800, 600);
  ComposeMasked24(0, 0, plain, Xbook->ShownPage(), Select->ChoiceImage, Select->ChoiceMask);
  auto inked = [&](int top) {
    int n = 0;
    for (int y = top; y < top + 28; ++y)
      for (int x = 200; x < 400; ++x) n += !(Px(Xbook->TempImage, x, y) == Px(plain, x, y));
    return n;
  };
  EXPECT_GT(inked(340), 20);  // "2/いいえ", the last listed choice
  EXPECT_GT(inked(310), 20);  // "1/はい"
  EXPECT_EQ(inked(280), 0);   // the unseen keyword choice has no line
  EXPECT_EQ(inked(250), 0);
  EXPECT_EQ(Select->Choices[2].NumberLabel, "2");
  EXPECT_EQ(Select->Choices[1].Listed, 0);
}

TEST(SelectKeywordTest, BlocksHoldUpToTwentyNineKeywordsInFileOrder) {
  ScriptRun r;
  std::string many29 = "*MANY29\n", many30 = "*MANY30\n";
  for (int i = 1; i <= 30; ++i) {
    if (i <= 29) many29 += "k" + std::to_string(i) + "\n";
    many30 += "k" + std::to_string(i) + "\n";
  }
  r.dir.Write("emotion/words.kwl", ScriptText(many29 + "}\n" + many30 + "}"));
  r.Script("#S\nKEYWORD_FILE words\nSELECT 5 S {\n$ 1 a 3 64\n% 2 b 5 *many29\n}");
  EXPECT_EQ(r.f().ErrorCode, 0) << r.f().ErrorText;
  const auto& k = Select->Choices[1].Keywords;
  EXPECT_EQ(k[0], "k1");
  EXPECT_EQ(k[28], "k29");
  EXPECT_EQ(k[29], "NASI");
  EXPECT_EQ(Select->Choices[0].MaxLength, 64);
}

TEST(SelectErrorTest, ChoiceStatementsReportEachFaultExactly) {
  struct Case {
    const char* script;
    int code;
    int line;  // -2: the number of lines
    const char* syntax;
    const char* message;
  };
  const char* const kFlag = "YBOOK : SELECT : 代入先のフラグが範囲外です.";
  const Case cases[] = {
      {"SELECT 5 S", erTooFewArgs, 1, "SELECT", nullptr},
      {"SELECT 300 S {", erSelectFlagRange, 1, "#S [300]", kFlag},
      {"SELECT x S {", erSelectFlagRange, 1, "#S [-1]", kFlag},
      {"SELECT 5 S (", erSelectNoBrace, 1, "#S",
       "YBOOK : SELECT : 選択開始の括弧(｛)がありません."},
      {"SELECT 5 S {\n& 1 a\n&1 b\n}", erSelectNoMark, 3, "",
       "YBOOK : SELECT : 選択記号が定義されていません."},
      {"SELECT 5 S {\n& 1\n}", erSelectTooFewArgs, 2, "", "YBOOK : SELECT : 引数が足りません."},
      {"SELECT 5 S {\n% 1 a 3\n}", erSelectTooFewArgs, 2, "", "YBOOK : SELECT : 引数が足りません."},
      {"SELECT 5 S {\n$ 1 a 256 8\n}", erSelectFlagRange, 2, "", kFlag},
      {"SELECT 5 S {\n% 1 a 10401 K\n}", erSelectFlagRange, 2, "", kFlag},
      {"SELECT 5 S {\n$ 1 a 3 65\n}", erSelectInputTooLong, 2, "",
       "YBOOK : SELECT : 代入文字数が64文字を超えています."},
      {"SELECT 5 S {\n& 1 a\n& 2 b\n& 3 c\n// c\n& 4 d\n& 5 e\n& 6 f\n\n& 7 g\n& 8 h\n& 9 "
       "i\n& 10 j\n}",
       erSelectTooMany, 13, "", "YBOOK : SELECT : 選択文字が 9 を超えています."},
      {"SELECT 5 S {\n& 1 a", erYbookEndOfFile, -2, "",
       "YBOOK : 解析がファイルの末端まで達しました.\n\rラベルのあと文を書いていないか、} "
       "が足りません."},
      {"KEYWORD_FILE words\nSELECT 5 S {\n% 1 a 5 *NOPE\n}", erKeywordLabel, 3, "",
       "YBOOK : SELECT : 選択用キーワードラベルがみつかりません."},
      {"KEYWORD_FILE words\nSELECT 5 S {\n% 1 a 5 *open\n}", erKeywordNoEnd, 3, "",
       "YBOOK : SELECT : 選択用キーワードラベルの終了マーク｝がみつかりません."},
      {"KEYWORD_FILE words\nSELECT 5 S {\n% 1 a 5 *many30\n}", erKeywordTooMany, 3, "",
       "YBOOK : SELECT : 選択用キーワード定義が 30 以上です."},
      {"SELECT_GRAPH 1 map\nSELECT 5 S {\n& 1 a\n}", erSelectNoImage, 2, "#S",
       "YBOOK : SELECT : 選択用の画像が読み込まれていません."},
      {"MAPSELECT 5 S 1 1 1 1 0", erSelectNoImage, 1, "#S",
       "YBOOK : SELECT : 選択用の画像が読み込まれていません."},
      {"SELECT_GRAPH 1 map\nMAPSELECT 5 S 1 1 1 1", erTooFewArgs, 2, "MAPSELECT", nullptr},
      {"SELECT_GRAPH 1 map\nMAPSELECT 256 S 1 1 1 1 0", erSelectFlagRange, 2, "#S [256]", kFlag},
      {"SELECT_GRAPH 0", erTooFewArgs, 1, "SELECT_GRAPH", nullptr},
      {"KEYWORD_FILE", erTooFewArgs, 1, "KEYWORD_FILE", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptRun r;
    std::string many30 = "*MANY30\n";
    for (int i = 1; i <= 30; ++i) many30 += "w" + std::to_string(i) + "\n";
    r.dir.Write("emotion/words.kwl", ScriptText(many30 + "}\n*OPEN\nx\ny"));
    r.dir.Write("emotion/map.bmp", testing_support::Bmp8Bytes(800, 600, [](int, int) { return 1; }));
    r.Script(std::string("#S\n") + c.script);
    ASSERT_EQ(r.f().ErrorCode, c.code) << r.f().ErrorText;
    const int line = c.line == -2 ? int(Ybook->Lines.size()) : c.line;
    const std::string message =
        c.message ? Sj(c.message) : r.f().Messages[erTooFewArgs];
    EXPECT_EQ(r.f().ErrorText, r.Report(c.code, Ybook->FileName, line, Sj(c.syntax), "") +
                                   message);
  }
}

TEST(SelectErrorTest, AMissingKeywordFileReportsTheFileAndKeepsTheOldList) {
  ScriptRun r;
  r.dir.Write("emotion/words.kwx", "");
  Select->KeywordLines = {"*old"};
  r.Script("#S\nKEYWORD_FILE nofile");
  ASSERT_EQ(r.f().ErrorCode, erFileRead);
  const std::string path = r.f().DataDir + "nofile";
  EXPECT_EQ(r.f().ErrorText,
            path + "\n\r-1" + Sj(" 行") + "\n\r" + Sj("構文 [  ]") + "\n\r\n\r" +
                Sj("ファイル読み込みに失敗しました."));
  EXPECT_EQ(Select->KeywordLines, std::vector<std::string>{"*old"});
}

TEST(SelectKeywordTest, AScrambledKeywordFileIsReadWhenNoPlainOneExists) {
  ScriptRun r;
  std::string plain = ScriptText("*K\nsecret\n}");
  for (char& ch : plain) ch = char(ch ^ r.f().ScrambleKey);
  r.dir.Write("emotion/words.kwx", plain);
  r.Script("#S\nKEYWORD_FILE words\nSELECT 5 S {\n% 1 a 5 *k\n}");
  ASSERT_EQ(r.f().ErrorCode, 0) << r.f().ErrorText;
  EXPECT_EQ(Select->Choices[0].Keywords[0], "secret");
}

// The demo's first choice by key, then a place of its island map by keys,
// both through the idle loop on the built demo data: the keys step over the
// places whose map flag is clear and wrap round.
TEST(SelectDemoTest, TheDemoChoiceAndMapPlayThrough) {
  TempGame tg;
  tg.CopyDemoData();
  tg.CopySystemAssets();
  tg.Write("emotion/Start.ybk",
           Sj("#START\r\nSELECT_GRAPH 0 panel\r\nSELECT 12 SOUND {\r\n& 1 まっすぐ灯台へ向かう\r\n"
              "& 2 港の食堂で話を聞く\r\n}\r\nCLEAR_MAPFLAG\r\n%10000 = 1\r\n%10001 = 1\r\n"
              "SELECT_GRAPH 1 island\r\nXBOOK island map *\r\nMAPSELECT 20 SOUND -1 1 -1 1 0\r\n"
              "END\r\n"));
  Game g(tg.AppDir());
  g.presenter.boxes.clear();
  ASSERT_TRUE(g.RunUntilMode(mdSelectInput)) << g.form().ErrorText;
  EXPECT_EQ(Select->ListedCount, 2);
  int key = VK_DOWN;
  g.form().EditKeyDown(key, 0);
  char enter = '\r';
  g.form().EditKeyPress(enter);
  ASSERT_TRUE(g.RunUntilMode(mdMapInput)) << g.form().ErrorText;
  EXPECT_EQ(g.form().IntFlags[12], 1);
  for (int r : {0, 1, 200, 201, 202, 203}) EXPECT_EQ(Select->RegionPresent[r], 1) << r;
  // The harbour (region 1) is always open, the hill and the lake are open;
  // the forest and the lighthouse are not.
  for (int expected : {1, 200, 201, 1}) {
    key = VK_RIGHT;
    g.form().FormKeyDown(key, 0);
    EXPECT_EQ(Select->Current, expected);
  }
  key = VK_LEFT;
  g.form().FormKeyDown(key, 0);
  EXPECT_EQ(Select->Current, 201);
  g.form().FormKeyPress(enter = '\r');
  for (int i = 0; i < 400 && g.presenter.boxes.empty(); ++i) g.Burst();
  EXPECT_EQ(g.form().ErrorCode, erEnd) << g.form().ErrorText;
  EXPECT_EQ(g.form().IntFlags[20], 201);
}

}  // namespace
