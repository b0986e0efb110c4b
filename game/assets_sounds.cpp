// The demo game's sounds: the six system sounds, the sound effects of the
// scenes and three pieces of music, all synthesised here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/assets_draw.h"
#include "game/assets_game.h"

namespace assets {
namespace {

constexpr uint32_t kWavRate = 22050;
constexpr double kOggRate = 44100;

// Peak levels (1.0 full scale). The player sums its channels, so the music,
// a scene's sound effect and a system sound played at once must stay under
// full scale together, or their sum is cut off and crackles.
constexpr double kMusicPeak = 0.5;
constexpr double kEffectPeak = 0.26;
constexpr double kSystemPeak = 0.22;

double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A reproducible white noise.
struct NoiseGen {
  uint32_t s;
  double Next() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / double(1u << 24) * 2 - 1;
  }
};

// A short struck tone: partials (ratio, level) decaying at `decay` per second.
double Struck(double t, double freq, std::initializer_list<std::pair<double, double>> partials,
              double decay) {
  if (t < 0) return 0;
  double v = 0;
  for (const auto& [ratio, level] : partials)
    v += level * std::sin(2 * M_PI * freq * ratio * t) * std::exp(-t * decay * ratio);
  return v * std::min(1.0, t * 400);
}

std::vector<float> Render(double seconds, const std::function<double(double)>& f) {
  std::vector<float> v(size_t(seconds * kWavRate));
  for (size_t i = 0; i < v.size(); ++i) v[i] = float(f(double(i) / kWavRate));
  // A short fade at the end so nothing clicks.
  const size_t tail = std::min<size_t>(v.size(), kWavRate / 50);
  for (size_t i = 0; i < tail; ++i) v[v.size() - 1 - i] *= float(double(i) / tail);
  return v;
}

// The sound scaled so that its loudest sample is `peak`.
std::vector<float> Leveled(std::vector<float> v, double peak) {
  float top = 0;
  for (float x : v) top = std::max(top, std::abs(x));
  if (top > 0)
    for (float& x : v) x = float(x * peak / top);
  return v;
}

// Low-passed noise: each call gives the next sample; `k` 0..1 sets how much
// of the new noise comes through (smaller is darker).
struct Filtered {
  NoiseGen n;
  double y = 0;
  double Next(double k) {
    y += (n.Next() - y) * k;
    return y;
  }
};

bool SystemSounds(const std::string& dir) {
  const std::string sys = dir + "/system/";
  // 0 cancel: two soft falling notes. 1 confirm: two rising notes.
  const auto two = [](int a, int b) {
    return [a, b](double t) {
      return 0.4 * (Struck(t, Hz(a), {{1, 1}, {2, 0.25}}, 9) +
                    Struck(t - 0.07, Hz(b), {{1, 1}, {2, 0.25}}, 9));
    };
  };
  // 2 no match: a low double buzz.
  const auto buzz = [](double t) {
    double v = 0;
    for (double s : {0.0, 0.11})
      if (t >= s && t < s + 0.08)
        v += 0.25 * std::tanh(3 * std::sin(2 * M_PI * 196 * (t - s))) * std::exp(-(t - s) * 10);
    return v;
  };
  // 3 the choice opens: a chime. 4 accepted: a quick rising arpeggio.
  const auto chime = [](double t) {
    return 0.35 * Struck(t, Hz(81), {{1, 1}, {2.01, 0.4}, {3.02, 0.2}}, 5);
  };
  const auto arpeggio = [](double t) {
    double v = 0;
    const int notes[4] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) v += Struck(t - i * 0.055, Hz(notes[i]), {{1, 1}, {2, 0.3}}, 7);
    return 0.28 * v;
  };
  // 5 a save point: a small bell.
  const auto bell = [](double t) {
    return 0.3 * Struck(t, Hz(84), {{1, 1}, {2.76, 0.5}, {5.4, 0.25}, {0.5, 0.3}}, 3);
  };
  return WriteWav(sys + "00.wav", Leveled(Render(0.25, two(76, 71)), kSystemPeak), kWavRate) &&
         WriteWav(sys + "01.wav", Leveled(Render(0.25, two(72, 79)), kSystemPeak), kWavRate) &&
         WriteWav(sys + "02.wav", Leveled(Render(0.25, buzz), kSystemPeak), kWavRate) &&
         WriteWav(sys + "03.wav", Leveled(Render(0.6, chime), kSystemPeak), kWavRate) &&
         WriteWav(sys + "04.wav", Leveled(Render(0.5, arpeggio), kSystemPeak), kWavRate) &&
         WriteWav(sys + "05.wav", Leveled(Render(0.9, bell), kSystemPeak), kWavRate);
}

bool Effects(const std::string& dir) {
  const std::string em = dir + "/emotion/";
  // Waves: dark noise swelling in and out.
  Filtered waves{{1}};
  const auto wave = [&](double t) {
    const double swell = std::pow(std::sin(M_PI * std::min(1.0, t / 2.6)), 2);
    return 0.9 * waves.Next(0.06) * swell;
  };
  // The ferry's horn: a low chord with a slow vibrato.
  const auto horn = [](double t) {
    const double env = std::min(1.0, t / 0.15) * std::min(1.0, (1.8 - t) / 0.4);
    const double vib = 1 + 0.004 * std::sin(2 * M_PI * 5 * t);
    double v = 0;
    for (int h = 1; h <= 6; ++h)
      v += std::sin(2 * M_PI * 110 * vib * h * t) / h + std::sin(2 * M_PI * 138.6 * vib * h * t) / (h * 1.5);
    return 0.16 * v * env;
  };
  // Wind: noise whose colour and level drift.
  Filtered wind{{7}};
  const auto breeze = [&](double t) {
    const double gust = 0.5 + 0.5 * std::sin(2 * M_PI * t / 1.7) * std::sin(2 * M_PI * t / 2.9 + 1);
    return 0.8 * wind.Next(0.02 + 0.05 * gust) * (0.3 + 0.7 * gust) * std::min(1.0, t * 3) *
           std::min(1.0, (3.0 - t) * 2);
  };
  // A door: two knocks, then a creak.
  NoiseGen creak{3};
  const auto door = [&](double t) {
    double v = 0;
    for (double s : {0.0, 0.22})
      if (t >= s) v += 0.6 * Struck(t - s, 95, {{1, 1}, {1.7, 0.6}, {2.9, 0.3}}, 22);
    if (t > 0.6 && t < 1.6) {
      const double u = t - 0.6;
      const double f = 300 + 200 * std::sin(u * 3);
      v += 0.12 * std::sin(2 * M_PI * f * u) * (0.6 + 0.4 * creak.Next()) * std::sin(M_PI * u);
    }
    return v;
  };
  // A key's jingle and the lamp lighting up.
  const auto jingle = [](double t) {
    double v = 0;
    for (int i = 0; i < 5; ++i)
      v += Struck(t - i * 0.07, 2400 + 310 * i, {{1, 1}, {1.5, 0.4}}, 12);
    return 0.2 * v;
  };
  const auto light = [](double t) {
    const double f = 300 + 900 * std::min(1.0, t / 1.5);
    double v = std::sin(2 * M_PI * f * t) * 0.3 + std::sin(2 * M_PI * f * 1.5 * t) * 0.15;
    v *= std::min(1.0, t * 2) * std::exp(-std::max(0.0, t - 1.5) * 3);
    return 0.3 * v + 0.3 * Struck(t - 1.4, Hz(88), {{1, 1}, {2.76, 0.4}}, 2.5);
  };
  return WriteWav(em + "se_wave.wav", Leveled(Render(2.8, wave), kEffectPeak), kWavRate) &&
         WriteWav(em + "se_horn.wav", Leveled(Render(1.8, horn), kEffectPeak), kWavRate) &&
         WriteWav(em + "se_wind.wav", Leveled(Render(3.0, breeze), kEffectPeak), kWavRate) &&
         WriteWav(em + "se_door.wav", Leveled(Render(1.7, door), kEffectPeak), kWavRate) &&
         WriteWav(em + "se_key.wav", Leveled(Render(0.8, jingle), kEffectPeak), kWavRate) &&
         WriteWav(em + "se_light.wav", Leveled(Render(3.0, light), kEffectPeak), kWavRate);
}

// ---- Music ---------------------------------------------------------------------

struct Note {
  double beat, length;
  int midi;
};

struct Piece {
  double bpm;
  int beats;
  std::vector<std::vector<int>> chords;  // one per bar of 4 beats
  std::vector<Note> melody;
  double arpeggio;  // level of the broken chords in eighths, 0 none
  double bell;      // 0 a soft flute-like voice, 1 a music box
};

bool WritePiece(const std::string& path, const Piece& p) {
  const double beat = 60.0 / p.bpm;
  const size_t n = size_t(p.beats * beat * kOggRate);
  std::vector<float> l(n, 0.0f), r(n, 0.0f);
  const auto add = [&](double start, double seconds, double pan,
                       const std::function<double(double)>& voice) {
    const size_t s0 = size_t(start * kOggRate);
    const size_t len = size_t(seconds * kOggRate);
    for (size_t i = 0; i < len; ++i) {
      const size_t at = (s0 + i) % n;  // tails wrap round so the loop is seamless
      const double v = voice(i / kOggRate);
      l[at] += float(v * (1 - pan));
      r[at] += float(v * (1 + pan));
    }
  };
  // The pad: every chord tone held for its bar, slow to rise and fall.
  for (size_t bar = 0; bar < p.chords.size(); ++bar) {
    const double start = bar * 4 * beat, len = 4 * beat;
    int i = 0;
    for (int m : p.chords[bar]) {
      const double f = Hz(m), pan = (i++ - 1) * 0.3;
      add(start, len + 1.0, pan, [=](double t) {
        const double env = std::min(1.0, t / 0.8) * std::min(1.0, std::max(0.0, len + 1.0 - t) / 1.0);
        return 0.055 * env *
               (std::sin(2 * M_PI * f * t) + 0.3 * std::sin(2 * M_PI * f * 2.003 * t) +
                0.12 * std::sin(2 * M_PI * f * 3.01 * t));
      });
    }
    // A soft bass on the root, let go over its last 50 ms so that it ends
    // without a click where the next bar (or the loop) begins.
    const double bf = Hz(p.chords[bar][0] - 12);
    add(start, len, 0, [=](double t) {
      return 0.12 * std::sin(2 * M_PI * bf * t) * std::exp(-t * 0.6) * std::min(1.0, t * 50) *
             std::min(1.0, (len - t) * 20);
    });
    if (p.arpeggio > 0)
      for (int e = 0; e < 8; ++e) {
        const std::vector<int>& ch = p.chords[bar];
        const int m = ch[size_t(e % 4 == 3 ? 1 : e % 4 % ch.size())] + (e >= 4 ? 12 : 0) + 12;
        const double f = Hz(m), pan = e % 2 ? 0.4 : -0.4, level = p.arpeggio;
        add(start + e * beat / 2, 2.0, pan, [=](double t) {
          return level * Struck(t, f, {{1, 1}, {2, 0.2}, {3, 0.08}}, 2.2);
        });
      }
  }
  for (const Note& note : p.melody) {
    const double f = Hz(note.midi), len = note.length * beat;
    if (p.bell > 0) {
      add(note.beat * beat, len + 2.5, 0.1, [=](double t) {
        return 0.16 * Struck(t, f, {{1, 1}, {3.0, 0.25}, {5.4, 0.08}}, 1.4);
      });
    } else {
      add(note.beat * beat, len + 0.3, 0.1, [=](double t) {
        const double env = std::min(1.0, t / 0.06) * std::min(1.0, std::max(0.0, len + 0.3 - t) / 0.3);
        const double vib = 1 + 0.005 * std::sin(2 * M_PI * 5.2 * t) * std::min(1.0, t);
        return 0.12 * env *
               (std::sin(2 * M_PI * f * vib * t) + 0.2 * std::sin(2 * M_PI * f * 2 * vib * t));
      });
    }
  }
  // A little room: two feedback echoes on each side. The echo runs round
  // the loop twice, so that its start hears the tail of the end as the
  // tail hears what lies before it, and the loop stays seamless.
  const size_t dl = size_t(0.23 * kOggRate), dr = size_t(0.31 * kOggRate);
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<float> dryL = l, dryR = r;
    for (size_t k = 0; k < 2 * n; ++k) {
      const size_t i = k % n;
      l[i] = dryL[i] + 0.22f * l[(i + n - dl) % n];
      r[i] = dryR[i] + 0.22f * r[(i + n - dr) % n];
    }
  }
  float peak = 0;
  for (size_t i = 0; i < n; ++i) peak = std::max({peak, std::abs(l[i]), std::abs(r[i])});
  const float gain = peak > 0 ? float(kMusicPeak) / peak : 1.0f;
  for (size_t i = 0; i < n; ++i) {
    l[i] *= gain;
    r[i] *= gain;
  }
  return WriteOgg(path, l, r);
}

bool Music(const std::string& dir) {
  const std::string em = dir + "/emotion/";
  // The title: A minor, F, C, G, with broken chords.
  Piece title{72, 16, {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, {}, 0.11, 0};
  // The harbour town: C, A minor, F, G twice, and a simple tune.
  Piece town{92, 32,
             {{48, 52, 55}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
              {48, 52, 55}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}},
             {{0, 1.5, 76}, {1.5, 0.5, 74}, {2, 2, 72}, {4, 1, 69}, {5, 1, 72}, {6, 2, 76},
              {8, 1.5, 77}, {9.5, 0.5, 76}, {10, 1, 74}, {11, 1, 72}, {12, 4, 74},
              {16, 1.5, 76}, {17.5, 0.5, 79}, {18, 2, 81}, {20, 1, 79}, {21, 1, 76}, {22, 2, 72},
              {24, 1.5, 74}, {25.5, 0.5, 76}, {26, 1, 74}, {27, 1, 71}, {28, 4, 72}},
             0.0, 0};
  // The lit lighthouse: F, G, E minor, A minor, D minor, G, C, C, as a
  // music box.
  Piece night{66, 32,
              {{53, 57, 60}, {55, 59, 62}, {52, 55, 59}, {57, 60, 64},
               {50, 53, 57}, {55, 59, 62}, {48, 52, 55}, {48, 52, 55}},
              {{0, 1, 81}, {1, 1, 79}, {2, 2, 77}, {4, 1, 79}, {5, 1, 81}, {6, 2, 83},
               {8, 1, 84}, {9, 1, 83}, {10, 2, 79}, {12, 2, 76}, {14, 2, 81},
               {16, 1, 77}, {17, 1, 76}, {18, 2, 74}, {20, 1, 74}, {21, 1, 76}, {22, 2, 79},
               {24, 2, 76}, {26, 2, 74}, {28, 4, 72}},
              0.06, 1};
  // The music tracks' resting file: half a second of silence.
  const std::vector<float> silence(size_t(kOggRate / 2), 0.0f);
  return WriteOgg(dir + "/system/nil.ogg", silence, silence) &&
         WritePiece(em + "title.ogg", title) && WritePiece(em + "music.ogg", town) &&
         WritePiece(em + "night.ogg", night);
}

}  // namespace

bool MakeSounds(const std::string& dir) {
  return SystemSounds(dir) && Effects(dir) && Music(dir);
}

}  // namespace assets
