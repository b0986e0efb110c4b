// The pictures the demo game draws for itself, looked at in their parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/assets_map.h"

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

}  // namespace
