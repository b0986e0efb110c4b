// Services of the player whose full bodies live with their own units; the
// minimal forms here keep the game running until those units replace them.
#include "engine/u_xbook.h"
#include "player/main.h"

// Follow-ups of the info dialog into the card composer, until it exists.
void TMainForm::DeleteSearchWord() {}
void TMainForm::ReopenCardForm(bool wasOpen) {
  if (!wasOpen) return;
  CardOpen = 1;
  presenter.ShowDialog(Dialog::Card);
}
