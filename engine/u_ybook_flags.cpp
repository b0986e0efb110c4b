// YBOOK flag statements and flag substitution.
#include <cstdlib>
#include <exception>

#include "engine/enzan.h"
#include "engine/game_record.h"
#include "engine/u_ybook.h"
#include "platform/sjis.h"

namespace {

// These characters end an "&n" or "%n" reference. Any other character is gathered into the index
// text, where it can make the number unreadable.
inline bool IsRefTerminator(char c) {
  switch (c) {
    case ' ': case '+': case '-': case '/': case '*': case '&': case '%': case '(': case ')':
      return true;
    default:
      return false;
  }
}

// The value text of an assignment: from the second character after the
// line's first "=" to the end.
std::string AssignedText(const std::string& line) {
  const size_t eq = line.find('=');
  // The character after "=" is dropped too, so "&5 = 3" yields "3". The size test keeps substr
  // from throwing when "=" ends the line.
  if (eq == std::string::npos || eq + 2 > line.size()) return std::string();
  return line.substr(eq + 2);
}

// A uniform integer in 0..range-1 from the program's one generator.
int32_t UniformRandom(int32_t range) {
  // This also keeps zero out of the remainder operations below.
  if (range <= 0) return 0;
  const uint64_t span = static_cast<uint64_t>(RAND_MAX) + 1;
  // Draws at or above the largest multiple of range are repeated so that each remainder is equally
  // likely. With a RAND_MAX of 32767 and range 10, limit is 32760 and the draws 32760..32767 are
  // thrown away.
  const uint64_t limit = span - span % static_cast<uint64_t>(range);
  // With limit 0 the loop below would never end, since every r is at least 0.
  if (limit == 0) return 0;  // range above the generator's span
  uint64_t r;
  do {
    r = static_cast<uint64_t>(std::rand());
  } while (r >= limit);
  return static_cast<int32_t>(r % static_cast<uint64_t>(range));
}

inline int32_t TokenCount(const std::vector<std::string>& tokens) {
  return static_cast<int32_t>(tokens.size());
}

}  // namespace

// For label Start and word 5 this gives "Start [5]".
std::string TYbook::LabelSyntax(const std::string& word) const {
  return Label + " [" + word + "]";
}

std::string TYbook::SubstituteFlags(const std::string& text) const {
  std::string out;
  out.reserve(text.size() + 16);
  // Outside copies characters; the other two states gather an index until a terminator arrives.
  // With number flag 3 at 7 and message flag 2 set, "&3+%2" becomes "7+1 ".
  enum { Outside, InInt, InMes } state = Outside;
  std::string index;
  // The extra blank ends a reference that stands last in the text. It stays in the result, and
  // AssignStrFlag trims it off again.
  const size_t n = text.size() + 1;  // with the appended blank
  for (size_t i = 0; i < n; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (state == Outside) {
      if (c == '&') {
        state = InInt;
        index.clear();
      } else if (c == '%') {
        state = InMes;
        index.clear();
      } else {
        out.push_back(c);
      }
      continue;
    }
    if (!IsRefTerminator(c)) {
      index.push_back(c);
      continue;
    }
    // An empty or unreadable index counts as 0 and so reads flag 0, whereas a number outside the
    // flag range writes the value 0.
    const int32_t k = StrToIntDef(index, 0);
    int32_t value = 0;
    if (state == InInt) {
      if (TGameRecord::IsIntFlagIndex(k)) value = MainForm->IntFlags[k];
    } else if (TGameRecord::IsMesFlagIndex(k)) {
      value = MainForm->MesFlags[k] != 0 ? 1 : 0;
    }
    out += std::to_string(value);
    // The terminator is copied and does not open a reference itself: in "&1&2" the second "&"
    // stays as written, followed by a plain 2.
    out.push_back(c);
    state = Outside;
  }
  return out;
}

std::string TYbook::SubstituteStrFlags(const std::string& text) const {
  std::string out;
  out.reserve(text.size() + 16);
  bool inRef = false;
  std::string digits;
  // A reference whose digits name no 32-bit number (none at all, or too
  // many) stays as written.
  auto endRef = [&] {
    // Only decimal digits are gathered here, so the sign and hexadecimal forms of StrToIntDef do
    // not arise, and -1 can only mean "no number".
    const int32_t k = digits.empty() ? -1 : StrToIntDef(digits, -1);
    if (k >= 0) {
      // A valid number outside the flag range drops the reference without a trace. The inserted
      // value is not scanned again, so a "$" inside it stays plain text.
      if (TGameRecord::IsStrFlagIndex(k)) out += MainForm->StrFlags[k];
    } else {
      out.push_back('$');
      out += digits;
    }
    inRef = false;
  };
  const size_t n = text.size() + 1;
  for (size_t i = 0; i < n; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (inRef) {
      if (c >= '0' && c <= '9') {
        digits.push_back(c);
        continue;
      }
      endRef();
      // Unlike in SubstituteFlags, the character that ends a reference may open the next one, so
      // "$2$3" joins two flags.
      if (c == '$') {
        inRef = true;
        digits.clear();
        continue;
      }
      out.push_back(c);
      continue;
    }
    if (c == '$') {
      inRef = true;
      digits.clear();
      continue;
    }
    // Double-byte characters are copied whole.
    if (plat::IsSjisLead(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      out.push_back(c);
      // Stepping over the second byte cannot skip the appended blank, because the test above keeps
      // i below text.size().
      out.push_back(text[++i]);
      continue;
    }
    out.push_back(c);
  }
  // The last pass pushes the blank in every case, so there is a character to remove even for an
  // empty text.
  out.pop_back();  // the appended blank
  return out;
}

int32_t TYbook::AssignTarget(const std::string& first, const std::string& second,
                             bool (*inRange)(int32_t)) {
  // The first character is the flag mark by which StatementNumber chose the handler, so "&12"
  // leaves "12".
  const std::string indexText = first.substr(1);
  const int32_t index = StrToIntDef(indexText, -1);
  if (!inRange(index)) {
    MainForm->SetYbookError(erFlagRange, FileName, LineIndex, LabelSyntax(indexText));
    return -1;
  }
  // "=" has to be a token of its own. "&5 =3" is reported here, while "&5=3" already fails above
  // because "5=3" is no number.
  if (second != "=") {
    MainForm->SetYbookError(erNoEquals, FileName, LineIndex, LabelSyntax(indexText));
    return -1;
  }
  return index;
}

bool TYbook::EvaluateAssigned(const std::string& line, int32_t& value) {
  try {
    // References are replaced by their values before evaluation: with number flag 1 at 5, the line
    // "&1 = &1 + 2" hands "5 + 2 " to the evaluator. A result that does not convert and an
    // exception lead to the same report.
    if (enzan::EnzanToInt32(enzan::Evaluate(SubstituteFlags(AssignedText(line))), value))
      return true;
  } catch (...) {
  }
  MainForm->SetYbookError(erExpression, FileName, LineIndex, Label);
  return false;
}

void TYbook::AssignIntFlag(const std::string& first, const std::string& second,
                           const std::string& line) {
  const int32_t index = AssignTarget(first, second, &TGameRecord::IsIntFlagIndex);
  int32_t value = 0;
  // The expression is not evaluated after a bad target, so one statement reports one error.
  if (index < 0 || !EvaluateAssigned(line, value)) return;
  MainForm->IntFlags[index] = value;
  // The line moves on only after success; each operation here leaves LineIndex on the failing
  // statement after a report.
  LineIndex += 1;
}

void TYbook::AssignMesFlag(const std::string& first, const std::string& second,
                           const std::string& line) {
  const int32_t index = AssignTarget(first, second, &TGameRecord::IsMesFlagIndex);
  int32_t value = 0;
  if (index < 0 || !EvaluateAssigned(line, value)) return;
  // Message flags hold 0 or 1, so 5 is stored as 1 and -3 as 0.
  MainForm->MesFlags[index] = value >= 1 ? 1 : 0;
  LineIndex += 1;
}

void TYbook::AssignStrFlag(const std::string& first, const std::string& second,
                           const std::string& line) {
  const int32_t index = AssignTarget(first, second, &TGameRecord::IsStrFlagIndex);
  if (index < 0) return;
  // The order allows an indirect index: with number flag 1 at 7, "$&1" first becomes "$7 " and
  // then the text of string flag 7. It also keeps "&" and "%" inside string flag values from being
  // replaced.
  const std::string value = SubstituteStrFlags(SubstituteFlags(AssignedText(line)));
  size_t b = 0, e = value.size();
  while (b < e && static_cast<unsigned char>(value[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(value[e - 1]) <= 32) --e;
  // Blanks inside the text are kept. Quotes are kept as well, since the value comes from the raw
  // line and not from the tokens.
  MainForm->StrFlags[index] = value.substr(b, e - b);
  LineIndex += 1;
}

void TYbook::IncIntFlag(const std::string& indexText) {
  // The index is a plain number, as in "INC& 5"; no flag reference is substituted here.
  const int32_t index = StrToIntDef(indexText, -1);
  if (!TGameRecord::IsIntFlagIndex(index)) {
    MainForm->SetYbookError(erFlagRange, FileName, LineIndex, LabelSyntax("Inc&&"));
    return;
  }
  int32_t& f = MainForm->IntFlags[index];
  // Unsigned arithmetic makes the flag wrap from 2147483647 to -2147483648, where signed addition
  // would be undefined.
  f = static_cast<int32_t>(static_cast<uint32_t>(f) + 1u);
  LineIndex += 1;
}

void TYbook::DecIntFlag(const std::string& indexText) {
  const int32_t index = StrToIntDef(indexText, -1);
  if (!TGameRecord::IsIntFlagIndex(index)) {
    MainForm->SetYbookError(erFlagRange, FileName, LineIndex, LabelSyntax("Dec&&"));
    return;
  }
  int32_t& f = MainForm->IntFlags[index];
  // The same wrap in the other direction: -2147483648 becomes 2147483647.
  f = static_cast<int32_t>(static_cast<uint32_t>(f) - 1u);
  LineIndex += 1;
}

void TYbook::RandomIntFlag(const std::string& indexText, const std::string& rangeText) {
  // "RANDOM& 4 6" stores a value of 0..5 in number flag 4. A range text that is no number counts
  // as 0.
  const int32_t index = StrToIntDef(indexText, -1);
  if (!TGameRecord::IsIntFlagIndex(index)) {
    MainForm->SetYbookError(erFlagRange, FileName, LineIndex, LabelSyntax("RANDOM&&"));
    return;
  }
  // A range of 0 or below leaves nothing to draw from: the flag gets 0.
  MainForm->IntFlags[index] = UniformRandom(StrToIntDef(rangeText, 0));
  LineIndex += 1;
}

void TYbook::SetStrFlag(const std::string& indexText, const std::string& text) {
  const int32_t index = StrToIntDef(indexText, -1);
  if (!TGameRecord::IsStrFlagIndex(index)) {
    MainForm->SetYbookError(erFlagRange, FileName, LineIndex, LabelSyntax("EX_$_IN"));
    return;
  }
  // The token is stored as it is, without substitution or trimming.
  MainForm->StrFlags[index] = text;
  LineIndex += 1;
}

void TYbook::ConcatStrFlags(const std::string& dest, const std::string& first,
                            const std::string& second) {
  const int32_t d = StrToIntDef(dest, -1);
  const int32_t a = StrToIntDef(first, -1);
  const int32_t b = StrToIntDef(second, -1);
  // All three indexes are checked before anything is written, so a bad operand leaves the target
  // unchanged.
  if (!TGameRecord::IsStrFlagIndex(d) || !TGameRecord::IsStrFlagIndex(a) ||
      !TGameRecord::IsStrFlagIndex(b)) {
    MainForm->SetYbookError(erFlagRange, FileName, LineIndex, LabelSyntax("EX_$_COMP"));
    return;
  }
  // The sum is built before it is assigned, so the target may also be an operand: "EX_$_COMP 1 1
  // 2" appends flag 2 to flag 1.
  MainForm->StrFlags[d] = MainForm->StrFlags[a] + MainForm->StrFlags[b];
  LineIndex += 1;
}

void TYbook::CopyInstallName(const std::string& indexText) {
  const int32_t index = StrToIntDef(indexText, -1);
  if (!TGameRecord::IsStrFlagIndex(index)) {
    MainForm->SetYbookError(erFlagRange, FileName, LineIndex, LabelSyntax("INSTSTR"));
    return;
  }
  MainForm->StrFlags[index] = MainForm->InstallName;
  LineIndex += 1;
}

void TYbook::ClearMesFlags() {
  // This includes the entries that ClearMapFlags resets.
  for (auto& f : MainForm->MesFlags) f = 0;
  LineIndex += 1;
}

void TYbook::ClearMapFlags() {
  // Both ends are included, 56 flags in all. The loop has no range check, so MesFlags must reach
  // at least index 10055.
  for (int i = 10000; i <= 10055; ++i) MainForm->MesFlags[i] = 0;
  LineIndex += 1;
}

// ---- Statement handlers ----------------------------------------------------

void TYbook::StIntFlag() {
  if (!CheckArgCount(TokenCount(Tokens), 2, Tokens[0])) return;
  // The raw line is passed on because SplitLine would cut an expression at its blanks and commas.
  // StepStatement has already checked that LineIndex lies within Lines.
  AssignIntFlag(Tokens[0], Tokens[1], Lines[static_cast<size_t>(LineIndex)]);
}

void TYbook::StMesFlag() {
  if (!CheckArgCount(TokenCount(Tokens), 2, Tokens[0])) return;
  AssignMesFlag(Tokens[0], Tokens[1], Lines[static_cast<size_t>(LineIndex)]);
}

void TYbook::StStrFlag() {
  if (!CheckArgCount(TokenCount(Tokens), 2, Tokens[0])) return;
  AssignStrFlag(Tokens[0], Tokens[1], Lines[static_cast<size_t>(LineIndex)]);
}

void TYbook::StInc() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  IncIntFlag(Tokens[1]);
}

void TYbook::StDec() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  DecIntFlag(Tokens[1]);
}

void TYbook::StRandom() {
  if (!CheckArgCount(TokenCount(Tokens), 2, Tokens[0])) return;
  RandomIntFlag(Tokens[1], Tokens[2]);
}

void TYbook::StExStrIn() {
  if (!CheckArgCount(TokenCount(Tokens), 2, Tokens[0])) return;
  // Tokens[2] arrives without its outer quotes, so a quoted text may hold blanks and commas.
  SetStrFlag(Tokens[1], Tokens[2]);
}

void TYbook::StExStrComp() {
  if (!CheckArgCount(TokenCount(Tokens), 3, Tokens[0])) return;
  ConcatStrFlags(Tokens[1], Tokens[2], Tokens[3]);
}

void TYbook::StInstStr() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  CopyInstallName(Tokens[1]);
}

// The two clearing statements take no operands, so further tokens on the line are ignored.
void TYbook::StClearMessageFlag() { ClearMesFlags(); }
void TYbook::StClearMapFlag() { ClearMapFlags(); }
