// Typing one full message window (600 x 400, 30-pixel characters, about 200
// characters with their shadows) from a warm and a cold glyph cache, and a
// single cold glyph, against copying one 800x600 frame.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/u_kotodama.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "graphics/pemlib2002.h"

namespace {

std::string Text() {
  static const std::string text = plat::Utf8ToSjis(
      "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした"
      "所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。"
      "しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。この書生というのは"
      "時々我々を捕えて煮て食うという話である。しかしその当時は何という考もなかったから別段恐し"
      "いとも思わなかった。ただ彼の掌に載せられてスーと持ち上げられた時何だかフワフワした感じが"
      "あったばかりである。掌の上で少し落ちついて書生の顔を見たのがいわゆる人間というものの見始");
  return text;
}

struct Setup {
  TKoto koto;
  TBitmap frame{800, 600, pf24bit};
  TBitmap copy{800, 600, pf24bit};
  Setup() { koto.SetFace(plat::Utf8ToSjis("ＭＳ Ｐ明朝")); }
};

Setup& S() {
  static Setup s;
  return s;
}

// Types characters with their shadows until the window is full; returns
// the number typed.
int TypeWindow(TKoto& k, TBitmap& dst, const std::string& text) {
  k.PenX = k.TextLeft;
  k.PenY = k.TextTop;
  int typed = 0;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const std::string c = text.substr(i, 2);
    const int32_t w = k.MeasureChar(c);
    k.BreakLine(c, w);
    if (k.PenY > k.TextBottom) break;
    k.DrawGlyph(c, k.PenX + 2, k.PenY + 1, k.FontHeight, dst, 33, 33, 33, 128);
    k.DrawGlyph(c, k.PenX, k.PenY, k.FontHeight, dst, 0, 0, 0, 255);
    k.PenX += w;
    ++typed;
  }
  return typed;
}

void BM_CopyFrame(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    CopyBitmap24(s.copy, s.frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFrame);

void BM_WindowWarm(benchmark::State& state) {
  Setup& s = S();
  const std::string text = Text();
  TypeWindow(s.koto, s.frame, text);
  int typed = 0;
  for (auto _ : state) {
    typed = TypeWindow(s.koto, s.frame, text);
    benchmark::ClobberMemory();
  }
  state.counters["chars"] = typed;
}
BENCHMARK(BM_WindowWarm)->Unit(benchmark::kMicrosecond);

void BM_WindowCold(benchmark::State& state) {
  Setup& s = S();
  const std::string text = Text();
  int typed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.koto.ClearGlyphCache();
    plat::GlyphSource::Instance().ClearGlyphCache();
    state.ResumeTiming();
    typed = TypeWindow(s.koto, s.frame, text);
  }
  state.counters["chars"] = typed;
}
BENCHMARK(BM_WindowCold)->Unit(benchmark::kMicrosecond);

// One character rendered, reduced and drawn with nothing cached.
void BM_ColdGlyph(benchmark::State& state) {
  Setup& s = S();
  const std::string text = Text();
  const std::string c = text.substr(0, 2);
  for (auto _ : state) {
    state.PauseTiming();
    s.koto.ClearGlyphCache();
    plat::GlyphSource::Instance().ClearGlyphCache();
    state.ResumeTiming();
    s.koto.DrawGlyph(c, 100, 100, -30, s.frame, 0, 0, 0, 255);
  }
}
BENCHMARK(BM_ColdGlyph)->Unit(benchmark::kMicrosecond);

}  // namespace
