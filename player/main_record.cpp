// The main window's side of the record: its creation and the start reset.
#include "engine/u_ybook.h"
#include "player/main.h"

TMainForm::TMainForm(IPresenter& p, IInput& i) : TGameRecord(p), input(i) {}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::InitGameState() {
  for (auto& f : MesFlags) f = 0;
  Ybook->ResetYbook();
  InitMessageTable();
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
