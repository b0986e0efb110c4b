// Page turn steps over the full 800x600 frame against memcpy of one frame,
// a whole idle burst of a crossfade with every overlay on, and what showing
// a frame changed everywhere costs the program: its conversion into the
// window system's pixels and the copy of those into the window's buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "engine/u_xbook.h"
#include "player/main.h"
#include "graphics/frame_mirror.h"
#include "graphics/pemlib2002.h"
#include "support/harness.h"

namespace {

constexpr int W = 800, H = 600;
constexpr size_t kBytes = size_t(W) * H * 3;

void Noise(TBitmap& b, unsigned seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < b.Height(); ++y)
    for (size_t i = 0; i < b.Stride(); ++i) b.Row(y)[i] = uint8_t(rng());
}

// A game state on a fake clock in a scratch install folder, with noise on
// both pages, a rule picture, an icon sheet and an information image.
struct Bench {
  testing_support::FakeClock clock;
  testing_support::ScriptedInput input;
  testing_support::RecordingPresenter presenter;
  std::filesystem::path dir;
  std::unique_ptr<TMainForm> form;

  Bench() {
    plat::SetClock(&clock);
    dir = std::filesystem::temp_directory_path() / "tessarin_transition_bench";
    std::filesystem::create_directories(dir / "emotion");
    form = std::make_unique<TMainForm>(presenter, input);
    form->StartFolder = dir.string() + "/";
    form->FormCreate();
    form->ErrorCode = 0;
    form->InitWaitTable();
    Noise(Xbook->PageA, 1);
    Noise(Xbook->PageB, 2);
    Noise(Xbook->WindowLayer, 3);
    Xbook->PictureImage = TBitmap(W, H);
    Noise(Xbook->PictureImage, 4);
    Xbook->IconSheet = TBitmap(200, 125);
    Noise(Xbook->IconSheet, 5);
    Xbook->IconMask = TBitmap(200, 125, pf8bit);
    Noise(Xbook->IconMask, 6);
    Xbook->IconSize = 25;
    Xbook->InfoImage = TBitmap(200, 100);
    Noise(Xbook->InfoImage, 7);
  }
  ~Bench() {
    form->FormDestroy();
    form.reset();
    plat::SetClock(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A timed turn of 1000 ms, at a point that changes every call so the
  // weight is never 0 or the end.
  void Start(int32_t mode) {
    form->Mode = mode;
    form->EffectDuration = 1000;
  }
  void NextPoint(uint32_t i) {
    form->EffectStart = clock.now - (1 + i % 998);
    form->EffectEnd = form->EffectStart + form->EffectDuration;
  }
};

// Never destroyed: the text converters it would still use at exit are gone
// by then.
Bench& B() {
  static Bench* b = new Bench;
  return *b;
}

void BM_MemcpyFrame(benchmark::State& st) {
  TBitmap a(W, H), b(W, H);
  Noise(a, 8);
  for (auto _ : st) {
    std::memcpy(b.Bits(), a.Bits(), kBytes);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

// Times one crossfade step per iteration from the pages as they are.
void RunCrossfadeSteps(benchmark::State& st, Bench& b) {
  b.Start(mdCrossfade);
  uint32_t i = 0;
  for (auto _ : st) {
    b.NextPoint(i++);
    Xbook->CrossfadeStep();
    benchmark::ClobberMemory();
  }
  if (b.form->Mode != mdCrossfade) st.SkipWithError("the crossfade ended");
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

void BM_CrossfadeStep(benchmark::State& st) {
  Bench& b = B();
  RunCrossfadeSteps(st, b);
}

// The demo title's crossfade: pictures that differ only in rows 94 to 286,
// over a frame that shows the old one.
void BM_CrossfadeBandStep(benchmark::State& st) {
  Bench& b = B();
  const TBitmap pageA = Xbook->PageA, pageB = Xbook->PageB, back = Xbook->BackBuffer;
  for (int y = 0; y < H; ++y)
    if (y < 94 || y > 286)
      std::memcpy(Xbook->HiddenPage().Row(y), Xbook->ShownPage().Row(y), size_t(W) * 3);
  CopyBitmap24(Xbook->BackBuffer, Xbook->ShownPage());
  RunCrossfadeSteps(st, b);
  Xbook->PageA = pageA;
  Xbook->PageB = pageB;
  Xbook->BackBuffer = back;
}

void BM_RuleWipeStep(benchmark::State& st) {
  Bench& b = B();
  b.Start(mdRuleWipe);
  uint32_t i = 0;
  for (auto _ : st) {
    b.NextPoint(i++);
    Xbook->RuleWipeStep();
    benchmark::ClobberMemory();
  }
  if (b.form->Mode != mdRuleWipe) st.SkipWithError("the wipe ended");
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

// The wipe as machines without AVX-512 byte permutes run it.
void BM_RuleWipeStepAvx2(benchmark::State& st) {
  AllowRuleWipeAvx512(false);
  BM_RuleWipeStep(st);
  AllowRuleWipeAvx512(true);
}

// One idle burst: the crossfade step, three status icons (skipping is not
// allowed, so the skip modes do not end the turn), the
// information image and the save icon, then the (recorded) paint.
void BM_CrossfadeBurst(benchmark::State& st) {
  Bench& b = B();
  TMainForm& f = *b.form;
  f.Running = 1;
  f.SkipAllowed = 0;
  f.ChoiceSkip = f.ViewSkip = f.ViewSkipAll = 1;
  b.Start(mdCrossfade);
  uint32_t i = 0;
  for (auto _ : st) {
    b.clock.now += 17;
    b.NextPoint(i++);
    f.Mode = mdCrossfade;
    Xbook->InfoOn = 1;
    Xbook->InfoFrame = 0;
    Xbook->InfoCount = 1000;
    f.SaveIconCycle = 2;
    f.AppIdle();
    benchmark::ClobberMemory();
  }
  if (f.ErrorCode != 0 || f.Mode != mdCrossfade) st.SkipWithError("the burst did not crossfade");
  f.ChoiceSkip = f.ViewSkip = f.ViewSkipAll = 0;
  f.SaveIconCycle = 0;
  Xbook->InfoOn = 0;
}

// A frame written all over, converted into 32-bit native pixels (what a
// burst does to the window's pixels). Two frames take turns, so every pixel
// differs from what the mirror holds and is stored, as in a crossfade.
void BM_MirrorWholeFrame(benchmark::State& st) {
  TBitmap frames[2] = {TBitmap(W, H), TBitmap(W, H)};
  Noise(frames[0], 9);
  Noise(frames[1], 10);
  TFrameMirror mirror;
  for (TBitmap& f : frames) {
    f.TrackDamage();
    mirror.Update(f);
  }
  unsigned turn = 0;
  for (auto _ : st) {
    TBitmap& frame = frames[turn++ & 1];
    frame.MarkDirty(0, 0, W - 1, H - 1);
    benchmark::DoNotOptimize(mirror.Update(frame));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kBytes));
}

BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_MirrorWholeFrame);
BENCHMARK(BM_CrossfadeStep);
BENCHMARK(BM_CrossfadeBandStep);
BENCHMARK(BM_RuleWipeStep);
BENCHMARK(BM_RuleWipeStepAvx2);
BENCHMARK(BM_CrossfadeBurst);

}  // namespace
