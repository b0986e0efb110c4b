// Choices: the choice data, keyword blocks and the input of the selection
// screen (bar moves by keys and mouse, confirming an answer).
#include "engine/u_select.h"

#include "engine/game_record.h"
#include "engine/u_kotodama.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/sjis.h"

namespace {

// Fills the keyword slots of choices, moves a selection bar through the listed ones and turns an
// answer into flag values. ChoiceKey and ChoiceMouse keep Current as a screen row, the old row in
// Previous, and have Xbook draw the cursor after Redraw is set. Both write the picked number and
// text into the answer box, and ConfirmChoice matches such a text against Choices, sets the flags
// and switches Mode. ListedCount must agree with the listed entries, because rows are computed
// from the count while entries are found by scanning.
constexpr int kTabKey = 9;
// Key code that the answer box ignores; Up and Down become it.
constexpr int kIgnoredKey = 16;
// Characters of the answer box selected after a bar move.
constexpr int kAnswerSelection = 50;

// Marks the end of a keyword list: ConfirmChoice stops at the first slot that holds it.
const char* const kNasi = "NASI";

// The first character (one or two bytes) of a Shift-JIS text.
std::string FirstChar(const std::string& text) {
  if (text.empty()) return {};
  // A lead byte at the very end of the text has no partner and is returned alone.
  const size_t n = plat::IsSjisLead(static_cast<unsigned char>(text[0])) && text.size() > 1 ? 2 : 1;
  return text.substr(0, n);
}

// The text without leading and trailing blanks and control characters.
// Shift-JIS trail bytes are never below 0x40, so a byte test is safe.
std::string Trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

void ReportKeywordError(int32_t code) {
  MainForm->SetYbookError(code, Ybook->FileName, Ybook->LineIndex, "");
}

}  // namespace

TSelect::TSelect() : ChoiceImage(800, 600, pf24bit), ChoiceMask(800, 600, pf8bit) {
  Current = 0;
  Previous = 0;
}

TSelect::~TSelect() = default;

void TSelect::ClearChoices() {
  ListedCount = 0;
  Current = -1;
  Previous = -1;
  Redraw = 0;
  // Resetting Kind is enough, since the scans skip ckEmpty entries and so never read their old
  // labels and texts.
  for (auto& c : Choices) c.Kind = ckEmpty;
}

bool TSelect::LoadKeywords(int32_t entry, const std::string& label) {
  if (entry < 0 || entry >= kMaxChoices) return false;
  auto& keywords = Choices[entry].Keywords;
  // Every slot gets the end marker first. At most 29 of the 32 slots are filled below, so a marker
  // always follows the last keyword.
  keywords.fill(kNasi);
  size_t i = 0;
  std::vector<std::string> tokens;
  for (; i < KeywordLines.size(); ++i) {
    if (TYbook::SameText(TYbook::FirstToken(KeywordLines[i]), label)) break;
  }
  if (i == KeywordLines.size()) {
    ReportKeywordError(erKeywordLabel);
    return false;
  }
  int count = 0;
  for (++i; i < KeywordLines.size(); ++i) {
    const std::string first = TYbook::FirstToken(KeywordLines[i]);
    if (first == "}") return true;
    if (first == "//") continue;
    // Tested after "}", so a block of exactly 29 keywords still ends normally and only a 30th is
    // an error.
    if (count == kMaxKeywords) {
      ReportKeywordError(erKeywordTooMany);
      return false;
    }
    keywords[count++] = first;
  }
  ReportKeywordError(erKeywordNoEnd);
  return false;
}

int32_t TSelect::EntryOfNumber(int32_t n) const {
  if (n < 1) return -1;
  int32_t seen = 0;
  for (int32_t e = 0; e < kMaxChoices; ++e) {
    // The count advances on listed entries only: with entries 0 and 2 listed, n = 2 gives entry 2.
    if (Choices[e].Kind > ckEmpty && Choices[e].Listed && ++seen == n) return e;
  }
  return -1;
}

void TSelect::ChoiceKey(int& key) {
  IPresenter& p = MainForm->presenter;
  const std::string answer = p.AnswerText();
  int32_t n = -1;
  // The current number is read back from the answer box: "2 ..." gives 2, a text without a leading
  // digit leaves -1.
  if (!answer.empty() && answer[0] >= '0' && answer[0] <= '9') n = answer[0] - '0';
  if (key == VK_UP) {
    n -= 1;
    key = kIgnoredKey;
  } else if (key == VK_DOWN) {
    n += 1;
    // With no number yet, -1 + 1 is 0, which would wrap to the last choice below; Down has to
    // start at the first.
    if (n == 0) n = 1;
    key = kIgnoredKey;
  } else if (key != kTabKey) {
    return;
  }
  // Wraps at both ends. With three listed choices, Up from 1 gives 0 and so 3, and Down from 3
  // gives 4 and so 1.
  if (n < 1) n = ListedCount;
  if (n > ListedCount) n = 1;
  if (n < 1) return;
  const int32_t e = EntryOfNumber(n);
  if (e < 0) return;
  Previous = Current;
  // Numbers run from the top and rows from the bottom: of three choices, number 1 is row 2 and
  // number 3 is row 0.
  Current = ListedCount - n;
  Redraw = 1;
  p.SetAnswerText(Choices[e].NumberLabel + " " + Choices[e].Text, 0, kAnswerSelection);
  MainForm->PlaySystemSound(0);
  Xbook->DrawChoiceCursor();
}

int32_t TSelect::ChoiceRowAt(int x, int y, int32_t* entry) const {
  int32_t r = 0;
  for (int32_t e = kMaxChoices - 1; e >= 0; --e) {
    if (Choices[e].Kind <= ckEmpty || !Choices[e].Listed) continue;
    // A row is 28 pixels high in steps of 30: row 0 covers y 340 to 367 and row 1 covers 310 to
    // 337, so 338 and 339 hit nothing.
    if (x >= 0 && x <= 799 && y >= RowTop(r) && y <= RowTop(r) + 27) {
      if (entry) *entry = e;
      return r;
    }
    ++r;
  }
  return -1;
}

void TSelect::ChoiceMouse(int x, int y) {
  int32_t hitEntry = -1;
  const int32_t row = ChoiceRowAt(x, y, &hitEntry);
  // Movement within one row ends here, so the sound and the redraw come only when the row changes.
  if (row == Current) return;
  Previous = Current;
  Current = row;
  Redraw = 1;
  IPresenter& p = MainForm->presenter;
  if (row >= 0) {
    p.FocusAnswerBox();
    p.SetAnswerText(Choices[hitEntry].NumberLabel + " " + Choices[hitEntry].Text, 0,
                    kAnswerSelection);
    MainForm->PlaySystemSound(0);
    p.SetCursor(crHandPoint);
  } else {
    p.SetCursor(crNomal);
  }
  Xbook->DrawChoiceCursor();
}

void TSelect::ConfirmChoice(const std::string& text) {
  TGameRecord& f = *MainForm;
  const std::string answer = Trimmed(text);
  if (answer.empty()) return;
  const std::string first = FirstChar(answer);
  int32_t number = -1;
  int32_t matched = -1;
  for (int32_t e = 0; e < kMaxChoices && matched < 0; ++e) {
    const ChoiceEntry& c = Choices[e];
    switch (c.Kind) {
      case ckPlain:
        // Only the first character counts, so the "2 ..." that a bar move writes picks the entry
        // labelled "2".
        if (first == c.NumberLabel) {
          number = TYbook::StrToIntDef(c.NumberLabel, -1);
          matched = e;
        }
        break;
      case ckKeyword: {
        for (const auto& k : c.Keywords) {
          if (k == kNasi) break;
          if (answer == k) {
            f.PlaySystemSound(4);
            matched = e;
            break;
          }
        }
        // An unlisted keyword entry can be reached by its exact word only, not by its number.
        if (matched < 0 && c.Listed && first == c.NumberLabel) {
          f.PlaySystemSound(1);
          number = TYbook::StrToIntDef(c.NumberLabel, -1);
          matched = e;
        }
        break;
      }
      case ckTextInput:
        // The size is in bytes, so four double-byte characters count as 8 against MaxLength.
        if (TKoto::IsAllDoubleByte(answer) &&
            static_cast<int64_t>(answer.size()) <= c.MaxLength)
          matched = e;
        break;
      default: break;
    }
  }
  if (matched < 0) {
    f.PlaySystemSound(2);
    return;
  }
  const ChoiceEntry& c = Choices[matched];
  // Indexes are checked when the block is parsed; the fields are public, so
  // they are checked again before any table is written.
  const bool target = TGameRecord::IsIntFlagIndex(TargetFlag);
  switch (c.Kind) {
    case ckPlain:
      f.PlaySystemSound(1);
      if (target) f.IntFlags[TargetFlag] = c.Value;
      break;
    case ckKeyword:
      if (target) f.IntFlags[TargetFlag] = c.Value;
      if (TGameRecord::IsMesFlagIndex(c.MesFlagIndex)) f.MesFlags[c.MesFlagIndex] = 1;
      break;
    case ckTextInput:
      f.PlaySystemSound(4);
      if (target) f.IntFlags[TargetFlag] = c.Value;
      if (TGameRecord::IsStrFlagIndex(c.StrFlagIndex)) f.StrFlags[c.StrFlagIndex] = answer;
      break;
    default: break;
  }
  f.presenter.EnableAnswerBox(false);
  // A keyword or text answer leaves number at -1, and then no row is current.
  Current = number > -1 ? ListedCount - number : -1;
  f.Mode = mdSelectChosen;
}
