// The load dialog over a damaged save folder: "category.map", "unique.map",
// "Game.ini", "u0.Lst", "u1.Lst", "g001.Sav" and "g002.Sav" from one input
// (parts separated by "%%" lines). Every node and entry is selected and
// loaded, then the dialog closes and the game restarts from what was read:
// the dialog ends closed, and a load that did not fail restarts the game
// from a save inside the save folder.
#include "engine/u_ybook.h"
#include "fuzz_support.h"

FUZZ_SANDBOX_AT_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Sandbox& s = fuzzing::TheSandbox();
  fuzzing::ResetGame(s);
  s.FillSaveFolder(data, size,
                   {"category.map", "unique.map", "Game.ini", "u0.Lst", "u1.Lst", "g001.Sav",
                    "g002.Sav"});

  TMainForm& f = s.form();
  TLoadFormLogic& load = f.LoadLogic;
  f.GameReady = 1;
  f.Mode = mdPageWait;
  f.acLoadExecute();
  if (f.ErrorCode != 0) {
    FUZZ_CHECK(!f.LoadOpen);
    return 0;
  }
  FUZZ_CHECK(f.LoadOpen);
  load.FormShow();
  const int nodes = int(std::min<size_t>(load.Nodes.size(), 8));
  for (int node = -1; node < nodes && f.ErrorCode == 0; ++node) {
    load.SelectNode(node);
    const int items = std::min(load.ListCount, 4);
    for (int k = 0; k <= items && f.ErrorCode == 0; ++k) {
      load.ItemIndex = k;
      load.ListBoxClick();
      load.CloseChecked = false;
      load.btLoadClick();
      f.InfoYesClick();
      f.InfoFormClose();
      FUZZ_CHECK(f.LoadOpen);
    }
  }
  load.btCloseClick();
  FUZZ_CHECK(!f.LoadOpen);
  if (f.ErrorCode == 0 && f.LoadChosen) {
    FUZZ_CHECK(f.Mode == mdNewGame);
    FUZZ_CHECK(f.LoadSavePath.compare(0, f.SaveDir.size(), f.SaveDir) == 0);
    s.game.RunUntilMode(mdYbook, 4);
  }
  return 0;
}
