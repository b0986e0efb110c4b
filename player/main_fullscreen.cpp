// Switching between the window and full screen.
#include "player/main.h"

void TMainForm::acAltEnterExecute() {
  if (IsDialogOpen()) return;
  FullScreen = 1 - FullScreen;
  if (!FullScreen) {
    presenter.SetFullScreen(false);
    if (!presenter.MenuBarShown()) presenter.ShowMenuBar(true);
    presenter.SetCursor(crNomal);
  } else {
    if (presenter.MenuBarShown()) presenter.ShowMenuBar(false);
    presenter.SetFullScreen(true);
  }
  presenter.CentreDialog(Dialog::TrMemo);
  DXDrawInitialize();
}

void TMainForm::DXDrawInitialize() {
  // The last 800x600 mode of 16, 24 or 32 bits in the screen's order wins.
  for (const auto& m : presenter.DisplayModes()) {
    if (m.width != 800 || m.height != 600) continue;
    if (m.bitCount == 16 || m.bitCount == 24 || m.bitCount == 32) FullScreenBitCount = m.bitCount;
  }
}
