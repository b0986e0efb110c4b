// YBOOK scripts: loading, the tokenizer, the label search and the dispatcher.
#include "engine/u_ybook.h"

#include <exception>

#include "engine/game_record.h"
#include "engine/u_loop.h"
#include "graphics/pemlib2002.h"
#include "platform/sjis.h"
#include "platform/text_lines.h"

// The position in this table is the statement number minus one, and kHandlers lists the handlers
// in the same order. A new keyword therefore needs a handler at the matching place, and moving
// "$", "%" or "&" also means changing the literals 13, 14 and 15 in StatementNumber.
const char* const TYbook::StatementKeywords[TYbook::kStatementCount] = {
    "//",           "END",       "XBOOK",       "SELECT",        "IF",
    "WHILE",        "YBOOK",     "INC&",        "DEC&",          "SAVE",
    "CLEAR_MESSAGE_FLAG",        "RANDOM&",     "$",             "%",
    "&",            "}",         "BREAK",       "CONTINUE",      "KEYWORD_FILE",
    "COPYRIGHT",    "IN_KEY",    "OPENSOURCE",  "EX_$_IN",       "CAPTION",
    "STR_SAVE",     "STR_LOAD",  "SAVE_POINT",  "SLIDE_KEY_CHK", "MAPSELECT",
    "SYSTEMMENU",   "SELECT_GRAPH",             "CLEAR_MAPFLAG", "CARDSELECT",
    "EX_$_COMP",    "TITLE_RESET",              "YBSUB",         "RETURN",
    "INST_STR",
};

namespace {

// NUL is left out, so a zero byte inside a line counts as token text and not as a blank.
inline bool IsSeparator(unsigned char c) { return c >= 1 && c <= 32; }

inline unsigned char FoldAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

using Handler = void (TYbook::*)();

// Handlers in statement number order; index 0 is unused.
const Handler kHandlers[TYbook::kStatementCount + 1] = {
    nullptr,
    &TYbook::StComment,       &TYbook::StEnd,          &TYbook::StXbook,
    &TYbook::StSelect,        &TYbook::StIf,           &TYbook::StWhile,
    &TYbook::StYbook,         &TYbook::StInc,          &TYbook::StDec,
    &TYbook::StSave,          &TYbook::StClearMessageFlag,
    &TYbook::StRandom,        &TYbook::StStrFlag,      &TYbook::StMesFlag,
    &TYbook::StIntFlag,       &TYbook::StCloseBrace,   &TYbook::StBreak,
    &TYbook::StContinue,      &TYbook::StKeywordFile,  &TYbook::StCopyright,
    &TYbook::StInKey,         &TYbook::StOpenSource,   &TYbook::StExStrIn,
    &TYbook::StCaption,       &TYbook::StStrSave,      &TYbook::StStrLoad,
    &TYbook::StSavePoint,     &TYbook::StSlideKeyChk,  &TYbook::StMapSelect,
    &TYbook::StSystemMenu,    &TYbook::StSelectGraph,  &TYbook::StClearMapFlag,
    &TYbook::StCardSelect,    &TYbook::StExStrComp,    &TYbook::StTitleReset,
    &TYbook::StYbsub,         &TYbook::StReturn,       &TYbook::StInstStr,
};


// Reads a data file, completing a name without extension with ".ybk" or
// ".ybx"; throws on read failure.
void ReadScriptFile(std::string& name, std::vector<std::string>& lines) {
  // Only the extension search can set this, so a name that already carries an extension is read
  // with key 0.
  bool scrambled = false;
  if (!HasFileExtension(name)) {
    std::string found;
    FindDataFile(name, ".ybk", ".ybx", found, scrambled);
    // The completed name goes back through the reference; LoadScriptInto passes a copy to keep its
    // caller's name unchanged.
    name = found;
  }
  std::string text;
  LoadXorTextFile(name, scrambled ? MainForm->ScrambleKey : 0, text);
  plat::SplitTextLines(text, lines);
}

}  // namespace

TYbook::TYbook() = default;
TYbook::~TYbook() = default;

void TYbook::ResetYbook() {
  Lines.clear();
  Tokens.clear();
  // Dropping the cache frees memory but is not needed for correctness, since StepStatement
  // compares the stored text with the line before it trusts an entry.
  lineCache_.clear();
  ClearCallStack();
  FileName = "NASI";
  Label = "NASI";
  LineIndex = 0;
  SceneMesFlag = -1;
}

// ---- Tokenizer -------------------------------------------------------------

void TYbook::SplitLine(const std::string& line, std::vector<std::string>& tokens) {
  // Blanks or one comma separate tokens, and quotes protect both. The line XBOOK a, "b ""c"""
  // gives the tokens XBOOK, a and b "c". A quote opens a quoted token only at the token's start;
  // further in, it is an ordinary character of a bare token.
  tokens.clear();
  const size_t n = line.size();
  size_t i = 0;
  auto skipSeparators = [&] {
    while (i < n && IsSeparator(static_cast<unsigned char>(line[i]))) ++i;
  };
  skipSeparators();
  while (i < n) {
    if (line[i] == '"') {
      std::string token;
      ++i;
      while (i < n) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '"') {
          // A doubled quote stands for one quote character, so the token goes on. Without a
          // closing quote the token runs to the end of the line.
          if (i + 1 < n && line[i + 1] == '"') {
            token.push_back('"');
            i += 2;
            continue;
          }
          ++i;  // the closing quote
          break;
        }
        // Both bytes of a double-byte character are copied together, so the second is not tested
        // as a quote. A lead byte that ends the line is copied alone.
        if (plat::IsSjisLead(c) && i + 1 < n) {
          token.append(line, i, 2);
          i += 2;
        } else {
          token.push_back(static_cast<char>(c));
          ++i;
        }
      }
      tokens.push_back(std::move(token));
    } else {
      // The token is empty when the scan stands on a comma, so "a,,b" gives a, an empty token and
      // b. The loop still advances, because that comma is consumed below.
      const size_t start = i;
      while (i < n) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (IsSeparator(c) || c == ',') break;
        i += (plat::IsSjisLead(c) && i + 1 < n) ? 2 : 1;
      }
      tokens.emplace_back(line, start, i - start);
    }
    skipSeparators();
    if (i < n && line[i] == ',') {
      // A comma as the very last byte adds an empty last token: "a," gives two tokens, while "a, "
      // with a blank after the comma gives one.
      if (i + 1 == n) tokens.emplace_back();
      ++i;
      skipSeparators();
    }
  }
  // Blank lines thus run as comments, and callers may use front() without a check.
  if (tokens.empty()) tokens.emplace_back("//");
}

std::string TYbook::FirstToken(const std::string& line) {
  // Only the first token is wanted, but a quoted one needs the full rule.
  const size_t n = line.size();
  // The bare token rule repeats the one in SplitLine and must change together with it, or labels
  // would be matched by another rule than statements.
  size_t i = 0;
  while (i < n && IsSeparator(static_cast<unsigned char>(line[i]))) ++i;
  if (i == n) return "//";
  if (line[i] == '"') {
    std::vector<std::string> tokens;
    SplitLine(line, tokens);
    return tokens.front();
  }
  const size_t start = i;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (IsSeparator(c) || c == ',') break;
    i += (plat::IsSjisLead(c) && i + 1 < n) ? 2 : 1;
  }
  return line.substr(start, i - start);
}

bool TYbook::SameText(const std::string& a, const char* b) {
  // Reaching the terminator of b first means a is longer, and the test after the loop rejects a
  // longer b. "AB" against "ABC" leaves the loop at i = 2, where b still holds 'C'.
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0') return false;
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return b[i] == '\0';
}

bool TYbook::SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int32_t TYbook::StatementNumber(const std::string& token) {
  // Whole keywords are tried first, then the first character alone decides, so "&12" is no table
  // entry but still becomes 15. Keywords must fill the whole token: "//note" without a blank gives
  // 0.
  for (int i = 0; i < kStatementCount; ++i)
    if (SameText(token, StatementKeywords[i])) return i + 1;
  if (!token.empty()) {
    switch (token[0]) {
      case '$': return 13;
      case '%': return 14;
      case '&': return 15;
      default: break;
    }
  }
  return 0;
}

int32_t TYbook::StrToIntDef(const std::string& text, int32_t def) {
  const size_t n = text.size();
  // Only spaces are skipped, and only in front; a trailing blank makes the text invalid and
  // returns def.
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // No digits are left for "", "-" or "0x".
  if (i == n) return def;
  uint64_t value = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return def;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit arithmetic cannot overflow however long the text is.
    if (value > 0xFFFFFFFFull) return def;
  }
  if (hex) {
    // Hexadecimal digits give the 32 bits as written.
    const uint32_t bits = static_cast<uint32_t>(value);
    // "$FFFFFFFF" gives -1 and "-$1" gives -1 too; the unsigned subtraction wraps without signed
    // overflow.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  if (negative) {
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" returns def.
    if (value > 2147483648ull) return def;
    return static_cast<int32_t>(0 - static_cast<int64_t>(value));
  }
  if (value > 2147483647ull) return def;
  return static_cast<int32_t>(value);
}

// ---- Files and labels ------------------------------------------------------

bool TYbook::LoadScript() {
  bool scrambled = false;
  if (!HasFileExtension(FileName)) {
    std::string found;
    FindDataFile(FileName, ".ybk", ".ybx", found, scrambled);
    // The completed name stays in FileName, so the comparison with LoadedFile and later error
    // reports use the full name.
    FileName = found;
  }
  // A jump within the same file keeps Lines as they are. PopCall puts "NASI" into LoadedFile first
  // to force a new read.
  if (FileName == LoadedFile) return true;
  LoadedFile = FileName;
  try {
    std::string text;
    LoadXorTextFile(FileName, scrambled ? MainForm->ScrambleKey : 0, text);
    plat::SplitTextLines(text, Lines);
  } catch (...) {
    MainForm->SetYbookError(erFileRead, FileName, -1, "");
    return false;
  }
  return true;
}

bool TYbook::LoadScriptInto(const std::string& name, std::vector<std::string>& lines) {
  std::string file = name;
  try {
    ReadScriptFile(file, lines);
  } catch (...) {
    // The failure is left to the caller: the probe forms of "YBOOK" and "YBSUB" turn it into a
    // cleared message flag.
    return false;
  }
  return true;
}

bool TYbook::HasLabel(const std::string& label, const std::vector<std::string>& lines) {
  for (const auto& line : lines)
    if (SameText(FirstToken(line), label)) return true;
  return false;
}

void TYbook::FindLabel() {
  // If no line matches, the index stays at -1, which StepStatement treats as the end of the
  // script.
  LineIndex = -1;
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (SameText(FirstToken(Lines[i]), Label)) {
      // The first of several equal labels wins. A label at index 4 continues at 5; one on the last
      // line leaves the index at Lines.size(), which ends the script at the next step.
      LineIndex = static_cast<int32_t>(i) + 1;
      return;
    }
  }
  MainForm->SetYbookError(erLabelNotFound, FileName, -1, Label);
}

bool TYbook::CheckArgCount(int32_t count, int32_t bound, const std::string& syntax) {
  // The count includes the keyword, so bound 2 demands three tokens. After true, Tokens[bound]
  // exists.
  if (count <= bound) {
    MainForm->SetYbookError(erTooFewArgs, FileName, LineIndex, syntax);
    return false;
  }
  return true;
}

// ---- The statement loop ----------------------------------------------------

void TYbook::StepStatement() {
  // An index outside the list (below 0 after a failed label search, too)
  // is the end of the script.
  if (LineIndex < 0 || static_cast<size_t>(LineIndex) >= Lines.size()) {
    MainForm->SetYbookError(erYbookEndOfFile, FileName, LineIndex, "");
    return;
  }
  if (lineCache_.size() != Lines.size()) lineCache_.resize(Lines.size());
  CachedLine& cached = lineCache_[static_cast<size_t>(LineIndex)];
  const std::string& line = Lines[static_cast<size_t>(LineIndex)];
  // Entries belong to a line index, not to a file. After a jump to another script the text differs
  // and the line is split again; equal text may reuse its tokens, as they depend on the line
  // alone.
  if (!cached.valid || cached.text != line) {
    cached.text = line;
    SplitLine(line, cached.tokens);
    cached.statement = StatementNumber(cached.tokens.front());
    cached.valid = true;
  }
  // Handlers work on a copy, so changes to Tokens do not reach the cache.
  Tokens = cached.tokens;
  const int32_t statement = cached.statement;  // handlers may reload Lines
  // Number 0 must stop here, because entry 0 of kHandlers is null. Moving LineIndex is left to the
  // handlers.
  if (statement == 0) {
    MainForm->SetYbookError(erUnknownStatement, FileName, LineIndex, Tokens.front());
    return;
  }
  (this->*kHandlers[statement])();
}

void TYbook::StComment() { LineIndex += 1; }
