// Pictures on the hidden page, the image cache, page turns (flip,
// crossfade, rule-image wipe), the information image tag and the picture
// loader.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <cstring>
#include <vector>

#include "engine/game_record.h"
#include "engine/picture_cache.h"
#include "engine/u_xbook.h"
#include "engine/u_xparse.h"
#include "engine/u_ybook.h"
#include "graphics/pemlib2002.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sjis_text.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define XBOOK_X86 1
#endif

namespace {

void ReportImageError(int32_t code, const std::string& syntax) {
  const std::string ybookFile = Ybook ? Ybook->FileName : std::string();
  const int32_t line = Ybook ? Ybook->LineIndex : -1;
  const std::string xbookFile = Xbook ? Xbook->XbookFile : std::string();
  const std::string scene = Xbook ? Xbook->SceneId : std::string();
  MainForm->SetScriptError(code, ybookFile, line, xbookFile, scene, syntax);
}

// The pictures the image tags drew most recently, kept decoded: a title
// that turns between two pictures reads each file once.
TPictureCache& PictureCache() {
  static TPictureCache cache;
  return cache;
}

bool IsAbsolutePath(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return true;
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// A name read as given: relative names are taken below the program folder,
// not the process's working folder.
std::string BelowAppDir(const std::string& name) {
  const std::string& appDir = MainForm->AppDir;
  if (IsAbsolutePath(name) || appDir.empty() || name.compare(0, appDir.size(), appDir) == 0)
    return name;
  return appDir + name;
}

// One row of dst = s + ((t - s) * k >> 8) per byte, k per pixel.
void WipeRowGeneric(uint8_t* out, const uint8_t* t, const uint8_t* s, const uint8_t* k,
                    int pixels) {
  for (int p = 0; p < pixels; ++p) {
    const int32_t m = k[p];
    for (int b = 0; b < 3; ++b) {
      const int32_t sv = s[p * 3 + b];
      out[p * 3 + b] = static_cast<uint8_t>(sv + (((t[p * 3 + b] - sv) * m) >> 8));
    }
  }
}

#ifdef XBOOK_X86
// The three ways a 16-byte stretch of 24-bit pixels starts: with a blue,
// a green or a red byte. Byte i takes the weight of pixel P[i] counted from
// the first pixel the stretch touches.
alignas(16) constexpr int8_t kSpreadB[16] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5};
alignas(16) constexpr int8_t kSpreadG[16] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5};
alignas(16) constexpr int8_t kSpreadR[16] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};

// Two 16-byte loads as one 256-bit value.
__attribute__((target("avx2"))) inline __m256i Load2(const void* lo, const void* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(lo))),
      _mm_loadu_si128(static_cast<const __m128i*>(hi)), 1);
}

__attribute__((target("avx2"))) inline __m256i Spread(const int8_t* lo, const int8_t* hi) {
  return Load2(lo, hi);
}

// 32 bytes of dst = s + ((t - s) * k >> 8), k per byte: even and odd bytes
// in 16-bit lanes as (s << 8) + (t - s) * k, which lies in 0..65280, so the
// wrapping 16-bit product gives it exactly and its high byte is the blend
// with its arithmetic shift.
__attribute__((target("avx2"), always_inline)) inline __m256i WipeMix(__m256i t, __m256i s,
                                                                      __m256i k) {
  const __m256i low = _mm256_set1_epi16(0x00FF), high = _mm256_set1_epi16(int16_t(0xFF00));
  const __m256i de = _mm256_sub_epi16(_mm256_and_si256(t, low), _mm256_and_si256(s, low));
  const __m256i dodd = _mm256_sub_epi16(_mm256_srli_epi16(t, 8), _mm256_srli_epi16(s, 8));
  const __m256i re = _mm256_add_epi16(_mm256_mullo_epi16(de, _mm256_and_si256(k, low)),
                                      _mm256_slli_epi16(s, 8));
  const __m256i ro = _mm256_add_epi16(_mm256_mullo_epi16(dodd, _mm256_srli_epi16(k, 8)),
                                      _mm256_and_si256(s, high));
  return _mm256_or_si256(_mm256_srli_epi16(re, 8), _mm256_and_si256(ro, high));
}

// 32 pixels a step; k must be readable 16 bytes past `pixels`.
__attribute__((target("avx2"))) void WipeRowAvx2(uint8_t* out, const uint8_t* t,
                                                 const uint8_t* s, const uint8_t* k,
                                                 int pixels) {
  const __m256i spread[3] = {Spread(kSpreadB, kSpreadG), Spread(kSpreadR, kSpreadB),
                             Spread(kSpreadG, kSpreadR)};
  int p = 0;
  for (; p + 32 <= pixels; p += 32) {
    const uint8_t* kp = k + p;
    // Bytes 0..31 touch pixels 0..10, 32..63 pixels 10..21, 64..95 21..31.
    const __m256i ks[3] = {Load2(kp, kp + 5), Load2(kp + 10, kp + 16), Load2(kp + 21, kp + 26)};
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      const size_t b = size_t(p) * 3 + size_t(i) * 32;
      const __m256i r =
          WipeMix(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + b)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + b)),
                  _mm256_shuffle_epi8(ks[i], spread[i]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + b), r);
    }
  }
  WipeRowGeneric(out + size_t(p) * 3, t + size_t(p) * 3, s + size_t(p) * 3, k + p, pixels - p);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

// The 256-byte table as 16 byte shuffles. A shuffle gives 0 where its
// index byte has the top bit set. For values below 128, v + 0x70 - 16i
// keeps the top bit clear only for the groups i at or above v's group (low
// four bits unchanged), so the tables hold each group xor-ed with the next
// and the xor of the hits telescopes to the entry; values from 128 on take
// the same path after their top bit is flipped. The leading groups whose
// sixteen entries are all 255 (at a step of weight w every value up to w)
// need no shuffle: one compare gives them.
struct TWeightShuffles {
  alignas(32) uint8_t table[16][32];
  int first = 0;  // groups from the start that are all 255
  explicit TWeightShuffles(const uint8_t* lut) {
    while (first < 16 && std::all_of(lut + first * 16, lut + first * 16 + 16,
                                     [](uint8_t e) { return e == 255; }))
      ++first;
    for (int half = 0; half < 2; ++half)
      for (int i = 0; i < 8; ++i)
        for (int l = 0; l < 16; ++l) {
          const int at = half * 128 + i * 16 + l;
          table[half * 8 + i][l] = table[half * 8 + i][16 + l] =
              uint8_t(lut[at] ^ (i < 7 ? lut[at + 16] : 0));
        }
  }
};

// The table entries of 32 values whose first `First` groups are all 255.
template <int First>
__attribute__((target("avx2"), always_inline)) inline __m256i LookUp(__m256i v,
                                                                     const TWeightShuffles& w) {
  if constexpr (First == 16) {
    return _mm256_set1_epi8(char(255));
  } else {
    const __m256i step = _mm256_set1_epi8(16);
    __m256i lower = _mm256_setzero_si256(), upper = _mm256_setzero_si256();
    // v + 0x70 - 16i from the first group on, saturating: once saturated it
    // only has to keep its top bit, which 16 subtracted seven times cannot
    // clear.
    if constexpr (First < 8) {
      __m256i lo = _mm256_adds_epu8(v, _mm256_set1_epi8(char(0x70 - 16 * First)));
#pragma GCC unroll 8
      for (int i = First; i < 8; ++i) {
        const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(w.table[i]));
        lower = _mm256_xor_si256(lower, _mm256_shuffle_epi8(a, lo));
        lo = _mm256_subs_epu8(lo, step);
      }
    }
    constexpr int from = First < 8 ? 0 : First - 8;
    const __m256i flipped = _mm256_xor_si256(v, _mm256_set1_epi8(char(0x80)));
    __m256i hi = _mm256_adds_epu8(flipped, _mm256_set1_epi8(char(0x70 - 16 * from)));
#pragma GCC unroll 8
    for (int i = from; i < 8; ++i) {
      const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(w.table[8 + i]));
      upper = _mm256_xor_si256(upper, _mm256_shuffle_epi8(b, hi));
      hi = _mm256_subs_epu8(hi, step);
    }
    __m256i r = _mm256_xor_si256(lower, upper);
    // Values below the first looked-up group (a signed compare with the top
    // bits flipped): what the shuffles made of them is covered by 255.
    if constexpr (First > 0)
      r = _mm256_or_si256(
          r, _mm256_cmpgt_epi8(_mm256_set1_epi8(char((16 * First) ^ 0x80)), flipped));
    return r;
  }
}

// k[c] = lut[blue byte of 24-bit rule pixel c], 32 pixels a step; returns
// how many pixels it did.
template <int First>
__attribute__((target("avx2"))) int RuleWeightsAvx2(uint8_t* k, const uint8_t* rule, int pixels,
                                                    const TWeightShuffles& w) {
  // Blue bytes of 16 pixels from their three 16-byte stretches.
  const __m256i pickA = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                         -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1,
                                         -1, -1);
  const __m256i pickB = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1,
                                         -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1,
                                         -1, -1);
  const __m256i pickC = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10,
                                         13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7,
                                         10, 13);
  int p = 0;
  for (; p + 32 <= pixels; p += 32) {
    const uint8_t* r = rule + size_t(p) * 3;
    const __m256i a = _mm256_shuffle_epi8(Load2(r, r + 48), pickA);
    const __m256i b = _mm256_shuffle_epi8(Load2(r + 16, r + 64), pickB);
    const __m256i c = _mm256_shuffle_epi8(Load2(r + 32, r + 80), pickC);
    const __m256i v = _mm256_or_si256(_mm256_or_si256(a, b), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(k + p), LookUp<First>(v, w));
  }
  return p;
}

// k[c] = lut[values[c]] for rule values one byte a pixel, 32 pixels a step;
// returns how many pixels it did.
template <int First>
__attribute__((target("avx2"))) int RuleValueWeightsAvx2(uint8_t* k, const uint8_t* values,
                                                         int pixels, const TWeightShuffles& w) {
  int p = 0;
  for (; p + 32 <= pixels; p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(k + p), LookUp<First>(v, w));
  }
  return p;
}

// The two routines above for each count of leading 255 groups.
using TRuleWeightsAvx2 = int (*)(uint8_t*, const uint8_t*, int, const TWeightShuffles&);
struct TRuleWeightsByFirst {
  TRuleWeightsAvx2 rgb[17], values[17];
};
template <int... First>
constexpr TRuleWeightsByFirst MakeRuleWeightsByFirst(std::integer_sequence<int, First...>) {
  return {{&RuleWeightsAvx2<First>...}, {&RuleValueWeightsAvx2<First>...}};
}
constexpr TRuleWeightsByFirst kRuleWeightsAvx2 =
    MakeRuleWeightsByFirst(std::make_integer_sequence<int, 17>());

// 64 pixels at a time from rule values one byte a pixel: two 128-byte
// permutes of the table chosen by the value's top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int RuleValueWeightsVbmi(
    uint8_t* k, const uint8_t* values, int pixels, const uint8_t* lut) {
  const __m512i t0 = _mm512_loadu_si512(lut), t1 = _mm512_loadu_si512(lut + 64);
  const __m512i t2 = _mm512_loadu_si512(lut + 128), t3 = _mm512_loadu_si512(lut + 192);
  int p = 0;
  for (; p + 64 <= pixels; p += 64) {
    const __m512i v = _mm512_loadu_si512(values + p);
    const __m512i lo = _mm512_permutex2var_epi8(t0, v, t1);
    const __m512i hi = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_storeu_si512(k + p, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi));
  }
  return p;
}

// 64 pixels at a time: the blue bytes of the 24-bit rule row picked by
// byte permutes, then looked up in the 256-byte table by two 128-byte
// permutes chosen by the value's top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int RuleWeightsVbmi(
    uint8_t* k, const uint8_t* rule, int pixels, const uint8_t* lut) {
  struct Picks {
    alignas(64) uint8_t a[64];
    alignas(64) uint8_t b[64];
    Picks() {
      for (int i = 0; i < 64; ++i) {
        a[i] = uint8_t(i < 43 ? 3 * i : 0);        // from bytes 0..127
        b[i] = uint8_t(i >= 22 ? 3 * i - 64 : 0);  // from bytes 64..191
      }
    }
  };
  static const Picks picks;
  const __m512i ia = _mm512_load_si512(picks.a), ib = _mm512_load_si512(picks.b);
  const __mmask64 upper = ~((uint64_t(1) << 43) - 1);
  const __m512i t0 = _mm512_loadu_si512(lut), t1 = _mm512_loadu_si512(lut + 64);
  const __m512i t2 = _mm512_loadu_si512(lut + 128), t3 = _mm512_loadu_si512(lut + 192);
  int p = 0;
  for (; p + 64 <= pixels; p += 64) {
    const uint8_t* r = rule + size_t(p) * 3;
    const __m512i r0 = _mm512_loadu_si512(r), r1 = _mm512_loadu_si512(r + 64);
    const __m512i r2 = _mm512_loadu_si512(r + 128);
    const __m512i v = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(r0, ia, r1),
                                             _mm512_permutex2var_epi8(r1, ib, r2));
    const __m512i lo = _mm512_permutex2var_epi8(t0, v, t1);
    const __m512i hi = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_storeu_si512(k + p, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi));
  }
  return p;
}

const bool kHaveVbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                       __builtin_cpu_supports("avx512vbmi");
bool g_allowVbmi = true;
#endif

// The weights of one step by rule value, with what the vector routines
// make of them.
struct TStepWeights {
  uint8_t lut[256];
#ifdef XBOOK_X86
  bool vbmi = false;
  std::unique_ptr<TWeightShuffles> shuffles;
#endif
  explicit TStepWeights(const std::array<int32_t, 256>& row) {
    for (int v = 0; v < 256; ++v) lut[v] = static_cast<uint8_t>(row[v]);
#ifdef XBOOK_X86
    vbmi = kHaveVbmi && g_allowVbmi;
    if (!vbmi && kHaveAvx2) shuffles = std::make_unique<TWeightShuffles>(lut);
#endif
  }
};

// k[c] = lut[blue byte of rule pixel c] for c < pixels.
void RuleWeights(uint8_t* k, const uint8_t* rule, int bpp, int pixels, const TStepWeights& w) {
  int c = 0;
#ifdef XBOOK_X86
  if (bpp == 3 && w.vbmi)
    c = RuleWeightsVbmi(k, rule, pixels, w.lut);
  else if (bpp == 1 && w.vbmi)
    c = RuleValueWeightsVbmi(k, rule, pixels, w.lut);
  else if (w.shuffles)
    c = (bpp == 3 ? kRuleWeightsAvx2.rgb : kRuleWeightsAvx2.values)[w.shuffles->first](
        k, rule, pixels, *w.shuffles);
#endif
  for (; c < pixels; ++c) k[c] = w.lut[rule[size_t(c) * bpp]];
}

void WipeRow(uint8_t* out, const uint8_t* t, const uint8_t* s, const uint8_t* k, int pixels) {
#ifdef XBOOK_X86
  if (kHaveAvx2) return WipeRowAvx2(out, t, s, k, pixels);
#endif
  WipeRowGeneric(out, t, s, k, pixels);
}

}  // namespace

void AllowRuleWipeAvx512(bool allowed) {
#ifdef XBOOK_X86
  g_allowVbmi = allowed;
#else
  (void)allowed;
#endif
}

uint16_t FadeWeight(uint32_t elapsed, uint32_t duration) {
  if (elapsed >= duration) return 255;
  // Real division and an extended 2.55 throughout: halves such as 127.5
  // (50 of 100 ms) come out exact and go to the even neighbour.
  const long double v =
      static_cast<long double>(elapsed) / (static_cast<long double>(duration) / 100.0L) * 2.55L;
  long double r = std::floor(v);
  const long double frac = v - r;
  if (frac > 0.5L || (frac == 0.5L && std::fmod(r, 2.0L) != 0.0L)) r += 1.0L;
  return static_cast<uint16_t>(std::min(r, 255.0L));
}

bool LoadImage(const std::string& name, TBitmap& bmp, bool withAlpha, TBitmap& mask,
               bool keep) {
  TGameRecord& f = *MainForm;
  std::string path;
  bool scrambled = false;
  bool found = false;
  if (!HasFileExtension(name)) found = FindDataFile(f.DataDir + name, ".png", ".pnx", path, scrambled);
  if (!found) {
    path = BelowAppDir(name);
    scrambled = false;
    found = plat::FileExists(path);
  }
  if (!found) {
    ReportImageError(erImageNotFound, SJ("<画像読み込み> : ") + name);
    return false;
  }
  const uint8_t key = f.ScrambleKey;
  const auto decode = [&](TBitmap& img, TBitmap& alpha) {
    if (scrambled)
      return withAlpha ? LoadXorPngAlphaFile(path, img, alpha, key)
                       : LoadXorPngFile(path, img, key);
    return withAlpha ? LoadPngAlphaFile(path, img, alpha) : LoadPngFile(path, img);
  };
  const int kind = (scrambled ? 0x200 | key : 0) | (withAlpha ? 0x400 : 0);
  const bool ok = keep ? PictureCache().Load(path, kind, withAlpha, decode, bmp, mask)
                       : decode(bmp, mask);
  if (!ok) {
    ReportImageError(erImageRead, "<image> : " + path);
    return false;
  }
  return true;
}

void TXbook::DrawOnHiddenPage(int32_t x, int32_t y, const TBitmap& img) {
  DrawBitmap24(x, y, HiddenPage(), img);
}

void TXbook::DrawMaskedOnHiddenPage(int32_t x, int32_t y, const TBitmap& img,
                                    const TBitmap& mask) {
  DrawMasked24(x, y, HiddenPage(), img, mask);
}

void TXbook::RuleWipe(int32_t x, int32_t y, TBitmap& dst, const TBitmap& target,
                      const TBitmap& source, const TBitmap& rule, uint16_t weight) const {
  if (dst.PixelFormat() != pf24bit || target.PixelFormat() != pf24bit ||
      source.PixelFormat() != pf24bit || !dst.Bits() || !target.Bits() || !source.Bits())
    return;
  // Target's rectangle meets source's at (x, y); an area one pixel wide or
  // high is empty, as in the pixel routines. dst only bounds the memory.
  const int64_t l = std::max<int64_t>(0, x);
  const int64_t t = std::max<int64_t>(0, y);
  const int64_t r = std::min<int64_t>(target.Width() - 1, int64_t(x) + source.Width() - 1);
  const int64_t b = std::min<int64_t>(target.Height() - 1, int64_t(y) + source.Height() - 1);
  if (r <= l || b <= t) return;
  const int left = int(l);
  const int right = int(std::min<int64_t>(r, dst.Width() - 1));
  const int bottom = int(std::min<int64_t>(b, dst.Height() - 1));
  if (right < left || bottom < int(t)) return;
  const int width = right - left + 1;

  // Weights of this step by rule value; a rule pixel outside the rule
  // picture counts as 255, the last to change.
  const TStepWeights steps((*WeightTable)[std::min<uint16_t>(weight, 255)]);
  const int ruleBpp = rule.Bits() ? rule.BytesPerPixel() : 0;
  const int ruleW = rule.Bits() ? rule.Width() : 0;
  const int ruleH = rule.Bits() ? rule.Height() : 0;
  // Room behind the row for the vector routines' reads.
  std::vector<uint8_t> k(static_cast<size_t>(width) + 32);

  for (int rr = int(t); rr <= bottom; ++rr) {
    const int sr = rr - y;
    const int sc0 = left - x;
    // Rule columns sc0 .. sc0 + width - 1 of rule row sr.
    int from = 0, to = 0;
    if (sr < ruleH) to = std::min(width, ruleW - sc0);
    if (to > from) {
      RuleWeights(k.data(), rule.Row(sr) + size_t(sc0) * ruleBpp, ruleBpp, to, steps);
    } else {
      to = 0;
    }
    std::fill(k.begin() + to, k.begin() + width, steps.lut[255]);
    WipeRow(dst.Row(rr) + size_t(left) * 3, target.Row(rr) + size_t(left) * 3,
            source.Row(sr) + size_t(sc0) * 3, k.data(), width);
  }
}

void TXbook::FlipPage() {
  Flip = Flip ? 0 : 1;
  CopyBitmap24(WindowLayer, ShownPage());
  CopyBitmap24(BackBuffer, WindowLayer);
}

namespace {

// Common end test of the timed turns: a skip or a click, or the time is
// up (elapsed against the duration, safe across the clock's wrap). Returns
// the weight of this frame otherwise.
bool TurnOver(uint16_t& weight) {
  TGameRecord& f = *MainForm;
  if (f.IsWaitSatisfied(wkTurn)) return true;
  const uint32_t elapsed = plat::Elapsed(f.EffectStart, plat::timeGetTime());
  if (elapsed >= f.EffectDuration) return true;
  weight = FadeWeight(elapsed, f.EffectDuration);
  return false;
}

}  // namespace

void TXbook::CrossfadeStep() {
  uint16_t w = 0;
  if (TurnOver(w)) {
    MainForm->Mode = mdFlipPage;
    return;
  }
  Blend24(0, 0, BackBuffer, HiddenPage(), ShownPage(), w);
}

void TXbook::RuleWipeStep() {
  uint16_t w = 0;
  if (TurnOver(w)) {
    MainForm->Mode = mdFlipPage;
    RuleValues = TBitmap();
    return;
  }
  // Only the blue byte of a rule pixel counts: the wipe reads it from a
  // plane of those bytes, taken once.
  if (RuleValues.Empty() && !PictureImage.Empty() && PictureImage.PixelFormat() == pf24bit) {
    RuleValues = TBitmap(PictureImage.Width(), PictureImage.Height(), pf8bit);
    for (int y = 0; y < PictureImage.Height(); ++y) {
      const uint8_t* src = PictureImage.Row(y);
      uint8_t* out = RuleValues.Row(y);
      for (int x = 0; x < PictureImage.Width(); ++x) out[x] = src[size_t(x) * 3];
    }
    DropPicture();
  }
  RuleWipe(0, 0, BackBuffer, HiddenPage(), ShownPage(),
           RuleValues.Empty() ? PictureImage : RuleValues, w);
}

// ---- Tags ----

void TXbook::TagImage() {
  if (!ReadAttributes("image", {"x", "y", "src", "alpha"}, true)) return;
  if (AttrNum[3] == 1) {
    if (LoadImage(AttrText[2], PictureImage, true, PictureMask, true))
      DrawMaskedOnHiddenPage(AttrNum[0], AttrNum[1], PictureImage, PictureMask);
  } else if (LoadImage(AttrText[2], PictureImage, false, PictureMask, true)) {
    DrawOnHiddenPage(AttrNum[0], AttrNum[1], PictureImage);
  }
  DropPicture();
}

void TXbook::TagCacheInImage() {
  if (!ReadAttributes("cacheInImage", {"x", "y", "src", "alpha"}, true)) return;
  if (AttrNum[3] == 1) {
    if (LoadImage(AttrText[2], PictureImage, true, PictureMask))
      DrawMasked24(AttrNum[0], AttrNum[1], Cache, PictureImage, PictureMask);
  } else if (LoadImage(AttrText[2], PictureImage, false, PictureMask)) {
    DrawBitmap24(AttrNum[0], AttrNum[1], Cache, PictureImage);
  }
  DropPicture();
}

void TXbook::DropPicture() {
  PictureImage = TBitmap();
  PictureMask = TBitmap();
}

void TXbook::TagCacheIn() {
  if (!ReadAttributes("cacheIn", {"value", "x", "y"}, true)) return;
  const TBitmap* layer = nullptr;
  switch (AttrNum[0]) {
    case 0: layer = &HiddenPage(); break;
    case 1: layer = &ShownPage(); break;
    case 2: layer = &WindowLayer; break;
    case 3: layer = &BackBuffer; break;
    default:
      ReportError(erValue3, TagContext("cacheIn"));
      return;
  }
  DrawBitmap24(AttrNum[1], AttrNum[2], Cache, *layer);
}

void TXbook::TagCacheOut() {
  if (!ReadAttributes("cacheOut", {"x", "y"}, true)) return;
  DrawBitmap24(AttrNum[0], AttrNum[1], HiddenPage(), Cache);
}

void TXbook::TagCacheOutRect() {
  // Its reports name it "cacheOutRet".
  if (!ReadAttributes("cacheOutRet", {"x", "y", "rx", "ry", "rxx", "ryy"}, true,
                      {0, 0, -1, -1, -1, -1}))
    return;
  const TRect rect{AttrNum[2], AttrNum[3], AttrNum[4], AttrNum[5]};
  if (rect.Left > rect.Right || rect.Top > rect.Bottom) {
    ReportError(erRect, TagContext("cacheOutRet"));
    return;
  }
  CopyRect24(AttrNum[0], AttrNum[1], rect, HiddenPage(), Cache);
}

namespace {

// Starts a timed turn, or flips at once when the wait rule skips it. A
// negative length counts as 0 (a flip at the next step).
void StartTurn(int32_t frame, int32_t timedMode) {
  TGameRecord& f = *MainForm;
  if (f.IsWaitSatisfied(wkTurn)) {
    f.Mode = mdFlipPage;
    return;
  }
  f.StartEffect(static_cast<uint32_t>(std::max(frame, 0)));
  f.Mode = timedMode;
}

}  // namespace

void TXbook::TagTurn() {
  if (!ReadAttributes("turn", {}, true)) return;
  if (WindowOpen) {
    ReportError(erWindowIsOpen, TagContext("turn"));
    return;
  }
  MainForm->Mode = mdFlipPage;
}

void TXbook::TagTurnAlpha() {
  if (!ReadAttributes("turn", {"frame"}, true)) return;
  if (WindowOpen) {
    ReportError(erWindowIsOpen, TagContext("turn"));
    return;
  }
  StartTurn(AttrNum[0], mdCrossfade);
}

void TXbook::TagTurnImage() {
  if (!ReadAttributes("turn", {"frame", "src"}, true)) return;
  if (WindowOpen) {
    ReportError(erWindowIsOpen, TagContext("turn"));
    return;
  }
  RuleValues = TBitmap();
  if (!LoadImage(AttrText[1], PictureImage, false, PictureMask)) return;
  StartTurn(AttrNum[0], mdRuleWipe);
}

void TXbook::TagInformationImage() {
  if (!ReadAttributes("informationImage", {"count", "src"}, true)) return;
  // The game stops at a failed load anyway; the overlay is armed as asked.
  LoadImage(AttrText[1], InfoImage, false, PictureMask);
  InfoOn = 1;
  InfoFrame = 0;
  InfoCount = AttrNum[0];
}
