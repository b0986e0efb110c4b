/*
 * Types a message into the back buffer one character per step and supplies the same glyph drawing
 * to the choice lines. A step checks the typing pace, takes the next character, measures it in the
 * canvas font, breaks the line if needed, draws shadow and text, and moves the pen; a full page
 * switches the game to a page wait that resumes typing. Drawing goes through a cache of reduced
 * coverage, filled by rendering into one shared bitmap and counting array. SetFace has to run
 * before measuring or drawing, since the cache keys carry its face number.
 */
#include "engine/u_kotodama.h"

#include <algorithm>
#include <cstring>

#include "engine/game_record.h"
#include "engine/u_xbook.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace {

// Pen arithmetic is 32-bit and wraps, so a text rectangle or line pitch
// at the ends of the number range moves the pen instead of overflowing.
int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// 「 『 （ ＜
constexpr uint16_t kOpeningMarks[] = {0x8175, 0x8177, 0x8169, 0x8183};
// っ ッ 々 ゝ … ― 、 。 ． ， ～ ー ！ 」 』 ？ ） ＞ ぁ ぃ ぅ ぇ ぉ
// ァ ィ ゥ ェ ォ ヵ ヶ ゃ ゅ ょ ャ ュ ョ ゎ ヮ
constexpr uint16_t kLastMarginMarks[] = {
    0x82C1, 0x8362, 0x8158, 0x8154, 0x8163, 0x815C, 0x8141, 0x8142, 0x8144, 0x8143,
    0x8160, 0x815B, 0x8149, 0x8176, 0x8178, 0x8148, 0x816A, 0x8184, 0x829F, 0x82A1,
    0x82A3, 0x82A5, 0x82A7, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8395, 0x8396,
    0x82E1, 0x82E3, 0x82E5, 0x8383, 0x8385, 0x8387, 0x82EC, 0x838E};

// The exact two-byte character, or 0 for anything else.
uint16_t DoubleCode(const std::string& c) {
  if (c.size() != 2) return 0;
  return static_cast<uint16_t>(static_cast<unsigned char>(c[0]) << 8 |
                               static_cast<unsigned char>(c[1]));
}

template <size_t N>
bool InList(const uint16_t (&list)[N], const std::string& c) {
  // A one-byte or empty character gives code 0 and so belongs to neither list.
  const uint16_t code = DoubleCode(c);
  return code != 0 && std::find(std::begin(list), std::end(list), code) != std::end(list);
}

// Packs the face from bit 40, the low 16 bits of the size from bit 16 and the character code
// below. A size of -30 is stored as 0xFFE2, so its sign cannot spill into the face bits.
uint64_t Key(uint32_t face, int32_t size, const std::string& c) {
  return uint64_t{face} << 40 | uint64_t{static_cast<uint16_t>(size)} << 16 |
         plat::SjisCharCode(c);
}

// Cached coverage beyond this many bytes is dropped as a whole.
constexpr size_t kCoverageBudget = 32u << 20;

}  // namespace

TKoto::TKoto() : GlyphBitmap(kGlyphSide, kGlyphSide, pf8bit) {
  GlyphFontName = MainForm ? MainForm->MinchoFont : std::string();
  // A bitmap full of 255 matches the initial dirty extent of 0 x 0: BuildCoverage clears just that
  // extent before it renders.
  std::memset(GlyphBitmap.Bits(), 255, size_t(kGlyphSide) * kGlyphSide);
  ResetKoto();
}

TKoto::~TKoto() = default;

bool TKoto::IsOpeningMark(const std::string& c) { return InList(kOpeningMarks, c); }
bool TKoto::IsLastMarginMark(const std::string& c) { return InList(kLastMarginMarks, c); }

// Puts style, rectangle, pen and text back to their defaults. ShowAllAtOnce, the cursor position,
// the Saved fields and the glyph caches keep their values.
void TKoto::ResetKoto() {
  TextR = 0, TextG = 0, TextB = 0, TextA = 255;
  ShadowR = 33, ShadowG = 33, ShadowB = 33, ShadowA = 128;
  LinePitch = 40;
  FontHeight = -30;
  TextLeft = 0, TextTop = 0, TextRight = 600, TextBottom = 400;
  TypeSpeed = 60;
  MessageText.clear();
  IndentOn = 0;
  IndentX = 0;
  CharIndex = 1;
  FrameCounter = 1;
  DrawnInCycle = 0;
  PenX = TextLeft;
  PenY = TextTop;
  WindowOpenTime = 800;
  WindowCloseTime = 500;
  FaceMincho = 1;
  // Reads FaceMincho, so it has to follow the assignment above.
  ApplyFontChoice();
  SetCanvasFontHeight(-30);
  ColorTagOpen = SizeTagOpen = FaceTagOpen = SpeedTagOpen = 0;
  pageHasText_ = false;
}

void TKoto::HomePen() {
  PenX = IndentOn ? IndentX : TextLeft;
  PenY = TextTop;
  CursorX = PenX;
  CursorY = PenY;
  // Lets the next page take at least one character even if its first line already lies below
  // TextBottom; otherwise TypeStep would ask for a new page again and again.
  pageHasText_ = false;
}

// The pen stays where it is, so a following text continues on the same page.
void TKoto::ClearText() {
  MessageText.clear();
  CharIndex = 1;
  FrameCounter = 1;
  DrawnInCycle = 0;
}

void TKoto::NewLine() {
  PenX = IndentOn ? IndentX : TextLeft;
  PenY = Add32(PenY, LinePitch);
  CursorX = PenX;
  CursorY = PenY;
}

void TKoto::KeepCursorOnPage() {
  // Before the first character of a page, typedEndX_ and typedEndY_ still belong to an earlier
  // page and must not be used.
  if (PenY <= TextBottom || !pageHasText_) return;
  CursorX = typedEndX_;
  CursorY = typedEndY_;
}

void TKoto::NextChar(std::string& c) {
  const size_t len = MessageText.size();
  // CharIndex counts bytes from 1: a value of 4 reads at offset 3. Anything below 1 is treated as
  // the end of the text.
  const size_t i = CharIndex >= 1 ? size_t(CharIndex) - 1 : len;
  if (i >= len) {
    c.clear();
    CharIndex += 1;
    return;
  }
  // A lead byte at the very end stands alone.
  const size_t n =
      plat::IsSjisLead(static_cast<unsigned char>(MessageText[i])) && i + 1 < len ? 2 : 1;
  c.assign(MessageText, i, n);
  CharIndex += static_cast<int32_t>(n);
}

// Types one character or, when the quota of the current frame is used up, moves on to the next
// frame and clears StepOn. Once ShowAllAtOnce is set the quota is ignored, and no method of this
// class clears it again.
void TKoto::TypeStep() {
  TGameRecord& f = *MainForm;
  if (f.IsWaitSatisfied(wkText)) ShowAllAtOnce = 1;
  if (!ShowAllAtOnce) {
    // The quota grows over a cycle of 32 frames up to TypeSpeed characters. At speed 60, frame 1
    // gives p = 3 and a limit of 1, frame 2 gives p = 6 and a limit of 3, and frame 32 gives p =
    // 100 and a limit of 60.
    const int64_t p = (int64_t{FrameCounter} * 100) / 32;
    const int64_t limit = (int64_t{TypeSpeed} * p) / 100;
    if (DrawnInCycle >= limit) {
      FrameCounter += 1;
      if (FrameCounter > 32) {
        FrameCounter = 1;
        DrawnInCycle = 0;
      }
      f.StepOn = 0;
      return;
    }
  }
  // Taken before any control bytes are passed over, so a full page can rewind to exactly this
  // point.
  const int32_t start = CharIndex;
  std::string c;
  // Control bytes (a tab or a line break from a string flag) are no
  // characters: they are passed over.
  do NextChar(c);
  while (c.size() == 1 && static_cast<unsigned char>(c[0]) < 0x20);
  // The text is done with its last character, which is still typed here.
  // Only an empty text (or one that ends in control bytes) takes a step
  // with the empty character, which draws nothing.
  if (int64_t{CharIndex} > static_cast<int64_t>(MessageText.size())) f.Mode = mdXbook;

  const int32_t w = MeasureChar(c);
  const int32_t oldX = PenX, oldY = PenY;
  BreakLine(c, w);
  // BreakLine has already moved the pen at this point, so the old position has to be put back. A
  // page without text is never called full, which guarantees progress in a rectangle too low for a
  // single line.
  if (PenY > TextBottom && pageHasText_) {
    // The page is full: wait after the last typed character (a line break
    // may have left the pen below it), then type this character at the top
    // of the next page.
    CharIndex = start;
    PenX = oldX;
    PenY = oldY;
    CursorX = typedEndX_;
    CursorY = typedEndY_;
  } else {
    const bool drawn = !c.empty();
    if (drawn) {
      DrawTextChar(c);
      pageHasText_ = true;
    }
    PenX = Add32(PenX, w);
    CursorX = PenX;
    CursorY = PenY;
    if (drawn) typedEndX_ = PenX, typedEndY_ = PenY;
    DrawnInCycle += 1;
    // The end of a text never waits on a page without text.
    if (PenY <= TextBottom || c.empty()) return;
  }
  f.CursorFrame = 100;
  f.WaitFrames = 0;
  f.ResumeMode = mdTyping;
  f.PageWaitStyle = 1;
  // Replaces the mdXbook that the last character may have set above. When typing resumes with the
  // text used up, one step with the empty character sets mdXbook again.
  f.Mode = mdPageWait;
  f.StepOn = 0;
}

// Three margins apply in turn, each to the pen as the previous test left it. With TextRight 600,
// height 30 and width 30, an opening mark moves down once PenX exceeds 510, so that it does not
// end a line; an ordinary character does so beyond 540; a mark that may hang in the last margin
// stays up to 570. The sums are 64-bit, so extreme rectangles do not overflow.
void TKoto::BreakLine(const std::string& c, int32_t w) {
  const int32_t h = FontHeight < 0 ? -FontHeight : FontHeight;
  const auto over = [&](int64_t limit) { return int64_t{PenX} + w > limit; };
  if (over(int64_t{TextRight} - 2 * int64_t{h}) && IsOpeningMark(c)) NewLine();
  if (over(int64_t{TextRight} - h) && !IsLastMarginMark(c)) NewLine();
  if (over(TextRight)) NewLine();
}

void TKoto::DrawTextChar(const std::string& c) {
  TBitmap& dst = Xbook->BackBuffer;
  // The shadow goes first so that the text covers it. The casts keep the low 8 bits of a colour
  // value, so 256 becomes 0.
  DrawGlyph(c, Add32(PenX, 2), Add32(PenY, 1), FontHeight, dst, uint8_t(ShadowR), uint8_t(ShadowG),
            uint8_t(ShadowB), uint8_t(ShadowA));
  DrawGlyph(c, PenX, PenY, FontHeight, dst, uint8_t(TextR), uint8_t(TextG), uint8_t(TextB),
            uint8_t(TextA));
}

void TKoto::ClearCoverage() { std::memset(Coverage, 0, sizeof Coverage); }

void TKoto::ClearGlyphBitmap() {
  std::memset(GlyphBitmap.Bits(), 255, GlyphBitmap.Stride() * size_t(GlyphBitmap.Height()));
  dirtyW_ = dirtyH_ = 0;
}

// A face keeps its number for the life of the object, because names are only appended. Cached
// entries of a face therefore become usable again when the text switches back to it.
uint32_t TKoto::FaceId(const std::string& name) {
  for (size_t i = 0; i < faceNames_.size(); ++i)
    if (faceNames_[i] == name) return static_cast<uint32_t>(i);
  faceNames_.push_back(name);
  return static_cast<uint32_t>(faceNames_.size() - 1);
}

void TKoto::SetFace(const std::string& faceName) {
  GlyphFontName = faceName;
  CanvasFontName = faceName;
  glyphFace_ = canvasFace_ = FaceId(faceName);
}

void TKoto::ApplyFontChoice() {
  if (!MainForm) {
    SetFace(GlyphFontName);
    return;
  }
  // Any value other than exactly 1 selects the second font.
  SetFace(FaceMincho == 1 ? MainForm->MinchoFont : MainForm->GothicFont);
}

void TKoto::SetCanvasFontHeight(int32_t height) { CanvasFontHeight = height; }

int32_t TKoto::CharAdvance(const std::string& c, const std::string& face, int32_t height) {
  plat::GlyphSource& src = plat::GlyphSource::Instance();
  if (!src.Select(face, height)) return 0;
  return src.Advance(c);
}

// The key holds the face number, height and character, nothing else. If a font name comes to stand
// for different glyphs, ClearGlyphCache has to be called.
int32_t TKoto::MeasureChar(const std::string& c) {
  if (c.empty()) return 0;
  const uint64_t key = Key(canvasFace_, CanvasFontHeight, c);
  auto it = widths_.find(key);
  if (it != widths_.end()) return it->second;
  const int32_t w = CharAdvance(c, CanvasFontName, CanvasFontHeight);
  widths_.emplace(key, w);
  return w;
}

int32_t TKoto::FontCell(int32_t size) {
  plat::GlyphSource& src = plat::GlyphSource::Instance();
  // A cell of 0 turns into n = -1 in BuildCoverage, and DrawGlyph then draws nothing.
  if (!src.Select(GlyphFontName, size)) return 0;
  const plat::GlyphSource::Metrics m = src.GetMetrics();
  return std::max(m.height, m.maxWidth);
}

void TKoto::RenderLarge(const std::string& c, int32_t size4, int& width, int& height) {
  width = height = 0;
  plat::GlyphSource& src = plat::GlyphSource::Instance();
  if (!src.Select(GlyphFontName, size4)) return;
  const plat::Glyph& g = src.Render(c);
  plat::StampGlyph(g, GlyphBitmap.Bits(), GlyphBitmap.Width(), GlyphBitmap.Height(),
                   static_cast<int>(GlyphBitmap.Stride()));
  // BuildCoverage uses this extent as loop bounds and as the area to clear next time, so it must
  // not exceed the bitmap.
  width = std::min(g.width, GlyphBitmap.Width());
  height = std::min(g.height, GlyphBitmap.Height());
}

// Renders the character at four times its size and counts inked samples per 4 x 4 block: the
// sample at x = 13, y = 6 adds to Coverage[1][3]. Just the box around the inked pixels is copied
// to the result. The bitmap and Coverage are scratch space, overwritten by each call.
void TKoto::BuildCoverage(const std::string& c, int32_t size, CellCoverage& out) {
  const uint64_t cellKey = Key(glyphFace_, size, std::string());
  int32_t cell;
  auto it = cells_.find(cellKey);
  if (it != cells_.end()) {
    cell = it->second;
  } else {
    cell = FontCell(size);
    cells_.emplace(cellKey, cell);
  }
  // Keeps 4 * cell within the 512 pixels of the bitmap and the indexes within Coverage.
  cell = std::min(cell, kMaxCell);
  const int32_t n = cell - 1;
  out = CellCoverage();
  out.n = n;
  if (n < 0) return;

  ClearCoverage();
  // Only the part that the last character inked needs clearing.
  for (int y = 0; y < dirtyH_; ++y) std::memset(GlyphBitmap.Row(y), 255, size_t(dirtyW_));
  int w = 0, h = 0;
  RenderLarge(c, 4 * std::max(size, -kMaxCell), w, h);
  dirtyW_ = std::max(w, 0);
  dirtyH_ = std::max(h, 0);

  const int side = 4 * cell;  // <= 512
  int x0 = cell, y0 = cell, x1 = -1, y1 = -1;
  // The last block may reach up to three rows below dirtyH_; these are still inside the bitmap and
  // blank, so they add nothing.
  for (int j = 0; j < cell && 4 * j < dirtyH_; ++j) {
    for (int sub = 0; sub < 4; ++sub) {
      const uint8_t* row = GlyphBitmap.Row(4 * j + sub);
      const int cols = std::min(dirtyW_, side);
      for (int x = 0; x < cols; ++x)
        if (row[x] < 255) ++Coverage[j][x >> 2];
    }
    for (int i = 0; i < cell; ++i) {
      if (Coverage[j][i] == 0) continue;
      x0 = std::min(x0, i), x1 = std::max(x1, i);
      y0 = std::min(y0, j), y1 = std::max(y1, j);
    }
  }
  // A blank character keeps an empty counts vector and is cached like the others, so it is not
  // rendered again.
  if (x1 < 0) return;
  out.x0 = x0, out.y0 = y0, out.x1 = x1, out.y1 = y1;
  const int bw = x1 - x0 + 1;
  out.counts.resize(size_t(bw) * (y1 - y0 + 1));
  // A block has 16 samples, so a count fits a byte and can index the 17 weights in DrawGlyph.
  for (int j = y0; j <= y1; ++j)
    for (int i = x0; i <= x1; ++i)
      out.counts[size_t(j - y0) * bw + (i - x0)] = static_cast<uint8_t>(Coverage[j][i]);
}

// The returned reference survives later insertions into the map, but not the clearing below or
// ClearGlyphCache, so use it before asking for another character.
const TKoto::CellCoverage& TKoto::CoverageFor(const std::string& c, int32_t size) {
  const uint64_t key = Key(glyphFace_, size, c);
  auto it = coverage_.find(key);
  if (it != coverage_.end()) return it->second;
  // Checked before the new entry is built, so the total may pass the budget by one entry until the
  // next miss.
  if (coverageBytes_ > kCoverageBudget) {
    coverage_.clear();
    coverageBytes_ = 0;
  }
  CellCoverage& entry = coverage_[key];
  BuildCoverage(c, size, entry);
  coverageBytes_ += entry.counts.size() + sizeof(CellCoverage) + 32;
  return entry;
}

void TKoto::DrawGlyph(const std::string& c, int32_t x, int32_t y, int32_t size, TBitmap& dst,
                      uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
  // Only negative sizes are drawn; those below -128 are drawn as -128, which also makes them share
  // one cache entry.
  if (size >= 0 || c.empty()) return;
  if (size < -kMaxCell) size = -kMaxCell;
  const CellCoverage& cov = CoverageFor(c, size);
  if (cov.n < 0 || dst.PixelFormat() != pf24bit) return;

  // The cell placed at (x, y), intersected with dst; an intersection without
  // area draws nothing.
  const int64_t l = std::max<int64_t>(x, 0), t = std::max<int64_t>(y, 0);
  const int64_t rr = std::min<int64_t>(int64_t{x} + cov.n, dst.Width() - 1);
  const int64_t bb = std::min<int64_t>(int64_t{y} + cov.n, dst.Height() - 1);
  // Both edges are inclusive, yet a strip one pixel wide or high is skipped: in a bitmap 640 wide,
  // x = 638 can draw and x = 639 cannot.
  if (!(l < rr) || !(t < bb)) return;
  if (cov.counts.empty()) return;
  // Only the inked box of the cell changes anything.
  const int64_t il = std::max<int64_t>(l, int64_t{x} + cov.x0);
  const int64_t ir = std::min<int64_t>(rr, int64_t{x} + cov.x1);
  const int64_t it = std::max<int64_t>(t, int64_t{y} + cov.y0);
  const int64_t ib = std::min<int64_t>(bb, int64_t{y} + cov.y1);
  if (il > ir || it > ib) return;

  int32_t weight[17];
  // Full ink gives (255 * alpha) / 256, which is 254 for alpha 255 and 127 for alpha 128. The
  // weight stays below 256, so the blend cannot leave the range 0 to 255; white on black at weight
  // 254 ends at 253.
  for (int k = 0; k <= 16; ++k) weight[k] = k == 0 ? 0 : ((16 * k - 1) * int32_t{alpha}) / 256;
  const int32_t tb = b, tg = g, tr = r;
  const int bw = cov.x1 - cov.x0 + 1;
  for (int64_t Y = it; Y <= ib; ++Y) {
    const uint8_t* k = cov.counts.data() + size_t(Y - y - cov.y0) * bw + (il - x - cov.x0);
    uint8_t* d = dst.Row(static_cast<int>(Y)) + il * 3;
    for (int64_t X = il; X <= ir; ++X, d += 3, ++k) {
      const int32_t wt = weight[*k];
      if (wt == 0) continue;
      // Bytes lie in the order blue, green, red. The difference may be negative, hence the signed
      // arithmetic.
      d[0] = static_cast<uint8_t>(d[0] + (((tb - d[0]) * wt) >> 8));
      d[1] = static_cast<uint8_t>(d[1] + (((tg - d[1]) * wt) >> 8));
      d[2] = static_cast<uint8_t>(d[2] + (((tr - d[2]) * wt) >> 8));
    }
  }
}

// Each character advances by a fixed 28 pixels, whether it has one byte or two. The tint comes
// last because it blends over the white, one pixel to the right.
void TKoto::DrawString(TBitmap& dst, const std::string& text, int32_t x, int32_t y) {
  size_t i = 0;
  std::string c;
  while (i < text.size()) {
    const size_t n =
        plat::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    c.assign(text, i, n);
    i += n;
    DrawGlyph(c, x + 2, y + 1, -25, dst, 33, 33, 33, 128);
    DrawGlyph(c, x, y, -25, dst, 255, 255, 255, 255);
    DrawGlyph(c, x + 1, y, -25, dst, 255, 255, 100, 128);
    x += 28;
  }
}

// True for an empty text, false if a lead byte ends the text. The second byte of a pair is not
// examined.
bool TKoto::IsAllDoubleByte(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (!plat::IsSjisLead(static_cast<unsigned char>(text[i])) || i + 1 >= text.size())
      return false;
    i += 2;
  }
  return true;
}

// The face names stay, so glyphFace_ and canvasFace_ remain valid.
void TKoto::ClearGlyphCache() {
  coverage_.clear();
  coverageBytes_ = 0;
  widths_.clear();
  cells_.clear();
}
