// YBOOK choice statements: SELECT with its choice block, MAPSELECT,
// SELECT_GRAPH and KEYWORD_FILE.
#include <exception>

#include "engine/game_record.h"
#include "engine/u_kotodama.h"
#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "graphics/pemlib2002.h"
#include "platform/clock.h"
#include "platform/text_lines.h"

namespace {

// Length of the opening effect that StSelect starts when the window-open wait is not yet
// satisfied.
constexpr uint32_t kSelectOpenMs = 500;
// Upper limit for the length field of a "$" line: 64 is accepted, 65 ends the block with
// erSelectInputTooLong.
constexpr int32_t kMaxAnswerLength = 64;

// Reports an error at the line LineIndex stands on, so the block reader must call it before it
// moves the index.
void ParserError(TYbook& y, int32_t code) {
  MainForm->SetYbookError(code, y.FileName, y.LineIndex, "");
}

// Reads the number flag that SELECT and MAPSELECT store into; false after
// reporting error 21.
bool ReadTargetFlag(TYbook& y) {
  // A token that gives no number falls back to -1 and then goes through the same range test as a
  // real index.
  const int32_t target = TYbook::StrToIntDef(y.Tokens[1], -1);
  if (!TGameRecord::IsIntFlagIndex(target)) {
    MainForm->SetYbookError(erSelectFlagRange, y.FileName, y.LineIndex,
                            y.LabelSyntax(std::to_string(target)));
    return false;
  }
  // Stored after the test has passed, so a bad number leaves the previous TargetFlag in place.
  Select->TargetFlag = target;
  return true;
}

// Lists a choice under the next number label.
void ListChoice(TSelect& s, ChoiceEntry& e) {
  e.Listed = 1;
  // The label is built before the count grows: with two choices listed already, this one becomes
  // "3".
  e.NumberLabel = std::to_string(s.ListedCount + 1);
  s.ListedCount += 1;
}

// Reads the choice lines after the SELECT line into Select; LineIndex ends
// on the line after the "}" (one past the failing line after an error).
bool ParseChoiceBlock(TYbook& y) {
  TSelect& s = *Select;
  TGameRecord& f = *MainForm;
  s.ListedCount = 0;
  int32_t choice = 0;
  std::vector<std::string> t;
  bool ok = false;
  for (;;) {
    y.LineIndex += 1;
    // A block without a closing "}" runs into the end of the script here instead of reading past
    // Lines.
    if (y.LineIndex < 0 || static_cast<size_t>(y.LineIndex) >= y.Lines.size()) {
      ParserError(y, erYbookEndOfFile);
      break;
    }
    TYbook::SplitLine(y.Lines[static_cast<size_t>(y.LineIndex)], t);
    if (t[0] == "//") continue;
    // Tested before the limit below, so a block that holds exactly kMaxChoices choices can still
    // be closed.
    if (t[0] == "}") {
      ok = true;
      break;
    }
    if (choice >= TSelect::kMaxChoices) {
      ParserError(y, erSelectTooMany);
      break;
    }
    // Slots are filled in script order, and a hidden keyword choice takes one too. With a plain
    // line, a hidden "%" line and another plain line, slots 0, 1 and 2 are used, but the labels
    // are "1", empty and "2".
    ChoiceEntry& e = s.Choices[choice];
    const int32_t count = static_cast<int32_t>(t.size());
    if (t[0] == "&") {
      if (count < 3) {
        ParserError(y, erSelectTooFewArgs);
        break;
      }
      e.Kind = ckPlain;
      e.Text = t[2];
      e.Value = TYbook::StrToIntDef(t[1], 0);
      ListChoice(s, e);
    } else if (t[0] == "$") {
      if (count < 5) {
        ParserError(y, erSelectTooFewArgs);
        break;
      }
      e.Kind = ckTextInput;
      e.Text = t[2];
      e.Value = TYbook::StrToIntDef(t[1], 0);
      e.StrFlagIndex = TYbook::StrToIntDef(t[3], -1);
      e.MaxLength = TYbook::StrToIntDef(t[4], 0);
      if (!TGameRecord::IsStrFlagIndex(e.StrFlagIndex)) {
        ParserError(y, erSelectFlagRange);
        break;
      }
      if (e.MaxLength > kMaxAnswerLength) {
        ParserError(y, erSelectInputTooLong);
        break;
      }
      ListChoice(s, e);
    } else if (t[0] == "%") {
      if (count < 5) {
        ParserError(y, erSelectTooFewArgs);
        break;
      }
      e.Kind = ckKeyword;
      e.Text = t[2];
      e.MesFlagIndex = TYbook::StrToIntDef(t[3], -1);
      e.Value = TYbook::StrToIntDef(t[1], 0);
      if (!TGameRecord::IsMesFlagIndex(e.MesFlagIndex)) {
        ParserError(y, erSelectFlagRange);
        break;
      }
      // The message flag decides whether the player sees the choice. A hidden one keeps its slot
      // and gets no number, so the labels on screen stay without gaps.
      if (f.MesFlags[e.MesFlagIndex]) {
        ListChoice(s, e);
      } else {
        e.Listed = 0;
        e.NumberLabel.clear();
      }
      // The keywords are loaded for hidden choices as well, under the slot number and not the
      // label number.
      if (!s.LoadKeywords(choice, t[4])) break;
    } else {
      ParserError(y, erSelectNoMark);
      break;
    }
    choice += 1;
  }
  // Runs after success and failure alike. Errors were reported before this step, so they carry the
  // failing line and not the one after it.
  y.LineIndex += 1;
  return ok;
}

// The mark stands between number and text: a plain choice 2 with the text "Go" is drawn as "2/Go".
const char* KindMark(int32_t kind) {
  switch (kind) {
    case ckPlain: return "/";
    case ckKeyword: return "+";
    case ckTextInput: return "-";
    default: return "";
  }
}

// A choice or a map choice ends the skip to the next choice.
void StopChoiceSkip() {
  TGameRecord& f = *MainForm;
  // If the choice wait already counts as satisfied, the skip is left running through this choice.
  if (!f.IsWaitSatisfied(wkChoice)) {
    f.ChoiceSkip = 0;
    f.SetSkipAllowed(false);
  }
}

}  // namespace

void TYbook::StSelect() {
  TGameRecord& f = *MainForm;
  TSelect& s = *Select;
  if (!CheckArgCount(static_cast<int32_t>(Tokens.size()), 3, Tokens[0])) return;
  // SELECT needs the state that SELECT_GRAPH leaves after loading a picture together with its mask
  // (first argument 0). MAPSELECT tests for the opposite state.
  if (!s.ChoiceGraphLoaded) {
    f.SetYbookError(erSelectNoImage, FileName, LineIndex, Label);
    return;
  }
  if (!ReadTargetFlag(*this)) return;
  // The brace must stand on the SELECT line itself, because the block reader starts with the line
  // after it.
  if (Tokens[3] != "{") {
    f.SetYbookError(erSelectNoBrace, FileName, LineIndex, Label);
    return;
  }
  const bool sound = Tokens[2] != "NOSOUND";
  // Must come before the block reader, which fills just as many slots as there are choice lines,
  // while the drawing loop below walks through all kMaxChoices of them.
  s.ClearChoices();
  if (!ParseChoiceBlock(*this)) return;
  Xbook->ComposeSelectPanel();
  int32_t n = 0;
  // Walks from the last slot to the first while n counts the rows drawn, so the last listed choice
  // gets row 0. With three listed choices, number 3 is drawn at RowTop(0) and number 1 at
  // RowTop(2).
  for (int32_t e = TSelect::kMaxChoices - 1; e >= 0; --e) {
    const ChoiceEntry& c = s.Choices[e];
    if (c.Kind <= ckEmpty || !c.Listed) continue;
    Koto->DrawString(Xbook->TempImage, c.NumberLabel + KindMark(c.Kind) + c.Text, 200,
                     TSelect::RowTop(n));
    ++n;
  }
  if (sound) f.PlaySystemSound(3);
  StopChoiceSkip();
  // LineIndex is not moved here, since the block reader has already put it after the "}". A
  // satisfied window wait leaves out the opening effect and goes straight to the mode that follows
  // it.
  if (!f.IsWaitSatisfied(wkWindowOpen)) {
    f.StartEffect(kSelectOpenMs);
    f.Mode = mdSelectOpen;
  } else {
    f.Mode = mdSelectOpenDone;
  }
}

void TYbook::StMapSelect() {
  TGameRecord& f = *MainForm;
  TSelect& s = *Select;
  if (!CheckArgCount(static_cast<int32_t>(Tokens.size()), 7, Tokens[0])) return;
  if (s.ChoiceGraphLoaded) {
    f.SetYbookError(erSelectNoImage, FileName, LineIndex, Label);
    return;
  }
  if (!ReadTargetFlag(*this)) return;
  s.ClearChoices();
  // Comes after ClearChoices, so the scan of the mask starts from cleared choices.
  s.ScanRegions(s.ChoiceMask);
  CopyBitmap24(Xbook->BackBuffer, Xbook->ShownPage());
  s.StepUp = StrToIntDef(Tokens[3], 0);
  s.StepDown = StrToIntDef(Tokens[4], 0);
  s.StepLeft = StrToIntDef(Tokens[5], 0);
  s.StepRight = StrToIntDef(Tokens[6], 0);
  if (Tokens[2] != "NOSOUND") f.PlaySystemSound(3);
  f.presenter.SetCursor(crMap);
  StopChoiceSkip();
  s.HighlightFromPage = Tokens[7] == "0" ? 1 : 0;
  s.Redraw = 1;
  f.Mode = mdMapInput;
  LineIndex += 1;
}

void TYbook::StSelectGraph() {
  TSelect& s = *Select;
  if (!CheckArgCount(static_cast<int32_t>(Tokens.size()), 2, Tokens[0])) return;
  // Argument 0 loads picture and mask for SELECT; another number loads a mask alone for MAPSELECT.
  // ChoiceGraphLoaded records which of the two was done last.
  if (StrToIntDef(Tokens[1], 0) == 0) {
    LoadImage(Tokens[2], s.ChoiceImage, true, s.ChoiceMask);
    s.ChoiceGraphLoaded = 1;
  } else {
    LoadImage8(Tokens[2], s.ChoiceMask);
    s.ChoiceGraphLoaded = 0;
  }
  LineIndex += 1;
}

void TYbook::StKeywordFile() {
  TGameRecord& f = *MainForm;
  if (!CheckArgCount(static_cast<int32_t>(Tokens.size()), 1, Tokens[0])) return;
  std::string path = f.DataDir + Tokens[1];
  bool scrambled = false;
  // A name with an extension is used as it stands and scrambled stays false. Without one,
  // FindDataFile gets both extensions and fills in the path and the scrambled state.
  if (!HasFileExtension(path)) {
    std::string found;
    FindDataFile(path, ".kwl", ".kwx", found, scrambled);
    path = found;
  }
  try {
    std::string text;
    LoadXorTextFile(path, scrambled ? f.ScrambleKey : 0, text);
    plat::SplitTextLines(text, Select->KeywordLines);
  } catch (...) {
    // The error names the keyword file with line -1, as it belongs to no script line. LineIndex
    // stays on the statement.
    f.SetYbookError(erFileRead, path, -1, "");
    return;
  }
  LineIndex += 1;
}
