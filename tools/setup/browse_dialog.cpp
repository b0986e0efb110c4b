/*
 * Holds the part of the folder browser that needs no window toolkit. Execute passes control to the
 * Browser callback and takes its result; while that runs, the open window reports back to Notify,
 * which answers through IBrowserWindow. Directory works both ways, as the folder to preselect and,
 * after success, as the chosen one.
 */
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
      case TBrowseOption::biReturnOnlyFSDirs: flags |= kBifReturnOnlyFSDirs; break;
      case TBrowseOption::biStatusText: flags |= kBifStatusText; break;
    }
  }
  return flags;
}

std::string BrowserStartPath(const std::string& directory) {
  // A Shift-JIS character can end in the byte of '\', so the empty name part confirms a real
  // separator.
  if (directory.size() > 3 && directory.back() == '\\' && FileNamePart(directory).empty())
    return directory.substr(0, directory.size() - 1);
  return directory;
}

BrowsePosition BrowserPlacement(int workWidth, int workHeight, int width, int height) {
  // A 340 x 400 window on a 1920 x 1080 area goes to (790, 226).
  return {(workWidth - width) / 2, (workHeight - height) / 3};
}

bool TBrowseDialog::Execute() {
  std::string chosen, name;
  if (!Browser || !Browser(*this, chosen, name)) return false;
  Directory = chosen;
  ItemName = name;
  return true;
}

void TBrowseDialog::Notify(IBrowserWindow& wnd, TBrowseNotice notice,
                           const std::string& selectedPath) {
  std::string showText;
  TOKButtonState ok = TOKButtonState::Unchanged;
  if (notice == TBrowseNotice::SelectionChanged) {
    if (OnSelectionChanged) OnSelectionChanged(*this, wnd, selectedPath, showText, ok);
  } else {
    const std::string path = BrowserStartPath(Directory);
    if (!Directory.empty()) wnd.Select(path);
    int aw = 0, ah = 0, w = 0, h = 0;
    wnd.WorkArea(aw, ah);
    wnd.WindowSize(w, h);
    const BrowsePosition p = BrowserPlacement(aw, ah, w, h);
    wnd.MoveTo(p.x, p.y);
    if (OnInitialized) OnInitialized(*this, wnd, path, showText, ok);
  }
  // On opening, Select can raise a nested SelectionChanged notice that sets its own text; being
  // later, this call wins.
  wnd.SetStatusText(showText);
  if (ok == TOKButtonState::Enable) wnd.EnableOK(true);
  if (ok == TOKButtonState::Disable) wnd.EnableOK(false);
}

}  // namespace tools
