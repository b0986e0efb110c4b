#include "authoring/memo_search.h"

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

bool FindText(std::string_view text, std::string_view pattern, uint16_t options, size_t from,
              SearchHit& hit) {
  const std::vector<uint16_t> keys = PatternKeys(pattern, options);
  if (keys.empty()) return false;
  const std::vector<Unit> units = Decode(text);
  const size_t n = units.size();
  std::vector<uint16_t> textKeys(n);
  for (size_t i = 0; i < n; ++i) textKeys[i] = Key(units[i].code, options);

  auto matchAt = [&](size_t s) -> bool {
    if (Skipped(units[s].code, options)) return false;
    size_t j = s, k = 0, last = s;
    while (k < keys.size()) {
      if (j >= n) return false;
      if (Skipped(units[j].code, options)) {
        ++j;
        continue;
      }
      if (textKeys[j] != keys[k]) return false;
      last = j++;
      ++k;
    }
    if (options & soWholeWord) {
      if (IsWordCode(units[s].code) && s > 0 && IsWordCode(units[s - 1].code)) return false;
      if (IsWordCode(units[last].code) && last + 1 < n && IsWordCode(units[last + 1].code)) {
        return false;
      }
    }
    hit.start = units[s].offset;
    hit.length = units[last].offset + units[last].length - hit.start;
    return true;
  };

  if (options & soDown) {
    for (size_t s = 0; s < n; ++s) {
      if (units[s].offset >= from && matchAt(s)) return true;
    }
  } else {
    for (size_t s = n; s-- > 0;) {
      if (units[s].offset < from && matchAt(s)) return true;
    }
  }
  return false;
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
