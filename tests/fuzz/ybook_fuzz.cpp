// The YBOOK script loader and statement loop over any script: the input is
// the file "F.ybk" of the data folder (with the demo game's other files
// beside it), run from its first label line. Statements run one by one;
// a scene call counts as a scene that ended at once, a choice or a map is
// answered through the idle loop. The run ends at an error, at the return to
// the title, or after a bounded number of statements.
#include "engine/u_loop.h"
#include "engine/u_ybook.h"
#include "fuzz_support.h"

namespace {

constexpr int kStatements = 3000;
constexpr int kChoiceBursts = 40;

// The first token of the first line that starts with '#', or "#START".
std::string FirstLabel(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string t = TYbook::FirstToken(line);
    if (!t.empty() && t[0] == '#') return t;
  }
  return "#START";
}

}  // namespace

FUZZ_SANDBOX_AT_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Sandbox& s = fuzzing::TheSandbox();
  fuzzing::ResetGame(s);
  TMainForm& f = s.form();
  s.WriteData("F.ybk", fuzzing::Text(data, size));
  Ybook->ResetYbook();
  Ybook->FileName = f.DataDir + "F";
  Ybook->LoadedFile.clear();
  if (!Ybook->LoadScript()) return 0;
  Ybook->Label = FirstLabel(Ybook->Lines);
  Ybook->FindLabel();
  f.Mode = mdYbook;
  for (int n = 0; n < kStatements && f.ErrorCode == 0; ++n) {
    if (f.Mode == mdYbook) {
      Ybook->StepStatement();
    } else if (f.Mode == mdStartScene) {
      f.Mode = mdYbook;
    } else if (f.Mode >= mdSelectOpenDone && f.Mode <= mdMapChosen) {
      // A choice costs as much as the statements its bursts could have run.
      fuzzing::Play(s, mdYbook, kChoiceBursts);
      n += kChoiceBursts * 10;
      if (f.Mode != mdYbook) break;
    } else {
      break;
    }
    // The card composer and the info dialog close as the user would.
    if (f.IsDialogOpen()) f.CardOpen = f.InfoOpen = 0;
  }
  return 0;
}
