// Message window tags and the window effects: xwindow, xwindowAnime,
// <window> and </window> with their fades, and the hide and restore fades
// of a click wait.
#include <cmath>

#include "engine/game_record.h"
#include "engine/u_kotodama.h"
#include "engine/u_xbook.h"
#include "platform/clock.h"

namespace {

// Blend weight of a timed fade: elapsed / (duration / 100) * 2.55, to the
// nearest integer with halves to even, within 0..255. A fade without
// duration has its full weight at once.
uint16_t FadeWeight(uint32_t elapsed, uint32_t duration) {
  if (duration == 0) return 255;
  const long double w =
      std::nearbyint(static_cast<long double>(elapsed) / (duration / 100.0L) * 2.55L);
  if (!(w > 0)) return 0;
  return w >= 255 ? 255 : static_cast<uint16_t>(w);
}

// BackBuffer := source + ((target - source) * w >> 8). A weight of 0 gives
// the source itself.
void FadeInto(TBitmap& dst, const TBitmap& source, const TBitmap& target, uint16_t w) {
  if (w == 0)
    CopyBitmap24(dst, source);
  else
    Blend24(0, 0, dst, target, source, w);
}

// One step of a running fade: true while the effect's time has not passed,
// with the weight for now.
bool FadeRunning(uint16_t& weight) {
  const TGameRecord& f = *MainForm;
  const uint32_t elapsed = plat::Elapsed(f.EffectStart, plat::timeGetTime());
  if (elapsed >= f.EffectDuration) return false;
  weight = FadeWeight(elapsed, f.EffectDuration);
  return true;
}

void StartEffect(int32_t ms) { MainForm->StartEffect(static_cast<uint32_t>(ms)); }

}  // namespace

void TXbook::TagXwindow() {
  if (!ReadAttributes("xwindow", {"x", "y", "xx", "yy", "src"}, true, {0, 0, -1, -1, 0})) return;
  const int32_t x = AttrNum[0], y = AttrNum[1], xx = AttrNum[2], yy = AttrNum[3];
  if (x > xx || y > yy) {
    ReportError(erWindowSize, TagContext("xwindow"));
    return;
  }
  if (WindowOpen) {
    ReportError(erWindowIsOpen, TagContext("xwindow"));
    return;
  }
  if (!LoadImage(AttrText[4], WindowImage, true, WindowMask)) return;
  Koto->TextLeft = x;
  Koto->TextTop = y;
  Koto->TextRight = xx;
  Koto->TextBottom = yy;
}

void TXbook::TagXwindowAnime() {
  if (!ReadAttributes("xwindowAnime", {"openFrame", "closeFrame"}, true)) return;
  if (WindowOpen) {
    ReportError(erWindowIsOpen, TagContext("xwindowAnime"));
    return;
  }
  // A negative time would fade for weeks; it counts as no fade.
  Koto->WindowOpenTime = AttrNum[0] < 0 ? 0 : AttrNum[0];
  Koto->WindowCloseTime = AttrNum[1] < 0 ? 0 : AttrNum[1];
}

void TXbook::TagWindow() {
  if (!ReadAttributes("window", {}, false)) return;
  if (WindowOpen) {
    ReportError(erWindowIsOpen, TagContext("window"));
    return;
  }
  TGameRecord& f = *MainForm;
  ComposeMasked24(0, 0, WindowLayer, ShownPage(), WindowImage, WindowMask);
  if (Koto->WindowOpenTime <= 0 || f.IsWaitSatisfied(wkWindowOpen)) {
    f.Mode = mdWindowOpenDone;
    return;
  }
  StartEffect(Koto->WindowOpenTime);
  f.Mode = mdWindowOpen;
}

void TXbook::EndTagWindow() {
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, "</window> : " + CurrentTokenText());
    return;
  }
  const TKoto& k = *Koto;
  const char* open = k.IndentOn       ? "<indent> : "
                     : k.ColorTagOpen ? "<textColor> : "
                     : k.SpeedTagOpen ? "<textSpeed> : "
                     : k.SizeTagOpen  ? "<textSize> : "
                     : k.FaceTagOpen  ? "<textFace> : "
                                      : nullptr;
  if (open) {
    ReportError(erWindowTagsOpen, open + CurrentTokenText());
    return;
  }
  TGameRecord& f = *MainForm;
  if (k.WindowCloseTime > 0 && !f.IsWaitSatisfied(wkWindowClose)) {
    StartEffect(k.WindowCloseTime);
    f.Mode = mdWindowClose;
  } else {
    f.Mode = mdWindowCloseDone;
  }
}

void TXbook::WindowOpenStep() {
  TGameRecord& f = *MainForm;
  uint16_t w = 0;
  if (f.IsWaitSatisfied(wkWindowOpen) || !FadeRunning(w)) {
    f.Mode = mdWindowOpenDone;
    return;
  }
  FadeInto(BackBuffer, ShownPage(), WindowLayer, w);
}

void TXbook::WindowOpenDone() {
  Koto->ShowAllAtOnce = 0;
  CopyBitmap24(BackBuffer, WindowLayer);
  Koto->HomePen();
  WindowOpen = 1;
}

void TXbook::WindowCloseStep() {
  TGameRecord& f = *MainForm;
  uint16_t w = 0;
  if (f.IsWaitSatisfied(wkWindowClose) || !FadeRunning(w)) {
    f.Mode = mdWindowCloseDone;
    return;
  }
  FadeInto(BackBuffer, WindowLayer, ShownPage(), w);
}

void TXbook::WindowCloseDone() {
  CopyBitmap24(WindowLayer, ShownPage());
  CopyBitmap24(BackBuffer, WindowLayer);
  WindowOpen = 0;
}

void TXbook::HideWindowStep() {
  TGameRecord& f = *MainForm;
  uint16_t w = 0;
  if (f.IsWaitSatisfied(wkWindowHide) || !FadeRunning(w)) {
    f.Mode = mdHideWindowDone;
    return;
  }
  FadeInto(BackBuffer, TempImage, ShownPage(), w);
}

void TXbook::HideWindowDone() {
  CopyBitmap24(BackBuffer, ShownPage());
  MainForm->Mode = mdWindowHidden;
}

void TXbook::RestoreWindowStep() {
  TGameRecord& f = *MainForm;
  uint16_t w = 0;
  if (f.IsWaitSatisfied(wkWindowHide) || !FadeRunning(w)) {
    f.Mode = mdRestoreWindowDone;
    return;
  }
  FadeInto(BackBuffer, ShownPage(), TempImage, w);
}

void TXbook::RestoreWindowDone() {
  CopyBitmap24(BackBuffer, TempImage);
  MainForm->Mode = mdPageWait;
}
