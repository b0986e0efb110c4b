// YBOOK scripts: tokenizer, files, labels, the dispatcher and flag statements.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "engine/u_loop.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "support/ybook_run.h"

using namespace testing_support;

namespace {

using Toks = std::vector<std::string>;

// Checks the script engine in layers: splitting lines and reading numbers, then loading files and
// finding labels, then single statements and their reports, and last random scripts and the demo
// game. The tokenizer tests call static functions and need no game. The fixture tests go through a
// ScriptRun, which takes a script, places it at its label and runs it until it stops; they then
// compare flags, LineIndex and the report text. Scripts within one test share the same form, so
// state that matters is set or cleared before the next script.
TEST(YbookTokenizer, SplitsLinesByTheOneRule) {
  const struct {
    std::string line;
    Toks tokens;
  } cases[] = {
      {"a b", {"a", "b"}},
      {"a,b", {"a", "b"}},
      {"a , b", {"a", "b"}},
      {"a\t,\tb", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},  // the comma is not the last character
      {",a", {"", "a"}},
      {"\"x, y\"", {"x, y"}},
      {"\"a\"\"b\" c", {"a\"b", "c"}},
      {"\"\"", {""}},
      {"\"open to the end", {"open to the end"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"ab\"c d\"", {"ab\"c", "d\""}},
      {"", {"//"}},
      {" \t \x01", {"//"}},
      {"// note", {"//", "note"}},
      {"IF &1 = 1 then {", {"IF", "&1", "=", "1", "then", "{"}},
      // Double-byte characters stay whole; "表" has the trail byte 0x5C.
      {Sj("表 ア,イ"), {Sj("表"), Sj("ア"), Sj("イ")}},
      {Sj("\"表\""), {Sj("表")}},
  };
  for (const auto& c : cases) {
    Toks t;
    TYbook::SplitLine(c.line, t);
    EXPECT_EQ(t, c.tokens) << c.line;
    EXPECT_EQ(TYbook::FirstToken(c.line), c.tokens.front()) << c.line;
  }
}

// A keyword's number is its place in StatementKeywords plus one, and 0 means unknown. Case is
// ignored for ASCII letters only, and a token such as $12, %300 or &7 is known by its first
// character.
TEST(YbookTokenizer, KeywordsAndIntegerConversion) {
  EXPECT_EQ(TYbook::StatementNumber("xbook"), 3);
  EXPECT_EQ(TYbook::StatementNumber("Xbook"), 3);
  EXPECT_EQ(TYbook::StatementNumber(Sj("ＸＢＯＯＫ")), 0);
  EXPECT_EQ(TYbook::StatementNumber("//note"), 0);
  EXPECT_EQ(TYbook::StatementNumber("inst_str"), 38);
  EXPECT_EQ(TYbook::StatementNumber("Ex_$_Comp"), 34);
  EXPECT_EQ(TYbook::StatementNumber("$12"), 13);
  EXPECT_EQ(TYbook::StatementNumber("%300"), 14);
  EXPECT_EQ(TYbook::StatementNumber("&7"), 15);
  EXPECT_EQ(TYbook::StatementNumber("INC&"), 8);
  // Guards the table order: a keyword inserted in the middle would shift the numbers of those
  // after it.
  for (int i = 0; i < TYbook::kStatementCount; ++i)
    EXPECT_EQ(TYbook::StatementNumber(TYbook::StatementKeywords[i]), i + 1);

  // Hexadecimal may start with $, 0x or x and may use all 32 bits, so $FFFFFFFF is -1, while
  // decimal 2147483648 is out of range and gives the default. Blanks are accepted before the
  // number but not after it.
  const struct {
    const char* text;
    int32_t value;
  } ints[] = {{"12", 12},          {"  -7", -7},        {"+3", 3},      {"$1F", 31},
              {"0x10", 16},        {"x10", 16},         {"2147483647", 2147483647},
              {"-2147483648", INT32_MIN},               {"2147483648", -99},
              {"$FFFFFFFF", -1},   {"$100000000", -99}, {"", -99},      {"1x", -99},
              {"5 ", -99},         {"&5", -99},         {"-", -99},     {"0x", -99}};
  for (const auto& c : ints) EXPECT_EQ(TYbook::StrToIntDef(c.text, -99), c.value) << c.text;
}

class YbookTest : public ::testing::Test {
 protected:
  ScriptRun r;
  // Reports name the script by its full path with extension; T is the script that ScriptRun runs
  // when no other is named.
  std::string File(const std::string& name = "T") { return r.f().DataDir + name + ".ybk"; }
};

TEST_F(YbookTest, LabelSearchAndReportedLines) {
  // The upper of two labels wins (case-insensitively, with more tokens on
  // its line); a label line reached by running on is a statement: error 4.
  r.Script("&1 = 5\n#s {\n&2 = 1\n#S\n&2 = 2", "#S");
  EXPECT_EQ(r.f().IntFlags[1], 0);
  EXPECT_EQ(r.f().IntFlags[2], 1);
  EXPECT_EQ(r.f().ErrorCode, erUnknownStatement);
  EXPECT_EQ(r.f().ErrorText, r.Report(4, File(), 3, "#S", "YBOOK : 定義されていない命令です."));

  // A failing statement right after a label on the first line is line 1.
  r.Script("#S\n&1 = (");
  EXPECT_EQ(r.f().ErrorText, r.Report(9, File(), 1, "#S", "YBOOK : 四則演算が適合外の文法です."));

  // The very first line is line 0.
  r.Load("//note\n#S");
  // Loading leaves the script placed at #S; going back to 0 makes the first line run as a
  // statement.
  Ybook->LineIndex = 0;
  r.Run();
  EXPECT_EQ(r.f().ErrorText, r.Report(4, File(), 0, "//note", "YBOOK : 定義されていない命令です."));

  r.Load("#A\n&1 = 1", "#B");
  EXPECT_EQ(r.f().ErrorCode, erLabelNotFound);
  // A failed search leaves -1, and the report shows that same number as its line.
  EXPECT_EQ(Ybook->LineIndex, -1);
  EXPECT_EQ(r.f().ErrorText, r.Report(2, File(), -1, "#B", "ラベルが見つかりませんでした."));
  // A step after the failed search is the end of the script; the list is
  // never indexed below 0.
  r.f().ErrorCode = 0;
  Ybook->StepStatement();
  EXPECT_EQ(r.f().ErrorCode, erYbookEndOfFile);
  EXPECT_EQ(r.f().ErrorText,
            r.Report(3, File(), -1, "",
                     "YBOOK : 解析がファイルの末端まで達しました.\n\rラベルのあと文を書いていないか、} が足りません."));

  // A label followed by no statement runs past the last line.
  r.Load("&1 = 1\n#S");
  Ybook->StepStatement();
  EXPECT_EQ(r.f().ErrorCode, erYbookEndOfFile);
  // The 3 counts LF, CR and one digit. The list has two lines, so the position past its end is 2.
  EXPECT_EQ(r.f().ErrorText.substr(0, File().size() + 3), File() + "\n\r2");
}

TEST_F(YbookTest, CommentsKeywordsAndTheCountCheck) {
  // Comment and blank lines are passed over without a report, and flag 2 being set shows that the
  // run reached the last line. IN_KEY is accepted with or without an argument.
  r.Script("#S\n// note\n\n \t \n&1 = 1\nin_key\nIn_Key x\n&2 = 2");
  EXPECT_EQ(r.f().ErrorCode, 0);
  EXPECT_EQ(r.f().IntFlags[2], 2);

  // Full-width letters look like the keyword but are not folded to ASCII, so this is an unknown
  // statement.
  r.Script("#S\n" + std::string("ＸＢＯＯＫ a b c"));
  EXPECT_EQ(r.f().ErrorText, r.Report(4, File(), 1, Sj("ＸＢＯＯＫ"), "YBOOK : 定義されていない命令です."));

  // Every statement of the table is recognised; the ones with a bound
  // check their token count.
  const struct {
    // The rows expecting an error are short of their bound; "IF &1 = 1 then", for example, lacks
    // only its "{". The rows expecting 0 run without a complaint about their arguments.
    const char* line;
    int code;
  } lines[] = {{"IF &1 = 1 then", erTooFewArgs}, {"WHILE &1 = 1 do", erTooFewArgs},
               {"XBOOK a b", erTooFewArgs},     {"SAVE a b c d e f", erTooFewArgs},
               {"RANDOM& 1", erTooFewArgs},     {"EX_$_COMP 1 2", erTooFewArgs},
               {"INC&", erTooFewArgs},          {"MAPSELECT 1 2 3 4 5 6", erTooFewArgs},
               {"CARDSELECT 1 2", erTooFewArgs}, {"IN_KEY", 0},
               {"COPYRIGHT x", 0},              {"clear_mapflag", 0}};
  for (const auto& c : lines) {
    r.Script(std::string("#S\n") + c.line);
    EXPECT_EQ(r.f().ErrorCode, c.code) << c.line;
    if (c.code == erTooFewArgs) {
      // The report quotes the first token as written, so it is taken from the line and not from
      // the keyword table.
      Toks t;
      TYbook::SplitLine(c.line, t);
      EXPECT_EQ(r.f().ErrorText,
                r.Report(7, File(), 1, t[0], "YBOOK : スクリプトの引数が足りません."));
      EXPECT_EQ(Ybook->LineIndex, 1);
    }
  }
}

TEST_F(YbookTest, ScriptFilesAndTheirExtensions) {
  const uint8_t key = r.f().ScrambleKey;
  // XOR with a one-byte key undoes itself, so the same function scrambles and restores.
  auto scramble = [key](std::string s) {
    for (auto& c : s) c = static_cast<char>(c ^ key);
    return s;
  };
  r.dir.Write("emotion/A.ybk", "#S\r\n&1 = 1\r\n");
  r.dir.Write("emotion/A.ybx", scramble("#S\r\n&1 = 2\r\n"));
  r.dir.Write("emotion/B.ybx", scramble("#S\r&1 = 3\n"));
  // Loads by a name, finds the label and runs, then gives flag 1, which tells the script versions
  // apart. -1 means that the file could not be read.
  auto load = [&](const std::string& name) {
    r.f().ErrorCode = 0;
    Ybook->FileName = r.f().DataDir + name;
    Ybook->Label = "#S";
    if (!Ybook->LoadScript()) return -1;
    Ybook->FindLabel();
    r.Run();
    return r.f().IntFlags[1];
  };
  EXPECT_EQ(load("A"), 1);  // the plain file first
  EXPECT_EQ(Ybook->FileName, r.f().DataDir + "A.ybk");
  // The same name is not read again until LoadedFile changes.
  r.dir.Write("emotion/A.ybk", "#S\r\n&1 = 7\r\n");
  EXPECT_EQ(load("A"), 1);
  // Any name other than the current file's would do; the comparison fails and the next load goes
  // to the disk.
  Ybook->LoadedFile = "NASI";
  EXPECT_EQ(load("A"), 7);
  EXPECT_EQ(load("B"), 3);  // scrambled, CR and LF line ends
  // A lone CR and a lone LF each end a line, and the final one adds no empty line.
  EXPECT_EQ(Ybook->Lines.size(), 2u);
  EXPECT_EQ(Ybook->FileName, r.f().DataDir + "B.ybx");
  // Given with its extension, a scrambled file is read unchanged.
  load("A.ybx");
  ASSERT_EQ(Ybook->Lines.size(), 1u);
  // The whole file is one line of scrambled bytes, so the label cannot be found in it.
  EXPECT_EQ(Ybook->Lines[0], scramble("#S\r\n&1 = 2\r\n"));
  EXPECT_EQ(r.f().ErrorCode, erLabelNotFound);

  r.f().ErrorCode = 0;
  Ybook->FileName = r.f().DataDir + "Missing";
  EXPECT_FALSE(Ybook->LoadScript());
  EXPECT_EQ(r.f().ErrorText,
            r.Report(1, r.f().DataDir + "Missing", -1, "", "ファイル読み込みに失敗しました."));
  // LoadedFile takes the requested name even though the read failed.
  EXPECT_EQ(Ybook->LoadedFile, r.f().DataDir + "Missing");

  std::vector<std::string> lines;
  // Reads into the caller's list and finds the scrambled B.ybx from the bare name, as LoadScript
  // does. Label comparison ignores case here too.
  EXPECT_TRUE(Ybook->LoadScriptInto(r.f().DataDir + "B", lines));
  EXPECT_TRUE(TYbook::HasLabel("#s", lines));
  EXPECT_FALSE(TYbook::HasLabel("#T", lines));
  EXPECT_FALSE(Ybook->LoadScriptInto(r.f().DataDir + "Missing", lines));
}

// One flag statement after a fixed set-up: the flag's value or the report.
TEST_F(YbookTest, FlagStatements) {
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4. Number flags keep the low 32
  // bits, so 4294967296 + 5 gives 5, but 1E19 is refused. A flag name that is no number reads as
  // 0, hence &1x + 1 is 1. For an error row `value` is what the flag must still hold, or empty for
  // no check.
  const struct {
    const char* script;  // UTF-8 lines after the label
    char kind;           // '&', '%' or '$'
    int index;
    const char* value;   // expected value (UTF-8), when no error
    int error;
    const char* syntax;  // expected syntax text of the report (UTF-8)
  } cases[] = {
      {"&3 = &1 + 1", '&', 3, "42", 0, ""},
      {"&3 = 2.5", '&', 3, "2", 0, ""},
      {"&3 = 3.5", '&', 3, "4", 0, ""},
      {"&3 = -2.5", '&', 3, "-2", 0, ""},
      {"&3 = &1%5", '&', 3, "1", 0, ""},
      {"&3 = &1x + 1", '&', 3, "1", 0, ""},
      {"&3 = (&2 + %10) * 2", '&', 3, "16", 0, ""},
      {"&3 = 4294967296 + 5", '&', 3, "5", 0, ""},
      {"&3 = 2147483648", '&', 3, "-2147483648", 0, ""},
      {"&3 = $10", '&', 3, "16", 0, ""},
      {"&3 == 5", '&', 3, "", erNoEquals, "#S [3]"},
      {"%3 =5 x", '%', 3, "", erNoEquals, "#S [3]"},
      {"$3 - x", '$', 3, "", erNoEquals, "#S [3]"},
      // "&3 =5" splits into two tokens: the dispatcher's count check (an
      // assignment needs three) reports 7 before the "=" check could report 11.
      {"&3 =5", '&', 3, "", erTooFewArgs, "&3"},
      {"&3=5", '&', 3, "", erTooFewArgs, "&3=5"},
      {"&300 = 1", '&', 3, "", erFlagRange, "#S [300]"},
      {"&x = 1", '&', 3, "", erFlagRange, "#S [x]"},
      {"&1 = 1E19", '&', 1, "41", erExpression, "#S"},
      {"&1 = 1/0", '&', 1, "41", erExpression, "#S"},
      {"&1 = 2 +", '&', 1, "41", erExpression, "#S"},
      {"&1 = NOSUCHFN(1)", '&', 1, "41", erExpression, "#S"},
      {"%20 = 1\n%20 = 0.4", '%', 20, "0", 0, ""},
      {"%20 = 1\n%20 = -3", '%', 20, "0", 0, ""},
      {"%20 = 1", '%', 20, "1", 0, ""},
      {"%3 = &1 - 40", '%', 3, "1", 0, ""},
      {"%10401 = 1", '%', 3, "", erFlagRange, "#S [10401]"},
      {"%10 = 1E30", '%', 10, "1", erExpression, "#S"},
      {"$5 = 所持金は &2 円", '$', 5, "所持金は 7 円", 0, ""},
      {"$5 = $1$2", '$', 5, "abcd", 0, ""},
      {"$5 = $300", '$', 5, "", 0, ""},
      {"$5 = $9", '$', 5, "NASI", 0, ""},
      {"$5 = \"q, r\"", '$', 5, "\"q, r\"", 0, ""},
      {"$5 = $", '$', 5, "$", 0, ""},
      {"$5 = a$b $99999999999 c", '$', 5, "a$b $99999999999 c", 0, ""},
      {"$5 = %10 &1", '$', 5, "1 41", 0, ""},
      {"$5 =   x  ", '$', 5, "x", 0, ""},
      {"$256 = x", '$', 5, "", erFlagRange, "#S [256]"},
      {"EX_$_IN 5 \"x, y\"", '$', 5, "x, y", 0, ""},
      {"EX_$_IN 256 x", '$', 5, "", erFlagRange, "#S [EX_$_IN]"},
      {"EX_$_COMP 5 1 2", '$', 5, "abcd", 0, ""},
      {"EX_$_COMP 5 9 10", '$', 5, "NASINASI", 0, ""},
      {"EX_$_COMP 1 1 1", '$', 1, "abab", 0, ""},
      {"EX_$_COMP 5 1 300", '$', 5, "", erFlagRange, "#S [EX_$_COMP]"},
      {"INST_STR 5", '$', 5, "ユーザー", 0, ""},
      {"INST_STR x", '$', 5, "", erFlagRange, "#S [INSTSTR]"},
      {"INC& 1", '&', 1, "42", 0, ""},
      {"DEC& 2", '&', 2, "6", 0, ""},
      {"INC& 4", '&', 4, "-2147483648", 0, ""},
      {"INC& &5", '&', 5, "", erFlagRange, "#S [Inc&&]"},
      {"DEC& 256", '&', 5, "", erFlagRange, "#S [Dec&&]"},
      {"RANDOM& 4 1", '&', 4, "0", 0, ""},
      {"RANDOM& 4 0", '&', 4, "0", 0, ""},
      {"RANDOM& 4 -5", '&', 4, "0", 0, ""},
      {"RANDOM& 4 x", '&', 4, "0", 0, ""},
      {"RANDOM& 300 5", '&', 4, "", erFlagRange, "#S [RANDOM&&]"},
      {"CLEAR_MESSAGE_FLAG", '%', 10, "0", 0, ""},
      {"CLEAR_MAPFLAG", '%', 10055, "0", 0, ""},
      {"CLEAR_MAPFLAG", '%', 10056, "1", 0, ""},
  };
  for (const auto& c : cases) {
    TMainForm& f = r.f();
    // Each row starts from the same flags, so that no row depends on the one before. After the
    // clearing an unset string flag reads "NASI", which the $9 and EX_$_COMP rows expect.
    f.ClearFlagTables();
    for (auto& m : f.MesFlags) m = 0;
    f.IntFlags[1] = 41;
    f.IntFlags[2] = 7;
    // The largest 32-bit value, so that INC& 4 wraps round to -2147483648.
    f.IntFlags[4] = 2147483647;
    f.StrFlags[1] = "ab";
    f.StrFlags[2] = "cd";
    f.MesFlags[10] = 1;
    // 10055 is the last flag that CLEAR_MAPFLAG clears and 10056 the first one after it that must
    // survive.
    f.MesFlags[10055] = 1;
    f.MesFlags[10056] = 1;
    f.InstallName = Sj("ユーザー");
    r.Script(std::string("#S\n") + c.script);
    EXPECT_EQ(f.ErrorCode, c.error) << c.script;
    if (c.error == 0) {
      std::string v;
      if (c.kind == '&') v = std::to_string(f.IntFlags[c.index]);
      if (c.kind == '%') v = std::to_string(f.MesFlags[c.index]);
      if (c.kind == '$') v = f.StrFlags[c.index];
      EXPECT_EQ(v, Sj(c.value)) << c.script;
    } else {
      // The statement under test is the last line of its script, so the report must name the last
      // index, also for rows with two statements.
      const int lines = static_cast<int>(Ybook->Lines.size());
      EXPECT_EQ(f.ErrorText, r.Report(c.error, File(), lines - 1, Sj(c.syntax),
                                       std::string(c.error == erNoEquals ? "YBOOK : イコール (=) が足りません."
                                                   : c.error == erTooFewArgs ? "YBOOK : スクリプトの引数が足りません."
                                                   : c.error == erFlagRange ? "YBOOK : 代入先フラグが範囲外です."
                                                   : "YBOOK : 四則演算が適合外の文法です.")))
          << c.script;
      EXPECT_EQ(Ybook->LineIndex, lines - 1) << c.script;  // not advanced
      // A refused assignment must leave the old value: after "&1 = 1/0" flag 1 still holds 41.
      if (c.value[0] != '\0' && c.kind == '&') {
        EXPECT_EQ(std::to_string(f.IntFlags[c.index]), c.value) << c.script;
      }
      if (c.value[0] != '\0' && c.kind == '%') {
        EXPECT_EQ(std::to_string(f.MesFlags[c.index]), c.value) << c.script;
      }
    }
  }
}

TEST_F(YbookTest, EvaluatorNestingBeyondItsLimitIsError9) {
  // Deep enough that evaluating it by plain recursion could exhaust the stack; the evaluator has
  // to refuse it and leave the flag at 3.
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  r.f().IntFlags[1] = 3;
  r.Script("#S\n&1 = " + deep);
  EXPECT_EQ(r.f().ErrorCode, erExpression);
  EXPECT_EQ(r.f().IntFlags[1], 3);
}

TEST_F(YbookTest, RandomStaysInItsRange) {
  std::string script = "#S\n";
  // One statement for each of flags 0 to 199, every one asking for a value from 0 to 2.
  for (int i = 0; i < 200; ++i) script += "RANDOM& " + std::to_string(i) + " 3\n";
  r.Script(script);
  ASSERT_EQ(r.f().ErrorCode, 0);
  int seen[3] = {};
  for (int i = 0; i < 200; ++i) {
    // These must be ASSERTs: a value outside the range would index past seen[] below.
    ASSERT_GE(r.f().IntFlags[i], 0);
    ASSERT_LT(r.f().IntFlags[i], 3);
    ++seen[r.f().IntFlags[i]];
  }
  // With even odds, the chance that 200 draws miss one of three values is about 2 in 10^35, so
  // this does not fail by luck.
  for (int s : seen) EXPECT_GT(s, 0);
}

TEST_F(YbookTest, SubstitutionHelpers) {
  TMainForm& f = r.f();
  f.ClearFlagTables();
  f.IntFlags[1] = -4;
  f.MesFlags[7] = 1;
  f.StrFlags[3] = "z";
  // The result ends in one added space, also when nothing was replaced.
  EXPECT_EQ(Ybook->SubstituteFlags("&1*%7"), "-4*1 ");
  EXPECT_EQ(Ybook->SubstituteFlags("&1&1"), "-4&1 ");  // an ending "&" starts nothing
  // Flag numbers outside the tables read as 0 and cause no report here.
  EXPECT_EQ(Ybook->SubstituteFlags("&999 + %99999"), "0 + 0 ");
  // String flags are left alone by this helper; the next one replaces them and adds no space.
  EXPECT_EQ(Ybook->SubstituteFlags("a$3"), "a$3 ");
  EXPECT_EQ(Ybook->SubstituteStrFlags("<$3>"), "<z>");
  EXPECT_EQ(Ybook->SubstituteStrFlags("$3$3"), "zz");
  EXPECT_EQ(Ybook->SubstituteStrFlags(""), "");
}

// Random lines of script words and random bytes: every step ends in a
// report or a move, never a crash.
TEST_F(YbookTest, RandomScriptsDoNotCrash) {
  const char* words[] = {"IF", "WHILE", "}", "else", "{", "BREAK", "CONTINUE", "&1", "%2", "$3",
                         "=", "<>", ">=", "then", "do", "not", "INC&", "DEC&", "RANDOM&",
                         "EX_$_IN", "EX_$_COMP", "INST_STR", "CLEAR_MAPFLAG", "SELECT", "1",
                         "-1", "300", "\"", ",", "&", "%", "$", "(", ")", "+", "1E308", "*",
                         "#S", "//", "&1 = &1 + 1", "\x82\xa0", "\x81", "\xff", "\t"};
  // The fixed seed makes a failing round come back the same on the next run.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines{"#S"};
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      std::string line;
      const int k = static_cast<int>(rng() % 8);
      for (int j = 0; j < k; ++j) {
        // About one piece in ten is a raw byte, which may be a control character, a quote or half
        // of a double-byte character.
        if (rng() % 10 == 0) line.push_back(static_cast<char>(rng() % 256));
        else line += words[rng() % (sizeof(words) / sizeof(words[0]))];
        if (rng() % 4) line.push_back(' ');
      }
      lines.push_back(line);
    }
    // The lines go straight into the list, past the file reader, which would split them at any CR
    // or LF byte.
    Ybook->Lines = lines;
    Ybook->Label = "#S";
    // A round may stop inside open blocks; they must not reach the next script.
    Loop->ResetBlocks();
    r.f().ErrorCode = 0;
    Ybook->FindLabel();
    // Random lines can form an endless WHILE, so the number of steps is bounded.
    r.Run(2000);
    ASSERT_GE(Loop->Depth, 0);
    ASSERT_LE(Loop->Depth, TLoop::kMaxBlocks);
  }
}

// The demo game's start script runs its set-up sub-call from "#START",
// reads the kept name with its default, and goes into its first scene.
TEST(YbookDemo, StartScriptRuns) {
  TempGame dir;
  dir.CopyDemoGame();
  Game g(dir.AppDir());
  // Stops at the first report or the first timed wait, and after 20 bursts at the latest; the
  // checks below tell which it was.
  for (int i = 0; i < 20 && g.presenter.boxes.empty() && g.form().Mode != mdTimedWait; ++i)
    g.Burst();
  TMainForm& f = g.form();
  EXPECT_EQ(f.ErrorCode, 0) << f.ErrorText;
  EXPECT_EQ(f.Mode, mdTimedWait);  // the opening scene's first wait
  EXPECT_EQ(Xbook->SceneId, "open");
  // The sub-call has returned, so the caller's label is back in place.
  EXPECT_EQ(Ybook->Label, "#START");
  EXPECT_EQ(f.GameTitle, Sj("灯台守の手紙"));
  EXPECT_EQ(f.CreditLine, Sj("Tessarin デモゲーム ―― 絵・音・物語 : Tessarin の開発者"));
  EXPECT_EQ(f.MesFlags[300], 1);
  EXPECT_EQ(f.GameReady, 1);
  EXPECT_EQ(f.SourceMenuEnabled, 1);
  EXPECT_EQ(f.StrFlags[1], Sj("ミナト"));
  EXPECT_EQ(Loop->Depth, 0);
}

}  // namespace
