// The INI reader and writer over any file: every section and key named in
// the file reads without fault; writing a key of the file and a new key
// succeeds, reads back, and leaves every other key's value as it was.
#include <utility>

#include "fuzz_support.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text_lines.h"

namespace {

using Pair = std::pair<std::string, std::string>;

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool SameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Section and key names as a reader of the file would see them (at most 24
// pairs), the program's own names first.
std::vector<Pair> Names(const std::string& text) {
  std::vector<Pair> pairs = {{"SYSTEM", "SAVEPATH"}, {"SAVE", "LASTSAVE"}, {"LOAD", "CLOSE"}};
  std::vector<std::string> lines;
  plat::SplitTextLines(text, lines);
  std::string section;
  for (const std::string& raw : lines) {
    if (pairs.size() >= 24) break;
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = Trimmed(line.substr(1, line.find(']') - 1));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || section.empty()) continue;
    const std::string key = Trimmed(line.substr(0, eq));
    if (!key.empty()) pairs.push_back({section, key});
  }
  return pairs;
}

std::vector<std::string> ReadAll(const plat::IniFile& ini, const std::vector<Pair>& pairs) {
  std::vector<std::string> values;
  for (const auto& [section, key] : pairs) {
    values.push_back(ini.ReadString(section, key, "?"));
    ini.ReadInteger(section, key, 7);
    ini.ReadBool(section, key, true);
    ini.SectionExists(section);
    ini.ValueExists(section, key);
  }
  return values;
}

void WriteAndCheck(plat::IniFile& ini, const Pair& target, const std::vector<Pair>& pairs) {
  const std::vector<std::string> before = ReadAll(ini, pairs);
  FUZZ_CHECK(ini.WriteString(target.first, target.second, "v1"));
  FUZZ_CHECK(ini.ReadString(target.first, target.second, "?") == "v1");
  FUZZ_CHECK(ini.ReadInteger(target.first, target.second, 7) == 7);
  const std::vector<std::string> after = ReadAll(ini, pairs);
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (SameAscii(pairs[i].first, target.first) && SameAscii(pairs[i].second, target.second))
      continue;
    FUZZ_CHECK(before[i] == after[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzing::Text(data, size);
  const std::string path = fuzzing::ScratchPath("f.ini");
  FUZZ_CHECK(plat::WriteWholeFile(path, text));
  plat::IniFile ini(path);
  const std::vector<Pair> pairs = Names(text);
  if (pairs.size() > 3) WriteAndCheck(ini, pairs[3], pairs);
  WriteAndCheck(ini, {"FuzzNew", "k"}, pairs);
  return 0;
}
