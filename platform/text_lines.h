// Text lists: a text read whole and split into lines.
#pragma once
#include <string>
#include <vector>

namespace plat {

// Splits a text at CR LF, CR or LF; a final line break adds no empty line and
// a NUL byte ends the text.
void SplitTextLines(const std::string& text, std::vector<std::string>& lines);

}  // namespace plat
