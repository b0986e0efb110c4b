// Memo search and replace over any text. Input: options (2 bytes, little
// endian), start offset (2 bytes), pattern length (1 byte), replacement
// length (1 byte), the pattern, the replacement, then the text. A hit lies
// inside the text on the searched side of the start; replacing every hit in
// either direction ends after at most one hit per byte of the text; the
// text as a history list and as "memo.ini" reads within their limits.
#include <algorithm>

#include "authoring/memo_search.h"
#include "fuzz_support.h"
#include "platform/paths.h"

namespace {

// Replaces every hit from the start of the text towards its end, or from
// its end towards its start, as the editor's replace-all does; the count.
size_t ReplaceAll(std::string& text, const std::string& pattern, const std::string& by,
                  uint16_t options) {
  const size_t limit = text.size() + 1;
  const bool down = options & memo::soDown;
  size_t from = down ? 0 : text.size();
  size_t count = 0;
  memo::SearchHit hit;
  while (memo::FindText(text, pattern, options, from, hit)) {
    FUZZ_CHECK(hit.length > 0 && hit.start + hit.length <= text.size());
    FUZZ_CHECK(down ? hit.start >= from : hit.start < from);
    text.replace(hit.start, hit.length, by);
    from = down ? hit.start + by.size() : hit.start;
    FUZZ_CHECK(++count <= limit);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint16_t options = uint16_t(data[0] | data[1] << 8);
  const size_t from = size_t(data[2] | data[3] << 8);
  const size_t patternLength = std::min<size_t>(data[4], size - 6);
  const size_t byLength = std::min<size_t>(data[5], size - 6 - patternLength);
  const std::string rest = fuzzing::Text(data + 6, size - 6);
  const std::string pattern = rest.substr(0, patternLength);
  const std::string by = rest.substr(patternLength, byLength);
  const std::string text = rest.substr(patternLength + byLength);

  memo::SearchHit hit;
  if (memo::FindText(text, pattern, options, from, hit)) {
    FUZZ_CHECK(memo::IsSearchablePattern(pattern, options));
    FUZZ_CHECK(hit.length > 0 && hit.start + hit.length <= text.size());
    FUZZ_CHECK((options & memo::soDown) ? hit.start >= from : hit.start < from);
  }
  std::string replaced = text;
  ReplaceAll(replaced, pattern, by, options | memo::soDown);
  replaced = text;
  ReplaceAll(replaced, pattern, by, uint16_t(options & ~memo::soDown));

  const std::string history = fuzzing::ScratchPath("search.lst");
  FUZZ_CHECK(plat::WriteWholeFile(history, text));
  const std::vector<std::string> entries = memo::LoadHistory(history);
  FUZZ_CHECK(entries.size() <= memo::kHistoryMax);
  for (size_t i = 0; i < entries.size(); ++i) {
    FUZZ_CHECK(!entries[i].empty());
    for (size_t j = 0; j < i; ++j) FUZZ_CHECK(entries[i] != entries[j]);
  }
  const std::string dir = fuzzing::ScratchPath("");
  FUZZ_CHECK(plat::WriteWholeFile(dir + "memo.ini", text));
  const memo::SearchSettings s = memo::LoadSearchSettings(dir);
  FUZZ_CHECK(s.direction <= 1);
  return 0;
}
