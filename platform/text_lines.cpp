/*
 * Cuts a text into lines in one forward pass, replacing what the list held.
 */
#include "platform/text_lines.h"

namespace plat {

void SplitTextLines(const std::string& text, std::vector<std::string>& lines) {
  lines.clear();
  size_t end = text.find('\0');
  if (end == std::string::npos) end = text.size();
  size_t start = 0;
  while (start < end) {
    size_t i = start;
    while (i < end && text[i] != '\r' && text[i] != '\n') ++i;
    lines.emplace_back(text, start, i - start);
    // CR LF is one break, so "a\r\n\nb" gives "a", an empty line and "b".
    if (i < end) i += (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
}

}  // namespace plat
