// INI files with the semantics of the Windows profile functions.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

// Section and key names match ASCII case-insensitively; values are trimmed,
// one pair of enclosing double quotes is removed, reads are capped at 2047
// bytes. Writes keep every other line and comment; new keys go to the end of
// their section, new sections to the end of the file; CR LF line ends;
// bytes are Shift-JIS, no BOM. Each write goes to a temporary file renamed
// over the old one.
// As with the profile functions, a default loses its trailing blanks, the
// first of several sections or keys of one name counts, and ReadInteger
// takes decimal or hexadecimal ("0x", "$") and otherwise gives the default.
// A write whose section, key or value holds a line break, whose section
// holds ']' or whose key holds '=' is refused (false, nothing written); so
// is a write when the file exists but cannot be read.
class IniFile {
 public:
  explicit IniFile(std::string sjisPath);
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Writes several keys of one section, in order, with one replacement of
  // the file; nothing is written when one of them is refused.
  bool WriteStrings(std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& values);
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace plat
