/*
 * Turns Shift-JIS characters into one-byte-per-pixel glyphs with FreeType. Select must come first:
 * it resolves a face name and height to a cached size and makes it current, and GetMetrics,
 * Advance and Render then work on that size. LoadGlyph maps the character to Unicode and borrows a
 * glyph from another font when the face has none. Faces are shared between sizes, so a size is
 * activated before each load. None of the GlyphSource methods here takes a lock, so calls must not
 * overlap.
 */
#include "platform/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/fonts.h"
#include "platform/sjis.h"

namespace plat {

// Packs the first character into one code, lead byte high: bytes 0x82 0xA0 give 0x82A0. Empty
// input gives 0, and a lead byte without its trail byte is returned alone, which SjisCharToUnicode
// maps to 0.
uint16_t SjisCharCode(std::string_view c) {
  if (c.empty()) return 0;
  const auto lead = static_cast<unsigned char>(c[0]);
  if (IsSjisLead(lead) && c.size() >= 2)
    return static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(c[1]));
  return lead;
}

// Converts through iconv once per code and remembers the answer in a table indexed by the code; 0
// means no mapping. For example, 0x82A0 is sent as bytes 82 A0, comes back as 42 30 00 00 and is
// stored as U+3042.
char32_t SjisCharToUnicode(uint16_t sjisChar) {
  constexpr char32_t kUnknown = 0xFFFFFFFF;
  static std::vector<char32_t> table(0x10000, kUnknown);
  static iconv_t cd = iconv_open("UTF-32LE", "CP932");
  static std::mutex mutex;
  // Guards the table as well as the converter, whose state is shared between calls.
  std::lock_guard lock(mutex);
  char32_t& slot = table[sjisChar];
  if (slot != kUnknown) return slot;
  // Set before the checks so that each early return leaves the failure cached as 0.
  slot = 0;
  if (cd == reinterpret_cast<iconv_t>(-1)) return slot;

  char in[2];
  size_t inLen = 0;
  if (sjisChar > 0xFF) {
    if (!IsSjisLead(static_cast<unsigned char>(sjisChar >> 8))) return slot;
    in[0] = static_cast<char>(sjisChar >> 8);
    in[1] = static_cast<char>(sjisChar & 0xFF);
    inLen = 2;
  } else {
    if (IsSjisLead(static_cast<unsigned char>(sjisChar))) return slot;
    in[0] = static_cast<char>(sjisChar);
    inLen = 1;
  }
  unsigned char out[8] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  // Resets the converter, so an earlier failed conversion cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const size_t r = iconv(cd, &inPtr, &inLen, &outPtr, &outLeft);
  // Exactly one UTF-32 unit is accepted, that is, four bytes with no input left over.
  if (r == static_cast<size_t>(-1) || inLen != 0 || sizeof out - outLeft != 4) return slot;
  slot = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  return slot;
}

// Clips the glyph to the target and writes 0 where it has ink, leaving other pixels alone. With x
// = -3, glyph width 10 and dstW 5, gx runs from 3 to 7 and fills columns 0 to 4.
void StampGlyph(const Glyph& glyph, uint8_t* dst, int dstW, int dstH, int stride, int x, int y) {
  const int y0 = std::max(0, -y), y1 = std::min(glyph.height, dstH - y);
  const int x0 = std::max(0, -x), x1 = std::min(glyph.width, dstW - x);
  for (int gy = y0; gy < y1; ++gy) {
    const uint8_t* src = glyph.bits.data() + static_cast<size_t>(gy) * glyph.width;
    uint8_t* row = dst + static_cast<ptrdiff_t>(gy + y) * stride + x;
    for (int gx = x0; gx < x1; ++gx)
      if (src[gx]) row[gx] = 0;
  }
}

// Font files are read, not mapped: a mapped font file counts every page
// around each glyph looked up as the program's memory, and a CJK font's
// glyphs lie scattered over megabytes.
struct GlyphSource::Face {
  FT_Face face = nullptr;
  // FreeType keeps a pointer to this record while the face is open, so a Face must not move in
  // memory; faces_ holds it by pointer.
  FT_StreamRec stream{};
  int fd = -1;
  int winAscent = 0;  // font units
  int winDescent = 0;
  int maxWidth = 0;
  ~Face() {
    // The face goes first because its stream still refers to the descriptor.
    if (face) FT_Done_Face(face);
    if (fd >= 0) close(fd);
  }
};

namespace {

// A zero count is a seek, which a positioned read never fails.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                           unsigned long count) {
  const int fd = static_cast<int>(stream->descriptor.value);
  unsigned long done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, buffer + done, count - done, off_t(offset + done));
    // An interrupted read is retried; end of file or a real error ends the loop and returns a
    // short count.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<unsigned long>(n);
  }
  return done;
}

// Does nothing because ~Face closes the descriptor, also after a failed FT_Open_Face.
void CloseFontFile(FT_Stream) {}

}  // namespace

struct GlyphSource::SizeEntry {
  struct Cached {
    std::unique_ptr<Glyph> glyph;
    uint64_t lastUse = 0;
  };
  Face* face = nullptr;
  FT_Size size = nullptr;  // owned by the face
  Metrics metrics;
  bool serif = false;  // the style a stand-in font for a missing character takes
  std::unordered_map<uint16_t, int> advances;
  std::unordered_map<uint16_t, Cached> glyphs;
};

namespace {

// round(value * ppem / upem), halves up, for non-negative values.
int Scale(long value, int ppem, int upem) {
  if (value <= 0 || upem <= 0) return 0;
  return static_cast<int>((static_cast<int64_t>(value) * ppem * 2 + upem) / (2 * int64_t{upem}));
}

}  // namespace

GlyphSource& GlyphSource::Instance() {
  static GlyphSource source;
  return source;
}

GlyphSource::GlyphSource() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

GlyphSource::~GlyphSource() {
  // Size entries point to their faces, so they go first; the faces in turn must be gone before the
  // library is.
  sizes_.clear();
  faces_.clear();  // frees the sizes with their faces
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Returns a face owned by faces_, or null. Only usable faces are stored, so a failed file is tried
// again on the next call; the unique_ptr cleans up on each early return.
GlyphSource::Face* GlyphSource::LoadFace(const std::string& path, int index) {
  auto key = std::make_tuple(path, index);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second.get();
  if (!library_) return nullptr;

  auto face = std::make_unique<Face>();
  face->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (face->fd < 0) return nullptr;
  const off_t size = lseek(face->fd, 0, SEEK_END);
  if (size <= 0) return nullptr;
  face->stream.size = static_cast<unsigned long>(size);
  face->stream.descriptor.value = face->fd;
  face->stream.read = ReadFontFile;
  face->stream.close = CloseFontFile;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &face->stream;
  if (FT_Open_Face(static_cast<FT_Library>(library_), &args, index, &face->face) != 0) {
    face->face = nullptr;
    return nullptr;
  }
  FT_Face f = face->face;
  if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) return nullptr;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF. Without usable Windows metrics the
  // general ascender and descender serve, and after them the bounding box. Descenders are negative
  // in font units, hence the sign change.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    face->winAscent = os2->usWinAscent;
    face->winDescent = os2->usWinDescent;
  } else {
    face->winAscent = std::max<int>(0, f->ascender);
    face->winDescent = std::max<int>(0, -f->descender);
  }
  if (face->winAscent + face->winDescent <= 0) {
    face->winAscent = std::max<int>(0, f->bbox.yMax);
    face->winDescent = std::max<int>(0, -f->bbox.yMin);
  }
  if (face->winAscent + face->winDescent <= 0) return nullptr;
  face->maxWidth = std::max<int>(f->max_advance_width, f->bbox.xMax - f->bbox.xMin);
  Face* raw = face.get();
  faces_.emplace(std::move(key), std::move(face));
  return raw;
}

bool GlyphSource::Select(const std::string& sjisFace, int height) {
  // Cleared first, so after a failed Select no earlier size stays in use: Advance gives 0 and
  // Render the empty glyph.
  current_ = nullptr;
  if (height == 0) return false;
  auto key = std::make_tuple(sjisFace, height);
  auto it = sizes_.find(key);
  if (it != sizes_.end()) {
    current_ = it->second.get();
    return true;
  }

  std::optional<FontFile> file = ResolveFace(sjisFace);
  if (!file) return false;
  Face* face = LoadFace(file->path, file->index);
  if (!face) return false;

  const int upem = face->face->units_per_EM;
  const long cellUnits = long{face->winAscent} + face->winDescent;
  int ppem = 0;
  if (height < 0) {
    // Clamping before the negation keeps the most negative int from overflowing; the result is
    // then refused below.
    ppem = height < -kMaxPixels ? kMaxPixels + 1 : -height;
  } else {
    // A positive height is the whole cell, a negative one the em size. With 1000 units per em,
    // ascent 900 and descent 300, height 16 gives 16000 / 1200, or 13 ppem; ascent 12 and descent
    // 4 then add up to 16 again.
    ppem = std::max(1, Scale(height * long{upem}, 1, static_cast<int>(cellUnits)));
  }
  if (ppem > kMaxPixels) return false;

  auto entry = std::make_unique<SizeEntry>();
  entry->face = face;
  if (FT_New_Size(face->face, &entry->size) != 0) return false;
  // FT_Set_Pixel_Sizes changes the active size of the face, so the new one must be activated or
  // another entry's size would be altered.
  FT_Activate_Size(entry->size);
  if (FT_Set_Pixel_Sizes(face->face, 0, ppem) != 0) {
    FT_Done_Size(entry->size);
    return false;
  }
  entry->serif = IsMinchoLikeName(sjisFace) || IsMinchoLikeName(Utf8ToSjis(file->family));
  Metrics& m = entry->metrics;
  m.ppem = ppem;
  m.ascent = Scale(face->winAscent, ppem, upem);
  m.descent = Scale(face->winDescent, ppem, upem);
  m.height = m.ascent + m.descent;
  m.maxWidth = Scale(face->maxWidth, ppem, upem);

  current_ = entry.get();
  sizes_.emplace(std::move(key), std::move(entry));
  return true;
}

GlyphSource::Metrics GlyphSource::GetMetrics() const {
  return current_ ? current_->metrics : Metrics{};
}

// Finds or creates a size in another font that has the character, at the primary's ppem. It copies
// the primary's metrics, so borrowed glyphs share its baseline and cell height. Null means that no
// other usable font was found.
GlyphSource::SizeEntry* GlyphSource::FallbackSize(const SizeEntry& primary, char32_t code) {
  std::optional<FontFile> file = FindCoveringFont(code, primary.serif);
  if (!file) return nullptr;
  // Keyed apart from the face names that Select keys its sizes by.
  auto key = std::make_tuple("\x01" + file->path + "#" + std::to_string(file->index),
                             -primary.metrics.ppem);
  auto it = sizes_.find(key);
  if (it != sizes_.end()) return it->second.get();
  Face* face = LoadFace(file->path, file->index);
  if (!face || face == primary.face) return nullptr;
  auto entry = std::make_unique<SizeEntry>();
  entry->face = face;
  if (FT_New_Size(face->face, &entry->size) != 0) return nullptr;
  FT_Activate_Size(entry->size);
  if (FT_Set_Pixel_Sizes(face->face, 0, primary.metrics.ppem) != 0) {
    FT_Done_Size(entry->size);
    return nullptr;
  }
  entry->metrics = primary.metrics;
  entry->serif = primary.serif;
  SizeEntry* raw = entry.get();
  sizes_.emplace(std::move(key), std::move(entry));
  return raw;
}

// Returns the FT_Face whose glyph slot holds the result, or null. The next load on that face
// overwrites the slot, so callers read it at once. An unmapped or uncovered character loads index
// 0, the face's missing-glyph shape.
void* GlyphSource::LoadGlyph(SizeEntry& size, uint16_t sjisChar, bool render) {
  const char32_t code = SjisCharToUnicode(sjisChar);
  SizeEntry* use = &size;
  FT_UInt index = code ? FT_Get_Char_Index(size.face->face, code) : 0;
  if (code && index == 0) {
    if (SizeEntry* other = FallbackSize(size, code)) {
      use = other;
      index = FT_Get_Char_Index(other->face->face, code);
    }
  }
  FT_Face f = use->face->face;
  FT_Activate_Size(use->size);
  if (FT_Load_Glyph(f, index, FT_LOAD_TARGET_MONO) != 0) return nullptr;
  // Embedded bitmaps arrive already drawn; only outlines need rendering.
  if (render && f->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(f->glyph, FT_RENDER_MODE_MONO) != 0)
    return nullptr;
  return f;
}

int GlyphSource::Advance(uint16_t sjisChar) {
  if (!current_) return 0;
  auto it = current_->advances.find(sjisChar);
  if (it != current_->advances.end()) return it->second;
  int advance = 0;
  if (auto* f = static_cast<FT_Face>(LoadGlyph(*current_, sjisChar, false)))
    advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
  current_->advances.emplace(sjisChar, advance);
  return advance;
}

// The returned reference lasts until the glyph is evicted by a later Render or dropped by
// ClearGlyphCache.
const Glyph& GlyphSource::Render(uint16_t sjisChar) {
  if (!current_) return empty_;
  SizeEntry& size = *current_;
  auto it = size.glyphs.find(sjisChar);
  if (it != size.glyphs.end()) {
    it->second.lastUse = ++clock_;
    return *it->second.glyph;
  }
  // Evicting before the new glyph is stored keeps it from being dropped at once.
  if (glyphCount_ >= kGlyphCacheSize) Evict();

  auto glyph = std::make_unique<Glyph>();
  glyph->height = size.metrics.height;
  if (auto* f = static_cast<FT_Face>(LoadGlyph(size, sjisChar, true))) {
    FT_GlyphSlot slot = f->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const int left = slot->bitmap_left;
    // The baseline lies ascent rows below the cell top: ascent 12 and bitmap_top 10 put the first
    // bitmap row at row 2.
    const int top = size.metrics.ascent - slot->bitmap_top;
    // Widened where ink passes the advance: advance 8, left 1 and bitmap width 9 give 10. Ink left
    // of column 0 is cut off.
    glyph->width = std::max({glyph->advance, left + static_cast<int>(bm.width), 0});
    glyph->bits.assign(static_cast<size_t>(glyph->width) * glyph->height, 0);
    const int pitch = bm.pitch;
    const unsigned char* first =
        pitch < 0 ? bm.buffer - static_cast<ptrdiff_t>(pitch) * (bm.rows ? bm.rows - 1 : 0)
                  : bm.buffer;
    for (int r = 0; r < static_cast<int>(bm.rows) && first; ++r) {
      const int y = top + r;
      if (y < 0 || y >= glyph->height) continue;
      const unsigned char* src = first + static_cast<ptrdiff_t>(r) * pitch;
      uint8_t* dst = glyph->bits.data() + static_cast<size_t>(y) * glyph->width;
      for (int c = 0; c < static_cast<int>(bm.width); ++c) {
        const int x = left + c;
        if (x < 0 || x >= glyph->width) continue;
        bool ink = false;
        switch (bm.pixel_mode) {
          // Pixels are packed with the leftmost in the high bit: column 10 is byte 1, mask 0x20.
          case FT_PIXEL_MODE_MONO: ink = (src[c >> 3] & (0x80 >> (c & 7))) != 0; break;
          case FT_PIXEL_MODE_GRAY: ink = src[c] >= 128; break;
          case FT_PIXEL_MODE_BGRA: ink = src[c * 4 + 3] >= 128; break;
          default: ink = false; break;
        }
        if (ink) dst[x] = 1;
      }
    }
  } else {
    glyph->bits.clear();  // width 0: nothing to draw
  }
  size.advances.emplace(sjisChar, glyph->advance);
  auto& cached = size.glyphs[sjisChar];
  cached.glyph = std::move(glyph);
  cached.lastUse = ++clock_;
  ++glyphCount_;
  return *cached.glyph;
}

void GlyphSource::Evict() {
  // Drop the older half of the cached glyphs.
  std::vector<uint64_t> stamps;
  stamps.reserve(glyphCount_);
  for (auto& [key, size] : sizes_)
    for (auto& [code, cached] : size->glyphs) stamps.push_back(cached.lastUse);
  if (stamps.empty()) return;
  auto mid = stamps.begin() + stamps.size() / 2;
  std::nth_element(stamps.begin(), mid, stamps.end());
  // Each use takes a new stamp, so stamps are distinct. Of 3, 7, 9 and 12 the cut is 9, and 3 and
  // 7 are dropped, whichever size they belong to.
  const uint64_t cut = *mid;
  for (auto& [key, size] : sizes_) {
    for (auto it = size->glyphs.begin(); it != size->glyphs.end();) {
      if (it->second.lastUse < cut) {
        it = size->glyphs.erase(it);
        --glyphCount_;
      } else {
        ++it;
      }
    }
  }
}

// Sizes, faces and measured advances stay, so the current selection remains usable.
void GlyphSource::ClearGlyphCache() {
  for (auto& [key, size] : sizes_) size->glyphs.clear();
  glyphCount_ = 0;
}

}  // namespace plat
