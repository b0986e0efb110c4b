// Switching between the window and full screen.
#include <cstdio>

#include "platform/sjis_text.h"
#include "player/main.h"

namespace {

// Back to the window: the menu bar and the pointer shown, in the shape of
// what it rests on (the hand over a highlighted choice or region).
void AttachWindowParts(TMainForm& f) {
  if (!f.presenter.MenuBarShown()) f.presenter.ShowMenuBar(true);
  f.presenter.SetCursor(f.RestingCursor());
}

}  // namespace

void TMainForm::acAltEnterExecute() {
  if (IsDialogOpen()) return;
  SwitchFullScreen(false);
}

void TMainForm::FollowWindowFullScreen(bool on) {
  if (on == (FullScreen != 0)) return;
  SwitchFullScreen(true);
}

void TMainForm::SwitchFullScreen(bool byDesktop) {
  FullScreen = 1 - FullScreen;
  bool refused = false;
  if (!FullScreen) {
    presenter.SetFullScreen(false);
    AttachWindowParts(*this);
  } else {
    if (presenter.MenuBarShown()) presenter.ShowMenuBar(false);
    if (!presenter.SetFullScreen(true)) {
      // A screen that cannot show the whole frame keeps the window; one
      // that the desktop made full screen goes back.
      FullScreen = 0;
      if (byDesktop) presenter.SetFullScreen(false);
      AttachWindowParts(*this);
      refused = true;
    }
  }
  presenter.CentreDialog(Dialog::TrMemo);
  DXDrawInitialize();
  if (refused) {
    char mode[48];
    std::snprintf(mode, sizeof mode, " (%dx%d %dbit)", 800, 600, int(FullScreenBitCount));
    presenter.MessageBox(IPresenter::BoxKind::Error,
                         SJ("ディスプレイモードを変更できません") + mode,
                         IPresenter::BoxButtons::Ok);
  }
}

void TMainForm::DXDrawInitialize() {
  // The last 800x600 mode of 16, 24 or 32 bits in the screen's order wins.
  for (const auto& m : presenter.DisplayModes()) {
    if (m.width != 800 || m.height != 600) continue;
    if (m.bitCount == 16 || m.bitCount == 24 || m.bitCount == 32) FullScreenBitCount = m.bitCount;
  }
}
