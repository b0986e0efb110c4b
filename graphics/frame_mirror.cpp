/*
 * Converts the 24-bit frame to 32-bit window pixels and reports which rectangles really changed.
 * The frame's damage narrows the search to a span per row, each span is converted and compared
 * with what the output already holds, and neighbouring changed rows are joined into bands. The
 * mirror class keeps the output between calls, which is what makes the comparison meaningful.
 * Damage is cleared once it has been used, so a frame's damage can serve one such consumer.
 */
#include "graphics/frame_mirror.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIRROR_X86 1
#endif

namespace {

// Converts n pixels of blue, green, red bytes into out, storing only what
// differs. first and last come back as the offsets of the first and last
// pixel that changed; last stays -1 when none did.
void ConvertGeneric(uint32_t* out, const uint8_t* s, int from, int n, int& first, int& last) {
  for (int i = from; i < n; ++i) {
    const uint32_t v = 0xff000000u | uint32_t(s[i * 3 + 2]) << 16 | uint32_t(s[i * 3 + 1]) << 8 |
                       uint32_t(s[i * 3]);
    if (out[i] == v) continue;
    out[i] = v;
    if (last < 0) first = i;
    last = i;
  }
}

#ifdef MIRROR_X86
// Eight pixels a step: each 128-bit half takes four pixels (12 bytes) and
// spreads them to 32 bits. Reads stay inside the n pixels.
__attribute__((target("avx2"))) int ConvertAvx2(uint32_t* out, const uint8_t* s, int n,
                                                int& first, int& last) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                        0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
  int i = 0;
  // The second load reads bytes 12 to 27 from p, so 28 bytes must remain: nine pixels have 27, ten
  // have 30. The remaining pixels go to ConvertGeneric.
  for (; i + 10 <= n; i += 8) {
    const uint8_t* p = s + size_t(i) * 3;
    const __m256i src = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i px = _mm256_or_si256(_mm256_shuffle_epi8(src, pick), alpha);
    __m256i* o = reinterpret_cast<__m256i*>(out + i);
    const __m256i same = _mm256_cmpeq_epi32(px, _mm256_loadu_si256(o));
    // One bit per pixel, set where it differs. For binary 00010100 the lowest set bit gives offset
    // 2 and the highest gives 31 - 27 = 4.
    const unsigned diff = ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(same))) & 0xFFu;
    if (diff == 0) continue;
    _mm256_storeu_si256(o, px);
    if (last < 0) first = i + __builtin_ctz(diff);
    last = i + 31 - __builtin_clz(diff);
  }
  return i;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

void Convert(uint32_t* out, const uint8_t* s, int n, int& first, int& last) {
  int i = 0;
#ifdef MIRROR_X86
  if (kHaveAvx2) i = ConvertAvx2(out, s, n, first, last);
#endif
  // Carries on at the pixel where the wide loop stopped, with the same first and last, so the
  // offsets cover the whole run.
  ConvertGeneric(out, s, i, n, first, last);
}

}  // namespace

std::vector<TRect> ConvertChanged(TBitmap& frame, uint32_t* out, size_t stride, bool all) {
  std::vector<TRect> changed;
  const TBitmap& f = frame;
  const int width = f.Width(), height = f.Height();
  const TBitmap::TDamage* d = frame.Damage();
  // Damage whose row table does not match the frame's height cannot be indexed by row, so it
  // counts as no tracking.
  all = all || !d || d->Left.size() != size_t(height);
  const int top = all ? 0 : std::max(d->Top, 0);
  const int bottom = all ? height - 1 : std::min(d->Bottom, height - 1);
  TRect band;
  bool open = false;
  for (int y = top; y <= bottom; ++y) {
    const int l = all ? 0 : std::max(d->Left[size_t(y)], 0);
    const int r = all ? width - 1 : std::min(d->Right[size_t(y)], width - 1);
    if (l > r) continue;
    int first = 0, last = -1;
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(y) * stride);
    Convert(row + l, f.Row(y) + size_t(l) * 3, r - l + 1, first, last);
    if (last < 0) continue;
    // Convert counts from the start of the span; these turn its offsets into frame columns.
    first += l;
    last += l;
    // A row without changes leaves a gap, which ends the band. Row 3 changed at 10..20 and row 4
    // at 5..12 give one band 5..20; a change in row 6 then opens another.
    if (open && band.Bottom == y - 1) {
      band.Left = std::min(band.Left, first);
      band.Right = std::max(band.Right, last);
      band.Bottom = y;
    } else {
      if (open) changed.push_back(band);
      band = TRect{first, y, last, y};
      open = true;
    }
  }
  if (open) changed.push_back(band);
  // This must come after the loop, since d points at the frame's own damage.
  frame.ClearDamage();
  return changed;
}

// Unlike ConvertChanged, this neither reads nor clears the damage, and the offsets of changed
// pixels are dropped.
void ConvertArea(const TBitmap& frame, const TRect& area, uint32_t* out, size_t stride) {
  const int n = area.Right - area.Left + 1;
  for (int y = area.Top; y <= area.Bottom; ++y) {
    int first = 0, last = -1;
    Convert(reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) +
                                        size_t(y - area.Top) * stride),
            frame.Row(y) + size_t(area.Left) * 3, n, first, last);
  }
}

TRect DamageBound(const TBitmap& frame) {
  const TBitmap::TDamage* d = frame.Damage();
  if (!d || d->Left.size() != size_t(frame.Height()))
    return TRect{0, 0, frame.Width() - 1, frame.Height() - 1};
  // Left and Right start inside out, so the first marked row sets both; if no row does, the test
  // below returns an empty rectangle.
  TRect b{frame.Width(), std::max(d->Top, 0), -1, std::min(d->Bottom, frame.Height() - 1)};
  for (int y = b.Top; y <= b.Bottom; ++y) {
    if (d->Left[size_t(y)] > d->Right[size_t(y)]) continue;
    b.Left = std::min(b.Left, std::max(d->Left[size_t(y)], 0));
    b.Right = std::max(b.Right, std::min(d->Right[size_t(y)], frame.Width() - 1));
  }
  if (b.Left > b.Right) return TRect{0, 0, -1, -1};
  return b;
}

std::vector<TRect> TFrameMirror::Update(TBitmap& frame) {
  const TBitmap& f = frame;
  if (f.PixelFormat() != pf24bit || f.Empty() || !f.Bits()) {
    // A frame that cannot be converted empties the mirror, so the next usable one differs in size
    // and is converted whole.
    width_ = height_ = 0;
    pixels_.clear();
    frame.ClearDamage();
    return {};
  }
  bool all = false;
  if (f.Width() != width_ || f.Height() != height_) {
    width_ = f.Width();
    height_ = f.Height();
    // Zero is no converted pixel (those have 255 in the top byte), so every
    // pixel counts as changed.
    pixels_.assign(size_t(width_) * size_t(height_), 0);
    all = true;
  }
  return ConvertChanged(frame, pixels_.data(), Stride(), all);
}
