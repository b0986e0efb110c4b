// YBOOK system statements: save points, title and credit line, the source
// menu, the system menu switch, the key-press watch, string flags kept in
// Game.ini, the card composer and the return to the title.
#include <algorithm>
#include <string>

#include "engine/game_record.h"
#include "engine/u_ybook.h"
#include "platform/sjis_text.h"

namespace {

// The signed count that CheckArgCount takes; it includes the statement name in Tokens[0].
int32_t TokenCount(const std::vector<std::string>& tokens) {
  return static_cast<int32_t>(tokens.size());
}

// The text without leading and trailing characters of code 0 to 32.
std::string TrimControls(const std::string& s) {
  // The cast matters where char is signed: the bytes of Japanese text from 128 up would otherwise
  // be negative and count as blanks.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  // For a text of nothing but blanks, b has reached e and the result is empty.
  return s.substr(b, e - b);
}

}  // namespace

// ---- Save points -------------------------------------------------------------

void TYbook::RecordSavePoint() {
  TGameRecord& f = *MainForm;
  f.PlaySystemSound(5);
  f.SaveFile = Tokens[1];
  f.SaveLabel = Tokens[2];
  // Copies the number and string flags as they are at this moment, so later changes to the live
  // arrays do not reach the copy. The message flags are not copied here.
  std::copy(std::begin(f.IntFlags), std::end(f.IntFlags), std::begin(f.SavedIntFlags));
  std::copy(std::begin(f.StrFlags), std::end(f.StrFlags), std::begin(f.SavedStrFlags));
  f.SaveComment = TrimControls(Tokens[3]);
  f.PathParts.clear();
  f.PathParts.push_back(SJ("ゲームデータ"));
  // Up to four folder levels follow the fixed root, and "-" ends the list early. For "A", "B",
  // "-", "C" the path is root, A, B, and C is ignored.
  for (size_t i = 4; i <= 7; ++i) {
    if (Tokens[i] == "-") break;
    f.PathParts.push_back(Tokens[i]);
  }
  f.CategoryGiven = 1;
  f.SavePointPassed = 1;
  f.SaveIconCycle = 1;
  f.SaveIconFrame = 0;
}

void TYbook::StSave() {
  if (!CheckArgCount(TokenCount(Tokens), 7, Tokens[0])) return;
  RecordSavePoint();
  // Must follow RecordSavePoint, so that the file, label, comment and flag copies in the record
  // are those of this statement.
  MainForm->acSaveExecute();
  LineIndex += 1;
}

// Records the same data as StSave but does not start the save action.
void TYbook::StSavePoint() {
  if (!CheckArgCount(TokenCount(Tokens), 7, Tokens[0])) return;
  RecordSavePoint();
  LineIndex += 1;
}

// ---- Title, credit line, source menu -------------------------------------------

bool TYbook::CheckCaptionFlag(int32_t& index) {
  // The caller gets the index even when the test fails, so it must look at the result before using
  // it as a subscript.
  index = StrToIntDef(Tokens[2], -1);
  if (TGameRecord::IsStrFlagIndex(index)) return true;
  MainForm->SetYbookError(erMesFlagRange, FileName, LineIndex, "_CAPTION");
  return false;
}

void TYbook::StCaption() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  TGameRecord& f = *MainForm;
  // Exactly three tokens, the name included, mean that Tokens[2] is the number of a string flag
  // holding the title. With another count, Tokens[1] is the title itself. A bad flag number leaves
  // the old title.
  if (Tokens.size() == 3) {
    int32_t index = -1;
    if (CheckCaptionFlag(index)) {
      f.GameTitle = f.StrFlags[index];
      f.SetGameTitle(f.GameTitle);
    }
  } else {
    f.GameTitle = Tokens[1];
    f.SetGameTitle(f.GameTitle);
  }
  LineIndex += 1;
}

void TYbook::StCopyright() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  MainForm->CreditLine = Tokens[1];
  LineIndex += 1;
}

void TYbook::SetSourceMenu() {
  // Just the number 1 switches the menu on; 2 or a word switches it off. The stored state and the
  // visible menu entry are set from the same value, so they agree.
  const bool on = StrToIntDef(Tokens[1], 0) == 1;
  MainForm->SourceMenuEnabled = on ? 1 : 0;
  MainForm->presenter.SetActionVisible(Action::OpenSource, on);
}

void TYbook::StOpenSource() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  SetSourceMenu();
  LineIndex += 1;
}

// ---- System menu and key-press watch ---------------------------------------------

bool TYbook::ApplySystemMenu() {
  TGameRecord& f = *MainForm;
  // The argument is the number of a message flag and not an on/off value. The flag is read once,
  // here, so a later change to it has no effect until the statement runs again.
  const int32_t n = StrToIntDef(Tokens[1], -1);
  if (!TGameRecord::IsMesFlagIndex(n)) {
    f.SetYbookError(erMesFlagRange, FileName, LineIndex, Tokens[0]);
    return false;
  }
  f.GameReady = f.MesFlags[n] ? 1 : 0;
  f.SetGameReady(f.GameReady != 0);
  return true;
}

void TYbook::StSystemMenu() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  // A bad flag number leaves LineIndex on this statement, unlike StSlideKeyChk, which moves on in
  // either case.
  if (ApplySystemMenu()) LineIndex += 1;
}

void TYbook::SetSlideKeyFlag() {
  TGameRecord& f = *MainForm;
  // "*" ends the watch; SlideKeyFlag keeps its last number.
  if (Tokens[1] == "*") {
    f.SlideKeyCheck = 0;
    return;
  }
  const int32_t n = StrToIntDef(Tokens[1], -1);
  if (!TGameRecord::IsIntFlagIndex(n)) {
    f.SetYbookError(erFlagRange, FileName, LineIndex, LabelSyntax("SLIDE_KEY"));
    return;
  }
  f.SlideKeyCheck = 1;
  f.SlideKeyFlag = n;
  // Cleared as the watch begins, so that no earlier value of the flag can pass for a key press.
  f.IntFlags[n] = 0;
}

void TYbook::StSlideKeyChk() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  SetSlideKeyFlag();
  LineIndex += 1;
}

// Takes no arguments into account and does nothing but go to the next line.
void TYbook::StInKey() { LineIndex += 1; }

// ---- String flags in Game.ini ---------------------------------------------------

void TYbook::StStrSave() {
  if (!CheckArgCount(TokenCount(Tokens), 1, Tokens[0])) return;
  MainForm->StrSave(StrToIntDef(Tokens[1], -1));
  LineIndex += 1;
}

void TYbook::StStrLoad() {
  if (!CheckArgCount(TokenCount(Tokens), 2, Tokens[0])) return;
  MainForm->StrLoad(StrToIntDef(Tokens[1], -1), Tokens[2]);
  LineIndex += 1;
}

// ---- Card composer and the title ------------------------------------------------

void TYbook::ExecCardSelect() {
  TGameRecord& f = *MainForm;
  const int32_t a = StrToIntDef(Tokens[1], -1);
  const int32_t b = StrToIntDef(Tokens[2], -1);
  const int32_t s = StrToIntDef(Tokens[3], -1);
  int32_t bad = -1;
  // Kept apart from bad, because -1 is both the start value of bad and what an unreadable token
  // yields. The first index that fails is the one named in the error.
  bool failed = false;
  if (!TGameRecord::IsIntFlagIndex(a)) {
    bad = a;
    failed = true;
  } else if (!TGameRecord::IsIntFlagIndex(b)) {
    bad = b;
    failed = true;
  } else if (!TGameRecord::IsStrFlagIndex(s)) {
    bad = s;
    failed = true;
  }
  if (failed) {
    f.SetYbookError(erSelectFlagRange, FileName, LineIndex, LabelSyntax(std::to_string(bad)));
    return;
  }
  f.PlaySystemSound(3);
  // The tokens are flag numbers; the form gets what is stored under them, two numbers and a
  // string.
  f.OpenCardForm(f.IntFlags[a], f.IntFlags[b], f.StrFlags[s]);
}

void TYbook::StCardSelect() {
  if (!CheckArgCount(TokenCount(Tokens), 3, Tokens[0])) return;
  ExecCardSelect();
  // The composer writes the scripts that come next: read them from disk.
  LoadedFile = "NASI";
  XbookLoaded = 0;
  LineIndex += 1;
}

// LineIndex is not touched here; the change of place is left to ReturnToTitle.
void TYbook::StTitleReset() { MainForm->ReturnToTitle(); }
