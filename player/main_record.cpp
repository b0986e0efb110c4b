// The main window's side of the record: its creation and the start reset.
#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "player/main.h"
#include "player/save_data.h"

TMainForm::TMainForm(IPresenter& p, IInput& i) : TGameRecord(p), input(i) {}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::InitGameState() {
  for (auto& f : MesFlags) f = 0;
  Ybook->ResetYbook();
  InitMessageTable();
  // What a program killed while writing left in the save folder (a save
  // half made, temporary files) is settled before anything there is read.
  if (plat::DirectoryExists(SaveDir))
    plat::RecoverReplacements(plat::NativePath(SaveDir), IsSaveFolderFile);
  LoadMesFlags("MesFlag.mfg");
  CursorHidden = 0;
  CtrlSkipActive = 0;
  CtrlSkipEnabled = 0;
  CardOpen = 0;
  SaveOpen = 0;
  LoadOpen = 0;
  TrMemoOpen = 0;
  AboutOpen = 0;
  InfoOpen = 0;
  CardWasOpen = 0;
}
