#include "engine/u_xbook.h"

#include "engine/u_xparse.h"
#include "player/main.h"

TXbook::TXbook() {
  const int w = MainForm->ScreenWidth;
  const int h = MainForm->ScreenHeight;
  PageA = TBitmap(w, h, pf24bit);
  PageB = TBitmap(w, h, pf24bit);
  WindowImage = TBitmap(w, h, pf24bit);
  WindowMask = TBitmap(w, h, pf8bit);
  WindowLayer = TBitmap(w, h, pf24bit);
  Cache = TBitmap(w, h, pf24bit);
  BackBuffer = TBitmap(w, h, pf24bit);
  TempImage = TBitmap(w, h, pf24bit);
  TempMask = TBitmap(w, h, pf8bit);
  IconSheet = TBitmap(200, 125, pf8bit);
  IconMask = TBitmap(200, 125, pf8bit);
  InfoImage = TBitmap(10, 10, pf24bit);
}

TXbook::~TXbook() = default;

bool TXbook::FindScene(const std::string&) { return false; }
void TXbook::StepScene() {}
void TXbook::FlipPage() {}
void TXbook::CrossfadeStep() {}
void TXbook::RuleWipeStep() {}
void TXbook::WindowOpenDone() {}
void TXbook::WindowOpenStep() {}
void TXbook::WindowCloseDone() {}
void TXbook::WindowCloseStep() {}
void TXbook::HideWindowStep() {}
void TXbook::HideWindowDone() {}
void TXbook::RestoreWindowStep() {}
void TXbook::RestoreWindowDone() {}
void TXbook::SelectOpenDone() {}
void TXbook::SelectOpenWipe() {}
void TXbook::SelectCloseDone() {}
void TXbook::SelectFadeStep() {}
void TXbook::SelectCloseWipe() {}
void TXbook::SelectCloseBegin() {}
void TXbook::MapSelectDone() {}
void TXbook::MapFadeStep() {}
void TXbook::MapBlinkStep() {}
void TXbook::MapBlinkBegin() {}

bool LoadImage(const std::string& name, TBitmap& image, TBitmap* mask) {
  if (mask) return LoadPngAlphaFile(name, image, *mask);
  return LoadPngFile(name, image);
}
