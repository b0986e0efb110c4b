// INI files with the semantics of the Windows profile functions.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Section and key names match ASCII case-insensitively; values are trimmed,
// one pair of enclosing double quotes is removed, reads are capped at 2047
// bytes. Writes keep every other line and comment; new keys go to the end of
// their section, new sections to the end of the file; CR LF line ends;
// bytes are Shift-JIS, no BOM. Each write goes to a temporary file renamed
// over the old one.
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
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace plat
