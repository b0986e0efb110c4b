// FreeType glyph source with GDI-like metrics for the message text renderer.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace plat {

// Shift-JIS character code: one byte (0x00..0xFF) or lead byte << 8 | trail.
// Returns 0 for an empty string; only the first character of `c` counts.
uint16_t SjisCharCode(std::string_view c);

// Unicode code point of a Shift-JIS character (code page 932), 0 when the
// code is no character. Cached per code.
char32_t SjisCharToUnicode(uint16_t sjisChar);

// One character rendered in black and white. The buffer is row-major,
// `width` x `height` bytes, 1 for ink and 0 for background; the character is
// drawn as if written at (0, 0): row 0 is the top of the character cell and
// the baseline lies `ascent` rows down. `height` is the cell height; `width`
// is the advance, widened when ink reaches past it. Ink left of the pen or
// outside the cell's rows is clipped.
struct Glyph {
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<uint8_t> bits;

  bool Ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bits[y * width + x] != 0;
  }
};

// Writes 0 into `dst` (8-bit, `stride` bytes per row, dstW x dstH) wherever
// the glyph placed at (x, y) has ink; other bytes stay as they are. Clipped.
void StampGlyph(const Glyph& glyph, uint8_t* dst, int dstW, int dstH, int stride, int x = 0,
                int y = 0);

// Fonts selected by Shift-JIS face name and GDI height, as a device context
// does. A negative height -h asks for a character height of h pixels (h
// pixels per em); a positive height h asks for a cell height of h pixels.
// Metrics follow the font's Windows ascent and descent. Faces are resolved
// through ResolveFace (fonts.h). Faces, metrics, advances and glyphs are
// cached per face and height. For one thread (the GUI thread).
class GlyphSource {
 public:
  struct Metrics {
    int height = 0;    // cell height: ascent + descent
    int ascent = 0;    // baseline distance from the cell top
    int descent = 0;
    int maxWidth = 0;  // largest character width
    int ppem = 0;      // character height (cell height less internal leading)
  };

  // Heights beyond this many pixels per em are refused.
  static constexpr int kMaxPixels = 2048;
  // Glyphs kept in the cache; the least recently rendered go first.
  static constexpr size_t kGlyphCacheSize = 2048;

  static GlyphSource& Instance();

  GlyphSource();
  ~GlyphSource();
  GlyphSource(const GlyphSource&) = delete;
  GlyphSource& operator=(const GlyphSource&) = delete;

  // Selects a face and height. False when the face cannot be loaded or the
  // height is 0 or too large; nothing is selected then, and the calls below
  // give zero metrics, zero advances and empty glyphs.
  bool Select(const std::string& sjisFace, int height);
  bool HasSelection() const { return current_ != nullptr; }

  Metrics GetMetrics() const;
  // Advance width in whole pixels (hinted, as text extents give it).
  int Advance(uint16_t sjisChar);
  // An empty string has no width and no glyph (as an empty text extent).
  int Advance(std::string_view c) { return c.empty() ? 0 : Advance(SjisCharCode(c)); }
  // The rendered character at the selected face and height. The reference
  // stays valid until the next Render call (which may evict old glyphs).
  const Glyph& Render(uint16_t sjisChar);
  const Glyph& Render(std::string_view c) { return c.empty() ? empty_ : Render(SjisCharCode(c)); }

  // Drops every cached glyph (faces, metrics and advances stay).
  void ClearGlyphCache();
  size_t CachedGlyphCount() const { return glyphCount_; }

 private:
  struct Face;
  struct SizeEntry;

  Face* LoadFace(const std::string& path, int index);
  // Loads the character into the glyph slot of the face that draws it: the
  // selected face, or another installed font at the same size for a
  // character the face lacks. Null on failure.
  void* LoadGlyph(SizeEntry& size, uint16_t sjisChar, bool render);  // FT_Face
  SizeEntry* FallbackSize(const SizeEntry& primary, char32_t code);
  void Evict();

  void* library_ = nullptr;  // FT_Library
  std::map<std::tuple<std::string, int>, std::unique_ptr<Face>> faces_;
  std::map<std::tuple<std::string, int>, std::unique_ptr<SizeEntry>> sizes_;  // name, height
  SizeEntry* current_ = nullptr;
  size_t glyphCount_ = 0;
  uint64_t clock_ = 0;
  Glyph empty_;
};

}  // namespace plat
