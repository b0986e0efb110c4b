// The demo game's own pictures and sounds, drawn into an install folder.
#pragma once
#include <string>

namespace assets {

// Scene pictures, the map, the panels, the message and letter windows, the
// rule pictures and the information plate into emotion/; the title picture,
// the icon sheet and the choice bar into system/.
bool DrawPictures(const std::string& installDir);

// System sounds into system/, sound effects and music into emotion/.
bool MakeSounds(const std::string& installDir);

}  // namespace assets
