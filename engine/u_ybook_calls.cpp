// Jumps, sub-calls and scene calls of YBOOK: "YBOOK", "YBSUB", "RETURN",
// "END" and "XBOOK", with their probe forms and the call stack.
#include <string>
#include <vector>

#include "engine/game_record.h"
#include "engine/u_loop.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "graphics/pemlib2002.h"
#include "platform/sjis_text.h"
#include "platform/text_lines.h"

namespace {

// Open sub-calls allowed at once; a deeper "YBSUB" ends the run instead of
// growing the stack until memory runs out.
constexpr size_t kMaxCalls = 10000;

// The jump of "YBOOK" and "YBSUB": file and label of the data folder.
void Jump(TYbook& y, const std::string& file, const std::string& label) {
  y.FileName = MainForm->DataDir + file;
  y.Label = label;
  y.GotoLabel();
}

// Probe form of "YBOOK" and "YBSUB": message flag `flagText` := 1 when the
// file has the label, else 0. Error 8 for a bad flag index.
bool ProbeYbookTarget(TYbook& y, const std::string& file, const std::string& label,
                      const std::string& flagText) {
  TGameRecord& f = *MainForm;
  const int32_t n = TYbook::StrToIntDef(flagText, -1);
  if (!TGameRecord::IsMesFlagIndex(n)) {
    f.SetYbookError(erMesFlagRange, y.FileName, y.LineIndex, "_YBOOK");
    return false;
  }
  f.MesFlags[n] = 1;
  std::vector<std::string> lines;
  if (!y.LoadScriptInto(f.DataDir + file, lines) || !TYbook::HasLabel(label, lines)) {
    f.MesFlags[n] = 0;
    return false;
  }
  return true;
}

// Probe form of "XBOOK": a missing file or scene clears the flag.
bool SetXbookProbe(TYbook& y, const std::string& flagText) {
  TGameRecord& f = *MainForm;
  const int32_t n = TYbook::StrToIntDef(flagText, -1);
  if (!TGameRecord::IsMesFlagIndex(n)) {
    f.SetYbookError(erMesFlagRange, y.FileName, y.LineIndex, "_XBOOK");
    return false;
  }
  f.XbookProbe = 1;
  f.XbookProbeFlag = n;
  f.MesFlags[n] = 1;
  return true;
}

// Sets the skip rule, loads the scene file when it is not the loaded one
// and names the scene. True when the scene may start.
bool CallXbookScene(TYbook& y, const std::string& keyword, const std::string& file,
                    const std::string& sceneId, const std::string& skipText) {
  TGameRecord& f = *MainForm;
  const std::string skip = f.ExpandFlagRef(skipText);
  if (skip == "*") {
    f.SkipAllowed = 1;
    f.SetSkipAllowed(true);
    y.SceneMesFlag = -1;
  } else if (skip == "-") {
    f.SkipAllowed = 0;
    f.ChoiceSkip = 0;
    f.SetSkipAllowed(false);
    y.SceneMesFlag = -1;
  } else {
    const int32_t n = TYbook::StrToIntDef(skip, -1);
    if (!TGameRecord::IsMesFlagIndex(n)) {
      f.SetYbookError(erMesFlagRange, y.FileName, y.LineIndex, keyword);
      return false;
    }
    if (f.MesFlags[n]) {
      f.SkipAllowed = 1;
      f.SetSkipAllowed(true);
    } else {
      f.ChoiceSkip = 0;
      f.SkipAllowed = 0;
      f.SetSkipAllowed(false);
      f.EraseIcon(0);
    }
    y.SceneMesFlag = n;
  }

  std::string path;
  bool scrambled = false;
  const bool exists = FindDataFile(f.DataDir + file, ".xml", ".xbx", path, scrambled);
  if (f.XbookProbe && !exists) {
    f.MesFlags[f.XbookProbeFlag] = 0;
    return false;
  }

  if (!y.XbookLoaded) {
    Xbook->XbookFile = "_";
    y.XbookLoaded = 1;
  }
  if (Xbook->XbookFile != path) {
    Xbook->XbookFile = path;
    try {
      std::string text;
      LoadXorTextFile(path, scrambled ? f.ScrambleKey : 0, text);
      plat::SplitTextLines(text, Xbook->SceneLines);
    } catch (...) {
      f.SetYbookError(erFileRead, Xbook->XbookFile, -1, "");
      return false;
    }
    std::string joined;
    for (const std::string& line : Xbook->SceneLines) {
      joined += line;
      joined += "\r\n";
    }
    if (!Xbook->SetSceneText(joined)) {
      f.SetYbookError(erXmlRead, Xbook->XbookFile, -1, "");
      return false;
    }
    if (!Xbook->CheckHeader()) {
      f.SetYbookError(erNotXbook, Xbook->XbookFile, -1, "");
      return false;
    }
  }
  Xbook->SceneId = sceneId;
  return true;
}

// The blocks of the stack as one text: entries 1..100, each number followed
// by one blank.
std::string BlockText(bool kinds) {
  std::string text;
  for (int32_t i = 1; i <= TLoop::kMaxBlocks; ++i) {
    text += std::to_string(kinds ? Loop->Blocks[i].BlockKind : Loop->Blocks[i].StartLine);
    text += ' ';
  }
  return text;
}

}  // namespace

void TYbook::ClearCallStack() {
  CallFiles.clear();
  CallLabels.clear();
  CallLines.clear();
  CallDepths.clear();
  CallBlockLines.clear();
  CallBlockKinds.clear();
}

// Reads FileName (unless loaded), empties the block stack and finds Label.
bool TYbook::GotoLabel() {
  if (!LoadScript()) return false;
  Loop->ResetBlocks();
  FindLabel();
  return true;
}

void TYbook::PushCall() {
  CallFiles.push_back(FileName);
  CallLabels.push_back(Label);
  CallLines.push_back(std::to_string(LineIndex));
  CallDepths.push_back(std::to_string(Loop->Depth));
  CallBlockKinds.push_back(BlockText(true));
  CallBlockLines.push_back(BlockText(false));
}

// Back to the line after the newest "YBSUB", its blocks open again; the
// file is always read anew.
bool TYbook::PopCall() {
  if (CallFiles.empty()) return false;
  FileName = CallFiles.back();
  Label = CallLabels.back();
  LineIndex = StrToIntDef(CallLines.back(), 0) + 1;
  int32_t depth = StrToIntDef(CallDepths.back(), 0);
  if (depth < 0) depth = 0;
  if (depth > TLoop::kMaxBlocks) depth = TLoop::kMaxBlocks;
  Loop->Depth = depth;
  std::vector<std::string> kinds, lines;
  SplitLine(CallBlockKinds.back(), kinds);
  SplitLine(CallBlockLines.back(), lines);
  for (int32_t i = 1; i <= TLoop::kMaxBlocks; ++i) {
    const size_t k = static_cast<size_t>(i - 1);
    Loop->Blocks[i].BlockKind = k < kinds.size() ? StrToIntDef(kinds[k], -1) : -1;
    Loop->Blocks[i].StartLine = k < lines.size() ? StrToIntDef(lines[k], -1) : -1;
  }
  CallFiles.pop_back();
  CallLabels.pop_back();
  CallLines.pop_back();
  CallDepths.pop_back();
  CallBlockKinds.pop_back();
  CallBlockLines.pop_back();
  LoadedFile = "NASI";
  return LoadScript();
}

void TYbook::StEnd() { MainForm->SetYbookError(erEnd, FileName, LineIndex, Tokens.front()); }

void TYbook::StYbook() {
  const int32_t count = static_cast<int32_t>(Tokens.size());
  if (!CheckArgCount(count, 2, Tokens.front())) return;
  // Tokens after the probe flag are ignored.
  if (count >= 4 && !ProbeYbookTarget(*this, Tokens[1], Tokens[2], Tokens[3])) {
    LineIndex += 1;
    return;
  }
  ClearCallStack();
  Jump(*this, Tokens[1], Tokens[2]);
}

void TYbook::StYbsub() {
  const int32_t count = static_cast<int32_t>(Tokens.size());
  if (!CheckArgCount(count, 2, Tokens.front())) return;
  if (count >= 4 && !ProbeYbookTarget(*this, Tokens[1], Tokens[2], Tokens[3])) {
    LineIndex += 1;
    return;
  }
  if (CallFiles.size() >= kMaxCalls) {
    // "YBSUB : 呼び出しの深さが上限の 10000 を超えました"
    MainForm->SetYbookError(erEnd, FileName, LineIndex,
                            Tokens.front() + SJ(" : 呼び出しの深さが上限の ") +
                                std::to_string(kMaxCalls) + SJ(" を超えました"));
    return;
  }
  const std::vector<std::string> target(Tokens.begin() + 1, Tokens.begin() + 3);
  PushCall();
  Jump(*this, target[0], target[1]);
}

void TYbook::StReturn() {
  if (CallFiles.empty()) {
    MainForm->SetYbookError(erEnd, FileName, LineIndex, Tokens.front());
    return;
  }
  PopCall();
}

void TYbook::StXbook() {
  TGameRecord& f = *MainForm;
  const int32_t count = static_cast<int32_t>(Tokens.size());
  if (!CheckArgCount(count, 3, Tokens.front())) return;
  f.XbookProbe = 0;
  if (count == 5 && !SetXbookProbe(*this, Tokens[4])) return;
  const bool start = CallXbookScene(*this, Tokens[0], Tokens[1], Tokens[2], Tokens[3]);
  // The line moves on also after a failed call, as the statement always did.
  LineIndex += 1;
  if (start) f.Mode = mdStartScene;
}
