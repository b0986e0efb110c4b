#include "tools/setup/browse_dialog.h"

#include "tools/tools_text.h"

namespace tools {

unsigned BrowseFlags(std::initializer_list<TBrowseOption> options) {
  unsigned flags = 0;
  for (TBrowseOption o : options) {
    switch (o) {
      case TBrowseOption::biBrowseForComputer: flags |= 0x1000; break;
      case TBrowseOption::biBrowseForPrinter: flags |= 0x2000; break;
      case TBrowseOption::biDontGoBelowDomain: flags |= 0x0002; break;
      case TBrowseOption::biReturnFSAncestors: flags |= 0x0008; break;
      case TBrowseOption::biReturnOnlyFSDirs: flags |= 0x0001; break;
      case TBrowseOption::biStatusText: flags |= 0x0004; break;
    }
  }
  return flags;
}

std::string BrowserStartPath(const std::string& directory) {
  if (directory.size() > 3 && directory.back() == '\\' && FileNamePart(directory).empty())
    return directory.substr(0, directory.size() - 1);
  return directory;
}

BrowsePosition BrowserPlacement(int workWidth, int workHeight, int width, int height) {
  return {(workWidth - width) / 2, (workHeight - height) / 3};
}

}  // namespace tools
