// The island map of the demo game, drawn in layers over its paper and sea.
#pragma once
#include "game/assets_draw.h"

namespace assets {

enum MapLayer : unsigned {
  kMapMarks = 1,   // the coast, the waves, the island's name, the compass
  kMapPlaces = 2,  // each place's ring and picture
  kMapNames = 4,   // each place's name
  kMapAll = 7,
};

// The map in one of its looks: 0 the places faded, 1 in colour, 2 highlighted.
Canvas MapPicture(int look, unsigned layers = kMapAll);

}  // namespace assets
