// The text loader over any bytes, plain or scrambled (first input byte, bit
// 0), found by its name without extension: the text holds no zero byte, a
// Shift-JIS file comes back unchanged up to its first zero, and the lines
// split from it hold no line break.
#include "fuzz_support.h"
#include "graphics/pemlib2002.h"
#include "platform/paths.h"
#include "platform/text_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool scrambled = data[0] & 1;
  const std::string plain = fuzzing::Text(data + 1, size - 1);
  std::string stored = plain;
  if (scrambled)
    for (char& c : stored) c = char(uint8_t(c) ^ ScrambleKey);

  const std::string base = fuzzing::ScratchPath("t");
  std::remove((base + ".ybk").c_str());
  std::remove((base + ".ybx").c_str());
  FUZZ_CHECK(plat::WriteWholeFile(base + (scrambled ? ".ybx" : ".ybk"), stored));
  std::string found;
  bool foundScrambled = false;
  FUZZ_CHECK(FindDataFile(base, ".ybk", ".ybx", found, foundScrambled));
  FUZZ_CHECK(foundScrambled == scrambled);

  std::string text;
  LoadXorTextFile(found, foundScrambled ? ScrambleKey : 0, text);
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  const bool utf16 = plain.size() >= 2 && uint8_t(plain[0]) == 0xFF && uint8_t(plain[1]) == 0xFE;
  if (!utf16) FUZZ_CHECK(text == plain.substr(0, plain.find('\0')));

  std::vector<std::string> lines;
  plat::SplitTextLines(text, lines);
  size_t bytes = 0;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    bytes += line.size();
  }
  FUZZ_CHECK(bytes <= text.size());
  return 0;
}
