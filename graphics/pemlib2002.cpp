// Pemlib2002: pixel routines and image / text loaders.
#include "graphics/pemlib2002.h"

#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#define PEM_SSE 1
#endif

#include "platform/paths.h"
#include "platform/sjis.h"

// メモリを確保出来ませんでした.
const char* const MsgOutOfMemory =
    "\x83\x81\x83\x82\x83\x8a\x82\xf0\x8a\x6d\x95\xdb\x8f\x6f\x97\x88"
    "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x2e";

// Gives the loaders uninitialised storage of the final size.
struct PemlibAccess {
  // The storage is obtained before b is touched, so a failure leaves b as it was. The new pixels
  // may hold anything: the caller has to write every byte, or clear them first as the run-length
  // reader does.
  static bool Allocate(TBitmap& b, int w, int h, TPixelFormat pf) {
    // Rows are packed without padding, 3 bytes or 1 byte per pixel. An empty picture still asks
    // for one byte, so that null can mean failure.
    size_t n = size_t(w) * size_t(h) * (pf == pf24bit ? 3 : 1);
    TBitmap::TPixels p = TBitmap::AllocPixels(n ? n : 1, false);
    if (!p) return false;
    b.data_ = std::move(p);
    b.width_ = w;
    b.height_ = h;
    b.format_ = pf;
    b.ResetPalette();
    // This comes after the new size is set, because MarkAll sizes its row tables from the height.
    if (b.damage_) b.MarkAll();
    return true;
  }
  // A row for writing whose area the caller marks itself.
  static uint8_t* Row(TBitmap& b, int y) { return b.data_.get() + size_t(y) * b.Stride(); }
};

namespace {
inline uint8_t* RawRow(TBitmap& b, int y) { return PemlibAccess::Row(b, y); }
}  // namespace

// ---- TBitmap ------------------------------------------------------------

namespace {
// From this size on a picture gets pages of its own.
constexpr size_t kPagedPixels = size_t(256) << 10;
}  // namespace

// Fresh anonymous pages are zero already, so `zeroed` matters just for the small heap blocks. A
// 640 x 480 24-bit picture takes 921600 bytes and is mapped; a 48 x 48 one takes 6912 and comes
// from the heap. Failure gives a null pointer, not an exception.
TBitmap::TPixels TBitmap::AllocPixels(size_t n, bool zeroed) {
  if (n >= kPagedPixels) {
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return TPixels(nullptr, TPixelFree{0});
    return TPixels(static_cast<uint8_t*>(p), TPixelFree{n});
  }
  uint8_t* p = zeroed ? new (std::nothrow) uint8_t[n]() : new (std::nothrow) uint8_t[n];
  return TPixels(p, TPixelFree{0});
}

// The byte count tells the two kinds of storage apart: munmap needs the mapped length, and 0 marks
// a block from new[]. Mixing them up would corrupt the heap or leak the pages.
void TBitmap::TPixelFree::operator()(uint8_t* p) const {
  if (bytes)
    ::munmap(p, bytes);
  else
    delete[] p;
}

TBitmap::TBitmap(int width, int height, TPixelFormat pf) : format_(pf) {
  ResetPalette();
  SetSize(width, height);
}

// The copy gets pixels and palette but not the damage tracking, which belongs to the object and
// not to its picture.
TBitmap::TBitmap(const TBitmap& other)
    : width_(other.width_), height_(other.height_), format_(other.format_) {
  std::memcpy(palette_, other.palette_, sizeof palette_);
  size_t n = Stride() * size_t(height_);
  if (other.data_ && n) {
    data_ = AllocPixels(n, false);
    if (!data_) throw std::bad_alloc();
    std::memcpy(data_.get(), other.data_.get(), n);
  }
}

// The copy is made before anything here changes, so running out of memory leaves this bitmap
// intact. The move that follows keeps this bitmap's own damage tracker and marks it.
TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this != &other) {
    TBitmap copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TBitmap::TBitmap(TBitmap&& other) noexcept
    : width_(other.width_), height_(other.height_), format_(other.format_),
      data_(std::move(other.data_)) {
  std::memcpy(palette_, other.palette_, sizeof palette_);
  other.width_ = other.height_ = 0;
  // The source keeps its tracker, now with a height of 0, so its row tables have to be resized to
  // match.
  if (other.damage_) other.MarkAll();
}

// Pixels and palette change hands, trackers do not. Whoever watches this bitmap must see all of
// the new picture as written, hence the MarkAll at the end.
TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    data_ = std::move(other.data_);
    std::memcpy(palette_, other.palette_, sizeof palette_);
    other.width_ = other.height_ = 0;
    if (other.damage_) other.MarkAll();
    if (damage_) MarkAll();
  }
  return *this;
}

// Tracking starts with everything marked, so the first consumer takes the whole picture. A further
// call keeps the tracker and marks everything again.
void TBitmap::TrackDamage() {
  if (!damage_) damage_ = std::make_unique<TDamage>();
  MarkAll();
}

// Needs an existing tracker; callers test damage_ first. Spans are inclusive, and a height of 0
// gives Top 0 and Bottom -1, which reads as nothing marked.
void TBitmap::MarkAll() {
  TDamage& d = *damage_;
  d.Left.assign(size_t(height_), 0);
  d.Right.assign(size_t(height_), width_ - 1);
  d.Top = 0;
  d.Bottom = height_ - 1;
}

// Each row keeps a single span, so separate marks merge with the gap between them: 0..9 and then
// 100..109 on one row become 0..109. That can report too much but does not lose a written pixel.
// Coordinates outside the picture are cut off.
void TBitmap::MarkDirty(int left, int top, int right, int bottom) {
  if (!damage_) return;
  TDamage& d = *damage_;
  // Row tables of another height cannot be indexed safely by the rows below, so they are rebuilt
  // with everything marked.
  if (d.Left.size() != size_t(height_)) MarkAll();
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_ - 1);
  bottom = std::min(bottom, height_ - 1);
  if (left > right || top > bottom) return;
  for (int y = top; y <= bottom; ++y) {
    d.Left[size_t(y)] = std::min(d.Left[size_t(y)], left);
    d.Right[size_t(y)] = std::max(d.Right[size_t(y)], right);
  }
  // Top > Bottom means no row was marked yet. Taking the minimum with the cleared Top of 0 would
  // stretch the range up to row 0.
  if (d.Top > d.Bottom) {
    d.Top = top;
    d.Bottom = bottom;
  } else {
    d.Top = std::min(d.Top, top);
    d.Bottom = std::max(d.Bottom, bottom);
  }
}

void TBitmap::ClearDamage() {
  if (!damage_) return;
  TDamage& d = *damage_;
  // An unmarked row has Left at the width and Right at -1, so the first min and max in MarkDirty
  // take over the marked span exactly.
  d.Left.assign(size_t(height_), width_);
  d.Right.assign(size_t(height_), -1);
  d.Top = 0;
  d.Bottom = -1;
}

// A grey ramp: index i shows as grey i until a loader sets other colours.
void TBitmap::ResetPalette() {
  for (int i = 0; i < 256; ++i) palette_[i * 3] = palette_[i * 3 + 1] = palette_[i * 3 + 2] = uint8_t(i);
}

// The old picture is dropped and the new one starts with zero bytes. Negative sides become 0, and
// a picture without area has no storage.
void TBitmap::SetSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  size_t n = Stride() * size_t(height_);
  // Freeing first means that the old and the new pixels do not take up memory together.
  data_.reset();
  if (n) {
    data_ = AllocPixels(n, true);
    if (!data_) throw std::bad_alloc();
  }
  if (damage_) MarkAll();
}

// From 8 to 24 bits each index is replaced by its palette colour. The other way keeps the plain
// mean of the three channels, so 30, 60, 90 becomes 60; the colours are lost and converting back
// does not restore them.
void TBitmap::SetPixelFormat(TPixelFormat pf) {
  if (pf == format_) return;
  TBitmap out;
  out.format_ = pf;
  out.SetSize(width_, height_);
  for (int y = 0; y < height_; ++y) {
    const uint8_t* s = Row(y);
    uint8_t* d = out.Row(y);
    if (pf == pf24bit) {
      for (int x = 0; x < width_; ++x) std::memcpy(d + x * 3, palette_ + s[x] * 3, 3);
    } else {
      for (int x = 0; x < width_; ++x) d[x] = uint8_t((s[x * 3] + s[x * 3 + 1] + s[x * 3 + 2]) / 3);
    }
  }
  *this = std::move(out);
}

// ---- Clipping -----------------------------------------------------------

namespace {

struct Box {
  // 64-bit edges, so that adding a picture's size to a far-off position cannot overflow.
  int64_t l, t, r, b;
};

// A bitmap without pixels gives right and bottom edges of -1, which every later intersection turns
// into an empty area.
Box Whole(const TBitmap& bm) {
  if (!bm.Bits()) return {0, 0, -1, -1};
  return {0, 0, int64_t(bm.Width()) - 1, int64_t(bm.Height()) - 1};
}

// The platform's rectangle intersection: empty unless Right > Left and
// Bottom > Top, so one-pixel-wide or -high areas are empty.
bool IntersectStrict(Box& a, const Box& b) {
  // a is overwritten even when the result is empty, so callers drop it when this returns false.
  a = {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
  return a.r > a.l && a.b > a.t;
}

// Destination area D (inclusive) and the source offset: the source pixel of
// destination (col, row) is (col + sx, row + sy).
struct Area {
  int l, t, r, b;
  int64_t sx, sy;
};

// Cuts the source rectangle to the source, places it at x, y and cuts that to the bound. A
// 48-pixel-wide picture at x = -10 covers -10..37, is cut to 0..37 and gets sx = 10, so
// destination column 0 reads source column 10.
bool Clip(int x, int y, const TRect* srcRect, const TBitmap& src, const TBitmap& bound, Area& out) {
  Box c = Whole(src);
  if (srcRect) {
    Box s{srcRect->Left, srcRect->Top, srcRect->Right, srcRect->Bottom};
    if (!IntersectStrict(s, c)) return false;
    // The cut rectangle's corner is what lands on x, y: with Left = -5 and x = 100, source column
    // 0 is drawn at column 100.
    c = s;
  }
  Box d{x, y, int64_t(x) + (c.r - c.l), int64_t(y) + (c.b - c.t)};
  if (!IntersectStrict(d, Whole(bound))) return false;
  out = {int(d.l), int(d.t), int(d.r), int(d.b), c.l - x, c.t - y};
  return true;
}

// Further bounds that only keep memory access inside smaller bitmaps.
bool ClipDest(Area& a, const TBitmap& bm) {
  // Here an area one pixel wide or high still counts, unlike in IntersectStrict.
  Box w = Whole(bm);
  a.l = int(std::max<int64_t>(a.l, w.l));
  a.t = int(std::max<int64_t>(a.t, w.t));
  a.r = int(std::min<int64_t>(a.r, w.r));
  a.b = int(std::min<int64_t>(a.b, w.b));
  return a.r >= a.l && a.b >= a.t;
}

// The bitmap is indexed with source coordinates, so its edges are shifted by sx and sy into
// destination coordinates before the cut. A mask without pixels leaves nothing and the caller
// draws nothing.
bool ClipSource(Area& a, const TBitmap& bm) {
  Box w = Whole(bm);
  a.l = int(std::max<int64_t>(a.l, w.l - a.sx));
  a.t = int(std::max<int64_t>(a.t, w.t - a.sy));
  a.r = int(std::min<int64_t>(a.r, w.r - a.sx));
  a.b = int(std::min<int64_t>(a.b, w.b - a.sy));
  return a.r >= a.l && a.b >= a.t;
}

bool Is24(const TBitmap& b) { return b.PixelFormat() == pf24bit; }

// out = (b * (256 - m) + a * m) >> 8 equals b + ((a - b) * m >> 8) with an
// arithmetic shift, and fits unsigned 16-bit lanes for m in 0..256.
inline uint8_t Mix(unsigned a, unsigned b, unsigned m) {
  // With a = 200, b = 100 and m = 128 this is 38400 >> 8 = 150. m = 0 gives b exactly and m = 256
  // gives a exactly.
  return uint8_t((b * (256 - m) + a * m) >> 8);
}

// m is the weight of a, 0..256. Each step loads both inputs before it stores, so out may be the
// same row as a or b.
void BlendBytesConst(uint8_t* out, const uint8_t* a, const uint8_t* b, unsigned m, size_t n) {
  size_t i = 0;
#ifdef PEM_SSE
  const __m128i zero = _mm_setzero_si128();
  const __m128i vm = _mm_set1_epi16(int16_t(m));
  const __m128i vn = _mm_set1_epi16(int16_t(256 - m));
  for (; i + 16 <= n; i += 16) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // The two products add up to at most 255 * 256 = 65280, so the low 16 bits hold the whole sum
    // and the shift below must be the unsigned one.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), vn),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), vm));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), vn),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), vm));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
#endif
  for (; i < n; ++i) out[i] = Mix(a[i], b[i], m);
}

// Mask bytes are per pixel; m3 holds them repeated for the three bytes.
void BlendBytesMasked(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* m3, size_t n) {
  // A mask byte reaches 255 at most, so b always keeps at least 1/256: a = 255 over b = 0 gives
  // 254.
  size_t i = 0;
#ifdef PEM_SSE
  const __m128i zero = _mm_setzero_si128();
  const __m128i k256 = _mm_set1_epi16(256);
  for (; i + 16 <= n; i += 16) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i vm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m3 + i));
    __m128i mlo = _mm_unpacklo_epi8(vm, zero), mhi = _mm_unpackhi_epi8(vm, zero);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), _mm_sub_epi16(k256, mlo)),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), mlo));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), _mm_sub_epi16(k256, mhi)),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), mhi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
#endif
  for (; i < n; ++i) out[i] = Mix(a[i], b[i], m3[i]);
}

#ifdef PEM_SSE
// Spreads 16 mask bytes to 48 with three shuffles. Byte 5 straddles the first two: it ends s0 and
// starts s1. Call this after the check for SSSE3, since the function is built for that instruction
// set whatever the rest of the program assumes.
__attribute__((target("ssse3"))) void Triple16(uint8_t* out, const uint8_t* m, size_t pixels) {
  const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 3), _mm_shuffle_epi8(v, s0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 3 + 16), _mm_shuffle_epi8(v, s1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 3 + 32), _mm_shuffle_epi8(v, s2));
  }
  for (; i < pixels; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = m[i];
}
const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");
#endif

void Triple(uint8_t* out, const uint8_t* m, size_t pixels) {
#ifdef PEM_SSE
  if (kHaveSsse3) return Triple16(out, m, pixels);
#endif
  for (size_t i = 0; i < pixels; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = m[i];
}

// One row of a masked blend, in chunks through a small buffer of tripled
// mask bytes.
void BlendRowMaskedGeneric(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* m, int pixels) {
  // A full chunk is 1536 bytes, a multiple of 16, so the vector loop of BlendBytesMasked leaves no
  // tail except in the last, shorter chunk.
  constexpr int kChunk = 512;
  alignas(16) uint8_t m3[kChunk * 3];
  for (int p = 0; p < pixels; p += kChunk) {
    int n = std::min(kChunk, pixels - p);
    Triple(m3, m + p, size_t(n));
    BlendBytesMasked(out + size_t(p) * 3, a + size_t(p) * 3, b + size_t(p) * 3, m3, size_t(n) * 3);
  }
}

#ifdef PEM_SSE
// AVX2: 16-bit lanes, b + mulhi((a - b) << 7, m << 1), which is
// b + ((a - b) * m >> 8) with the arithmetic shift.
__attribute__((target("avx2"))) inline __m128i MixAvx2(__m128i a8, __m128i b8, __m128i m8) {
  __m256i va = _mm256_cvtepu8_epi16(a8);
  __m256i vb = _mm256_cvtepu8_epi16(b8);
  __m256i vm = _mm256_slli_epi16(_mm256_cvtepu8_epi16(m8), 1);
  // The difference lies within -255..255, so shifting it by 7 still fits a signed lane (at most
  // 32640). The two shifts add up to 8, and taking the high half removes 16, which leaves the
  // wanted shift by 8. For a = 100, b = 200, m = 128 that is -50, and the result is 150.
  __m256i d = _mm256_slli_epi16(_mm256_sub_epi16(va, vb), 7);
  __m256i r = _mm256_add_epi16(vb, _mm256_mulhi_epi16(d, vm));
  // The halves are taken apart before packing, as a 256-bit pack would work within each half and
  // mix up the byte order.
  return _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
}

__attribute__((target("avx2"))) void BlendRowMaskedAvx2(uint8_t* out, const uint8_t* a, const uint8_t* b,
                                                         const uint8_t* m, int pixels) {
  const __m128i s0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i s1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i s2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int p = 0;
  for (; p + 16 <= pixels; p += 16) {
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + p));
    const __m128i mk[3] = {_mm_shuffle_epi8(mv, s0), _mm_shuffle_epi8(mv, s1), _mm_shuffle_epi8(mv, s2)};
    const size_t base = size_t(p) * 3;
    // 16 pixels are 48 bytes, hence three steps of 16 bytes, each with its own third of the
    // tripled mask.
    for (int k = 0; k < 3; ++k) {
      const size_t o = base + size_t(k) * 16;
      __m128i r = MixAvx2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + o)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + o)), mk[k]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), r);
    }
  }
  // The tail works on bytes, so i / 3 finds the pixel's mask byte.
  for (size_t i = size_t(p) * 3, n = size_t(pixels) * 3; i < n; ++i) out[i] = Mix(a[i], b[i], m[i / 3]);
}

__attribute__((target("avx2"))) void BlendBytesConstAvx2(uint8_t* out, const uint8_t* a, const uint8_t* b,
                                                          unsigned m, size_t n) {
  // MixAvx2 takes its weight as a byte, and 256 would wrap to 0 and show b instead of a. At that
  // weight the result is a itself, so it is copied, unless out already is a.
  if (m >= 256) {  // the target exactly
    if (out != a) std::memmove(out, a, n);
    return;
  }
  const __m128i vm = _mm_set1_epi8(char(m));
  size_t i = 0;
  {
    for (; i + 16 <= n; i += 16) {
      __m128i r = MixAvx2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), vm);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
  }
  for (; i < n; ++i) out[i] = Mix(a[i], b[i], m);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3");
#endif

// Both paths compute the same formula, so the picture does not depend on the processor.
void BlendRowMasked(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* m, int pixels) {
#ifdef PEM_SSE
  if (kHaveAvx2) return BlendRowMaskedAvx2(out, a, b, m, pixels);
#endif
  BlendRowMaskedGeneric(out, a, b, m, pixels);
}

void BlendRowConst(uint8_t* out, const uint8_t* a, const uint8_t* b, unsigned m, size_t n) {
#ifdef PEM_SSE
  if (kHaveAvx2) return BlendBytesConstAvx2(out, a, b, m, n);
#endif
  BlendBytesConst(out, a, b, m, n);
}

// Copies nothing unless both bitmaps are 24-bit and the clipped area is more than one pixel wide
// and high.
void CopyRectImpl(int x, int y, const TRect* srcRect, TBitmap& dst, const TBitmap& src) {
  if (!Is24(dst) || !Is24(src)) return;
  Area a;
  if (!Clip(x, y, srcRect, src, dst, a)) return;
  size_t bytes = size_t(a.r - a.l + 1) * 3;
  dst.MarkDirty(a.l, a.t, a.r, a.b);
  for (int row = a.t; row <= a.b; ++row) {
    const uint8_t* s = src.Row(int(row + a.sy)) + (a.l + a.sx) * 3;
    // memmove, because source and destination may be the same bitmap, where the two stretches of a
    // row can overlap.
    std::memmove(RawRow(dst, row) + size_t(a.l) * 3, s, bytes);
  }
}

}  // namespace

// ---- Pixel routines -----------------------------------------------------

int GetMaskPixel(const TBitmap& mask, int x, int y) {
  // Positions outside the mask, and a mask without pixels, read as 0 instead of touching memory.
  if (!mask.Bits() || x < 0 || y < 0 || x >= mask.Width() || y >= mask.Height()) return 0;
  return mask.Row(y)[x];
}

void CopyBitmap24(TBitmap& dst, const TBitmap& src) {
  const TBitmap& out = dst;
  if (!Is24(dst) || !Is24(src) || !out.Bits() || !src.Bits()) return;
  int rows = std::min(dst.Height(), src.Height());
  int width = std::min(dst.Width(), src.Width());
  size_t bytes = size_t(width) * 3;
  if (&dst == &src) return;
  dst.MarkDirty(0, 0, width - 1, rows - 1);
  // With equal widths the packed rows follow each other without gaps in both bitmaps, so one copy
  // takes them all.
  if (dst.Width() == src.Width()) {
    std::memcpy(RawRow(dst, 0), src.Bits(), bytes * size_t(rows));
    return;
  }
  for (int y = 0; y < rows; ++y) std::memcpy(RawRow(dst, y), src.Row(y), bytes);
}

void DrawBitmap24(int x, int y, TBitmap& dst, const TBitmap& src) {
  CopyRectImpl(x, y, nullptr, dst, src);
}

void CopyRect24(int x, int y, const TRect& srcRect, TBitmap& dst, const TBitmap& src) {
  CopyRectImpl(x, y, &srcRect, dst, src);
}

// Copies every pixel except those equal to the source's top-left one. The key comes from the whole
// source, not from srcRect, and must match exactly in all three channels.
void CopyRectKeyed24(int x, int y, const TRect& srcRect, TBitmap& dst, const TBitmap& src) {
  if (!Is24(dst) || !Is24(src) || src.Empty() || !src.Bits()) return;
  Area a;
  if (!Clip(x, y, &srcRect, src, dst, a)) return;
  const uint8_t* k = src.Row(0);
  // The key is held in locals, so drawing cannot change it midway if source and destination are
  // the same bitmap.
  const uint8_t k0 = k[0], k1 = k[1], k2 = k[2];
  dst.MarkDirty(a.l, a.t, a.r, a.b);
  for (int row = a.t; row <= a.b; ++row) {
    const uint8_t* s = src.Row(int(row + a.sy)) + (a.l + a.sx) * 3;
    uint8_t* d = RawRow(dst, row) + size_t(a.l) * 3;
    for (int col = a.l; col <= a.r; ++col, s += 3, d += 3) {
      if (s[0] == k0 && s[1] == k1 && s[2] == k2) continue;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

// The mask says how much of the destination stays: 0 puts down the picture's own pixel, 128 an
// even mix, and 255 leaves the destination but for a 1/256 share of the picture. The mask is read
// at the picture's coordinates and cuts the area if it is smaller.
void DrawMasked24(int x, int y, TBitmap& dst, const TBitmap& img, const TBitmap& mask) {
  if (!Is24(dst) || !Is24(img)) return;
  Area a;
  if (!Clip(x, y, nullptr, img, dst, a) || !ClipSource(a, mask)) return;
  int w = a.r - a.l + 1;
  dst.MarkDirty(a.l, a.t, a.r, a.b);
  for (int row = a.t; row <= a.b; ++row) {
    int sr = int(row + a.sy);
    uint8_t* d = RawRow(dst, row) + size_t(a.l) * 3;
    BlendRowMasked(d, d, img.Row(sr) + (a.l + a.sx) * 3, mask.Row(sr) + (a.l + a.sx), w);
  }
}

// Like DrawMasked24, but what shows through comes from bg at the same position and the result goes
// to dst. The background sets the bounds; dst only cuts them further. What dst held in the area is
// overwritten, so repeated calls do not build up.
void ComposeMasked24(int x, int y, TBitmap& dst, const TBitmap& bg, const TBitmap& img,
                     const TBitmap& mask) {
  if (!Is24(dst) || !Is24(bg) || !Is24(img)) return;
  Area a;
  if (!Clip(x, y, nullptr, img, bg, a) || !ClipDest(a, dst) || !ClipSource(a, mask)) return;
  int w = a.r - a.l + 1;
  dst.MarkDirty(a.l, a.t, a.r, a.b);
  for (int row = a.t; row <= a.b; ++row) {
    int sr = int(row + a.sy);
    BlendRowMasked(RawRow(dst, row) + size_t(a.l) * 3, bg.Row(row) + size_t(a.l) * 3,
                   img.Row(sr) + (a.l + a.sx) * 3, mask.Row(sr) + (a.l + a.sx), w);
  }
}

// Like ComposeMasked24 for a part of the picture, but here dst sets the bounds and bg cuts them
// further. srcRect picks the same part of the picture and of the mask.
void BlendMasked24(int x, int y, const TRect& srcRect, TBitmap& dst, const TBitmap& bg,
                   const TBitmap& img, const TBitmap& mask) {
  if (!Is24(dst) || !Is24(bg) || !Is24(img)) return;
  Area a;
  if (!Clip(x, y, &srcRect, img, dst, a) || !ClipDest(a, bg) || !ClipSource(a, mask)) return;
  int w = a.r - a.l + 1;
  dst.MarkDirty(a.l, a.t, a.r, a.b);
  for (int row = a.t; row <= a.b; ++row) {
    int sr = int(row + a.sy);
    BlendRowMasked(RawRow(dst, row) + size_t(a.l) * 3, bg.Row(row) + size_t(a.l) * 3,
                   img.Row(sr) + (a.l + a.sx) * 3, mask.Row(sr) + (a.l + a.sx), w);
  }
}

// Moves from source towards target: weight 64 gives a quarter of target and three quarters of
// source, and 256 or more gives target itself. Weight 0 returns without writing, so dst does not
// receive the source.
void Blend24(int x, int y, TBitmap& dst, const TBitmap& target, const TBitmap& source,
             uint16_t weight) {
  if (weight == 0) return;
  if (!Is24(dst) || !Is24(target) || !Is24(source)) return;
  unsigned m = std::min<unsigned>(weight, 256);
  Area a;
  // x and y place the source on the target; dst is written at the target's coordinates.
  if (!Clip(x, y, nullptr, source, target, a) || !ClipDest(a, dst)) return;
  size_t bytes = size_t(a.r - a.l + 1) * 3;
  // A row whose target, source and output are already equal keeps its
  // bytes (the blend of equal pixels is the pixel), so it is neither
  // written nor marked.
  for (int row = a.t; row <= a.b; ++row) {
    uint8_t* out = RawRow(dst, row) + size_t(a.l) * 3;
    const uint8_t* t = target.Row(row) + size_t(a.l) * 3;
    const uint8_t* s = source.Row(int(row + a.sy)) + (a.l + a.sx) * 3;
    if (std::memcmp(t, s, bytes) == 0 && std::memcmp(out, s, bytes) == 0) continue;
    dst.MarkDirty(a.l, row, a.r, row);
    BlendRowConst(out, t, s, m, bytes);
  }
}

// ---- BMP reader ---------------------------------------------------------

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Compression kinds of the info header.
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// One colour of a pixel by its mask, widened or narrowed to 8 bits.
struct ColourMask {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  // Finds the lowest set bit and the length of the run of ones from there: 0x7C00 gives shift 10
  // and 5 bits. A zero mask returns early, as the search for a set bit would not end, and its
  // colour then reads as 0.
  explicit ColourMask(uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m >> shift & 1)) ++shift;
    while (bits < 32 - shift && (m >> (shift + bits) & 1)) ++bits;
  }
  uint8_t operator()(uint32_t v) const {
    if (!bits) return 0;
    const uint32_t c = (v & mask) >> shift;
    // Wider colours keep their top 8 bits: a 10-bit value loses its lowest two.
    if (bits >= 8) return uint8_t(c >> (bits - 8));
    // Fewer bits are repeated down the byte: 5-bit 16 gives 132.
    uint32_t out = 0;
    // Repeating the bits makes the largest value come out as 255: 6-bit 63 gives 252 from the
    // first round and 3 from the second.
    for (int at = 8 - bits; at > -bits; at -= bits) out |= at >= 0 ? c << at : c >> -at;
    return uint8_t(out);
  }
};

// The index of pixel x of a stored row of 1, 4 or 8 bits per pixel.
uint8_t PackedIndex(const uint8_t* row, unsigned bpp, int64_t x) {
  // The leftmost pixel sits in the highest bits: with 4 bits the byte 0xA3 holds index 10 and then
  // 3, and with 1 bit pixel 0 is bit 7.
  if (bpp == 8) return row[x];
  if (bpp == 4) return uint8_t(x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4);
  return uint8_t(row[x / 8] >> (7 - x % 8) & 1);
}

// Run-length coded indexes (4 or 8 bits) into idx, bottom row first in the
// data. Pixels that the code skips keep index 0; runs past the right edge
// are cut. False when the data ends before the last row is done.
bool DecodeRle(const uint8_t* p, size_t n, unsigned bpp, TBitmap& idx) {
  const int64_t w = idx.Width(), h = idx.Height();
  int64_t x = 0, y = 0;
  size_t i = 0;
  auto put = [&](uint8_t v) {
    // y counts rows from the bottom, so it is turned round here. x keeps counting past the right
    // edge, where pixels are dropped without wrapping into the next row.
    if (x < w && y < h) RawRow(idx, int(h - 1 - y))[x] = v;
    ++x;
  };
  while (y < h) {
    // The unsigned n - i is right only while i does not exceed n, a rule that each advance below
    // keeps.
    if (n - i < 2) return false;
    const unsigned count = p[i], value = p[i + 1];
    i += 2;
    // A run: with 4 bits the two halves of the value take turns, so count 5 and value 0x37 give 3,
    // 7, 3, 7, 3.
    if (count > 0) {
      for (unsigned k = 0; k < count; ++k)
        put(uint8_t(bpp == 8 ? value : (k & 1 ? value & 15 : value >> 4)));
    } else if (value == 0) {  // end of the row
      x = 0;
      ++y;
    } else if (value == 1) {  // end of the picture
      return true;
    } else if (value == 2) {  // move right and up
      if (n - i < 2) return false;
      // The skipped pixels are not written, so the caller must have cleared idx. A move past the
      // top row ends the loop and counts as complete.
      x += p[i];
      y += p[i + 1];
      i += 2;
    } else {  // `value` indexes as they are, padded to a 16-bit boundary
      // Five 4-bit indexes take 3 bytes, plus one byte of padding, so i moves on by 4.
      const size_t bytes = bpp == 8 ? value : (value + 1) / 2;
      if (n - i < bytes) return false;
      for (unsigned k = 0; k < value; ++k)
        put(bpp == 8 ? p[i + k] : PackedIndex(p + i, 4, k));
      i += bytes + (bytes & 1);
      // The padding byte may be missing at the very end of the data; without this, i would pass n
      // and the next n - i would wrap round.
      if (i > n) i = n;
    }
  }
  return true;
}

}  // namespace

// Reads uncompressed, run-length coded and bit-mask pictures. The result is built in a local
// bitmap and moved into graphic at the end, so every failure leaves graphic as it was. 8-bit
// pictures stay 8-bit with their palette; the other depths come back as 24-bit.
bool LoadBmpFromMemory(const uint8_t* data, size_t size, TBitmap& graphic) {
  if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t offBits = U32(data + 10);
  const uint32_t hdr = U32(data + 14);
  int64_t w, h;
  unsigned bpp, compression = kBiRgb, colours = 0;
  size_t palEntry;
  // The short header has 16-bit sides and 3-byte palette entries; the longer ones have 32-bit
  // sides and 4-byte entries.
  if (hdr == 12) {
    w = U16(data + 18);
    h = int16_t(U16(data + 20));
    if (U16(data + 22) != 1) return false;
    bpp = U16(data + 24);
    palEntry = 3;
  } else if (hdr >= 40 && hdr <= 124) {
    if (size < 14 + size_t(hdr)) return false;
    w = int32_t(U32(data + 18));
    h = int32_t(U32(data + 22));
    if (U16(data + 26) != 1) return false;
    bpp = U16(data + 28);
    compression = U32(data + 30);
    colours = U32(data + 46);
    palEntry = 4;
  } else {
    return false;
  }
  // A negative height means that the top row is stored first. The sign is turned in 64 bits, where
  // even the lowest 32-bit value has a positive counterpart.
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0 || w > MaxImageSide || h > MaxImageSide) return false;
  // Coded pictures are stored bottom row first, 8-bit ones with the 8-bit
  // code and 4-bit ones with the 4-bit code.
  const bool rle = compression == kBiRle8 || compression == kBiRle4;
  if (rle && (topDown || bpp != (compression == kBiRle8 ? 8u : 4u))) return false;
  // 16- and 32-bit pixels may give their colours by masks, after a 40-byte
  // header or inside a larger one; 16-bit ones without masks are 5-5-5.
  const bool masks = compression == kBiBitfields;
  // The three masks occupy bytes 54 to 65, so the data must hold at least 66 bytes before they are
  // read.
  if (masks && ((bpp != 16 && bpp != 32) || hdr < 40 || size < 14 + 40 + 12)) return false;
  if (!rle && !masks && compression != kBiRgb) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (offBits > size) return false;

  // Stored rows are padded to 4 bytes: 5 pixels of 24 bits use 15 bytes and take 16.
  const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  const size_t used = (size_t(w) * bpp + 7) / 8;
  // The last row may come without its padding, so it needs just its used bytes. Coded data has no
  // fixed length; DecodeRle checks it while reading.
  if (!rle && (size - offBits) < stride * size_t(h - 1) + used) return false;
  const uint8_t* pixels = data + offBits;
  TBitmap out;
  if (bpp >= 16) {
    if (!PemlibAccess::Allocate(out, int(w), int(h), pf24bit)) return false;
    const bool wide = bpp == 32;
    const ColourMask red(masks ? U32(data + 54) : 0x7C00), green(masks ? U32(data + 58) : 0x3E0),
        blue(masks ? U32(data + 62) : 0x1F);
    for (int64_t r = 0; r < h; ++r) {
      const uint8_t* s = pixels + stride * size_t(r);
      uint8_t* d = RawRow(out, int(topDown ? r : h - 1 - r));
      if (masks || bpp == 16) {
        for (int64_t x = 0; x < w; ++x) {
          const uint32_t v = wide ? U32(s + x * 4) : U16(s + x * 2);
          d[x * 3] = blue(v);
          d[x * 3 + 1] = green(v);
          d[x * 3 + 2] = red(v);
        }
      } else if (bpp == 32) {
        // Without masks the first three bytes are blue, green and red already, and the fourth is
        // dropped.
        for (int64_t x = 0; x < w; ++x) std::memcpy(d + x * 3, s + x * 4, 3);
      } else {
        std::memcpy(d, s, used);
      }
    }
    graphic = std::move(out);
    return true;
  }

  // Palette pictures: the indexes first, kept as they are for 8 bits.
  TBitmap idx;
  if (!PemlibAccess::Allocate(idx, int(w), int(h), pf8bit)) return false;
  const unsigned most = 1u << bpp;
  // A count of 0 stands for the full palette, and a count too large for the depth is cut to it,
  // which keeps the writes within 256 entries.
  if (colours == 0 || colours > most) colours = most;
  const size_t palOff = 14 + size_t(hdr);
  // A palette cut short by the pixel data or the file keeps what fits.
  const size_t limit = std::min<size_t>(size, offBits >= palOff ? offBits : size);
  for (unsigned i = 0; i < colours; ++i) {
    const size_t p = palOff + i * palEntry;
    // Entries that do not fit keep the grey ramp that Allocate set. Three bytes are enough, as the
    // fourth of a long entry is not used.
    if (p + 3 > limit) break;
    std::memcpy(idx.Palette() + i * 3, data + p, 3);
  }
  if (rle) {
    // Allocate leaves the pixels undefined, and the code may skip some; they must read as index 0.
    for (int64_t r = 0; r < h; ++r) std::memset(RawRow(idx, int(r)), 0, size_t(w));
    if (!DecodeRle(pixels, size - offBits, bpp, idx)) return false;
  } else {
    for (int64_t r = 0; r < h; ++r) {
      const uint8_t* s = pixels + stride * size_t(r);
      uint8_t* d = RawRow(idx, int(topDown ? r : h - 1 - r));
      if (bpp == 8) {
        std::memcpy(d, s, used);
      } else {
        for (int64_t x = 0; x < w; ++x) d[x] = PackedIndex(s, bpp, x);
      }
    }
  }
  if (bpp == 8) {
    graphic = std::move(idx);
    return true;
  }
  // Fewer than 256 colours: the colours themselves, as the class library
  // holds such a picture in a format of its own, never as 8-bit.
  if (!PemlibAccess::Allocate(out, int(w), int(h), pf24bit)) return false;
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* s = idx.Row(int(r));
    uint8_t* d = RawRow(out, int(r));
    for (int64_t x = 0; x < w; ++x) std::memcpy(d + x * 3, idx.Palette() + s[x] * 3, 3);
  }
  graphic = std::move(out);
  return true;
}

// ---- PNG reader ---------------------------------------------------------

namespace {

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
  // pos stays within size, so the subtraction cannot wrap. png_error does not return, so the copy
  // below runs only with enough data.
  if (n > s->size - s->pos) png_error(png, "truncated");
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

// libpng requires an error handler that does not return; this one jumps back to the setjmp in
// PngDecodeGuarded and prints nothing.
void PngErrorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarningFn(png_structp, png_const_charp) {}

struct PngImage {
  std::unique_ptr<uint8_t[]> px;
  std::vector<png_bytep> rows;
  int w = 0, h = 0, channels = 0;
  bool alpha = false;
};

// Everything that must survive a longjmp lives in `img`, outside this frame;
// the locals here are trivial.
bool PngDecodeGuarded(png_structp png, png_infop info, PngSource* src, PngImage* img) {
  // This has to come before the other libpng calls, since any of them may jump here on an error.
  // The caller then frees the libpng structures.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, MaxImageSide, MaxImageSide);
  png_set_read_fn(png, src, PngRead);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  if (w == 0 || h == 0 || w > png_uint_32(MaxImageSide) || h > png_uint_32(MaxImageSide)) return false;
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // Noted from the file's own header, before the conversions below turn transparency entries into
  // a real alpha channel.
  img->alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  // From here the conversions bring every kind of file to 8 bits per channel in blue, green, red
  // order, with alpha as a fourth byte where there is one. That leaves two layouts for the code
  // after decoding.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  // The channel count and row size below describe the converted rows only after this call, so it
  // must follow all the conversions.
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // A row of exactly w * channels bytes has no padding, which lets LoadPngFromMemory walk the
  // picture as one run of pixels.
  if ((channels != 3 && channels != 4) || rowBytes != size_t(w) * size_t(channels)) return false;
  img->px.reset(new (std::nothrow) uint8_t[rowBytes * h]);
  if (!img->px) return false;
  img->rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) img->rows[y] = img->px.get() + rowBytes * y;
  png_read_image(png, img->rows.data());
  img->w = int(w);
  img->h = int(h);
  img->channels = channels;
  return true;
}

bool PngDecode(const uint8_t* data, size_t size, PngImage& img) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorFn, PngWarningFn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource src{data, size, 0};
  bool ok = false;
  // Growing the row table can throw; catching it here lets the libpng structures be freed below on
  // that path too.
  try {
    ok = PngDecodeGuarded(png, info, &src, &img);
  } catch (...) {
    ok = false;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

}  // namespace

// On failure bmp and alpha keep their old pictures, because both are assigned after everything has
// succeeded. hasAlpha is set as soon as decoding works, so a caller that asked for alpha can tell
// a picture without any from broken data.
bool LoadPngFromMemory(const uint8_t* data, size_t size, TBitmap& bmp, TBitmap* alpha, bool* hasAlpha) {
  if (hasAlpha) *hasAlpha = false;
  PngImage img;
  if (!PngDecode(data, size, img)) return false;
  if (hasAlpha) *hasAlpha = img.alpha;
  if (alpha && !img.alpha) return false;
  TBitmap pic, mask;
  if (!PemlibAccess::Allocate(pic, img.w, img.h, pf24bit)) return false;
  if (alpha && !PemlibAccess::Allocate(mask, img.w, img.h, pf8bit)) return false;
  const size_t n = size_t(img.w) * size_t(img.h);
  const uint8_t* s = img.px.get();
  uint8_t* d = pic.Bits();
  if (img.channels == 3) {
    std::memcpy(d, s, n * 3);
  } else {
    // Without a mask to fill, the colours are still taken as stored, not blended with their alpha.
    uint8_t* m = alpha ? mask.Bits() : nullptr;
    for (size_t i = 0; i < n; ++i) {
      d[i * 3] = s[i * 4];
      d[i * 3 + 1] = s[i * 4 + 1];
      d[i * 3 + 2] = s[i * 4 + 2];
      // The mask holds transparency, so alpha is turned round: opaque 255 becomes 0, which the
      // masked drawing routines show as the picture's own pixel.
      if (m) m[i] = uint8_t(255 - s[i * 4 + 3]);
    }
  }
  if (alpha) *alpha = std::move(mask);
  bmp = std::move(pic);
  return true;
}

// ---- File routines ------------------------------------------------------

namespace {

bool ReadFile(const std::string& name, std::string& data) {
  // A missing file and a failed read look the same to the callers, which return false for both.
  return plat::FileExists(name) && plat::ReadWholeFile(name, data);
}

// Applying the same key twice restores the data, and key 0 changes nothing.
void Xor(std::string& data, uint8_t key) {
  for (char& c : data) c = char(uint8_t(c) ^ key);
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

bool LoadPngFileImpl(const std::string& name, TBitmap& bmp, TBitmap* alpha, bool scrambled, uint8_t key) {
  std::string data;
  if (!ReadFile(name, data)) return false;
  if (scrambled) Xor(data, key);
  return LoadPngFromMemory(Bytes(data), data.size(), bmp, alpha);
}

}  // namespace

bool LoadGraphicFile(const std::string& name, TBitmap& graphic) {
  std::string data;
  if (!ReadFile(name, data)) return false;
  return LoadBmpFromMemory(Bytes(data), data.size(), graphic);
}

bool LoadXorGraphicFile(const std::string& name, TBitmap& graphic, uint8_t key) {
  std::string data;
  if (!ReadFile(name, data)) return false;
  Xor(data, key);
  return LoadBmpFromMemory(Bytes(data), data.size(), graphic);
}

bool LoadPngFile(const std::string& name, TBitmap& bmp) {
  return LoadPngFileImpl(name, bmp, nullptr, false, 0);
}

bool LoadPngAlphaFile(const std::string& name, TBitmap& bmp, TBitmap& alpha) {
  return LoadPngFileImpl(name, bmp, &alpha, false, 0);
}

bool LoadXorPngFile(const std::string& name, TBitmap& bmp, uint8_t key) {
  return LoadPngFileImpl(name, bmp, nullptr, true, key);
}

bool LoadXorPngAlphaFile(const std::string& name, TBitmap& bmp, TBitmap& alpha, uint8_t key) {
  return LoadPngFileImpl(name, bmp, &alpha, true, key);
}

// Unlike the picture loaders this reports failure by exceptions: EFOpenError when the file cannot
// be read, EPemlibError for any failure after that. In both cases text is left empty.
void LoadXorTextFile(const std::string& name, uint8_t key, std::string& text) {
  text.clear();
  std::string data;
  if (!plat::ReadWholeFile(name, data)) throw EFOpenError("cannot open " + name);
  try {
    if (key != 0) Xor(data, key);
    const size_t n = data.size();
    // The byte order mark is looked for after unscrambling. With it the text is little-endian
    // UTF-16 and is converted to Shift_JIS: FF FE 41 00 gives "A". Without it the bytes are taken
    // as they are.
    if (n >= 2 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE) {
      std::u16string u;
      u.reserve((n - 2) / 2 + 1);
      for (size_t i = 2; i < n; i += 2) {
        // An odd last byte becomes the low half of a final character, with 0 above it.
        char16_t c = char16_t(uint8_t(data[i]) | (i + 1 < n ? uint8_t(data[i + 1]) << 8 : 0));
        if (c == 0) break;
        u.push_back(c);
      }
      text = plat::Utf16ToSjis(u);
    } else {
      // Text ends at the first zero byte; without one, find returns npos and substr takes it all.
      size_t end = data.find('\0');
      text = data.substr(0, end);
    }
  } catch (...) {
    text.clear();
    throw EPemlibError(MsgOutOfMemory);
  }
}

// ---- Data file lookup ---------------------------------------------------

bool HasFileExtension(std::string_view name) {
  size_t lastSep = std::string_view::npos, lastDot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // A two-byte character is stepped over whole, so a trail byte equal to a backslash is not
    // taken for a separator.
    if (plat::IsSjisLead(c) && i + 1 < name.size()) {
      ++i;  // the trail byte may look like '\'
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') lastSep = i;
    else if (c == '.') lastDot = i;
  }
  if (lastDot == std::string_view::npos) return false;
  // A dot counts only after the last separator: "a.b/c" has no extension, "a/b.c" has one.
  return lastSep == std::string_view::npos || lastDot > lastSep;
}

// A name with an extension is tried as it stands and is reported as not scrambled. Otherwise the
// plain file is tried first and wins if both exist. When nothing is found, found still receives
// the name as given.
bool FindDataFile(const std::string& name, const char* plainExt, const char* scrambledExt,
                  std::string& found, bool& scrambled) {
  scrambled = false;
  if (HasFileExtension(name)) {
    found = name;
    return plat::FileExists(name);
  }
  std::string plain = name + plainExt;
  if (plat::FileExists(plain)) {
    found = plain;
    return true;
  }
  std::string xored = name + scrambledExt;
  if (plat::FileExists(xored)) {
    found = xored;
    scrambled = true;
    return true;
  }
  found = name;
  return false;
}
