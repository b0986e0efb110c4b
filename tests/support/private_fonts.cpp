/*
 * Gives the test process a temporary folder with copies of chosen fonts and a fontconfig file that
 * names it, then points the environment there.
 */
#include "support/private_fonts.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace testing_support {

namespace fs = std::filesystem;

fs::path UsePrivateFonts(const std::string& name, const std::vector<fs::path>& files,
                         bool systemRules) {
  // The process id keeps test programs running at once apart; a repeated name within one process
  // reuses the folder.
  const fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  fs::create_directories(dir / "fonts");
  for (const fs::path& f : files)
    fs::copy_file(f, dir / "fonts" / f.filename(), fs::copy_options::overwrite_existing);
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // variable names it.
  std::ofstream(dir / "fonts.conf")
      << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << (dir / "fonts").string()
      << "</dir>\n  <cachedir>" << (dir / "cache").string() << "</cachedir>\n"
      << (systemRules ? "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n" : "")
      << "</fontconfig>\n";
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  return dir;
}

}  // namespace testing_support
