// Draws the demo game's pictures and sounds into an install folder.
#include <algorithm>
#include <cstdio>
#include <future>
#include <string>

#include "game/assets_draw.h"
#include "game/assets_game.h"

namespace {

using assets::Rgba;
using assets::WriteBmp24;

// The card composer's pictures: the slot frame (keyed on its top-left
// colour), the empty and the three filled slots, the gauge trough and its
// keyed bars, the detail panel's and the window's backgrounds.
bool CardPictures(const std::string& dir) {
  const std::string sys = dir + "/system/";
  const Rgba key{255, 0, 255, 255};
  // The composer keys on the top-left pixel: the frame's corners are cut
  // so that pixel is the key colour of the inside.
  auto frame = [&](int x, int y) {
    const int d = std::min({x, y, 47 - x, 47 - y});
    const int corner = std::min({x + y, 47 - x + y, x + 47 - y, 94 - x - y});
    return d < 3 && corner >= 3 ? Rgba{255, 96, 32, 255} : key;
  };
  auto card = [](Rgba face) {
    return [face](int x, int y) {
      const int d = std::min({x, y, 47 - x, 47 - y});
      if (d < 5) return Rgba{255, 250, 244, 255};
      if (d < 7) return Rgba{90, 70, 50, 255};
      const int shade = (x + y) % 12 < 6 ? 0 : 18;
      return Rgba{uint8_t(face.r - shade), uint8_t(face.g - shade), uint8_t(face.b - shade), 255};
    };
  };
  auto empty = [](int x, int y) {
    const int d = std::min({x, y, 47 - x, 47 - y});
    if (d < 5) return Rgba{255, 250, 244, 255};
    if (d < 6 && (x + y) % 4 < 2) return Rgba{150, 150, 150, 255};
    return Rgba{236, 232, 226, 255};
  };
  auto trough = [](int x, int y) {
    const int row = y % 24;
    if (x >= 80 && x <= 281 && row >= 5 && row <= 18) return Rgba{60, 52, 48, 255};
    if (x >= 8 && x <= 70 && row >= 7 && row <= 16)  // the bar's tab
      return y < 24 ? Rgba{220, 120, 110, 255} : Rgba{110, 140, 220, 255};
    return Rgba{255, 250, 244, 255};
  };
  auto bars = [](int x, int y) {
    const int row = y % 24;
    if (x < 80 || x > 280 || row < 6 || row > 17) return Rgba{0, 0, 0, 255};
    const uint8_t t = uint8_t(80 + (x - 80) * 175 / 200);
    return y < 24 ? Rgba{255, uint8_t(255 - t), 64, 255} : Rgba{64, uint8_t(255 - t / 2), 255, 255};
  };
  auto panel = [](int x, int y) {
    return Rgba{uint8_t(250 - y / 20), uint8_t(246 - y / 16), uint8_t(232 - x / 40), 255};
  };
  auto window = [](int x, int y) {
    const bool stripe = ((x + y) / 8) % 2 == 0;
    return Rgba{uint8_t(stripe ? 252 : 246), uint8_t(stripe ? 244 : 238),
                uint8_t(stripe ? 232 : 226), 255};
  };
  return WriteBmp24(sys + "Card0.bmp", 48, 48, frame) &&
         WriteBmp24(sys + "Card1.bmp", 48, 48, empty) &&
         WriteBmp24(sys + "Card2.bmp", 48, 48, card({232, 184, 64, 255})) &&
         WriteBmp24(sys + "Card3.bmp", 48, 48, card({96, 160, 224, 255})) &&
         WriteBmp24(sys + "Card4.bmp", 48, 48, card({104, 192, 120, 255})) &&
         WriteBmp24(sys + "gauge0.bmp", 312, 48, trough) &&
         WriteBmp24(sys + "gauge1.bmp", 312, 48, bars) &&
         WriteBmp24(sys + "CardBG.bmp", 426, 200, panel) &&
         WriteBmp24(sys + "CardWinBG.bmp", 640, 480, window);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets INSTALL_FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The sounds are made beside the pictures (only the pictures letter text,
  // whose glyph source is for one thread).
  std::future<bool> sounds = std::async(std::launch::async, assets::MakeSounds, dir);
  const bool pictures = assets::DrawPictures(dir) && CardPictures(dir);
  const bool ok = sounds.get() && pictures;
  if (!ok) {
    std::fprintf(stderr, "make_assets: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
