/*
 * Lists, reads and searches card files, working on Shift-JIS bytes throughout. EnumCards gathers
 * ids, SortCardIds orders them, and ReadCard turns one card into lines from which ExtractBlock,
 * FirstValues and DetailValues copy what they need. WordMatches then tests a search word against a
 * single value. Nothing but one cached constant string lives on between calls.
 */
#include "authoring/cards.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/text_lines.h"
#include "platform/sjis_text.h"

namespace cards {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  // The sizes are unsigned, so without this test the index below would wrap for a short name.
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (Upper(s[s.size() - tail.size() + i]) != Upper(tail[i])) return false;
  return true;
}

bool StartsWith(const std::string& s, const std::string& head) {
  return s.size() >= head.size() && s.compare(0, head.size(), head) == 0;
}

const std::string& AllWord() {
  static const std::string w = SJ("すべて");
  return w;
}

}  // namespace

int32_t CardNumber(const std::string& id) {
  if (id.empty()) return -1;
  int32_t n = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return -1;
    // The number is at most 10400 before the multiply, so the largest value the next test sees is
    // 104009.
    n = n * 10 + (c - '0');
    if (n > MaxCardNumber) return -1;  // also keeps long digit runs from overflowing
  }
  return n;
}

void EnumCards(const std::string& folder, const std::string& ext, const uint8_t* mesFlags,
               Lines& ids) {
  std::string dir = folder;
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  std::error_code ec;
  // With an error code the iterator doesn't throw: a folder that can't be opened gives the end
  // iterator, and no ids are added.
  std::filesystem::directory_iterator it(plat::NativePath(dir), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    const std::string name = plat::Utf8ToSjis(it->path().filename().string());
    if (!EndsWithNoCase(name, ext)) continue;
    const size_t dot = name.rfind('.');
    // The cut is at the last dot, so "12.3.bnc" gives "12.3", which CardNumber refuses.
    const std::string id = name.substr(0, dot);
    const int32_t n = CardNumber(id);
    // The sign test must come first, because the number is the index into the flags.
    if (n < 0 || !mesFlags[n]) continue;
    ids.push_back(id);
  }
}

void SortCardIds(Lines& ids) {
  std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
          return static_cast<unsigned char>(Upper(x)) < static_cast<unsigned char>(Upper(y));
        });
  });
}

bool ReadCard(const std::string& path, Lines& lines) {
  lines.clear();
  std::string text;
  if (!plat::ReadWholeFile(path, text)) return false;
  plat::SplitTextLines(text, lines);
  return true;
}

std::string FieldValue(const std::string& line, const std::string& tag) {
  const std::string open = "<" + tag + ">";
  const std::string close = "</" + tag + ">";
  // Keeps the two tags from overlapping and the subtractions below from wrapping:
  // "<title></title>" has exactly 7 + 8 bytes and gives an empty value.
  if (line.size() < open.size() + close.size()) return {};
  if (line.compare(0, open.size(), open) != 0) return {};
  if (line.compare(line.size() - close.size(), close.size(), close) != 0) return {};
  return line.substr(open.size(), line.size() - open.size() - close.size());
}

bool ExtractBlock(const std::string& name, const Lines& card, Lines& block) {
  block.clear();
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  bool inside = false;
  for (const std::string& line : card) {
    if (!inside) {
      if (StartsWith(line, open)) inside = true;
      continue;
    }
    if (StartsWith(line, close)) return true;
    block.push_back(line);
  }
  // A block that never opens also gives true, with no lines; text on the opening line itself is
  // not taken.
  return !inside;
}

Fields FirstValues(const Lines& card, const std::string& blank) {
  Fields f{blank, blank, blank, blank};
  // Separate flags are needed because the blank text may itself be non-empty and must still give
  // way to the first value.
  bool title = false, view = false, feel = false, xtox = false;
  auto take = [](const std::string& v, std::string& field, bool& set) {
    if (!set && !v.empty()) {
      field = v;
      set = true;
    }
  };
  for (const std::string& line : card) {
    take(GetCardTitle(line), f.Title, title);
    take(GetCardView(line), f.View, view);
    take(GetCardFeel(line), f.Feel, feel);
    take(GetCardXtoX(line), f.XtoX, xtox);
  }
  return f;
}

Fields DetailValues(const Lines& card, const std::string& blank) {
  Fields f{blank, blank, blank, blank};
  // Counts values, not different tags: after title, title, view and feel the scan ends and a later
  // xtox is not seen.
  int count = 0;
  auto take = [&count](const std::string& v, std::string& field) {
    if (v.empty()) return;
    field = v;
    ++count;
  };
  for (const std::string& line : card) {
    take(GetCardTitle(line), f.Title);
    take(GetCardView(line), f.View);
    take(GetCardFeel(line), f.Feel);
    take(GetCardXtoX(line), f.XtoX);
    if (count > 3) break;
  }
  return f;
}

std::string UpperAscii(std::string s) {
  for (size_t i = 0; i < s.size(); i += plat::SjisCharLength(s, i)) s[i] = Upper(s[i]);
  return s;
}

bool WordMatches(const std::string& word, const std::string& value) {
  if (word == AllWord()) return true;
  if (word.empty()) return false;
  const std::string w = UpperAscii(word), v = UpperAscii(value);
  // Marks where characters start, so a trail byte can't match as a letter: "ア" is 0x83 0x41, and
  // the word "a", upper-cased to 0x41, is found at byte 1 but refused.
  std::vector<bool> boundary(v.size() + 1, false);
  for (size_t i = 0; i < v.size(); i += plat::SjisCharLength(v, i)) boundary[i] = true;
  boundary[v.size()] = true;
  for (size_t i = 0; i + w.size() <= v.size(); ++i) {
    if (boundary[i] && boundary[i + w.size()] && v.compare(i, w.size(), w) == 0) return true;
  }
  return false;
}

}  // namespace cards
