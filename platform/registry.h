// A small registry stand-in: keys and string values kept in one INI file.
#pragma once
#include <string>
#include <string_view>

namespace plat {

enum class RegRoot { CurrentUser, LocalMachine };

// Keys live in $XDG_CONFIG_HOME/korvane/registry.ini (~/.config when unset),
// one section per key named by its root and path, as in
// "HKEY_CURRENT_USER\Software\Korvane\morin"; a leading backslash of the path is ignored and names match
// ASCII case-insensitively. Values are Shift-JIS strings. Every write goes to
// a temporary file renamed over the old one.
std::string RegistryFile();

bool RegKeyExists(RegRoot root, std::string_view key);
// False when the key or the value is missing.
bool RegReadString(RegRoot root, std::string_view key, std::string_view name, std::string& out);
// Creates the key when missing. A name or value with a line break is refused.
bool RegWriteString(RegRoot root, std::string_view key, std::string_view name,
                    std::string_view value);
// Removes the key with its values; true when it is gone afterwards.
bool RegDeleteKey(RegRoot root, std::string_view key);

}  // namespace plat
