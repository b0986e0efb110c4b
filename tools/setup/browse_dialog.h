// The folder browser's options and placement rules.
#pragma once
#include <initializer_list>
#include <string>

namespace tools {

enum class TBrowseOption {
  biBrowseForComputer,
  biBrowseForPrinter,
  biDontGoBelowDomain,
  biReturnFSAncestors,
  biReturnOnlyFSDirs,
  biStatusText,
};

// The browser flag of each member, ORed.
unsigned BrowseFlags(std::initializer_list<TBrowseOption> options);

// The path selected when the browser opens: `directory` without a trailing
// backslash when longer than 3 characters (a root keeps it).
std::string BrowserStartPath(const std::string& directory);

// Where the browser window goes inside the work area.
struct BrowsePosition {
  int x, y;
};
BrowsePosition BrowserPlacement(int workWidth, int workHeight, int width, int height);

}  // namespace tools
