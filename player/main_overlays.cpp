// Overlays laid over the composed frame after each burst: the skip-mode
// status icons, the information image and the save icon animation.
#include "engine/u_xbook.h"
#include "player/main.h"
#include "graphics/pemlib2002.h"

namespace {

// Status icons are 20 x 20 from the top left of their cell in row 4.
constexpr int32_t kStatusIconSide = 20;

// Last save icon cycle that draws a cell, and the cycle after which the
// animation ends.
constexpr int32_t kSaveIconDrawnCycles = 20;
constexpr int32_t kSaveIconLastCycle = 50;

void CopyStatusIcon(int32_t cell, int32_t x, int32_t y) {
  const int32_t s = Xbook->IconSize;
  const TRect src{cell * s, 4 * s, cell * s + kStatusIconSide - 1, 4 * s + kStatusIconSide - 1};
  CopyRect24(x, y, src, Xbook->BackBuffer, Xbook->IconSheet);
}

}  // namespace

void TMainForm::DrawStatusIcons() {
  // Not while the window is hidden, nor on the choice and map screens.
  if (Mode >= mdHideWindow) return;
  const int32_t w = ScreenWidth, h = ScreenHeight;
  if (SkipAllowed) CopyStatusIcon(0, w - 30, h - 30);
  if (ChoiceSkip) CopyStatusIcon(1, w - 30, h - 52);
  if (ViewSkip) CopyStatusIcon(2, w - 60, h - 30);
  if (ViewSkipAll) CopyStatusIcon(3, w - 90, h - 30);
}

void TMainForm::EraseIcon(int32_t icon) {
  const bool hiding = Mode >= mdHideWindow && Mode <= mdRestoreWindowDone;
  if (Mode >= mdHideWindow && !hiding) return;
  const int32_t w = ScreenWidth, h = ScreenHeight;
  TRect area;
  switch (icon) {
    case 0: area = {w - 30, h - 52, w - 11, h - 33}; break;
    case 1: area = {w - 60, h - 30, w - 41, h - 11}; break;
    case 2: area = {w - 90, h - 30, w - 71, h - 11}; break;
    case 3: area = {0, 0, Xbook->InfoImage.Width(), Xbook->InfoImage.Height()}; break;
    default: return;
  }
  if (!hiding) {
    CopyRect24(area.Left, area.Top, area, Xbook->BackBuffer, Xbook->WindowLayer);
    return;
  }
  // The window is hidden or fading: the frame that comes back is the
  // snapshot, and the frame shown once the fade out is done the plain page.
  CopyRect24(area.Left, area.Top, area, Xbook->TempImage, Xbook->WindowLayer);
  if (Mode == mdHideWindowDone || Mode == mdWindowHidden)
    CopyRect24(area.Left, area.Top, area, Xbook->BackBuffer, Xbook->ShownPage());
}

void TMainForm::DrawInfoImage() {
  TXbook& x = *Xbook;
  if (!x.InfoOn) return;
  DrawBitmap24(0, 0, x.BackBuffer, x.InfoImage);
  x.InfoFrame += 1;
  if (x.InfoFrame > x.InfoCount) {
    // A scene's timed wait shows the window layer as the scene steps do,
    // so the image that runs out there leaves the frame as it does there.
    if (Mode == mdTimedWait) {
      const TRect area{0, 0, x.InfoImage.Width(), x.InfoImage.Height()};
      CopyRect24(0, 0, area, x.BackBuffer, x.WindowLayer);
    } else {
      EraseIcon(3);
    }
    x.InfoOn = 0;
  }
}

void TMainForm::DrawSaveIcon() {
  SaveIconFrame += 1;
  if (SaveIconFrame > 15) {
    SaveIconFrame = 0;
    SaveIconCycle += 1;
  }
  const int32_t cell = SaveIconFrame / 2;
  // The first cycle slides the icon in diagonally from (-28, -28).
  const int32_t pos = SaveIconCycle < 2 ? cell * 4 - 28 : 0;
  if (SaveIconCycle <= kSaveIconDrawnCycles) {
    const int32_t s = Xbook->IconSize;
    const TRect src{cell * s, 3 * s, cell * s + s - 1, 3 * s + s - 1};
    BlendMasked24(pos, pos, src, Xbook->BackBuffer, Xbook->WindowLayer, Xbook->IconSheet,
                  Xbook->IconMask);
  }
  // The quiet cycles draw nothing: the last cell stays until the frame is
  // composed anew.
  if (SaveIconCycle > kSaveIconLastCycle) SaveIconCycle = 0;
}
