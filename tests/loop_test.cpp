// YBOOK blocks: conditions, IF/ELSE/WHILE, BREAK, CONTINUE and their reports.
#include <gtest/gtest.h>

#include "engine/u_loop.h"
#include "engine/u_ybook.h"
#include "support/ybook_run.h"

using namespace testing_support;

namespace {

// The engine objects behind Loop and Ybook are globals, so a test can run a script and then
// inspect the block stack directly. gtest builds a new fixture for each test, but loops inside one
// test reuse the same game and must reset whatever flags or messages they depend on.
class LoopTest : public ::testing::Test {
 protected:
  ScriptRun r;
  std::string File() { return r.f().DataDir + "T.ybk"; }
};

// &1 counts the passes. Pass 3 hits CONTINUE before either counter, and pass 8 hits BREAK two IF
// blocks deep, so both statements have to leave IF blocks that are still open to reach the WHILE.
TEST_F(LoopTest, NestedBlocksInsideWhileWithBreakAndContinue) {
  r.Script(
      "#S\n"
      "WHILE &1 < 10 do {\n"
      "  &1 = &1 + 1\n"
      "  IF &1 = 3 then {\n"
      "    CONTINUE\n"
      "  }\n"
      "  IF &1 = 8 then {\n"
      "    IF &1 > 0 then {\n"
      "      BREAK\n"
      "    }\n"
      "  }\n"
      "  IF &1 > 5 then {\n"
      "    &2 = &2 + 1\n"
      "  } else {\n"
      "    &3 = &3 + 1\n"
      "    WHILE &4 < &1 do {\n"
      "      INC& 4\n"
      "    }\n"
      "  }\n"
      "}\n"
      "IF &9 = 99 then {\n"
      "  SELECT 5 NOSOUND {\n"
      "    choice\n"
      "  }\n"
      "  &5 = 1\n"
      "} else {\n"
      "  &6 = 1\n"
      "}\n"
      "$1 = done");
  TMainForm& f = r.f();
  EXPECT_EQ(f.ErrorCode, 0) << f.ErrorText;
  EXPECT_EQ(f.IntFlags[1], 8);
  EXPECT_EQ(f.IntFlags[2], 2);  // 6, 7
  EXPECT_EQ(f.IntFlags[3], 4);  // 1, 2, 4, 5
  // The inner WHILE raises &4 to &1, but only in the else part, which last runs when &1 is 5.
  EXPECT_EQ(f.IntFlags[4], 5);
  // The skipped then part holds a SELECT with braces of its own. The skip has to pair those before
  // it can find the matching else; stopping at the first closing brace would miss it.
  EXPECT_EQ(f.IntFlags[5], 0);
  EXPECT_EQ(f.IntFlags[6], 1);
  EXPECT_EQ(f.StrFlags[1], "done");
  // Depth counts the open blocks, so 0 shows that the blocks left through CONTINUE and BREAK were
  // popped too.
  EXPECT_EQ(Loop->Depth, 0);
}

TEST_F(LoopTest, Conditions) {
  TMainForm& f = r.f();
  f.IntFlags[1] = 5;
  f.IntFlags[3] = 1;
  f.StrFlags[2] = "ABC";
  f.MesFlags[10] = 1;
  f.MesFlags[11] = 2;  // only a byte of exactly 1 is set on the left
  // Right-hand text that is no number compares as 0: "x" differs from &1 (5) but equals &0 (0).
  // String comparison ignores case. %11 does not equal itself, because its byte 2 reads as 0 on
  // the left but not on the right.
  const struct {
    const char* left;
    const char* op;
    const char* right;
    // 1 is true, 0 is false, and -1 is a comparison that was refused.
    int result;
    const char* message;  // UTF-8, for -1
  } cases[] = {
      {"&1", ">=", "5", 1, ""},
      {"&1", "<=", "4", 0, ""},
      {"&1", "<>", "5", 0, ""},
      {"&1", "<", "6", 1, ""},
      {"&1", ">", "&3", 1, ""},
      {"&1", "=", "x", 0, ""},
      {"&0", "=", "x", 1, ""},
      {"&1", "=>", "5", -1, "判定文字列が ＞＜＝ のどれでもありません."},
      {"&256", "=", "1", -1, "添え字が範囲外です."},
      {"&1", "=", "&256", -1, "添え字が範囲外です."},
      {"&1", "=", "$3", -1, "文字フラグと数字フラグの比較は出来ません."},
      {"$2", "=", "abc", 1, ""},
      {"$2", "=", "$2", 1, ""},
      {"$9", "=", "nasi", 1, ""},
      {"$2", "<>", "abc", -1, "文字判定には ＝ を使用して下さい."},
      {"$2", "=", "&3", -1, "文字フラグと数字フラグの比較は出来ません."},
      {"$2", "=", "%3", -1, "文字フラグとメッセージフラグの比較は出来ません."},
      {"$300", "=", "x", -1, "添え字が範囲外です."},
      {"%10", "=", "1", 1, ""},
      {"%11", "=", "0", 1, ""},
      {"%10", "=", "&3", 1, ""},
      {"%11", "=", "%11", 0, ""},
      {"%10", "=", "$1", -1, "メッセージフラグと文字フラグの比較は出来ません."},
      {"%10401", "=", "1", -1, "添え字が範囲外です."},
      {"5", "=", "&2", -1, "左辺値はフラグ No で指定してください."},
      {"", "=", "1", -1, "左辺値はフラグ No で指定してください."},
  };
  for (const auto& c : cases) {
    // The marker shows that a comparison which succeeds, whether true or false, leaves LoopMessage
    // alone; only a refusal overwrites it.
    Loop->LoopMessage = "-";
    EXPECT_EQ(Loop->CompareFlags(c.left, c.op, c.right), c.result)
        << c.left << c.op << c.right;
    EXPECT_EQ(Loop->LoopMessage, c.result < 0 ? Sj(c.message) : "-") << c.left << c.op << c.right;
  }
  // The last argument selects the statement: 1 accepts then or not, 2 accepts do or not. The word
  // "not" inverts the condition, case is ignored, and a word belonging to the other statement
  // gives -1.
  EXPECT_EQ(Loop->ApplyThenNot("THEN", 1, 1), 1);
  EXPECT_EQ(Loop->ApplyThenNot("not", 1, 1), 0);
  EXPECT_EQ(Loop->ApplyThenNot("Do", 0, 2), 0);
  EXPECT_EQ(Loop->ApplyThenNot("nOt", 0, 2), 1);
  EXPECT_EQ(Loop->ApplyThenNot("do", 0, 1), -1);
  EXPECT_EQ(Loop->LoopMessage, Sj("if 命令の実行には then または not を使用してください."));
  EXPECT_EQ(Loop->ApplyThenNot("then", 0, 2), -1);
  EXPECT_EQ(Loop->LoopMessage, Sj("while 命令の実行には do または not を使用してください."));
}

// For an unclosed block, the code tells which search ran out of lines: 12 for a false IF, 13 for a
// false WHILE, 16 for skipping the else after a then part that ran, 18 for BREAK.
TEST_F(LoopTest, BlockErrorReports) {
  const std::string skipEnd =
      "解析が行の末端まで達しました.\n\r閉じる括弧 『 ｝ 』 が足りません(IF or WHILE ループ).";
  const struct {
    const char* script;  // after "#S"
    int code;
    // Counted from 0 at the "#S" label, so the first script line is 1. It is -1 when the search
    // for a closing brace ran off the end.
    int line;
    const char* syntax;  // UTF-8; "#S\r\n" + LoopMessage where the report carries it
    const char* message;
  } cases[] = {
      {"}", 6, 1, "-", "YBOOK : END 命令により終了しました."},
      {"IF &1 = 1 then {\n} else {\n} else {\n}", 14, 3, "}", "YBOOK : すでに Else 文が定義されています."},
      {"WHILE &1 = 0 do {\n} else {\n}", 15, 2, "}", "YBOOK : WHILE 文で Else は使用できません."},
      {"IF &1 = 0 then {\n} else {\n&2 = 1", 16, -1, "#S\r\nSKIP", "YBOOK : 右括弧( ｝)が適合外の文法です."},
      {"IF &1 = 0 then {\nBREAK\n}", 17, 2, "#S\r\n", "YBOOK : WHILE 文が定義されていません."},
      {"WHILE &1 = 0 do {\nBREAK", 18, -1, "#S\r\nSKIP", "YBOOK : BREAK 文が適合外の文法です."},
      {"CONTINUE", 19, 1, "#S\r\n", "YBOOK : CONTINUE 文が定義されていません."},
      {"IF &1 => 1 then {\n}", 12, 1, "#S\r\n判定文字列が ＞＜＝ のどれでもありません.",
       "YBOOK : IF 文が適合外の文法です."},
      {"IF &1 = 1 then {\n&2 = 1", 12, -1, "#S\r\nSKIP", "YBOOK : IF 文が適合外の文法です."},
      {"IF &1 = 0 so {\n}", 12, 1, "#S\r\nif 命令の実行には then または not を使用してください.",
       "YBOOK : IF 文が適合外の文法です."},
      {"WHILE &1 = 0 then {\n}", 13, 1,
       "#S\r\nwhile 命令の実行には do または not を使用してください.",
       "YBOOK : WHILE 文が適合外の文法です."},
      {"WHILE &1 = 1 do {\n&2 = 1", 13, -1, "#S\r\nSKIP", "YBOOK : WHILE 文が適合外の文法です."},
      {"IF &1 = 1 then", 7, 1, "IF", "YBOOK : スクリプトの引数が足りません."},
  };
  for (const auto& c : cases) {
    // One game at a time (the engine objects are globals): each case starts
    // from cleared flags and a fresh LoopMessage.
    ScriptRun& run = r;
    run.f().ClearFlagTables();
    // Reports 17 and 19 carry whatever LoopMessage still holds. Without this, the text from the
    // failed skip in the code 16 case would turn up in the BREAK case after it, which expects
    // nothing after "#S".
    Loop->LoopMessage.clear();
    run.Script(std::string("#S\n") + c.script);
    std::string syntax = c.syntax;
    const size_t skip = syntax.find("SKIP");
    if (skip != std::string::npos) syntax.replace(skip, 4, skipEnd);
    EXPECT_EQ(run.f().ErrorCode, c.code) << c.script;
    EXPECT_EQ(run.f().ErrorText,
              run.Report(c.code, run.f().DataDir + "T.ybk", c.line, Sj(syntax), c.message))
        << c.script;
  }
}

TEST_F(LoopTest, BreakAndContinueKeepEntriesPopped) {
  // BREAK pops the IF blocks on its way before it reports.
  r.Script("#S\nIF &1 = 0 then {\nIF &1 = 0 then {\nBREAK\n}\n}");
  EXPECT_EQ(r.f().ErrorCode, erNoWhile);
  EXPECT_EQ(Loop->Depth, 0);
  // A popped entry has its kind set back to -1. Entries are numbered from 1, so this was the outer
  // IF.
  EXPECT_EQ(Loop->Blocks[1].BlockKind, -1);
  // The message of the last earlier failure is carried by 17 and 19.
  Loop->LoopMessage = Sj("前");
  r.f().ErrorCode = 0;
  Ybook->LineIndex = 3;
  Ybook->StepStatement();
  EXPECT_EQ(r.f().ErrorText,
            r.Report(17, File(), 3, "#S\r\n" + Sj("前"), "YBOOK : WHILE 文が定義されていません."));
}

// The stack holds 100 open blocks; entering one more is refused with the
// statement's report and changes nothing.
TEST_F(LoopTest, BlockStackNeverOverflows) {
  std::string nest = "#S\n";
  for (int i = 0; i < 100; ++i) nest += "IF &0 = 0 then {\n";
  const std::string tooDeep = "#S\r\n" + Sj("ブロックの入れ子が 100 を超えました.");
  const struct {
    const char* last;
    int code;
  } cases[] = {
      {"IF &0 = 0 then {\n}", erIfSyntax},
      {"WHILE &0 = 0 do {\n}", erWhileSyntax},
      {"IF &0 = 1 then {\n} else {\n}", erIfSyntax},  // the else part
  };
  for (const auto& c : cases) {
    ScriptRun& run = r;  // one game at a time: the engine objects are globals
    run.f().IntFlags[0] = 0;
    run.Script(nest + c.last);
    EXPECT_EQ(run.f().ErrorCode, c.code) << c.last;
    EXPECT_EQ(run.f().ErrorText,
              run.Report(c.code, run.f().DataDir + "T.ybk", 101, tooDeep,
                         c.code == erIfSyntax ? "YBOOK : IF 文が適合外の文法です."
                                              : "YBOOK : WHILE 文が適合外の文法です."))
        << c.last;
    EXPECT_EQ(Ybook->LineIndex, 101) << c.last;
    EXPECT_EQ(Loop->Depth, 100);
    for (int i = 1; i <= 100; ++i) ASSERT_EQ(Loop->Blocks[i].BlockKind, BlockIf) << i;
    // Entry 0 is never used for a block; the 100 open ones fill entries 1 to 100.
    EXPECT_EQ(Loop->Blocks[0].BlockKind, -1);
  }
  // One block fewer fits, and all of them close again.
  ScriptRun& run = r;
  run.f().ClearFlagTables();
  std::string fit = "#S\n";
  for (int i = 0; i < 99; ++i) fit += "IF &0 = 0 then {\n";
  // This WHILE takes the hundredth and last entry. Its three passes must not use up further
  // entries, or the second pass would already be refused.
  fit += "WHILE &1 < 3 do {\nINC& 1\n}\n";
  for (int i = 0; i < 99; ++i) fit += "}\n";
  run.Script(fit);
  EXPECT_EQ(run.f().ErrorCode, 0);
  EXPECT_EQ(run.f().IntFlags[1], 3);
  EXPECT_EQ(Loop->Depth, 0);
}

}  // namespace
