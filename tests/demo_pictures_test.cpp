// The pictures the demo game draws for itself, looked at in their parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/assets_map.h"
#include "graphics/pemlib2002.h"

namespace {

using assets::Canvas;

bool Differs(const Canvas& a, const Canvas& b, int x, int y) {
  const assets::Rgba& p = a.px[size_t(y) * a.w + x];
  const assets::Rgba& q = b.px[size_t(y) * b.w + x];
  return p.r != q.r || p.g != q.g || p.b != q.b;
}

// On the island map each place's name stands clear of all else drawn there
// (the coast, the place's picture and its ring, the other marks): nothing
// runs through its letters or touches them, so the name reads, whether the
// place is still faded or open.
TEST(DemoPicturesTest, EveryPlaceNameOnTheMapStandsClearOfTheMapsOtherInk) {
  const int margin = 2;
  for (int look : {0, 1}) {
    SCOPED_TRACE("look " + std::to_string(look));
    const Canvas ground = assets::MapPicture(look, 0);
    const Canvas drawn = assets::MapPicture(look, assets::kMapMarks | assets::kMapPlaces);
    const Canvas named = assets::MapPicture(look, assets::kMapAll);
    ASSERT_EQ(named.w, 800);
    ASSERT_EQ(named.h, 600);
    std::vector<std::string> touched;
    for (int y = 0; y < named.h; ++y)
      for (int x = 0; x < named.w; ++x) {
        if (!Differs(named, drawn, x, y)) continue;  // no letter here
        bool clear = true;
        for (int dy = -margin; dy <= margin && clear; ++dy)
          for (int dx = -margin; dx <= margin && clear; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u >= 0 && v >= 0 && u < named.w && v < named.h && Differs(drawn, ground, u, v))
              clear = false;
          }
        if (!clear) touched.push_back(std::to_string(x) + "," + std::to_string(y));
      }
    EXPECT_EQ(touched.size(), 0u) << "letters touch other ink at " << touched.front();
  }
}

// Every scene picture is drawn out to both of its side edges: the outermost
// column goes on as the columns beside it do, with no thin line of the sky
// or the sea left down the edge of a hill or a cliff. (A star or a glint may
// differ in a row or two.)
TEST(DemoPicturesTest, EverySceneIsDrawnOutToItsSideEdges) {
  namespace fs = std::filesystem;
  std::vector<fs::path> scenes;
  for (const auto& e : fs::directory_iterator(fs::path(TEST_OUT) / "emotion"))
    if (e.path().filename().string().rfind("bg_", 0) == 0 && e.path().extension() == ".png")
      scenes.push_back(e.path());
  std::sort(scenes.begin(), scenes.end());
  ASSERT_GE(scenes.size(), 10u);
  for (const fs::path& scene : scenes) {
    TBitmap bmp;
    ASSERT_TRUE(LoadPngFile(scene.string(), bmp)) << scene;
    ASSERT_EQ(bmp.Width(), 800) << scene;
    for (const auto& [edge, inner] : {std::pair{0, 1}, std::pair{799, 798}}) {
      int run = 0, longest = 0, at = -1;
      for (int y = 0; y < bmp.Height(); ++y) {
        const uint8_t* a = bmp.Row(y) + edge * 3;
        const uint8_t* b = bmp.Row(y) + inner * 3;
        const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
        run = d > 60 ? run + 1 : 0;
        if (run > longest) longest = run, at = y;
      }
      EXPECT_LE(longest, 4) << scene.filename() << ": column " << edge << " stands apart down to row "
                            << at;
    }
  }
}

// The rowing boat on the lake casts one even reflection: the far woods'
// reflection behind it does not show through as a dark notch under the boat.
TEST(DemoPicturesTest, TheBoatOnTheLakeCastsOneEvenReflection) {
  TBitmap lake;
  ASSERT_TRUE(LoadPngFile(std::string(TEST_OUT) + "/emotion/bg_lake.png", lake));
  int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
  for (int y = 351; y <= 363; ++y)
    for (int x = 300; x <= 360; ++x)
      for (int c = 0; c < 3; ++c) {
        low[c] = std::min<int>(low[c], lake.Row(y)[x * 3 + c]);
        high[c] = std::max<int>(high[c], lake.Row(y)[x * 3 + c]);
      }
  for (int c = 0; c < 3; ++c) EXPECT_LE(high[c] - low[c], 24) << "channel " << c;
}

// The lighthouse door, at dusk and at night, stands on stone steps: what
// lies under its sill is not more of the tower's wall, so the door does not
// hang halfway up the wall when the message window is hidden.
TEST(DemoPicturesTest, TheLighthouseDoorStandsOnItsSteps) {
  for (const char* name : {"bg_door_dusk.png", "bg_door.png"}) {
    TBitmap door;
    ASSERT_TRUE(LoadPngFile(std::string(TEST_OUT) + "/emotion/" + name, door)) << name;
    int differing = 0, rows = 0;
    for (int y = 404; y < 440; ++y, ++rows) {
      const uint8_t* under = door.Row(y) + 400 * 3;  // below the middle of the door
      const uint8_t* wall = door.Row(y) + 200 * 3;   // the wall to its left
      const int d = std::abs(under[0] - wall[0]) + std::abs(under[1] - wall[1]) +
                    std::abs(under[2] - wall[2]);
      if (d > 30) ++differing;
    }
    EXPECT_GE(differing, rows * 3 / 4) << name;
  }
}

}  // namespace
