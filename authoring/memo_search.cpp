#include "authoring/memo_search.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "authoring/memo_text.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/sjis.h"

namespace memo {

namespace {

// Shift-JIS codes: one byte, or lead byte << 8 | trail byte.
struct Unit {
  size_t offset;
  uint16_t code;
  uint8_t length;
};

std::vector<Unit> Decode(std::string_view s) {
  std::vector<Unit> units;
  units.reserve(s.size());
  // The editor's characters: a lead byte pairs only with a trail byte.
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (plat::SjisCharLength(s, i) == 2) {
      units.push_back({i, uint16_t(b << 8 | static_cast<unsigned char>(s[i + 1])), 2});
      i += 2;
    } else {
      units.push_back({i, b, 1});
      i += 1;
    }
  }
  return units;
}

// Full-width ASCII forms to ASCII, half-width katakana to full-width.
const std::unordered_map<uint16_t, uint16_t>& WidthFolds() {
  static const std::unordered_map<uint16_t, uint16_t> folds = [] {
    std::unordered_map<uint16_t, uint16_t> m;
    for (char16_t cp = 0xFF01; cp <= 0xFF5E; ++cp) {
      bool ok = false;
      const std::string sj = plat::Utf16ToSjis(std::u16string(1, cp), &ok);
      if (ok && sj.size() == 2) {
        m[uint16_t(static_cast<unsigned char>(sj[0]) << 8 | static_cast<unsigned char>(sj[1]))] =
            uint16_t(cp - 0xFF01 + 0x21);
      }
    }
    m[0x8140] = ' ';  // ideographic space
    // U+FF61..U+FF9F in order, as full-width forms.
    const std::string full = plat::Utf8ToSjis(
        "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
        "ハヒフヘホマミムメモヤユヨラリルレロワン゛゜");
    const std::vector<Unit> units = Decode(full);
    for (size_t i = 0; i < units.size() && i < 0x3F; ++i) m[uint16_t(0xA1 + i)] = units[i].code;
    return m;
  }();
  return folds;
}

bool IsWordCode(uint16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (c >= 0x824F && c <= 0x8258) || (c >= 0x8260 && c <= 0x8279) ||
         (c >= 0x8281 && c <= 0x829A);
}

bool Skipped(uint16_t c, uint16_t options) {
  if ((options & soIncludeCRLF) && (c == '\r' || c == '\n')) return true;
  if ((options & soIncludeSpace) && (c == ' ' || c == '\t' || c == 0x8140)) return true;
  return false;
}

uint16_t Key(uint16_t c, uint16_t options) {
  if (options & soNoMatchZenkaku) {
    const auto& folds = WidthFolds();
    auto it = folds.find(c);
    if (it != folds.end()) c = it->second;
  }
  if (!(options & soMatchCase)) {
    if (c >= 'A' && c <= 'Z') c = uint16_t(c - 'A' + 'a');
    if (c >= 0x8260 && c <= 0x8279) c = uint16_t(c - 0x8260 + 0x8281);
  }
  return c;
}

std::vector<uint16_t> PatternKeys(std::string_view pattern, uint16_t options) {
  std::vector<uint16_t> keys;
  for (const Unit& u : Decode(pattern)) {
    if (!Skipped(u.code, options)) keys.push_back(Key(u.code, options));
  }
  return keys;
}

}  // namespace

bool IsSearchablePattern(std::string_view pattern, uint16_t options) {
  return !PatternKeys(pattern, options).empty();
}

namespace {

// Decodes the text from a character boundary on, as far as a search reads:
// a search costs the part of the text it passes, not the whole text.
class Reader {
 public:
  Reader(std::string_view text, uint16_t options) : text_(text), options_(options) {}
  // Starts again at `base`, a character boundary.
  void Reset(size_t base) {
    units.clear();
    keys.clear();
    next_ = base;
  }
  // True when unit `j` exists (decoding up to it).
  bool Has(size_t j) {
    while (units.size() <= j) {
      if (next_ >= text_.size()) return false;
      const auto b = static_cast<unsigned char>(text_[next_]);
      // The editor's characters: a lead byte pairs only with a trail byte.
      if (plat::SjisCharLength(text_, next_) == 2) {
        units.push_back({next_, uint16_t(b << 8 | static_cast<unsigned char>(text_[next_ + 1])), 2});
      } else {
        units.push_back({next_, b, 1});
      }
      keys.push_back(Key(units.back().code, options_));
      next_ += units.back().length;
    }
    return true;
  }
  std::vector<Unit> units;
  std::vector<uint16_t> keys;

 private:
  std::string_view text_;
  uint16_t options_;
  size_t next_ = 0;
};

// The start of the line that holds offset `at`: line breaks are never part
// of a double-byte character, so it is a character boundary.
size_t LineStartOf(std::string_view text, size_t at) {
  while (at > 0 && text[at - 1] != '\r' && text[at - 1] != '\n') --at;
  return at;
}
// The offset after the first line break at or after `at` (the text's size
// when there is none).
size_t NextLineStart(std::string_view text, size_t at) {
  const size_t b = text.find_first_of("\r\n", at);
  return b == std::string_view::npos ? text.size() : b + 1;
}

}  // namespace

bool FindText(std::string_view text, std::string_view pattern, uint16_t options, size_t from,
              SearchHit& hit) {
  const std::vector<uint16_t> keys = PatternKeys(pattern, options);
  if (keys.empty()) return false;
  from = std::min(from, text.size());

  // A hit at unit `s` of a reader that starts at a line start (the unit
  // before it, if any, is a line break, which is no word character).
  auto matchAt = [&](Reader& r, size_t s) -> bool {
    if (Skipped(r.units[s].code, options)) return false;
    size_t j = s, k = 0, last = s;
    while (k < keys.size()) {
      if (!r.Has(j)) return false;
      if (Skipped(r.units[j].code, options)) {
        ++j;
        continue;
      }
      if (r.keys[j] != keys[k]) return false;
      last = j++;
      ++k;
    }
    if (options & soWholeWord) {
      if (IsWordCode(r.units[s].code) && s > 0 && IsWordCode(r.units[s - 1].code)) return false;
      if (IsWordCode(r.units[last].code) && r.Has(last + 1) && IsWordCode(r.units[last + 1].code)) {
        return false;
      }
    }
    hit.start = r.units[s].offset;
    hit.length = r.units[last].offset + r.units[last].length - hit.start;
    return true;
  };

  // A line at a time (a hit may reach into the lines after it).
  Reader r(text, options);
  if (options & soDown) {
    for (size_t start = LineStartOf(text, from); start < text.size();) {
      const size_t end = NextLineStart(text, start);
      r.Reset(start);
      for (size_t s = 0; r.Has(s) && r.units[s].offset < end; ++s) {
        if (r.units[s].offset >= from && matchAt(r, s)) return true;
      }
      start = end;
    }
    return false;
  }
  // Backward: the last hit that starts in the line before the part already
  // searched.
  for (size_t end = from; end > 0;) {
    const size_t start = LineStartOf(text, end - 1);
    r.Reset(start);
    size_t count = 0;
    while (r.Has(count) && r.units[count].offset < end) ++count;
    for (size_t s = count; s-- > 0;) {
      if (matchAt(r, s)) return true;
    }
    end = start;
  }
  return false;
}

size_t ReplaceEvery(std::string& text, std::string_view pattern, std::string_view replacement,
                    uint16_t options, size_t from, size_t& caret) {
  size_t count = 0;
  SearchHit hit;
  from = std::min(from, text.size());
  caret = from;
  if (options & soDown) {
    // A forward search reads from the line start of its start on, so the
    // lines before it are done; after a replacement it may read from the
    // replacement's last character on, which starts a character there (a
    // lead byte alone at its end pairs with the byte after it either way).
    // The rest lies at the end of `buf` from `off` on; a replacement moves
    // only the bytes the search read before the hit, into the room in front
    // of the rest.
    size_t last = 0;
    for (size_t k = 0; k < replacement.size(); k += plat::SjisCharLength(replacement, k)) last = k;
    const size_t lastLength = replacement.size() - last;
    std::string done;
    std::string buf = std::move(text);
    size_t off = 0, at = from;
    for (;;) {
      const size_t read = count > 0 && lastLength > 0
                              ? at - lastLength
                              : LineStartOf(std::string_view(buf).substr(off), at);
      done.append(buf, off, read);
      off += read;
      at -= read;
      if (!FindText(std::string_view(buf).substr(off), pattern, options, at, hit)) break;
      ++count;
      if (off + hit.length < replacement.size()) {
        // Room as large as the rest again, so growing costs the rest once.
        const size_t room = replacement.size() + std::max<size_t>(buf.size() - off, 4096);
        buf = std::string(room, '\0') + buf.substr(off);
        off = room;
      }
      const size_t moved = off + hit.length - replacement.size();
      std::memmove(&buf[moved], &buf[off], hit.start);
      std::copy(replacement.begin(), replacement.end(), buf.begin() + ptrdiff_t(moved + hit.start));
      off = moved;
      at = hit.start + replacement.size();
    }
    caret = done.size() + at;
    done.append(buf, off);
    text = std::move(done);
    return count;
  }
  // Backward. Without line breaks to skip or find, a hit and the checks
  // around it stay within the line it starts in, so the lines after the
  // search start are done and a replacement moves only the rest of its line.
  const bool inLine = !(options & soIncludeCRLF) && pattern.find_first_of("\r\n") == std::string_view::npos;
  std::vector<std::string> after;  // done pieces, the last one first
  size_t at = from;
  for (;;) {
    if (inLine) {
      const size_t cut = NextLineStart(text, at);
      if (cut < text.size()) {
        after.push_back(text.substr(cut));
        text.resize(cut);
      }
    }
    if (!FindText(text, pattern, options, at, hit)) break;
    ++count;
    text.replace(hit.start, hit.length, replacement);
    at = hit.start;
  }
  caret = at;
  for (auto it = after.rbegin(); it != after.rend(); ++it) text += *it;
  return count;
}

namespace {

std::string IniPath(const std::string& saveDir) { return saveDir + "memo.ini"; }
constexpr const char* kSection = "SearchOpt";

}  // namespace

SearchSettings LoadSearchSettings(const std::string& saveDir) {
  SearchSettings s;
  if (!plat::FileExists(IniPath(saveDir))) return s;
  plat::IniFile ini(IniPath(saveDir));
  s.matchCase = ini.ReadInteger(kSection, "MatchCase", 0) != 0;
  s.wholeWord = ini.ReadInteger(kSection, "WholeWord", 0) != 0;
  s.noMatchZenkaku = ini.ReadInteger(kSection, "NoMatchZenkaku", 0) != 0;
  s.includeCRLF = ini.ReadInteger(kSection, "IncludeCRLF", 0) != 0;
  s.direction = ini.ReadInteger(kSection, "Direction", 1);
  if (s.direction > 1) s.direction = 1;
  if (s.direction < 0) s.direction = -1;
  return s;
}

bool SaveSearchSettings(const std::string& saveDir, const SearchSettings& s) {
  if (!ForceDirectories(saveDir)) return false;
  plat::IniFile ini(IniPath(saveDir));
  bool ok = ini.WriteString(kSection, "MatchCase", s.matchCase ? "1" : "0");
  ok = ini.WriteString(kSection, "WholeWord", s.wholeWord ? "1" : "0") && ok;
  ok = ini.WriteString(kSection, "NoMatchZenkaku", s.noMatchZenkaku ? "1" : "0") && ok;
  ok = ini.WriteString(kSection, "IncludeCRLF", s.includeCRLF ? "1" : "0") && ok;
  ok = ini.WriteInteger(kSection, "Direction", s.direction) && ok;
  return ok;
}

uint16_t SearchDialogOptions(const SearchSettings& s) {
  uint16_t o = 0;
  if (s.wholeWord) o |= soWholeWord;
  if (s.matchCase) o |= soMatchCase;
  if (s.noMatchZenkaku) o |= soNoMatchZenkaku;
  if (s.direction == 1) o |= soDown;
  if (s.includeCRLF) o |= soIncludeCRLF | soIncludeSpace;
  return o;
}

uint16_t ReplaceDialogOptions(const SearchSettings& s, uint16_t replaceMode, bool confirm) {
  uint16_t o = uint16_t(replaceMode | SearchDialogOptions(s));
  if (confirm) o |= soReplaceConfirm;
  return o;
}

std::vector<std::string> LoadHistory(const std::string& sjisPath) {
  std::vector<std::string> lines, history;
  if (ReadLinesFile(sjisPath, lines) != ReadResult::Read) return history;
  for (const std::string& l : lines) {
    if (history.size() >= kHistoryMax) break;
    if (l.empty()) continue;
    bool seen = false;
    for (const std::string& h : history) seen = seen || h == l;
    if (!seen) history.push_back(l);
  }
  return history;
}

bool SaveHistory(const std::string& sjisPath, const std::vector<std::string>& history) {
  return WriteLinesFile(sjisPath, history);
}

void PushHistory(std::vector<std::string>& history, const std::string& text) {
  for (auto it = history.begin(); it != history.end(); ++it) {
    if (*it == text) {
      history.erase(it);
      break;
    }
  }
  history.insert(history.begin(), text);
  if (history.size() > kHistoryMax) history.resize(kHistoryMax);
}

}  // namespace memo
