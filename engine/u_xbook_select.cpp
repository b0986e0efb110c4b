// The selection screen's steps (opening wipe, closing wipe and fade), the
// map choice's steps (blink and fade), the makeMapImage tag and the loader
// of region maps.
#include <algorithm>
#include <cmath>

#include "engine/game_record.h"
#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "graphics/pemlib2002.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sjis_text.h"

namespace {

// Each closing effect has its own duration in milliseconds, handed to StartEffect when its mode
// begins. The opening wipe's time is not set here; SelectOpenWipe only reads EffectDuration.
constexpr uint32_t kCloseWipeMs = 600;
constexpr uint32_t kCloseFadeMs = 600;
constexpr uint32_t kBlinkMs = 600;
constexpr uint32_t kMapFadeMs = 600;
constexpr int32_t kBlinkPhaseFrames = 4;  // a phase lasts while the count is 0..4
constexpr int32_t kAnswerTop = 384;

// Halves go to the even neighbour in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
long double RoundHalfEven(long double v) { return std::nearbyintl(v); }

void StartEffect(uint32_t ms) { MainForm->StartEffect(ms); }

// The running effect's time is up.
bool EffectOver(uint32_t& elapsed) {
  const TGameRecord& f = *MainForm;
  elapsed = plat::Elapsed(f.EffectStart, plat::timeGetTime());
  return elapsed >= f.EffectDuration;
}

// Half width of a wipe: the angle p = elapsed / (duration / 100) * 0.9
// degrees (0..90, kept as a 16-bit number), then cos(p + 270) * radius.
int32_t WipeWidth(uint32_t elapsed, uint32_t duration, int32_t radius) {
  // Without a duration the division below would be by zero; the wipe counts as fully open.
  if (duration == 0) return radius;
  // With 300 of 600 ms gone, 300 / 6 * 0.9 gives 45 degrees. cos(315) is about 0.707, so a radius
  // of 400 gives a width of 283. The width grows fast at first and slows towards the end.
  const long double a =
      RoundHalfEven(static_cast<long double>(elapsed) / (duration / 100.0L) * 0.9L);
  const uint16_t p = static_cast<uint16_t>(static_cast<int64_t>(a));
  const long double rad = (static_cast<long double>(p) + 270.0L) * 3.14159265358979323846L / 180.0L;
  return static_cast<int32_t>(RoundHalfEven(std::cos(rad) * radius));
}

// Accepts a leading slash or backslash, or a drive letter with a colon such as "C:". An empty name
// is refused before its first character is read.
bool IsAbsolutePath(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return true;
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Works without a loaded script: a null Ybook or Xbook gives empty names, and the line is then -1.
void ReportMapError(int32_t code, const std::string& syntax) {
  const std::string ybookFile = Ybook ? Ybook->FileName : std::string();
  const int32_t line = Ybook ? Ybook->LineIndex : -1;
  const std::string xbookFile = Xbook ? Xbook->XbookFile : std::string();
  const std::string scene = Xbook ? Xbook->SceneId : std::string();
  MainForm->SetScriptError(code, ybookFile, line, xbookFile, scene, syntax);
}

}  // namespace

// Loads an 8-bit picture, in which each pixel is a single byte. On any failure an error is
// reported, false is returned and bmp keeps its old content.
bool LoadImage8(const std::string& name, TBitmap& bmp) {
  TGameRecord& f = *MainForm;
  std::string path;
  bool scrambled = false;
  bool found = false;
  // Only a name without an extension is looked up in the data folder, as .bmp or .bmx; the lookup
  // also tells whether the scrambled reader is needed.
  if (!HasFileExtension(name))
    found = FindDataFile(f.DataDir + name, ".bmp", ".bmx", path, scrambled);
  if (!found) {
    // Read as given; a relative name is below the program folder.
    path = name;
    // A name that already begins with the program folder is left alone, otherwise the folder would
    // be put in front twice.
    if (!IsAbsolutePath(name) && !f.AppDir.empty() &&
        name.compare(0, f.AppDir.size(), f.AppDir) != 0)
      path = f.AppDir + name;
    // A file read as given goes through the plain reader, whatever the failed lookup left in the
    // flag.
    scrambled = false;
    found = plat::FileExists(path);
  }
  if (!found) {
    ReportMapError(erImageNotFound, SJ("<画像読み込み8> : ") + name);
    return false;
  }
  // Loaded aside, so that a picture of the wrong kind never replaces the map.
  TBitmap loaded;
  const bool ok = scrambled ? LoadXorGraphicFile(path, loaded, f.ScrambleKey)
                            : LoadGraphicFile(path, loaded);
  if (!ok) {
    ReportMapError(erImageRead, "<image8> : " + path);
    return false;
  }
  if (loaded.PixelFormat() != pf8bit) {
    ReportMapError(erMapImageColors, "<image8> : " + path);
    return false;
  }
  bmp = std::move(loaded);
  return true;
}

// ---- Selection screen ----

void TXbook::ComposeSelectPanel() {
  // The page first, so that a panel smaller than the screen leaves no
  // picture of an earlier frame around it.
  CopyBitmap24(TempImage, ShownPage());
  // TempImage now holds the finished panel. The opening wipe reveals it, and DrawChoiceCursor
  // takes clean pixels from it to erase the bar.
  ComposeMasked24(0, 0, TempImage, ShownPage(), Select->ChoiceImage, Select->ChoiceMask);
}

void TXbook::DrawChoiceCursor() {
  const int32_t p = Select->Previous;
  const int32_t c = Select->Current;
  // The old bar is erased before the new one is drawn, so the bar stays visible even when both are
  // the same choice. An index of -1 means no bar to erase or draw.
  if (p > -1) {
    const int32_t top = TSelect::BarTop(p);
    CopyRect24(0, top, TRect{0, top, 799, 400 - 30 * p}, BackBuffer, TempImage);
  }
  if (c > -1) DrawMasked24(0, TSelect::BarTop(c), BackBuffer, Select->BarImage, Select->BarMask);
}

void TXbook::SelectOpenWipe() {
  TGameRecord& f = *MainForm;
  uint32_t elapsed = 0;
  if (f.IsWaitSatisfied(wkWindowOpen) || EffectOver(elapsed)) {
    f.Mode = mdSelectOpenDone;
    return;
  }
  // Both halves grow outwards from column 400. With w = 283 the panel shows from column 117 to
  // 683.
  const int32_t w = WipeWidth(elapsed, f.EffectDuration, 400);
  CopyRect24(400 - w, 0, TRect{400 - w, 0, 400, 599}, BackBuffer, TempImage);
  CopyRect24(400, 0, TRect{400, 0, 400 + w, 599}, BackBuffer, TempImage);
}

// Copies the whole panel, so the result is complete even if the wipe was cut short or never drew
// its last columns.
void TXbook::SelectOpenDone() { CopyBitmap24(BackBuffer, TempImage); }

void TXbook::SelectCloseBegin() {
  TGameRecord& f = *MainForm;
  CopyBitmap24(BackBuffer, TempImage);
  // With a choice made, the bar is drawn again on the fresh panel and the answer box goes away.
  // With Current at -1 the box stays, and SelectCloseWipe moves it.
  if (Select->Current > -1) {
    DrawMasked24(0, TSelect::BarTop(Select->Current), BackBuffer, Select->BarImage,
                 Select->BarMask);
    f.presenter.HideAnswerBox();
  }
  if (f.IsWaitSatisfied(wkWindowClose)) {
    f.Mode = mdSelectCloseDone;
    return;
  }
  StartEffect(kCloseWipeMs);
  f.Mode = mdSelectClose;
}

void TXbook::SelectCloseWipe() {
  TGameRecord& f = *MainForm;
  if (f.IsWaitSatisfied(wkWindowClose)) {
    f.Mode = mdSelectCloseDone;
    return;
  }
  uint32_t elapsed = 0;
  // The wipe is over: the fade gets a new start time, and the picture as it now stands is kept in
  // TempImage. Fading from BackBuffer itself would blend pictures that are already blended.
  if (EffectOver(elapsed)) {
    StartEffect(kCloseFadeMs);
    CopyBitmap24(TempImage, BackBuffer);
    f.Mode = mdSelectFade;
    return;
  }
  // The radius of 450 exceeds half the screen width, so the strips from both sides meet before
  // time is up: at 417 of 600 ms the angle is 63 and w is 401.
  const int32_t w = WipeWidth(elapsed, f.EffectDuration, 450);
  const TBitmap& page = ShownPage();
  auto strips = [&](int32_t top, int32_t bottom) {
    CopyRect24(0, top, TRect{0, top, w, bottom}, BackBuffer, page);
    CopyRect24(800 - w, top, TRect{800 - w, top, 799, bottom}, BackBuffer, page);
  };
  const int32_t c = Select->Current;
  if (c == -1) {
    strips(0, 599);
    // The box rises with the wipe, from 384 at w = 0 to 234 at w = 450.
    f.presenter.MoveAnswerBox(kAnswerTop - w / 3);
  } else {
    // The band of the chosen bar is left out and stays until the fade. For choice 2 the strips
    // cover rows 0 to 265 and 320 to 599.
    strips(0, 325 - 30 * c);
    strips(380 - 30 * c, 599);
  }
}

void TXbook::SelectFadeStep() {
  TGameRecord& f = *MainForm;
  uint32_t elapsed = 0;
  if (f.IsWaitSatisfied(wkWindowClose) || EffectOver(elapsed)) {
    f.Mode = mdSelectCloseDone;
    return;
  }
  // Blends from the kept picture in TempImage towards the page, with a weight taken from the
  // elapsed time.
  Blend24(0, 0, BackBuffer, ShownPage(), TempImage, FadeWeight(elapsed, f.EffectDuration));
}

void TXbook::SelectCloseDone() {
  TGameRecord& f = *MainForm;
  CopyBitmap24(BackBuffer, ShownPage());
  // The box may still be showing here, since SelectCloseBegin hides it only when a choice was
  // made.
  f.presenter.HideAnswerBox();
  f.Mode = mdYbook;
}

// ---- Map choice ----

void TXbook::RegionComposite(TBitmap& dst, const TBitmap& normal, const TBitmap& highlight,
                             const TBitmap& map, int32_t index) const {
  // A picture of another format or without pixels leaves dst as it was, without a report.
  if (dst.PixelFormat() != pf24bit || normal.PixelFormat() != pf24bit ||
      highlight.PixelFormat() != pf24bit || !dst.Bits() || !normal.Bits() || !highlight.Bits())
    return;
  // Every picture is read at the same coordinates: only their common area
  // is composed, and a map smaller than it reads as no region.
  const int w = std::min({dst.Width(), normal.Width(), highlight.Width()});
  const int h = std::min({dst.Height(), normal.Height(), highlight.Height()});
  const bool hasMap = map.Bits() != nullptr;
  // Only the first byte of each map pixel is compared with the index; the step between pixels
  // follows the map's own format.
  const int mapBpp = hasMap ? map.BytesPerPixel() : 1;
  const int mapW = hasMap ? map.Width() : 0;
  const int mapH = hasMap ? map.Height() : 0;
  // An index outside 0..255, such as -1 for no region, matches nothing, so the normal picture is
  // copied throughout.
  const bool anyIndex = index >= 0 && index <= 255;
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst.Row(y);
    const uint8_t* n = normal.Row(y);
    const uint8_t* hl = highlight.Row(y);
    const uint8_t* m = y < mapH ? map.Row(y) : nullptr;
    // Beyond the map's last column or row no map byte is read. With w = 800 and a map 640 wide,
    // columns 640 to 799 are normal.
    const int inMap = m && anyIndex ? std::min(w, mapW) : 0;
    for (int x = 0; x < w; ++x) {
      const bool on = x < inMap && m[size_t(x) * mapBpp] == index;
      const uint8_t* s = on ? hl : n;
      d[x * 3] = s[x * 3];
      d[x * 3 + 1] = s[x * 3 + 1];
      d[x * 3 + 2] = s[x * 3 + 2];
    }
  }
}

void TXbook::TagMakeMapImage() {
  if (!ReadAttributes("makeMapImage", {"value", "src"}, true)) return;
  const int32_t value = AttrNum[0];
  if (value < 0 || value > 1) {
    ReportError(erValue1, TagContext("makeMapImage"));
    return;
  }
  if (Select->ChoiceGraphLoaded) {
    ReportError(erNoMapGraph, TagContext("makeMapImage"));
    return;
  }
  if (!LoadImage(AttrText[1], PictureImage, false, PictureMask)) return;
  // Value 0 builds the picture on the hidden page, which MapBlinkStep reads as the highlighted
  // map; value 1 builds it in Cache.
  TBitmap& target = value == 0 ? HiddenPage() : Cache;
  const bool made = Select->CompositeMap(target, PictureImage, Select->ChoiceMask);
  // Called before the result is tested, so it happens on success and failure alike.
  DropPicture();
  if (!made) ReportError(erMakeMapGraph, TagContext("makeMapImage"));
}

void TXbook::MapBlinkBegin() {
  TGameRecord& f = *MainForm;
  if (f.IsWaitSatisfied(wkWindowClose)) {
    f.Mode = mdMapDone;
    return;
  }
  StartEffect(kBlinkMs);
  // Blinking starts unlit, so the plain page is shown first.
  Select->BlinkLit = 0;
  Select->BlinkCount = 0;
  f.Mode = mdMapBlink;
}

void TXbook::MapBlinkStep() {
  TGameRecord& f = *MainForm;
  if (f.IsWaitSatisfied(wkWindowClose)) {
    f.Mode = mdMapDone;
    return;
  }
  uint32_t elapsed = 0;
  if (EffectOver(elapsed)) {
    StartEffect(kMapFadeMs);
    f.Mode = mdMapFade;
    // The fade starts from the lit region whichever phase the blink had reached, and TempImage
    // keeps that picture as its fixed starting point.
    RegionComposite(BackBuffer, ShownPage(), HiddenPage(), Select->ChoiceMask, Select->Current);
    CopyBitmap24(TempImage, BackBuffer);
    return;
  }
  if (Select->BlinkLit == 1)
    RegionComposite(BackBuffer, ShownPage(), HiddenPage(), Select->ChoiceMask, Select->Current);
  else
    CopyBitmap24(BackBuffer, ShownPage());
  // Counted after drawing, so a phase lasts five steps and a switch shows from the next step. The
  // pace depends on the step rate, while the whole blink ends by the clock.
  Select->BlinkCount += 1;
  if (Select->BlinkCount > kBlinkPhaseFrames) {
    Select->BlinkCount = 0;
    Select->BlinkLit = Select->BlinkLit ? 0 : 1;
  }
}

void TXbook::MapFadeStep() {
  TGameRecord& f = *MainForm;
  uint32_t elapsed = 0;
  if (f.IsWaitSatisfied(wkWindowClose) || EffectOver(elapsed)) {
    f.Mode = mdMapDone;
    return;
  }
  // The highlight fades out: from the lit map in TempImage to the plain page.
  Blend24(0, 0, BackBuffer, ShownPage(), TempImage, FadeWeight(elapsed, f.EffectDuration));
}

void TXbook::MapSelectDone() {
  CopyBitmap24(BackBuffer, ShownPage());
  MainForm->Mode = mdYbook;
}
