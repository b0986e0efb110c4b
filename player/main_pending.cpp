// Services of the player whose full bodies live with their own units; the
// minimal forms here keep the game running until those units replace them.
#include "engine/u_xbook.h"
#include "player/main.h"

void TMainForm::ReadSaveSettings() {}

// Preparing the save and load dialogs: nothing to read yet, so nothing fails.
int32_t TMainForm::PrepareSaveForm() { return 0; }
int32_t TMainForm::PrepareLoadForm() { return 0; }

// Follow-ups of the info dialog into the save and load dialogs and the card
// composer, until those units exist. The save and load dialog stand-ins do
// the part of their work that lives in the record.
void TMainForm::DeleteSearchWord() {}
void TMainForm::LoadConfirmed() { LoadChosen = 1; }
void TMainForm::CloseSaveForm() {
  CategoryGiven = 0;
  SaveOpen = 0;
  ReopenCardForm(CardWasOpen);
  CardWasOpen = 0;
}
void TMainForm::OverwriteConfirmed() {}
void TMainForm::ReopenCardForm(bool wasOpen) {
  if (!wasOpen) return;
  CardOpen = 1;
  presenter.ShowDialog(Dialog::Card);
}
// No save file can be read yet.
bool TMainForm::ReadSaveFile(const std::string&) { return false; }
