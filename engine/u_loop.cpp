// IF, WHILE and their blocks: the block stack, conditions and skipping.
#include "engine/u_loop.h"

#include "engine/game_record.h"
#include "engine/u_ybook.h"
#include "platform/sjis_text.h"

namespace {

// Failure texts, converted once.
struct LoopTexts {
  std::string skipEnd = SJ(
      "解析が行の末端まで達しました.\n\r閉じる括弧 『 ｝ 』 が足りません(IF or WHILE ループ).");
  std::string strVsInt = SJ("文字フラグと数字フラグの比較は出来ません.");
  std::string strVsMes = SJ("文字フラグとメッセージフラグの比較は出来ません.");
  std::string mesVsStr = SJ("メッセージフラグと文字フラグの比較は出来ません.");
  std::string indexRange = SJ("添え字が範囲外です.");
  std::string leftNotFlag = SJ("左辺値はフラグ No で指定してください.");
  std::string badOperator = SJ("判定文字列が ＞＜＝ のどれでもありません.");
  std::string textOperator = SJ("文字判定には ＝ を使用して下さい.");
  std::string ifWord = SJ("if 命令の実行には then または not を使用してください.");
  std::string whileWord = SJ("while 命令の実行には do または not を使用してください.");
  std::string tooDeep = SJ("ブロックの入れ子が 100 を超えました.");
};

// The texts are converted at the first call rather than during static initialisation, and shared
// from then on.
const LoopTexts& Texts() {
  static const LoopTexts texts;
  return texts;
}

// A prefix match, so a token such as "else{" counts too.
inline bool StartsWithElse(const std::string& token) {
  return token.size() >= 4 && TYbook::SameText(token.substr(0, 4), "else");
}

}  // namespace

TLoop::TLoop() { ResetBlocks(); }
TLoop::~TLoop() = default;

void TLoop::ResetBlocks() {
  Depth = 0;
  for (auto& e : Blocks) e = BlockEntry{};
}

// A depth outside 1 to kMaxBlocks is reset to 0 instead of being used as an index.
void TLoop::PopBlock() {
  if (Depth <= 0 || Depth > kMaxBlocks) {
    Depth = 0;
    return;
  }
  Blocks[Depth] = BlockEntry{};
  Depth -= 1;
}

// Open blocks occupy entries 1 to Depth. On a full stack nothing changes except LoopMessage, and
// the caller has to report the error. StartLine is stored just for a WHILE, the one kind that
// jumps back.
bool TLoop::PushBlock(int32_t kind, int32_t startLine) {
  if (Depth < 0 || Depth >= kMaxBlocks) {
    LoopMessage = Texts().tooDeep;
    return false;
  }
  Blocks[Depth + 1].BlockKind = kind;
  if (kind == BlockWhile) Blocks[Depth + 1].StartLine = startLine;
  Depth += 1;
  return true;
}

int32_t TLoop::SkipBlock(int32_t startLine) {
  const std::vector<std::string>& lines = Ybook->Lines;
  int32_t open = 0;
  std::vector<std::string> tokens;
  for (int64_t i = startLine < 0 ? static_cast<int64_t>(lines.size()) : startLine;
       i < static_cast<int64_t>(lines.size()); ++i) {
    const std::string first = TYbook::FirstToken(lines[static_cast<size_t>(i)]);
    if (first == "}") {
      // An else on this line ends the skip as well; the caller can find it on the line before the
      // returned one.
      if (open == 0) return static_cast<int32_t>(i + 1);
      TYbook::SplitLine(lines[static_cast<size_t>(i)], tokens);
      // With else as its second token, the brace ends one nested block and begins another, so the
      // count stays the same.
      if (!(tokens.size() >= 2 && TYbook::SameText(tokens[1], "else"))) open -= 1;
    } else if (TYbook::SameText(first, "select") || TYbook::SameText(first, "if") ||
               TYbook::SameText(first, "while")) {
      open += 1;
    }
  }
  LoopMessage = Texts().skipEnd;
  return -1;
}

// Returns 1 or 0 for the outcome and -1 for a refused comparison, with the reason in LoopMessage.
// The left side must name a flag: & for a number, $ for a text, % for a message flag. The right
// side may be a flag of a compatible kind or a literal value.
int32_t TLoop::CompareFlags(const std::string& left, const std::string& op,
                            const std::string& right) {
  const LoopTexts& t = Texts();
  const char kind = left.empty() ? '\0' : left[0];
  const char rightKind = right.empty() ? '\0' : right[0];
  auto fail = [this](const std::string& message) {
    LoopMessage = message;
    return -1;
  };
  // These checks come before any flag is read, so from here on a text is compared with a text and
  // a number with a number.
  if (kind != '&' && kind != '$' && kind != '%') return fail(t.leftNotFlag);
  if (kind == '&' && rightKind == '$') return fail(t.strVsInt);
  if (kind == '$' && rightKind == '&') return fail(t.strVsInt);
  if (kind == '$' && rightKind == '%') return fail(t.strVsMes);
  if (kind == '%' && rightKind == '$') return fail(t.mesVsStr);

  const int32_t index = TYbook::StrToIntDef(left.substr(1), 0);
  if (kind == '$') {
    if (!TGameRecord::IsStrFlagIndex(index)) return fail(t.indexRange);
    const std::string& lv = MainForm->StrFlags[index];
    // Starts out as the literal text and is redirected if the right side names a text flag. A
    // pointer avoids copying either string.
    const std::string* rv = &right;
    if (rightKind == '$') {
      const int32_t r = TYbook::StrToIntDef(right.substr(1), 0);
      if (!TGameRecord::IsStrFlagIndex(r)) return fail(t.indexRange);
      rv = &MainForm->StrFlags[r];
    }
    if (op != "=") return fail(t.textOperator);
    return TYbook::SameText(lv, *rv) ? 1 : 0;
  }

  int32_t lv;
  if (kind == '&') {
    if (!TGameRecord::IsIntFlagIndex(index)) return fail(t.indexRange);
    lv = MainForm->IntFlags[index];
  } else {
    if (!TGameRecord::IsMesFlagIndex(index)) return fail(t.indexRange);
    lv = MainForm->MesFlags[index] == 1 ? 1 : 0;
  }
  int32_t rv;
  if (rightKind == '&') {
    const int32_t r = TYbook::StrToIntDef(right.substr(1), 0);
    if (!TGameRecord::IsIntFlagIndex(r)) return fail(t.indexRange);
    rv = MainForm->IntFlags[r];
  } else if (rightKind == '%') {
    const int32_t r = TYbook::StrToIntDef(right.substr(1), 0);
    if (!TGameRecord::IsMesFlagIndex(r)) return fail(t.indexRange);
    rv = MainForm->MesFlags[r] != 0 ? 1 : 0;
  } else {
    rv = TYbook::StrToIntDef(right, 0);
  }
  if (op == ">=") return lv >= rv ? 1 : 0;
  if (op == "<=") return lv <= rv ? 1 : 0;
  if (op == "<>") return lv != rv ? 1 : 0;
  if (op == "<") return lv < rv ? 1 : 0;
  if (op == ">") return lv > rv ? 1 : 0;
  if (op == "=") return lv == rv ? 1 : 0;
  return fail(t.badOperator);
}

// "not" swaps 1 and 0. Callers must filter out -1 beforehand, because the swap would turn an error
// into a plain 0. Kind 1 expects "then", other kinds expect "do".
int32_t TLoop::ApplyThenNot(const std::string& word, int32_t condition, int32_t kind) {
  const char* keep = kind == 1 ? "then" : "do";
  if (TYbook::SameText(word, keep)) return condition;
  if (TYbook::SameText(word, "not")) return condition ? 0 : 1;
  LoopMessage = kind == 1 ? Texts().ifWord : Texts().whileWord;
  return -1;
}

// ---- Block statements of TYbook --------------------------------------------

namespace {

// LoopMessage holds the text of the latest failure and is not cleared on success, so call this
// directly after the call that failed.
std::string LoopSyntax() { return Ybook->Label + "\r\n" + Loop->LoopMessage; }

}  // namespace

// A true condition opens a block and goes on with the next line. A false one skips to the line
// after the closing brace and opens an else block if that brace carries one.
void TYbook::ExecIf(const std::string&, const std::string& t2, const std::string& t3,
                    const std::string& t4, const std::string& t5) {
  int32_t c = Loop->CompareFlags(t2, t3, t4);
  if (c >= 0) c = Loop->ApplyThenNot(t5, c, 1);
  if (c < 0) {
    MainForm->SetYbookError(erIfSyntax, FileName, LineIndex, LoopSyntax());
    return;
  }
  if (c == 1) {
    if (!Loop->PushBlock(BlockIf, -1)) {
      MainForm->SetYbookError(erIfSyntax, FileName, LineIndex, LoopSyntax());
      return;
    }
    LineIndex += 1;
    return;
  }
  // Kept because SkipBlock overwrites LineIndex, and a refused else has to be reported at the IF
  // itself.
  const int32_t ifLine = LineIndex;
  LineIndex += 1;
  LineIndex = Loop->SkipBlock(LineIndex);
  if (LineIndex < 0) {
    MainForm->SetYbookError(erIfSyntax, FileName, -1, LoopSyntax());
    return;
  }
  if (!CheckElseBranch()) {
    // The stack is full: the IF is refused as a whole.
    LineIndex = ifLine;
    MainForm->SetYbookError(erIfSyntax, FileName, LineIndex, LoopSyntax());
  }
}

// Relies on SkipBlock having just left LineIndex one past the closing brace. False means solely
// that the stack is full; a brace without else returns true.
bool TYbook::CheckElseBranch() {
  if (LineIndex < 1 || static_cast<size_t>(LineIndex) > Lines.size()) return true;
  std::vector<std::string> tokens;
  SplitLine(Lines[static_cast<size_t>(LineIndex) - 1], tokens);
  if (tokens.size() >= 2 && StartsWithElse(tokens[1])) return Loop->PushBlock(BlockElse, -1);
  return true;
}

void TYbook::ExecWhile(const std::string&, const std::string& t2, const std::string& t3,
                       const std::string& t4, const std::string& t5) {
  int32_t c = Loop->CompareFlags(t2, t3, t4);
  if (c >= 0) c = Loop->ApplyThenNot(t5, c, 2);
  if (c < 0) {
    MainForm->SetYbookError(erWhileSyntax, FileName, LineIndex, LoopSyntax());
    return;
  }
  if (c == 1) {
    // Stores the line of the WHILE itself, so that the closing brace returns there and the
    // condition is tested again.
    if (!Loop->PushBlock(BlockWhile, LineIndex)) {
      MainForm->SetYbookError(erWhileSyntax, FileName, LineIndex, LoopSyntax());
      return;
    }
    LineIndex += 1;
    return;
  }
  // No check for an else follows, since a WHILE cannot have one.
  LineIndex += 1;
  LineIndex = Loop->SkipBlock(LineIndex);
  if (LineIndex < 0) MainForm->SetYbookError(erWhileSyntax, FileName, -1, LoopSyntax());
}

// Reaching "} else" here means the IF branch has just run, so the else body is skipped. A plain
// brace leaves an IF or else block, or sends a WHILE back to its condition.
void TYbook::ExecCloseBrace(int32_t count, const std::string& second) {
  if (Loop->Depth <= 0) {
    MainForm->SetYbookError(erEnd, FileName, LineIndex, "-");
    return;
  }
  const int32_t kind = Loop->TopKind();
  if (count >= 2 && StartsWithElse(second)) {
    if (kind == BlockElse) {
      MainForm->SetYbookError(erElseTwice, FileName, LineIndex, "}");
      return;
    }
    if (kind == BlockWhile) {
      MainForm->SetYbookError(erElseInWhile, FileName, LineIndex, "}");
      return;
    }
    Loop->PopBlock();
    LineIndex += 1;
    LineIndex = Loop->SkipBlock(LineIndex);
    if (LineIndex < 0) MainForm->SetYbookError(erBraceSyntax, FileName, -1, LoopSyntax());
    return;
  }
  if (kind == BlockWhile) {
    // Read before PopBlock wipes the entry. The block is popped even though the loop may go on,
    // because ExecWhile pushes it again; otherwise the depth would grow with each turn.
    LineIndex = Loop->Blocks[Loop->Depth].StartLine;
    Loop->PopBlock();
  } else {
    Loop->PopBlock();
    LineIndex += 1;
  }
}

void TYbook::ExecBreak() {
  while (Loop->TopKind() == BlockIf || Loop->TopKind() == BlockElse) Loop->PopBlock();
  if (Loop->TopKind() != BlockWhile) {
    MainForm->SetYbookError(erNoWhile, FileName, LineIndex, LoopSyntax());
    return;
  }
  LineIndex = Loop->Blocks[Loop->Depth].StartLine + 1;
  Loop->PopBlock();
  LineIndex = Loop->SkipBlock(LineIndex);
  if (LineIndex < 0) MainForm->SetYbookError(erBreakSyntax, FileName, -1, LoopSyntax());
}

void TYbook::ExecContinue() {
  while (Loop->TopKind() == BlockIf || Loop->TopKind() == BlockElse) Loop->PopBlock();
  if (Loop->TopKind() != BlockWhile) {
    MainForm->SetYbookError(erContinueNoWhile, FileName, LineIndex, LoopSyntax());
    return;
  }
  // Has the effect of reaching the closing brace: the condition is evaluated again, and ExecWhile
  // opens a new block if it holds.
  LineIndex = Loop->Blocks[Loop->Depth].StartLine;
  Loop->PopBlock();
}

void TYbook::StIf() {
  // The five tokens include the statement word, as in "if &3 >= 5 then". The check has to pass
  // before the tokens are indexed.
  if (!CheckArgCount(static_cast<int32_t>(Tokens.size()), 5, Tokens[0])) return;
  ExecIf(Tokens[0], Tokens[1], Tokens[2], Tokens[3], Tokens[4]);
}

void TYbook::StWhile() {
  if (!CheckArgCount(static_cast<int32_t>(Tokens.size()), 5, Tokens[0])) return;
  ExecWhile(Tokens[0], Tokens[1], Tokens[2], Tokens[3], Tokens[4]);
}

void TYbook::StCloseBrace() {
  // The filler word does not begin with "else", and with a count below 2 it is not looked at.
  ExecCloseBrace(static_cast<int32_t>(Tokens.size()), Tokens.size() >= 2 ? Tokens[1] : "nasi");
}

void TYbook::StBreak() { ExecBreak(); }
void TYbook::StContinue() { ExecContinue(); }
