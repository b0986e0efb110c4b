// The pictures of the demo game "灯台守の手紙": an island harbour at dusk, the
// places of the island, the lighthouse dark and lit, the island map, the
// title, the windows and panels, and the system's icon sheet.
#include <algorithm>
#include <cmath>

#include "game/assets_draw.h"
#include "game/assets_game.h"
#include "game/assets_map.h"

namespace assets {
namespace {

constexpr int W = 800, H = 600;

Col Rgb(double r, double g, double b) { return {r, g, b}; }

// A vertical gradient through colour stops (y, colour), y ascending.
Col Gradient(const std::vector<std::pair<double, Col>>& stops, double y) {
  if (y <= stops.front().first) return stops.front().second;
  for (size_t i = 1; i < stops.size(); ++i)
    if (y <= stops[i].first) {
      const double t = (y - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
      return Mix(stops[i - 1].second, stops[i].second, Smooth(0, 1, t));
    }
  return stops.back().second;
}

void Stars(Canvas& c, double yMax, double density, uint32_t seed) {
  for (int y = 0; y < int(yMax); ++y)
    for (int x = 0; x < W; ++x) {
      const double h = Hash01(x, y, seed);
      if (h > 1 - density) {
        const double fade = 1 - y / yMax;
        const double k = (h - (1 - density)) / density;
        c.Glow(x, y, Rgb(255, 250, 235), (0.35 + 0.65 * k) * fade);
        if (k > 0.93) c.SoftGlow(x + 0.5, y + 0.5, 4, Rgb(220, 230, 255), 0.5 * fade);
      }
    }
}

// A sea from `top` down, darker with depth, with wave streaks, and an
// optional column of glitter under a light at x = glitterX.
void Sea(Canvas& c, double top, Col near, Col far, double glitterX, Col glitter, double glitterAmt,
         uint32_t seed) {
  for (int y = int(top); y < H; ++y) {
    const double t = (y - top) / (H - top);
    for (int x = 0; x < W; ++x) {
      Col col = Mix(far, near, std::pow(t, 0.7));
      const double wave = Fbm(x / (40.0 + 200 * t), y / (3.0 + 14 * t), 3, seed);
      col = Add(col, Scale(Rgb(18, 20, 26), (wave - 0.5) * (0.6 + t)));
      if (glitterAmt > 0) {
        const double spread = 18 + 160 * t;
        const double g = std::exp(-std::pow((x - glitterX) / spread, 2));
        const double spark = Smooth(0.55, 0.8, Fbm(x / 6.0, y / 1.5, 2, seed + 7));
        col = Mix(col, glitter, Clamp01(g * spark * glitterAmt));
      }
      c.At(x, y) = {uint8_t(std::clamp(col.r, 0.0, 255.0)), uint8_t(std::clamp(col.g, 0.0, 255.0)),
                    uint8_t(std::clamp(col.b, 0.0, 255.0)), 255};
    }
  }
}

// Land from x0 to x1 whose top line follows top(x), roughened by noise of
// `amp` pixels, filled down to `bottom`.
void Land(Canvas& c, double x0, double x1, const std::function<double(double)>& top, double amp,
          double scale, Col col, uint32_t seed, double bottom = H) {
  std::vector<Pt> pts;
  const auto edge = [&](double x) {
    return Pt{x, top(x) - (Fbm(x / scale, 0.5, 4, seed) - 0.5) * 2 * amp};
  };
  for (double x = x0; x < x1 - 0.1; x += 3) pts.push_back(edge(x));
  // The outline ends at x1 itself, so the land reaches its right end.
  pts.push_back(edge(x1));
  pts.push_back({x1, bottom});
  pts.push_back({x0, bottom});
  c.Polygon(pts, col);
}

// A lighthouse standing at (x, baseY), `height` tall. `light` 0 dark .. 1
// lit; `shade` scales the tower's colour (night is darker).
void Lighthouse(Canvas& c, double x, double baseY, double height, double light, double shade) {
  const double bw = height * 0.16, tw = height * 0.105;
  const double top = baseY - height * 0.78;
  const Col white = Scale(Rgb(238, 236, 228), shade), red = Scale(Rgb(178, 52, 44), shade);
  // The tower with its lit side on the left.
  c.PolygonShaded({{x - bw, baseY}, {x + bw, baseY}, {x + tw, top}, {x - tw, top}},
                  [&](int px, int py, double k) {
                    const double half = bw + (tw - bw) * (baseY - py) / (baseY - top);
                    const double u = (px - x) / half;  // -1 .. 1 across
                    const double band = std::fmod((baseY - py) / (height * 0.78) * 4, 1.0);
                    Col col = (band > 0.5 && py < baseY - 4) ? red : white;
                    col = Scale(col, 1.0 - 0.45 * Smooth(-0.3, 1.0, u));
                    c.Over(px, py, col, k);
                  });
  c.Rect(x - bw - 4, baseY - 6, x + bw + 4, baseY + 2, Scale(Rgb(120, 118, 112), shade));
  // The gallery, the lamp room and its cap.
  const double gy = top - height * 0.02;
  c.Rect(x - tw * 1.45, gy, x + tw * 1.45, top + 2, Scale(Rgb(60, 58, 60), shade));
  for (double r = x - tw * 1.35; r <= x + tw * 1.35; r += tw * 0.45)
    c.Line(r, gy, r, gy - height * 0.05, 1.2, Scale(Rgb(50, 50, 55), shade));
  c.Line(x - tw * 1.45, gy - height * 0.05, x + tw * 1.45, gy - height * 0.05, 1.5,
         Scale(Rgb(50, 50, 55), shade));
  const double ly0 = gy - height * 0.13, ly1 = gy - 1;
  const Col glass = Mix(Scale(Rgb(60, 80, 110), shade), Rgb(255, 236, 160), light);
  c.Rect(x - tw * 0.9, ly0, x + tw * 0.9, ly1, glass);
  for (int i = -1; i <= 1; ++i)
    c.Line(x + i * tw * 0.45, ly0, x + i * tw * 0.45, ly1, 1.0, Scale(Rgb(40, 40, 45), shade));
  const double capY = ly0 - height * 0.07;
  c.Polygon({{x - tw * 1.1, ly0}, {x + tw * 1.1, ly0}, {x + tw * 0.2, capY}, {x - tw * 0.2, capY}},
            Scale(Rgb(70, 40, 38), shade));
  c.Line(x, capY, x, capY - height * 0.04, 1.5, Scale(Rgb(60, 60, 60), shade));
  if (light > 0) c.SoftGlow(x, (ly0 + ly1) / 2, height * 0.35, Rgb(255, 230, 160), 0.8 * light);
}

// The lamp's centre of a Lighthouse drawn with the same arguments.
Pt LampOf(double x, double baseY, double height) {
  const double top = baseY - height * 0.78, gy = top - height * 0.02;
  return {x, gy - height * 0.065};
}

// A beam of light from (x, y) towards `angle` (degrees, 0 = right, 90 =
// down), `spread` degrees wide at each side, fading with distance.
void Beam(Canvas& c, double x, double y, double angle, double spread, double length, double a) {
  const double ang = angle * M_PI / 180, sp = spread * M_PI / 180;
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px) {
      const double dx = px + 0.5 - x, dy = py + 0.5 - y, d = std::hypot(dx, dy);
      if (d < 2 || d > length) continue;
      double diff = std::atan2(dy, dx) - ang;
      while (diff > M_PI) diff -= 2 * M_PI;
      while (diff < -M_PI) diff += 2 * M_PI;
      const double across = std::abs(diff) / sp;
      if (across >= 1) continue;
      const double k = (1 - across * across) * (1 - d / length) * a;
      c.Glow(px, py, Rgb(255, 244, 200), k);
    }
}

void House(Canvas& c, double x, double baseY, double w, double h, Col wall, Col roof,
           double lit, uint32_t seed) {
  c.Rect(x, baseY - h, x + w, baseY, wall);
  c.Polygon({{x - 4, baseY - h}, {x + w / 2, baseY - h - h * 0.55}, {x + w + 4, baseY - h}}, roof);
  int i = 0;
  for (double wx = x + w * 0.18; wx + w * 0.2 < x + w; wx += w * 0.36, ++i) {
    const bool on = Hash01(int(x) + i, int(baseY), seed) < lit;
    const Col win = on ? Rgb(255, 210, 120) : Scale(wall, 0.55);
    c.Rect(wx, baseY - h * 0.7, wx + w * 0.2, baseY - h * 0.35, win);
    if (on) c.SoftGlow(wx + w * 0.1, baseY - h * 0.52, w * 0.35, Rgb(255, 200, 110), 0.35);
  }
}

void Conifer(Canvas& c, double x, double baseY, double h, Col col) {
  c.Rect(x - h * 0.03, baseY - h * 0.15, x + h * 0.03, baseY, Scale(col, 0.6));
  for (int k = 0; k < 3; ++k) {
    const double y0 = baseY - h * (0.12 + 0.26 * k), y1 = y0 - h * 0.5;
    const double half = h * (0.3 - 0.07 * k);
    c.Polygon({{x - half, y0}, {x + half, y0}, {x, y1}}, Scale(col, 0.85 + 0.08 * k));
  }
}

// ---- The title ----------------------------------------------------------------

// look: 0 the lamp dark, 1 and 2 its beam towards the left or the right
// with the prompt to go on, 3 the lamp lit without beam or prompt.
Canvas TitlePicture(int look) {
  const int beam = look == 1 || look == 2 ? look : 0;
  Canvas c(W, H);
  c.Paint([](int, int y) {
    return Gradient({{0, Rgb(6, 10, 34)}, {260, Rgb(22, 30, 74)}, {372, Rgb(58, 54, 106)},
                     {380, Rgb(70, 60, 110)}},
                    y);
  });
  Stars(c, 370, 0.004, 11);
  // A crescent moon.
  const double mx = 120, my = 84, mr = 24;
  for (int y = 50; y < 120; ++y)
    for (int x = 86; x < 156; ++x) {
      const double a = Clamp01(mr - std::hypot(x + 0.5 - mx, y + 0.5 - my) + 0.5);
      const double b = Clamp01(mr * 0.92 - std::hypot(x + 0.5 - mx - 10, y + 0.5 - my + 6) + 0.5);
      c.Over(x, y, Rgb(250, 240, 200), a * (1 - b));
    }
  c.SoftGlow(mx, my, 70, Rgb(160, 170, 230), 0.25);
  Sea(c, 380, Rgb(8, 14, 36), Rgb(34, 40, 84), mx, Rgb(200, 200, 230), 0.8, 5);
  // The far shore with the town's lights on the left.
  Land(c, 0, 330, [](double x) { return 380 - 12 * (1 - Smooth(200, 330, x)); }, 3, 60,
       Rgb(12, 14, 30), 21, 383);
  for (int i = 0; i < 9; ++i) {
    const double lx = 18 + i * 24 + Hash01(i, 1, 3) * 10, ly = 370 + Hash01(i, 2, 3) * 6;
    c.Ellipse(lx, ly, 1.6, 1.6, Rgb(255, 210, 130));
    c.SoftGlow(lx, ly, 9, Rgb(255, 190, 110), 0.5);
  }
  // The cliff and the lighthouse on the right.
  Land(c, 470, 800, [](double x) { return 600 - 290 * Smooth(470, 580, x) - 0.05 * x; }, 8, 50,
       Rgb(14, 16, 32), 31);
  Lighthouse(c, 640, 300, 170, look ? 1.0 : 0.0, 0.55);
  const Pt lamp = LampOf(640, 300, 170);
  if (beam == 1) {
    Beam(c, lamp.x, lamp.y, 174, 6, 700, 0.55);
    Beam(c, lamp.x, lamp.y, -8, 5, 300, 0.25);
  } else if (beam == 2) {
    Beam(c, lamp.x, lamp.y, 10, 6, 500, 0.55);
    Beam(c, lamp.x, lamp.y, 190, 5, 250, 0.2);
  }
  // The lettering.
  const std::string title = "灯台守の手紙";
  const double tw = Canvas::TextWidth(title, 60);
  c.GlowText(title, 400 - tw / 2, 72, 60, Rgb(246, 240, 220), Rgb(110, 130, 200), 7);
  const std::string sub = "Tessarin デモゲーム";
  const double sw = Canvas::TextWidth(sub, 18, false);
  c.Text(sub, 400 - sw / 2, 152, 18, Rgb(190, 198, 228), 1, false);
  if (beam) {
    const std::string prompt = "― クリックするか、キーを押してください ―";
    const double pw = Canvas::TextWidth(prompt, 18, false);
    c.Text(prompt, 400 - pw / 2, 470, 18, Rgb(210, 214, 236), 0.9, false);
  }
  return c;
}

// ---- Scenes -------------------------------------------------------------------

Canvas Harbour() {
  Canvas c(W, H);
  c.Paint([](int, int y) {
    return Gradient({{0, Rgb(62, 56, 118)}, {140, Rgb(170, 100, 130)}, {250, Rgb(238, 150, 110)},
                     {300, Rgb(252, 200, 130)}},
                    y);
  });
  // Long clouds lit from below.
  for (int y = 40; y < 240; ++y)
    for (int x = 0; x < W; ++x) {
      const double n = Fbm(x / 160.0, y / 14.0, 4, 41);
      const double k = Smooth(0.56, 0.72, n) * Smooth(40, 90, y) * (1 - Smooth(200, 240, y));
      if (k > 0) c.Over(x, y, Mix(Rgb(120, 80, 130), Rgb(255, 170, 140), y / 240.0), k * 0.8);
    }
  c.SoftGlow(300, 292, 160, Rgb(255, 220, 150), 0.5);
  c.Ellipse(300, 292, 24, 24, Rgb(255, 232, 170));
  Sea(c, 300, Rgb(50, 44, 88), Rgb(150, 110, 130), 300, Rgb(255, 210, 150), 1.0, 43);
  // The headland with the lighthouse, far on the right.
  Land(c, 600, 800, [](double x) { return 300 - 16 * Smooth(600, 670, x); }, 3, 40,
       Rgb(70, 52, 86), 47, 302);
  Lighthouse(c, 716, 286, 64, 0, 0.75);
  // The town on the slope to the right.
  const auto townTop = [](double x) { return 600 - 262 * Smooth(420, 500, x) - (x - 420) * 0.2; };
  Land(c, 420, 800, townTop, 4, 60, Rgb(88, 60, 82), 53);
  const Col walls[3] = {Rgb(210, 170, 150), Rgb(190, 160, 170), Rgb(220, 190, 160)};
  const Col roofs[3] = {Rgb(120, 60, 60), Rgb(70, 80, 110), Rgb(110, 90, 70)};
  for (int i = 0; i < 7; ++i) {
    const double hx = 500 + i * 38 + Hash01(i, 3, 5) * 10;
    const double by = townTop(hx) + 6 + Hash01(i, 4, 5) * 10;
    House(c, hx, by, 24 + Hash01(i, 5, 5) * 10, 18 + Hash01(i, 6, 5) * 8,
          Scale(walls[i % 3], 0.8), roofs[i % 3], 0.6, 9);
  }
  // The pier and the ferry at it.
  c.Rect(0, 356, 380, 366, Rgb(92, 62, 56));
  for (double px = 10; px < 380; px += 46) c.Rect(px, 366, px + 6, 392, Rgb(70, 46, 44));
  c.Polygon({{40, 318}, {338, 318}, {318, 352}, {64, 352}}, Rgb(236, 226, 222));
  c.Rect(52, 336, 326, 342, Rgb(40, 70, 110));
  c.Rect(110, 292, 270, 318, Rgb(244, 236, 230));
  for (double wx = 120; wx < 260; wx += 22) c.Rect(wx, 299, wx + 14, 309, Rgb(90, 110, 140));
  c.Rect(210, 270, 232, 292, Rgb(190, 60, 50));
  c.Rect(210, 270, 232, 276, Rgb(40, 40, 50));
  c.SoftGlow(280, 330, 80, Rgb(255, 200, 140), 0.25);
  return c;
}

Canvas Slope() {
  Canvas c(W, H);
  c.Paint([](int, int y) {
    return Gradient({{0, Rgb(54, 50, 110)}, {180, Rgb(150, 100, 140)}, {330, Rgb(246, 170, 120)}},
                    y);
  });
  Stars(c, 120, 0.0015, 61);
  Land(c, 0, 800, [](double) { return 360.0; }, 18, 220, Rgb(96, 90, 120), 63);
  // The hill with the lighthouse on top.
  Land(c, 0, 800, [](double x) { return 420 - 150 * std::exp(-std::pow((x - 600) / 260.0, 2)); },
       30, 260, Rgb(58, 84, 62), 67);
  Lighthouse(c, 600, 300, 250, 0, 0.92);
  // A stone path winding up to its door.
  std::vector<Pt> left, right;
  for (int i = 0; i <= 30; ++i) {
    const double t = i / 30.0, y = 600 - t * 300;
    const double cx = 330 + 270 * t + std::sin(t * 5.5) * 90 * (1 - t);
    const double half = 70 * (1 - t) + 8;
    left.push_back({cx - half, y});
    right.push_back({cx + half, y});
  }
  std::vector<Pt> path = left;
  path.insert(path.end(), right.rbegin(), right.rend());
  c.PolygonShaded(path, [&](int x, int y, double k) {
    const double n = Fbm(x / 9.0, y / 5.0, 2, 71);
    c.Over(x, y, Mix(Rgb(150, 130, 120), Rgb(200, 180, 160), n), k);
  });
  // Grass tufts.
  for (int i = 0; i < 700; ++i) {
    const double gx = Hash01(i, 1, 73) * 800, gy = 330 + Hash01(i, 2, 73) * 270;
    const double hgt = 4 + (gy - 330) / 20;
    c.Line(gx, gy, gx + (Hash01(i, 3, 73) - 0.5) * 4, gy - hgt, 1.0, Rgb(40, 70, 48), 0.8);
  }
  return c;
}

// The diner; lit: the harbour in its window has turned to night, its lamps
// lit (the rest of the picture is the same).
// The diner at dusk, after dark (lit lamps along the quay) or by day (the
// inn's rest in the second chapter).
Canvas Diner(bool lit, bool day = false) {
  Canvas c(W, H);
  c.Paint([](int x, int y) {
    const double plank = std::fmod(x, 56.0) < 2 ? 0.75 : 1.0;
    const double grain = 0.9 + 0.1 * Fbm(x / 40.0, y / 6.0, 3, 81);
    return Scale(Gradient({{0, Rgb(96, 62, 44)}, {400, Rgb(140, 92, 60)}}, y), plank * grain);
  });
  // The window with the harbour at dusk.
  c.Rect(462, 72, 708, 268, Rgb(70, 46, 32));
  for (int y = 80; y < 260; ++y)
    for (int x = 470; x < 700; ++x) {
      Col col = day ? Gradient({{80, Rgb(110, 160, 215)}, {190, Rgb(196, 222, 240)}, {200, Rgb(210, 230, 240)},
                                {201, Rgb(70, 130, 175)}, {260, Rgb(40, 96, 146)}},
                               y)
              : lit ? Gradient({{80, Rgb(22, 26, 66)}, {190, Rgb(96, 70, 118)}, {200, Rgb(130, 90, 110)},
                                {201, Rgb(30, 30, 70)}, {260, Rgb(16, 18, 46)}},
                               y)
                    : Gradient({{80, Rgb(90, 70, 130)}, {190, Rgb(240, 150, 110)}, {200, Rgb(250, 190, 130)},
                                {201, Rgb(90, 70, 110)}, {260, Rgb(60, 50, 90)}},
                               y);
      c.At(x, y) = {uint8_t(col.r), uint8_t(col.g), uint8_t(col.b), 255};
    }
  if (lit) {
    // The lamps along the quay, each with its glow and its glitter on the water.
    for (int i = 0; i < 12; ++i) {
      const double x = 480 + i * 19 + Hash01(i, 1, 87) * 8, y = 204 + Hash01(i, 2, 87) * 10;
      c.SoftGlow(x, y, 9, Rgb(255, 200, 120), 0.5);
      for (int k = 0; k < 4; ++k) {
        const double w = 2.5 + Hash01(i, k, 89) * 3, ry = y + 9 + k * 7;
        c.Line(x - w, ry, x + w, ry, 1.2, Rgb(255, 200, 120), 0.6 - k * 0.12);
      }
      c.Ellipse(x, y, 2, 2, Rgb(255, 236, 180));
    }
  } else if (day) {
    // A cloud, a sail on the bay and the sun's glitter.
    for (int y = 96; y < 140; ++y)
      for (int x = 470; x < 700; ++x) {
        const double n = Fbm(x / 50.0, y / 10.0, 3, 91);
        const double k = Smooth(0.55, 0.7, n) * Smooth(96, 108, y) * (1 - Smooth(126, 140, y));
        if (k > 0) c.Over(x, y, Rgb(250, 252, 255), k * 0.8);
      }
    c.Polygon({{640, 216}, {640, 186}, {622, 216}}, Rgb(248, 246, 240));
    c.Rect(616, 216, 650, 221, Rgb(120, 80, 60));
    for (int i = 0; i < 9; ++i) {
      const double gx = 490 + Hash01(i, 1, 93) * 80, gy = 208 + Hash01(i, 2, 93) * 44;
      c.Line(gx, gy, gx + 6, gy, 1.2, Rgb(230, 240, 250), 0.7);
    }
  } else {
    for (int i = 0; i < 6; ++i) c.Ellipse(490 + i * 38, 214 + (i % 2) * 6, 1.5, 1.5, Rgb(255, 220, 150));
  }
  c.Rect(582, 80, 588, 260, Rgb(70, 46, 32));
  c.Rect(470, 166, 700, 172, Rgb(70, 46, 32));
  // Shelves with jars at the left.
  for (int s = 0; s < 3; ++s) {
    const double sy = 110 + s * 80;
    c.Rect(40, sy, 300, sy + 8, Rgb(70, 44, 30));
    for (int j = 0; j < 6; ++j) {
      const Col jar = Mix(Rgb(180, 200, 190), Rgb(220, 170, 90), Hash01(s, j, 83));
      const double jx = 52 + j * 42, jh = 26 + Hash01(j, s, 85) * 22;
      c.RoundRect(jx, sy - jh, jx + 28, sy, 5, jar, 0.9);
      c.Rect(jx + 4, sy - jh - 5, jx + 24, sy - jh + 2, Rgb(120, 80, 60));
    }
  }
  // The counter.
  c.Rect(0, 372, 800, 392, Rgb(74, 44, 30));
  c.Rect(0, 392, 800, 600, Rgb(110, 70, 46));
  // The hanging lamp and its warm light.
  c.Line(330, 0, 330, 54, 2, Rgb(40, 30, 25));
  c.Polygon({{300, 80}, {360, 80}, {346, 54}, {314, 54}}, Rgb(60, 90, 70));
  c.SoftGlow(330, 90, 380, Rgb(255, 200, 130), day ? 0.2 : 0.45);
  c.Ellipse(330, 84, 10, 6, Rgb(255, 240, 200));
  return c;
}

// The diner's keeper, drawn through her alpha.
Canvas Haru() {
  Canvas c(260, 460);
  const Col skin = Rgb(246, 216, 192), hair = Rgb(72, 46, 38), dress = Rgb(70, 104, 92);
  const Col apron = Rgb(242, 236, 226);
  // Body, arms and apron.
  c.Polygon({{70, 176}, {190, 176}, {232, 460}, {28, 460}}, dress);
  c.Polygon({{70, 180}, {40, 300}, {66, 318}, {92, 214}}, Scale(dress, 0.9));
  c.Polygon({{190, 180}, {220, 300}, {194, 318}, {168, 214}}, Scale(dress, 0.9));
  c.Ellipse(60, 314, 15, 13, skin);
  c.Ellipse(200, 314, 15, 13, skin);
  c.Polygon({{92, 226}, {168, 226}, {190, 460}, {70, 460}}, apron);
  c.Line(92, 226, 84, 180, 5, apron);
  c.Line(168, 226, 176, 180, 5, apron);
  c.Rect(112, 290, 148, 318, Scale(apron, 0.92));
  // Neck, head and hair.
  c.Rect(116, 150, 144, 182, Scale(skin, 0.92));
  c.Ellipse(130, 48, 30, 26, hair);
  c.Ellipse(130, 108, 46, 54, skin);
  c.Polygon({{82, 108}, {86, 70}, {112, 52}, {150, 52}, {176, 70}, {178, 108}, {166, 84},
             {140, 74}, {112, 78}, {92, 92}},
            hair);
  // A closed, smiling pair of eyes, cheeks and mouth.
  for (double ex : {110.0, 150.0})
    for (int i = 0; i < 8; ++i) {
      const double t0 = M_PI * (0.15 + 0.7 * i / 8), t1 = M_PI * (0.15 + 0.7 * (i + 1) / 8);
      c.Line(ex + std::cos(t0) * 9, 112 - std::sin(t0) * 5, ex + std::cos(t1) * 9,
             112 - std::sin(t1) * 5, 2.2, Rgb(80, 50, 44));
    }
  c.Ellipse(100, 128, 9, 5, Rgb(240, 150, 140), 0.5);
  c.Ellipse(160, 128, 9, 5, Rgb(240, 150, 140), 0.5);
  for (int i = 0; i < 8; ++i) {
    const double t0 = M_PI * (1.2 + 0.6 * i / 8), t1 = M_PI * (1.2 + 0.6 * (i + 1) / 8);
    c.Line(130 + std::cos(t0) * 10, 134 - std::sin(t0) * 5, 130 + std::cos(t1) * 10,
           134 - std::sin(t1) * 5, 2, Rgb(170, 80, 70));
  }
  return c;
}

Canvas Hill() {
  Canvas c(W, H);
  c.Paint([](int, int y) {
    return Gradient({{0, Rgb(96, 150, 222)}, {300, Rgb(200, 224, 244)}}, y);
  });
  for (int y = 20; y < 260; ++y)
    for (int x = 0; x < W; ++x) {
      const double n = Fbm(x / 130.0, y / 50.0, 5, 91);
      const double k = Smooth(0.52, 0.7, n) * (1 - Smooth(200, 260, y));
      if (k > 0) c.Over(x, y, Mix(Rgb(255, 255, 255), Rgb(210, 220, 235), n), k * 0.9);
    }
  c.Rect(0, 292, 800, 312, Rgb(80, 130, 190));
  Land(c, 0, 800, [](double x) { return 360 - 80 * std::exp(-std::pow((x - 520) / 300.0, 2)); },
       20, 300, Rgb(110, 170, 80), 93);
  for (int i = 0; i < 500; ++i) {
    const double fx = Hash01(i, 1, 95) * 800, fy = 330 + Hash01(i, 2, 95) * 270;
    const Col fl = Hash01(i, 3, 95) < 0.5 ? Rgb(255, 240, 120) : Rgb(255, 255, 255);
    c.Ellipse(fx, fy, 1.8, 1.8, fl, 0.9);
  }
  // The windmill.
  const double wx = 520, base = 292, top = 150;
  c.Polygon({{wx - 34, base}, {wx + 34, base}, {wx + 18, top}, {wx - 18, top}},
            Rgb(236, 230, 214));
  c.Polygon({{wx + 8, base}, {wx + 34, base}, {wx + 18, top}, {wx + 5, top}}, Rgb(206, 198, 184));
  c.Polygon({{wx - 24, top + 4}, {wx + 24, top + 4}, {wx, top - 26}}, Rgb(130, 70, 56));
  c.RoundRect(wx - 9, base - 34, wx + 9, base, 8, Rgb(110, 76, 52));
  const double hx = wx, hy = top - 4;
  for (int k = 0; k < 4; ++k) {
    const double a = (20 + 90 * k) * M_PI / 180;
    const double ex = hx + std::cos(a) * 120, ey = hy + std::sin(a) * 120;
    c.Line(hx, hy, ex, ey, 4, Rgb(120, 90, 70));
    const double nx = -std::sin(a), ny = std::cos(a);
    c.Polygon({{hx + std::cos(a) * 24 + nx * 2, hy + std::sin(a) * 24 + ny * 2},
               {ex + nx * 2, ey + ny * 2},
               {ex + nx * 22, ey + ny * 22},
               {hx + std::cos(a) * 24 + nx * 16, hy + std::sin(a) * 24 + ny * 16}},
              Rgb(245, 240, 228), 0.85);
  }
  c.Ellipse(hx, hy, 7, 7, Rgb(90, 70, 60));
  return c;
}

Canvas Lake() {
  Canvas c(W, H);
  const auto sky = [](double y) {
    return Gradient({{0, Rgb(120, 150, 206)}, {180, Rgb(236, 200, 160)}, {260, Rgb(250, 214, 160)}},
                    y);
  };
  c.Paint([&](int, int y) { return sky(y); });
  // The far woods and their mirror image in the lake.
  const auto treeline = [](double x) { return 250 - 40 * Fbm(x / 60.0, 0.3, 4, 101); };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double line = treeline(x);
      if (y < 290 && y >= line) c.At(x, y) = {46, 76, 58, 255};
      if (y >= 290) {
        const double my = 580 - y;  // mirrored row
        const double ripple = std::sin(y * 0.9 + Fbm(x / 30.0, y / 4.0, 2, 103) * 6) * 2;
        Col col = my >= treeline(x + ripple) && my < 290 ? Rgb(40, 66, 56) : sky(std::max(0.0, my));
        col = Scale(col, 0.82 - (y - 290) / 2000.0);
        c.At(x, y) = {uint8_t(col.r), uint8_t(col.g), uint8_t(col.b), 255};
      }
    }
  c.Line(0, 290, 800, 290, 1.5, Rgb(230, 210, 170), 0.5);
  // A small rowing boat and its reflection.
  c.Polygon({{260, 330}, {400, 330}, {380, 348}, {280, 348}}, Rgb(120, 70, 44));
  // The reflection hides the woods' reflection behind it: one even shade.
  c.Polygon({{280, 348}, {380, 348}, {396, 366}, {264, 366}}, Rgb(148, 122, 96));
  c.Line(262, 331, 398, 331, 2, Rgb(170, 120, 80));
  c.Line(300, 330, 350, 306, 2.5, Rgb(140, 100, 70));
  // Reeds on the left shore.
  for (int i = 0; i < 60; ++i) {
    const double rx = Hash01(i, 1, 107) * 180, ry = 380 + Hash01(i, 2, 107) * 220;
    c.Line(rx, ry, rx + 6 * (Hash01(i, 3, 107) - 0.3), ry - 40 - Hash01(i, 4, 107) * 50, 2,
           Rgb(70, 90, 50));
  }
  return c;
}

Canvas Forest() {
  Canvas c(W, H);
  c.Paint([](int x, int y) {
    const double n = Fbm(x / 90.0, y / 90.0, 4, 111);
    return Mix(Gradient({{0, Rgb(70, 110, 80)}, {380, Rgb(40, 70, 52)}, {600, Rgb(56, 60, 40)}}, y),
               Rgb(120, 160, 110), (n - 0.5) * 0.6);
  });
  // Trunks in three depths.
  for (int layer = 0; layer < 3; ++layer) {
    const Col trunk = Mix(Rgb(110, 130, 110), Rgb(50, 36, 30), layer / 2.0);
    for (int i = 0; i < 7 - layer * 2; ++i) {
      const double tx = Hash01(i, layer, 113) * 800, tw = 10 + layer * 14;
      if (layer == 2 && tx > 420 && tx < 680) continue;
      c.Rect(tx - tw / 2, 0, tx + tw / 2, 600, trunk);
    }
  }
  // The hut with a lit window.
  c.Rect(470, 250, 650, 380, Rgb(120, 86, 60));
  for (double ly = 256; ly < 380; ly += 14) c.Line(470, ly, 650, ly, 1.5, Rgb(90, 62, 44));
  c.Polygon({{452, 254}, {560, 190}, {668, 254}}, Rgb(70, 50, 44));
  c.Rect(498, 300, 538, 380, Rgb(80, 54, 40));
  c.Rect(580, 290, 626, 330, Rgb(255, 214, 130));
  c.Line(603, 290, 603, 330, 2, Rgb(90, 62, 44));
  c.SoftGlow(603, 310, 90, Rgb(255, 200, 120), 0.4);
  // Light falling through the canopy.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double u = x + y * 0.55;
      const double ray = std::pow(std::max(0.0, std::sin(u / 38.0)), 12) * (1 - y / 700.0);
      if (ray > 0.01) c.Glow(x, y, Rgb(255, 250, 200), ray * 0.22);
    }
  // The ground and the canopy.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double leaves = Smooth(0.45, 0.6, Fbm(x / 50.0, y / 30.0, 4, 117)) * (1 - Smooth(40, 150, y));
      if (leaves > 0) c.Over(x, y, Rgb(28, 58, 36), leaves * 0.9);
      const double ground = Smooth(380, 430, y + 10 * Fbm(x / 40.0, 1, 3, 119));
      if (ground > 0) c.Over(x, y, Mix(Rgb(60, 70, 40), Rgb(40, 46, 30), (y - 380) / 220.0), ground * 0.9);
    }
  return c;
}

// The lighthouse's door at night with its lantern lit, or at dusk.
Canvas Door(bool night) {
  Canvas c(W, H);
  c.Paint([night](int, int y) {
    return night ? Gradient({{0, Rgb(10, 14, 40)}, {600, Rgb(24, 30, 64)}}, y)
                 : Gradient({{0, Rgb(70, 60, 120)}, {300, Rgb(190, 110, 120)}, {600, Rgb(246, 170, 120)}}, y);
  });
  if (night) Stars(c, 600, 0.002, 121);
  const Col wall = night ? Rgb(130, 134, 150) : Rgb(214, 196, 190);
  // The curved wall of the tower's foot, lit from the left.
  for (int y = 0; y < H; ++y)
    for (int x = 120; x <= 680; ++x) {
      const double u = (x - 400) / 280.0;
      const double light = 0.55 + 0.35 * std::sqrt(std::max(0.0, 1 - u * u)) - 0.15 * u;
      const double course = std::fmod(y + (y / 36 % 2) * 18.0, 36.0) < 2 ? 0.8 : 1.0;
      const Col col = Scale(wall, light * course);
      c.At(x, y) = {uint8_t(col.r), uint8_t(col.g), uint8_t(col.b), 255};
    }
  // Stone steps from the door's sill down to the foot of the picture, each
  // a lit tread over a shaded riser, wider as they come nearer.
  for (int i = 0; i < 4; ++i) {
    const double y0 = 400 + i * 50, half = 90 + i * 30;
    c.Rect(400 - half, y0, 400 + half, y0 + 8, Scale(wall, 0.98));
    c.Rect(400 - half, y0 + 8, 400 + half, y0 + 50, Scale(wall, 0.6));
  }
  // The door: planks under an arch, two iron bands.
  std::vector<Pt> door = {{330, 400}, {330, 170}};
  for (int i = 0; i <= 16; ++i) {
    const double t = M_PI * (1 + i / 16.0);
    door.push_back({400 + std::cos(t) * 70, 170 + std::sin(t) * 60});
  }
  door.push_back({470, 400});
  c.Polygon(door, Rgb(40, 30, 26));
  for (auto& p : door) {
    p.x = 400 + (p.x - 400) * 0.9;
    p.y = 400 + (p.y - 400) * 0.96;
  }
  c.PolygonShaded(door, [&](int x, int y, double k) {
    const double plank = std::fmod(x - 337, 21.0) < 1.5 ? 0.7 : 1.0;
    const double grain = 0.85 + 0.15 * Fbm(x / 8.0, y / 40.0, 2, 123);
    c.Over(x, y, Scale(Rgb(110, 72, 46), plank * grain), k);
  });
  c.Rect(337, 230, 463, 238, Rgb(50, 50, 56));
  c.Rect(337, 330, 463, 338, Rgb(50, 50, 56));
  c.Ellipse(448, 290, 6, 6, Rgb(190, 160, 90));
  // The small sign hanging on the door from a nail, with its words.
  c.Line(400, 250, 382, 268, 1, Rgb(60, 50, 40));
  c.Line(400, 250, 418, 268, 1, Rgb(60, 50, 40));
  c.Ellipse(400, 250, 2, 2, Rgb(70, 70, 76));
  c.RoundRect(368, 266, 432, 300, 3, Rgb(214, 190, 140));
  for (int i = 0; i < 2; ++i) {
    const char* line = i == 0 ? "鍵は、島を" : "めぐる人に";
    c.Text(line, 400 - Canvas::TextWidth(line, 10) / 2, 270 + i * 14, 10, Rgb(50, 40, 34));
  }
  // The brass dial beside it: a ring of kana round a pointer.
  c.RoundRect(500, 208, 596, 314, 10, Rgb(150, 120, 60));
  c.Ellipse(548, 261, 42, 42, Rgb(60, 48, 30));
  c.Ellipse(548, 261, 38, 38, Rgb(200, 170, 100));
  const char* kana[] = {"と", "あ", "も", "か", "し", "な", "び", "ま"};
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4 - M_PI / 2, size = 12;
    const double w = Canvas::TextWidth(kana[i], int(size));
    c.Text(kana[i], 548 + std::cos(a) * 28 - w / 2, 261 + std::sin(a) * 28 - size / 2 - 1, int(size),
           Rgb(70, 50, 26));
  }
  c.Line(548, 261, 548 + 9, 261 - 9, 2.5, Rgb(60, 40, 20));
  c.Ellipse(548, 261, 3, 3, Rgb(60, 40, 20));
  // A lantern on the left lighting the wall.
  c.Line(230, 140, 230, 170, 2, Rgb(40, 40, 44));
  c.RoundRect(216, 170, 244, 214, 5, Rgb(60, 56, 50));
  c.Rect(221, 178, 239, 206, night ? Rgb(255, 220, 140) : Rgb(120, 110, 96));
  if (night) c.SoftGlow(230, 192, 260, Rgb(255, 200, 120), 0.45);
  return c;
}

Canvas LampRoom() {
  Canvas c(W, H);
  // Night through the window panes, the sea beneath the stars.
  c.Paint([](int x, int y) {
    if (y < 300) return Gradient({{0, Rgb(8, 12, 36)}, {300, Rgb(30, 40, 84)}}, y);
    return Mix(Rgb(16, 24, 56), Rgb(6, 10, 28), (y - 300) / 300.0) ;
  });
  Stars(c, 290, 0.004, 131);
  for (double mx = 0; mx <= 800; mx += 160) c.Rect(mx - 7, 0, mx + 7, 600, Rgb(36, 34, 40));
  c.Rect(0, 40, 800, 50, Rgb(36, 34, 40));
  c.Rect(0, 360, 800, 600, Rgb(46, 40, 44));
  c.Rect(0, 352, 800, 362, Rgb(70, 60, 56));
  // The lens: glass rings on a brass stand.
  c.Rect(360, 330, 440, 420, Rgb(120, 96, 56));
  c.Ellipse(400, 420, 90, 16, Rgb(110, 88, 50));
  c.PolygonShaded(EllipsePoints(400, 210, 110, 150), [&](int x, int y, double k) {
    const double ring = std::fmod(std::abs(y - 210.0), 22.0) / 22.0;
    const double u = (x - 400) / 110.0;
    Col col = Mix(Rgb(90, 130, 150), Rgb(200, 230, 240), ring * (1 - std::abs(u)));
    if (std::abs(u + 0.35) < 0.06) col = Mix(col, Rgb(255, 255, 255), 0.6);
    c.Over(x, y, col, k * 0.85);
  });
  c.Ellipse(400, 210, 26, 26, Rgb(150, 170, 160), 0.9);
  // The keeper's desk with the log book.
  c.Rect(40, 380, 300, 400, Rgb(90, 60, 40));
  c.Polygon({{80, 374}, {170, 364}, {170, 380}, {80, 386}}, Rgb(236, 226, 200));
  c.Polygon({{170, 364}, {260, 374}, {260, 386}, {170, 380}}, Rgb(226, 214, 186));
  for (int i = 0; i < 4; ++i) {
    c.Line(92, 372 + i * 3 - i * 0.5, 160, 366 + i * 3, 0.8, Rgb(120, 110, 100));
  }
  c.Ellipse(280, 372, 6, 6, Rgb(255, 220, 150));
  c.SoftGlow(280, 366, 120, Rgb(255, 200, 120), 0.4);
  return c;
}

// The harbour at night with the lighthouse on its headland, dark or lit.
constexpr double kNightX = 620, kNightBase = 286, kNightHeight = 190;

Canvas Night(bool lit) {
  Canvas c(W, H);
  c.Paint([](int, int y) {
    return Gradient({{0, Rgb(6, 8, 28)}, {300, Rgb(30, 34, 78)}}, y);
  });
  Stars(c, 300, 0.004, 141);
  const Pt lamp = LampOf(kNightX, kNightBase, kNightHeight);
  Sea(c, 300, Rgb(6, 10, 30), Rgb(24, 30, 70), lamp.x, Rgb(255, 226, 150), lit ? 0.9 : 0.0, 143);
  Land(c, 470, 800, [](double x) { return 600 - 300 * Smooth(470, 550, x) - 12 * Smooth(550, 620, x); },
       6, 50, Rgb(16, 16, 34), 147);
  Lighthouse(c, kNightX, kNightBase, kNightHeight, lit ? 1 : 0, 0.5);
  Land(c, 0, 340, [](double x) { return 304 + 6 * Smooth(240, 340, x); }, 2, 60, Rgb(14, 14, 30),
       149, 318);
  for (int i = 0; i < 10; ++i) {
    const double lx = 14 + i * 30 + Hash01(i, 1, 151) * 12, ly = 306 + Hash01(i, 2, 151) * 8;
    c.Ellipse(lx, ly, 1.6, 1.6, Rgb(255, 210, 130));
    c.SoftGlow(lx, ly, 10, Rgb(255, 190, 110), lit ? 0.6 : 0.4);
  }
  if (lit) {
    Beam(c, lamp.x, lamp.y, 188, 5, 900, 0.6);
    Beam(c, lamp.x, lamp.y, 8, 4, 400, 0.4);
    c.SoftGlow(lamp.x, lamp.y, 160, Rgb(255, 230, 170), 0.5);
  }
  return c;
}

// ---- The island map -------------------------------------------------------------

struct Place {
  int region;
  double x, y, rx, ry;
  const char* label;
  // The name's centre and top, from the place's centre: clear of the
  // place's picture, its ring and the coast.
  double labelDx, labelDy;
};
// Regions 200 to 203 belong to the map flags 10000 to 10003; the harbour,
// region 1, can always be picked. The lake comes first where the two meet.
const Place kPlaces[] = {
    {200, 250, 220, 95, 80, "丘", 0, 42},
    {201, 410, 350, 95, 68, "湖", 0, 30},
    {202, 560, 210, 95, 80, "森", 0, 36},
    {203, 676, 372, 70, 80, "灯台", -20, 26},
    {1, 405, 462, 60, 44, "港", 0, 6},
};

double IslandEdge(double x, double y) {
  const double a = std::atan2(y - 300, x - 410);
  const double r = 1 + 0.12 * (Fbm(std::cos(a) * 2 + 5, std::sin(a) * 2 + 5, 4, 161) - 0.5) * 2;
  // A cape to the south-east for the lighthouse.
  const double cape = 0.22 * std::exp(-std::pow((a - 0.55) / 0.25, 2));
  return std::hypot((x - 410) / 300.0, (y - 300) / 205.0) / (r + cape);
}

uint8_t RegionAt(int x, int y) {
  for (const Place& p : kPlaces)
    if (std::hypot((x + 0.5 - p.x) / p.rx, (y + 0.5 - p.y) / p.ry) < 1) return uint8_t(p.region);
  return 0;
}

// A place's ring and picture, in colours passed through ink.
void DrawPlaceMarks(Canvas& c, const Place& p, int look, const std::function<Col(Col)>& ink) {
  if (look == 2) {
    c.PolygonShaded(EllipsePoints(p.x, p.y, p.rx, p.ry), [&](int x, int y, double k) {
      const double d = std::hypot((x - p.x) / p.rx, (y - p.y) / p.ry);
      c.Glow(x, y, Rgb(255, 236, 150), k * (0.25 + 0.35 * d * d));
    });
  }
  if (look >= 1 || p.region < 200) {  // open places have a ring
    const std::vector<Pt> ring = EllipsePoints(p.x, p.y, p.rx - 6, p.ry - 6, 48);
    for (size_t i = 0; i < ring.size(); i += 2) {
      const Pt& a = ring[i];
      const Pt& b = ring[(i + 1) % ring.size()];
      c.Line(a.x, a.y, b.x, b.y, 1.6, look == 2 ? Rgb(200, 120, 40) : Rgb(120, 90, 60), 0.8);
    }
  }
  switch (p.region) {
    case 200:  // a hill with a windmill
      c.Ellipse(p.x, p.y + 16, 62, 24, ink(Rgb(120, 160, 80)));
      c.Polygon({{p.x - 8, p.y + 10}, {p.x + 8, p.y + 10}, {p.x + 5, p.y - 24}, {p.x - 5, p.y - 24}},
                ink(Rgb(240, 236, 220)));
      for (int k = 0; k < 4; ++k) {
        const double a = (25 + 90 * k) * M_PI / 180;
        c.Line(p.x, p.y - 26, p.x + std::cos(a) * 26, p.y - 26 + std::sin(a) * 26, 3,
               ink(Rgb(120, 90, 60)));
      }
      break;
    case 201:  // a lake
      c.Ellipse(p.x, p.y - 6, 62, 30, ink(Rgb(90, 150, 200)));
      for (int i = 0; i < 3; ++i)
        c.Line(p.x - 30 + i * 18, p.y + i * 8 - 6, p.x - 10 + i * 18, p.y + i * 8 - 6, 1.5,
               ink(Rgb(220, 240, 250)));
      break;
    case 202:  // a forest
      for (int i = 0; i < 7; ++i)
        Conifer(c, p.x - 48 + i * 16 + (i % 2) * 4, p.y + 24 - (i % 2) * 14, 46,
                ink(Rgb(50, 110, 60)));
      break;
    case 1:  // the harbour: a boat at the pier
      c.Rect(p.x - 25, p.y - 10, p.x + 25, p.y - 2, ink(Rgb(110, 80, 56)));
      c.Polygon({{p.x - 13, p.y - 18}, {p.x + 13, p.y - 18}, {p.x + 9, p.y - 10}, {p.x - 9, p.y - 10}},
                ink(Rgb(70, 90, 120)));
      break;
    case 203:  // the lighthouse
      c.Polygon({{p.x - 9, p.y + 20}, {p.x + 9, p.y + 20}, {p.x + 5, p.y - 22}, {p.x - 5, p.y - 22}},
                ink(Rgb(245, 242, 235)));
      c.Rect(p.x - 7, p.y - 2, p.x + 7, p.y + 6, ink(Rgb(190, 60, 50)));
      c.Rect(p.x - 6, p.y - 32, p.x + 6, p.y - 22, ink(Rgb(255, 220, 120)));
      c.Polygon({{p.x - 8, p.y - 32}, {p.x + 8, p.y - 32}, {p.x, p.y - 42}}, ink(Rgb(120, 60, 50)));
      break;
  }
}

// How a place is drawn: 0 faded (not open; the harbour is always open), 1 in
// colour, 2 highlighted; with its ring and picture, its name, or both.
void DrawPlace(Canvas& c, const Place& p, int look, unsigned layers) {
  const double fade = look == 0 && p.region >= 200 ? 0.55 : 0.0;
  const Col paper = Rgb(226, 214, 180);
  const auto ink = [&](Col col) { return Mix(col, paper, fade); };
  if (layers & kMapPlaces) DrawPlaceMarks(c, p, look, ink);
  if (!(layers & kMapNames)) return;
  const std::string label = p.label;
  const double lw = Canvas::TextWidth(label, 24);
  c.Text(label, p.x + p.labelDx - lw / 2, p.y + p.labelDy, 24, ink(Rgb(60, 40, 30)));
}

// Wave marks in the sea, the island's name and a compass.
void MapMarks(Canvas& c) {
  for (int i = 0; i < 90; ++i) {
    const double wx = 40 + Hash01(i, 1, 167) * 720, wy = 40 + Hash01(i, 2, 167) * 520;
    if (IslandEdge(wx, wy) < 1.12) continue;
    for (int k = 0; k < 6; ++k) {
      const double t0 = M_PI * (1.1 + k * 0.13), t1 = M_PI * (1.1 + (k + 1) * 0.13);
      c.Line(wx + std::cos(t0) * 8, wy + std::sin(t0) * 4, wx + std::cos(t1) * 8,
             wy + std::sin(t1) * 4, 1.2, Rgb(90, 120, 130), 0.8);
    }
  }
  c.Text("潮見島", 44, 40, 36, Rgb(70, 46, 30));
  c.Text("しおみじま", 48, 82, 16, Rgb(90, 66, 44), 1, false);
  const double cx = 96, cy = 500;
  c.Polygon({{cx, cy - 40}, {cx + 8, cy}, {cx, cy + 40}, {cx - 8, cy}}, Rgb(90, 60, 40));
  c.Polygon({{cx - 40, cy}, {cx, cy - 8}, {cx + 40, cy}, {cx, cy + 8}}, Rgb(150, 120, 90));
  c.Text("北", cx - 9, cy - 64, 18, Rgb(70, 46, 30));
}

}  // namespace

Canvas MapPicture(int look, unsigned layers) {
  Canvas c(W, H);
  const bool marks = layers & kMapMarks;
  c.Paint([marks](int x, int y) {
    const double stain = Fbm(x / 120.0, y / 120.0, 4, 163);
    const double edge = IslandEdge(x, y);
    Col paper = Mix(Rgb(236, 226, 196), Rgb(200, 180, 140), stain * 0.5);
    if (edge > 1) paper = Mix(paper, Rgb(160, 190, 200), 0.45);  // the sea
    if (marks && edge > 0.97 && edge <= 1.0) paper = Rgb(90, 70, 50);  // the coast line
    if (marks && edge > 1.04 && edge < 1.06) paper = Mix(paper, Rgb(90, 110, 120), 0.5);
    const double v = std::min({double(x), double(y), 799.0 - x, 599.0 - y});
    if (v < 22 && v > 18) paper = Rgb(110, 80, 56);
    if (v < 14 && v > 12) paper = Rgb(110, 80, 56);
    return paper;
  });
  if (marks) MapMarks(c);
  for (const Place& p : kPlaces) DrawPlace(c, p, look, layers);
  return c;
}

namespace {

// ---- Windows, panels, rule pictures ------------------------------------------------

Canvas MessageWindow() {
  Canvas c(W, H);
  const double l = 20, t = 400, r = 780, b = 585;
  c.RoundRect(l, t, r, b, 14, Rgb(200, 210, 240), 0.9);
  // The panel inside the rim, replacing the rim's colour and opacity.
  c.PolygonShaded(RoundRectPoints(l + 2, t + 2, r - 2, b - 2, 12), [&](int x, int y, double k) {
    Rgba& p = c.At(x, y);
    const double v = (y - t) / (b - t);
    const Col col = Mix(Rgb(18, 26, 64), Rgb(30, 40, 92), v);
    const double a = 0.74 + 0.1 * v, keep = 1 - k;
    p = {uint8_t(p.r * keep + col.r * k), uint8_t(p.g * keep + col.g * k),
         uint8_t(p.b * keep + col.b * k), uint8_t(p.a * keep + 255 * a * k)};
  });
  c.Line(l + 24, t + 6, r - 24, t + 6, 1, Rgb(120, 140, 200), 0.5);
  return c;
}

Canvas LetterWindow() {
  Canvas c(W, H);
  c.RoundRect(136, 68, 678, 528, 6, Rgb(0, 0, 0), 0.25);
  c.PolygonShaded({{128, 58}, {670, 58}, {670, 520}, {128, 520}}, [&](int x, int y, double k) {
    const double fibre = Fbm(x / 3.0, y / 40.0, 2, 171) * 0.5 + Fbm(x / 60.0, y / 60.0, 3, 173) * 0.5;
    Col paper = Mix(Rgb(250, 244, 226), Rgb(232, 220, 190), fibre * 0.6);
    if (y > 100 && x > 156 && x < 642 && std::fmod(y - 100.0, 38.0) < 1.0)
      paper = Mix(paper, Rgb(170, 190, 210), 0.6);
    c.Over(x, y, paper, k * 0.97);
  });
  return c;
}

Canvas SelectPanel() {
  Canvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double band = Smooth(236, 262, y) * (1 - Smooth(392, 420, y));
      c.Over(x, y, Rgb(10, 14, 40), 0.25 + 0.45 * band);
    }
  c.Line(0, 250, 800, 250, 1, Rgb(200, 190, 140), 0.5);
  c.Line(0, 404, 800, 404, 1, Rgb(200, 190, 140), 0.5);
  return c;
}

// The title menu's panel, under up to four lines of choices.
Canvas TitlePanel() {
  Canvas c(W, H);
  for (int y = 230; y < 386; ++y)
    for (int x = 100; x < 700; ++x) {
      const double k = Smooth(230, 246, y) * (1 - Smooth(370, 386, y)) * Smooth(100, 240, x) *
                       (1 - Smooth(560, 700, x));
      c.Over(x, y, Rgb(8, 12, 36), 0.6 * k);
    }
  return c;
}

// The choice bar: drawn 30 rows above its line over a 91-row band. It and
// its two rules come in from the left and fade out to the right together,
// so the bar has no hard end.
Canvas SelectBar() {
  Canvas c(W, 91);
  const double l = 176, r = 640, t = 27, b = 62;
  const auto fade = [&](double x) { return Smooth(l - 16, l + 24, x) * (1 - Smooth(r - 200, r, x)); };
  c.PolygonShaded({{l - 16, t - 1}, {r, t - 1}, {r, b + 1}, {l - 16, b + 1}}, [&](int x, int y, double k) {
    const double px = x + 0.5, py = y + 0.5;
    const bool top = std::abs(py - t) < 1, bottom = std::abs(py - b) < 1;
    const double v = std::clamp((py - t) / (b - t), 0.0, 1.0);
    const Col col = top || bottom ? Rgb(255, 240, 190) : Mix(Rgb(250, 214, 120), Rgb(180, 120, 50), v);
    c.Over(x, y, col, k * fade(px) * (top ? 0.85 : bottom ? 0.65 : 0.5));
  });
  return c;
}

Canvas RuleDiagonal() {
  Canvas c(W, H);
  c.Paint([](int x, int y) {
    const double v = std::clamp((x + y) / 1400.0 * 235 + std::sin(x / 9.0) * std::sin(y / 9.0) * 20,
                                0.0, 255.0);
    return Rgb(v, v, v);
  });
  return c;
}

// Around the lamp of the night harbour, clockwise from its left: the light
// sweeps round as the picture changes.
Canvas RuleSweep() {
  Canvas c(W, H);
  const Pt lamp = LampOf(kNightX, kNightBase, kNightHeight);
  c.Paint([&](int x, int y) {
    double a = std::atan2(y + 0.5 - lamp.y, x + 0.5 - lamp.x) - M_PI;  // -2pi .. 0
    while (a < 0) a += 2 * M_PI;
    const double v = a / (2 * M_PI) * 250;
    return Rgb(v, v, v);
  });
  return c;
}

Canvas RuleBlinds() {
  Canvas c(W, H);
  c.Paint([](int x, int y) {
    const double v = std::fmod(double(y), 40.0) / 40.0 * 190 + x / 800.0 * 60;
    return Rgb(v, v, v);
  });
  return c;
}

Canvas KeyPlate() {
  Canvas c(380, 72, {0, 0, 0, 255});
  c.Paint([](int, int y) { return Mix(Rgb(34, 40, 74), Rgb(20, 24, 50), y / 72.0); });
  c.Rect(3, 3, 377, 5, Rgb(210, 180, 100));
  c.Rect(3, 67, 377, 69, Rgb(210, 180, 100));
  c.Rect(3, 3, 5, 69, Rgb(210, 180, 100));
  c.Rect(375, 3, 377, 69, Rgb(210, 180, 100));
  // A brass key.
  const Col brass = Rgb(226, 190, 100);
  c.Ellipse(38, 36, 15, 15, brass);
  c.Ellipse(38, 36, 7, 7, Rgb(28, 32, 62));
  c.Rect(52, 33, 96, 39, brass);
  c.Rect(80, 39, 86, 48, brass);
  c.Rect(90, 39, 96, 51, brass);
  c.Text("真鍮の鍵を手に入れた", 116, 22, 26, Rgb(248, 238, 212));
  return c;
}

// ---- The icon sheet ---------------------------------------------------------------

// 8 columns of 25-pixel cells in 5 rows. Rows 0 to 2 are the click-wait
// cursors (clear around them); rows 3 and 4 sit on the sheet's own ground:
// the save icon turning through 8 cells, and the 20 x 20 status badges.
constexpr int kCell = 25;
const Col kSheetGround = {22, 28, 58};

Canvas IconSheet() {
  Canvas c(kCell * 8, kCell * 5);
  for (int y = 3 * kCell; y < 5 * kCell; ++y)
    for (int x = 0; x < 8 * kCell; ++x)
      c.At(x, y) = {uint8_t(kSheetGround.r), uint8_t(kSheetGround.g), uint8_t(kSheetGround.b), 255};
  for (int col = 0; col < 8; ++col) {
    const double x0 = col * kCell, ph = col / 8.0 * 2 * M_PI;
    // Row 0 (more text follows): a triangle bobbing down.
    {
      const double cx = x0 + 12.5, cy = 12.5 + 2.5 * std::sin(ph);
      c.Polygon({{cx - 7.5, cy - 5}, {cx + 7.5, cy - 5}, {cx, cy + 6}}, Rgb(20, 20, 30), 0.5);
      c.Polygon({{cx - 6, cy - 4.5}, {cx + 6, cy - 4.5}, {cx, cy + 4.5}}, Rgb(255, 232, 150));
    }
    // Row 1 (a new page follows): a diamond turning.
    {
      const double cx = x0 + 12.5, cy = kCell + 12.5, a = ph / 2;
      std::vector<Pt> d, o;
      for (int k = 0; k < 4; ++k) {
        const double t = a + k * M_PI / 2;
        d.push_back({cx + std::cos(t) * 7 * (k % 2 ? 0.55 : 1), cy + std::sin(t) * 7 * (k % 2 ? 0.55 : 1)});
        o.push_back({cx + std::cos(t) * 8.5 * (k % 2 ? 0.6 : 1), cy + std::sin(t) * 8.5 * (k % 2 ? 0.6 : 1)});
      }
      c.Polygon(o, Rgb(20, 20, 30), 0.5);
      c.Polygon(d, Rgb(160, 220, 255));
    }
    // Row 2 (waiting long): a ring breathing.
    {
      const double cx = x0 + 12.5, cy = 2 * kCell + 12.5, r = 5 + 2 * (0.5 + 0.5 * std::sin(ph));
      c.PolygonShaded(EllipsePoints(cx, cy, r + 1.5, r + 1.5, 48), [&](int x, int y, double k) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        if (d > r - 1.5) c.Over(x, y, Rgb(255, 200, 150), k * Clamp01(1.5 - std::abs(d - r)));
      });
    }
    // Row 3 (the save icon): a small lighthouse whose beam turns.
    {
      const double cx = x0 + 12.5, y0 = 3 * kCell;
      c.Rect(x0 + 0.5, y0 + 0.5, x0 + 24.5, y0 + 1.5, Rgb(70, 90, 140));
      c.Rect(x0 + 0.5, y0 + 23.5, x0 + 24.5, y0 + 24.5, Rgb(70, 90, 140));
      c.Rect(x0 + 0.5, y0 + 0.5, x0 + 1.5, y0 + 24.5, Rgb(70, 90, 140));
      c.Rect(x0 + 23.5, y0 + 0.5, x0 + 24.5, y0 + 24.5, Rgb(70, 90, 140));
      const double a = ph;
      const double lx = cx, ly = y0 + 8;
      for (int side = 0; side < 2; ++side) {
        const double t = a + side * M_PI;
        c.Polygon({{lx, ly},
                   {lx + std::cos(t - 0.28) * 14, ly + std::sin(t - 0.28) * 6},
                   {lx + std::cos(t + 0.28) * 14, ly + std::sin(t + 0.28) * 6}},
                  Rgb(255, 226, 120), 0.8 * (0.6 + 0.4 * std::abs(std::cos(t))));
      }
      c.Polygon({{cx - 4, y0 + 21}, {cx + 4, y0 + 21}, {cx + 2.5, y0 + 10}, {cx - 2.5, y0 + 10}},
                Rgb(236, 236, 232));
      c.Rect(cx - 3.5, y0 + 15, cx + 3.5, y0 + 17, Rgb(200, 70, 60));
      c.Rect(cx - 2.5, y0 + 6, cx + 2.5, y0 + 10, Rgb(255, 226, 130));
      c.Polygon({{cx - 3.5, y0 + 6}, {cx + 3.5, y0 + 6}, {cx, y0 + 3}}, Rgb(170, 80, 70));
      c.Rect(x0 + 3, y0 + 21, x0 + 22, y0 + 22.5, Rgb(80, 110, 170));
    }
  }
  // Row 4: 20 x 20 badges from each cell's top left, copied as they are.
  const Col symbols[4] = {Rgb(232, 236, 255), Rgb(255, 176, 84), Rgb(140, 230, 150),
                          Rgb(255, 146, 204)};
  const int triangles[4] = {1, 2, 2, 3};
  for (int col = 0; col < 4; ++col) {
    const double x0 = col * kCell, y0 = 4 * kCell;
    c.Rect(x0, y0, x0 + 20, y0 + 20, Rgb(90, 110, 170));
    c.Rect(x0 + 1, y0 + 1, x0 + 19, y0 + 19, Rgb(30, 38, 80));
    const int n = triangles[col];
    const double tw = n == 1 ? 9 : n == 2 ? 6 : 4.5;
    const double total = tw * n + (col == 1 ? 2.5 : 0);
    double x = x0 + 10 - total / 2;
    for (int k = 0; k < n; ++k, x += tw)
      c.Polygon({{x, y0 + 5}, {x + tw, y0 + 10}, {x, y0 + 15}}, symbols[col]);
    if (col == 1) c.Rect(x + 0.5, y0 + 5, x + 2.5, y0 + 15, symbols[col]);
  }
  return c;
}

bool Save(const Canvas& c, const std::string& dir, const std::string& rel) {
  return c.WritePng(dir + "/" + rel);
}

}  // namespace

bool DrawPictures(const std::string& dir) {
  bool ok = Save(TitlePicture(0), dir, "system/freekorvane.png") &&
            Save(TitlePicture(1), dir, "emotion/title_a.png") &&
            Save(TitlePicture(2), dir, "emotion/title_b.png") &&
            Save(TitlePicture(3), dir, "emotion/title_c.png") &&
            Save(IconSheet(), dir, "system/sysicon.png") &&
            Save(SelectBar(), dir, "system/select.png");
  ok = ok && Save(Harbour(), dir, "emotion/bg_harbour.png") &&
       Save(Slope(), dir, "emotion/bg_slope.png") && Save(Diner(false), dir, "emotion/bg_diner.png") &&
       Save(Diner(true), dir, "emotion/bg_diner_lit.png") &&
       Save(Diner(false, true), dir, "emotion/bg_inn.png") &&
       Save(Haru(), dir, "emotion/haru.png") && Save(Hill(), dir, "emotion/bg_hill.png") &&
       Save(Lake(), dir, "emotion/bg_lake.png") && Save(Forest(), dir, "emotion/bg_forest.png") &&
       Save(Door(true), dir, "emotion/bg_door.png") &&
       Save(Door(false), dir, "emotion/bg_door_dusk.png") && Save(LampRoom(), dir, "emotion/bg_lamp.png") &&
       Save(Night(false), dir, "emotion/bg_night.png") &&
       Save(Night(true), dir, "emotion/bg_lit.png");
  ok = ok && Save(MapPicture(0), dir, "emotion/map_dim.png") &&
       Save(MapPicture(1), dir, "emotion/map_day.png") &&
       Save(MapPicture(2), dir, "emotion/map_lit.png") &&
       WriteBmp8(dir + "/emotion/island.bmp", W, H, RegionAt, [](int i) {
         return i == 1 || (i >= 200 && i <= 203) ? Rgba{200, 160, 80, 0} : Rgba{0, 0, 0, 0};
       });
  ok = ok && Save(MessageWindow(), dir, "emotion/msgwin.png") &&
       Save(LetterWindow(), dir, "emotion/letter.png") &&
       Save(SelectPanel(), dir, "emotion/panel.png") &&
       Save(TitlePanel(), dir, "emotion/title_panel.png") &&
       Save(RuleDiagonal(), dir, "emotion/rule_diag.png") &&
       Save(RuleSweep(), dir, "emotion/rule_sweep.png") &&
       Save(RuleBlinds(), dir, "emotion/rule_blinds.png") &&
       Save(KeyPlate(), dir, "emotion/key_plate.png");
  return ok;
}

}  // namespace assets
