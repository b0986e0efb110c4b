// Map choice: regions of the region map, steps between them by key, the
// region under the mouse, the highlighted frame and the pick.
#include <cstring>

#include "engine/game_record.h"
#include "engine/u_select.h"
#include "engine/u_xbook.h"

namespace {

// Key code that the main window ignores; the arrow keys become it.
constexpr int kIgnoredKey = 16;
// Regions below this need only be present in the map; from here to 255 each also needs its map
// flag.
constexpr int32_t kFirstLockedRegion = 200;
// Region 200 reads MesFlags[10000] and region 255 reads MesFlags[10055].
constexpr int32_t kMapFlagBase = 10000;

}  // namespace

bool IsMapRegionUnlocked(int32_t region) {
  if (region < kFirstLockedRegion || region > 255) return false;
  return MainForm->MesFlags[kMapFlagBase + region - kFirstLockedRegion] != 0;
}

void TSelect::ScanRegions(const TBitmap& map) {
  // Cleared before the test for pixels, so a map without any leaves no region selectable.
  std::memset(RegionPresent, 0, sizeof RegionPresent);
  if (!map.Bits()) return;
  const int bpp = map.BytesPerPixel();
  for (int y = 0; y < map.Height(); ++y) {
    const uint8_t* row = map.Row(y);
    for (int x = 0; x < map.Width(); ++x) RegionPresent[row[size_t(x) * bpp]] = 1;
  }
}

bool TSelect::IsSelectable(int32_t region) const {
  // The range test must come first, because region is used as an index right after it.
  if (region < 0 || region > 255 || !RegionPresent[region]) return false;
  return region < kFirstLockedRegion || IsMapRegionUnlocked(region);
}

// Region 0 is never searched; a result of 0 means that no region can be selected.
int32_t TSelect::EdgeRegion(bool forward) const {
  if (forward) {
    for (int32_t r = 1; r <= 255; ++r)
      if (IsSelectable(r)) return r;
  } else {
    for (int32_t r = 255; r >= 1; --r)
      if (IsSelectable(r)) return r;
  }
  return 0;
}

// Counting starts at current itself, hence the test for more than n: with 5, 8 and 12 selectable,
// 5 and n = 2 give 12. Running out of regions wraps to the opposite end, whatever steps are left.
// Going up, region 0 is counted too if the map holds it.
int32_t TSelect::StepRegion(int32_t current, int32_t n) const {
  if (n == 0) return current;
  int64_t count = 0;
  if (n > 0) {
    if (current > 255) return EdgeRegion(true);
    for (int32_t r = current < 0 ? 0 : current; r <= 255; ++r) {
      if (IsSelectable(r) && ++count > n) return r;
    }
    return EdgeRegion(true);
  }
  if (current < 1) return EdgeRegion(false);
  // Negated in 64 bits, because the negative of the lowest int32_t does not fit in 32.
  const int64_t steps = -static_cast<int64_t>(n);
  for (int32_t r = current > 255 ? 255 : current; r >= 1; --r) {
    if (IsSelectable(r) && ++count > steps) return r;
  }
  return EdgeRegion(false);
}

void TSelect::MapKey(int& key) {
  int32_t step;
  switch (key) {
    case VK_UP:
    case VK_NUMPAD8: step = StepUp; break;
    case VK_DOWN:
    case VK_NUMPAD2: step = StepDown; break;
    case VK_LEFT:
    case VK_NUMPAD4: step = StepLeft; break;
    case VK_RIGHT:
    case VK_NUMPAD6: step = StepRight; break;
    default: return;
  }
  // Changed before the early return below, so an arrow that moves nothing is consumed as well.
  key = kIgnoredKey;
  const int32_t r = StepRegion(Current, step);
  if (r == Current) return;
  Previous = Current;
  Current = r;
  Redraw = 1;
  if (r != 0) MainForm->PlaySystemSound(0);
  DrawMapHighlight(r);
}

void TSelect::MapMouse(int x, int y, int region) {
  if (region < 0 || region > 255) region = 0;
  // A locked region is treated like no region, so moving onto it removes the highlight and the
  // hand cursor.
  if (region >= kFirstLockedRegion && !IsMapRegionUnlocked(region)) region = 0;
  if (region == Current) return;
  Previous = Current;
  Current = region;
  Redraw = 1;
  if (region != 0) {
    MainForm->PlaySystemSound(0);
    MainForm->presenter.SetCursor(crHandPoint);
  } else {
    MainForm->presenter.SetCursor(crMap);
  }
  DrawMapHighlight(region);
}

void TSelect::DrawMapHighlight(int32_t region) {
  // Current uses 0 for no region, while RegionComposite is given -1 for it.
  const int32_t index = region == 0 ? -1 : region;
  const TBitmap& look = HighlightFromPage ? Xbook->HiddenPage() : Xbook->Cache;
  Xbook->RegionComposite(Xbook->BackBuffer, Xbook->ShownPage(), look, ChoiceMask, index);
}

void TSelect::ConfirmRegion() {
  // A region beyond the map's byte range cannot come from the map.
  if (Current > 255) return;
  // Regions below 200 pass without a flag, and 0 is stored like any other number.
  if (Current >= kFirstLockedRegion && !IsMapRegionUnlocked(Current)) return;
  TGameRecord& f = *MainForm;
  f.PlaySystemSound(1);
  if (TGameRecord::IsIntFlagIndex(TargetFlag)) f.IntFlags[TargetFlag] = Current;
  f.Mode = mdMapChosen;
}

bool TSelect::CompositeMap(TBitmap& dst, const TBitmap& src, const TBitmap& map) const {
  if (src.Width() != dst.Width() || src.Height() != dst.Height() ||
      map.Width() != dst.Width() || map.Height() != dst.Height())
    return false;
  // The loop below steps three bytes per pixel in dst and src and one in map, so other formats
  // would be misread.
  if (dst.PixelFormat() != pf24bit || src.PixelFormat() != pf24bit ||
      map.PixelFormat() != pf8bit || !dst.Bits() || !src.Bits() || !map.Bits())
    return false;
  for (int y = 0; y < dst.Height(); ++y) {
    uint8_t* d = dst.Row(y);
    const uint8_t* s = src.Row(y);
    const uint8_t* m = map.Row(y);
    for (int x = 0; x < dst.Width(); ++x) {
      // Map bytes below 200 also fail this test, so those pixels of dst stay as they were.
      if (!IsMapRegionUnlocked(m[x])) continue;
      d[x * 3] = s[x * 3];
      d[x * 3 + 1] = s[x * 3 + 1];
      d[x * 3 + 2] = s[x * 3 + 2];
    }
  }
  return true;
}
