// A font configuration of the test program's own, for tests of what shows
// when only some fonts are installed.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Copies `files` into a new folder named after `name` and the process, and
// points FONTCONFIG_FILE at a configuration that sees only them, under the
// system's rules (its generic families and aliases) when `systemRules`.
// Call before the first font look-up; returns the folder to remove.
std::filesystem::path UsePrivateFonts(const std::string& name,
                                      const std::vector<std::filesystem::path>& files,
                                      bool systemRules);

}  // namespace testing_support
