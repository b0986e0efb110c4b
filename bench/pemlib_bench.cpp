// Full-frame (800x600) pixel routines against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "graphics/pemlib2002.h"

namespace {

// Times each routine on one shared set of noise bitmaps, built once on first use and kept for the
// run. The benchmarks write into the same destination frame, so each starts from what the one
// before left there. Throughput counts only the destination's bytes, so a blend that also reads a
// background and a mask stays directly comparable with the plain copy.
constexpr int W = 800, H = 600;
constexpr size_t kBytes = size_t(W) * H * 3;  // 1,440,000

// Fixed seeds give the same pixels on every run; filling by stride covers any row padding too.
TBitmap Noise(TPixelFormat pf, unsigned seed) {
  TBitmap b(W, H, pf);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < b.Stride() * H; ++i) b.Bits()[i] = uint8_t(rng());
  return b;
}

struct Frame {
  TBitmap dst = Noise(pf24bit, 1), bg = Noise(pf24bit, 2), img = Noise(pf24bit, 3);
  TBitmap mask = Noise(pf8bit, 4);
};

// Called before each timing loop, so building the noise is never measured.
Frame& F() {
  static Frame f;
  return f;
}

void BM_Memcpy(benchmark::State& st) {
  Frame& f = F();
  for (auto _ : st) {
    // One flat copy spans the frame only while rows are unpadded, at 800 * 3 = 2400 bytes each.
    std::memcpy(f.dst.Bits(), f.img.Bits(), kBytes);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

void BM_CopyBitmap24(benchmark::State& st) {
  Frame& f = F();
  for (auto _ : st) {
    CopyBitmap24(f.dst, f.img);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

void BM_Blend24(benchmark::State& st) {
  Frame& f = F();
  uint16_t w = 1;
  for (auto _ : st) {
    Blend24(0, 0, f.dst, f.bg, f.img, w);
    // Cycles the weight through 1 to 255 without reaching 0: 254 gives 255, then 255 % 255 + 1
    // gives 1.
    w = uint16_t(w % 255 + 1);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

void BM_BlendMasked24(benchmark::State& st) {
  Frame& f = F();
  for (auto _ : st) {
    BlendMasked24(0, 0, TRect{0, 0, W - 1, H - 1}, f.dst, f.bg, f.img, f.mask);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

void BM_DrawMasked24(benchmark::State& st) {
  Frame& f = F();
  for (auto _ : st) {
    DrawMasked24(0, 0, f.dst, f.img, f.mask);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

void BM_ComposeMasked24(benchmark::State& st) {
  Frame& f = F();
  for (auto _ : st) {
    ComposeMasked24(0, 0, f.dst, f.bg, f.img, f.mask);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_CopyBitmap24);
BENCHMARK(BM_Blend24);
BENCHMARK(BM_BlendMasked24);
BENCHMARK(BM_DrawMasked24);
BENCHMARK(BM_ComposeMasked24);
