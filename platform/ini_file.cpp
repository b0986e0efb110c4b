#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/paths.h"
#include "platform/sjis.h"

namespace plat {
namespace {

constexpr size_t kMaxRead = 2047;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// ASCII case-insensitive comparison of Shift-JIS names: the second byte of
// a double-byte character is compared exactly, never case-folded.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(a[i]);
    if (IsSjisLead(c) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Cuts `s` to at most `max` bytes without splitting a double-byte character.
std::string CapBytes(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  size_t i = 0;
  while (i < max) {
    size_t len = IsSjisLead(static_cast<unsigned char>(s[i])) ? 2 : 1;
    if (i + len > max) break;
    i += len;
  }
  return std::string(s.substr(0, i));
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// A parsed line: a section header, a key line or anything else (comments,
// blank lines, stray text), which is kept as it is.
struct Line {
  enum Kind { Other, Section, Key } kind = Other;
  std::string text;       // the line without its line end
  std::string name;       // section or key name, trimmed
  std::string value;      // key value, trimmed
};

std::vector<Line> Parse(const std::string& data) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find_first_of("\r\n", pos);
    size_t next;
    if (end == std::string::npos) {
      end = next = data.size();
    } else {
      next = end + 1;
      if (data[end] == '\r' && next < data.size() && data[next] == '\n') ++next;
    }
    Line l;
    l.text = data.substr(pos, end - pos);
    lines.push_back(std::move(l));
    pos = next;
  }
  for (Line& l : lines) {
    std::string_view t = Trim(l.text);
    if (t.empty() || t.front() == ';') continue;
    if (t.front() == '[') {
      t.remove_prefix(1);
      size_t close = t.find(']');
      l.kind = Line::Section;
      l.name = Trim(t.substr(0, close));
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trim(t.substr(0, eq));
    if (key.empty()) continue;
    l.kind = Line::Key;
    l.name = key;
    l.value = Trim(t.substr(eq + 1));
  }
  return lines;
}

// Where a key lives: the first section of that name and its first key of
// that name.
struct Location {
  std::optional<size_t> section;  // index of the header line
  std::optional<size_t> key;      // index of the key line
  size_t lastKeyOrHeader = 0;     // where a new key of the section goes after
};

Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Location loc;
  section = Trim(section);
  key = Trim(key);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::Section && SameName(lines[i].name, section)) {
      loc.section = i;
      loc.lastKeyOrHeader = i;
      for (size_t j = i + 1; j < lines.size() && lines[j].kind != Line::Section; ++j) {
        if (lines[j].kind != Line::Key) continue;
        loc.lastKeyOrHeader = j;
        if (!loc.key && SameName(lines[j].name, key)) loc.key = j;
      }
      break;
    }
  }
  return loc;
}

// Reads the file; a missing file reads as empty. False on other failures.
bool Load(const std::string& path, std::string& data) {
  if (ReadWholeFile(path, data)) return true;
  data.clear();
  return !FileExists(path) && !DirectoryExists(path);
}

// Parses an integer the way the profile readers do: optional sign, then
// decimal digits or hexadecimal after "$" or "0x"; nothing else around it.
std::optional<int> ParseInt(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s.front() == '-' || s.front() == '+') {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  bool hex = false;
  if (!s.empty() && s.front() == '$') {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  if (hex) {
    // Eight hex digits fill the 32 bits, so 0xFFFFFFFF reads as -1.
    uint32_t u = static_cast<uint32_t>(v);
    if (neg) u = 0u - u;
    return static_cast<int32_t>(u);
  }
  if (v > (neg ? 2147483648ull : 2147483647ull)) return std::nullopt;
  int64_t r = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return static_cast<int>(r);
}

}  // namespace

IniFile::IniFile(std::string sjisPath) : path_(std::move(sjisPath)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  std::string data;
  if (Load(path_, data)) {
    std::vector<Line> lines = Parse(data);
    Location loc = Find(lines, section, key);
    if (loc.key) {
      std::string_view v = lines[*loc.key].value;
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return CapBytes(v, kMaxRead);
    }
  }
  // Trailing blanks of the default are dropped, as the profile readers do.
  while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
  return CapBytes(def, kMaxRead);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  std::string s = ReadString(section, key, "");
  return ParseInt(s).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(std::string_view section) const {
  std::string data;
  if (!Load(path_, data)) return false;
  return Find(Parse(data), section, "").section.has_value();
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::string data;
  if (!Load(path_, data)) return false;
  return Find(Parse(data), section, key).key.has_value();
}

bool IniFile::WriteString(std::string_view section, std::string_view key,
                          std::string_view value) {
  return WriteStrings(section, {{std::string(key), std::string(value)}});
}

bool IniFile::WriteStrings(std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& values) {
  section = Trim(section);
  // Names and values that would break the line structure are refused
  // rather than written as extra lines or sections.
  if (section.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos)
    return false;
  for (const auto& [k, value] : values) {
    const std::string_view key = Trim(k);
    if (key.empty() || HasLineBreak(key) || HasLineBreak(value) ||
        key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';')
      return false;
  }

  std::string data;
  if (!Load(path_, data)) return false;
  std::vector<Line> lines = Parse(data);
  for (const auto& [k, value] : values) {
    const std::string_view key = Trim(k);
    const Location loc = Find(lines, section, key);
    Line l;
    l.kind = Line::Key;
    l.name = loc.key ? lines[*loc.key].name : std::string(key);
    l.value = Trim(value);
    l.text = l.name + "=" + value;
    if (loc.key) {
      lines[*loc.key] = std::move(l);
    } else if (loc.section) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(loc.lastKeyOrHeader + 1),
                   std::move(l));
    } else {
      Line header;
      header.kind = Line::Section;
      header.name = section;
      header.text = "[" + std::string(section) + "]";
      lines.push_back(std::move(header));
      lines.push_back(std::move(l));
    }
  }

  std::string text;
  for (const Line& l : lines) {
    text += l.text;
    text += "\r\n";
  }
  return ReplaceNativeFile(NativePath(path_), text);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

}  // namespace plat
