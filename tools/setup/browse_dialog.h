// The folder browser component: a starting folder, an optional root, a
// caption and option flags; its placement rule and its two events.
#pragma once
#include <functional>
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
inline constexpr unsigned kBifReturnOnlyFSDirs = 0x0001;
inline constexpr unsigned kBifStatusText = 0x0004;

// The path selected when the browser opens: `directory` without a trailing
// backslash when longer than 3 characters (a root keeps it).
std::string BrowserStartPath(const std::string& directory);

// Where the browser window goes: centred across the work area, a third of
// the way down.
struct BrowsePosition {
  int x, y;
};
BrowsePosition BrowserPlacement(int workWidth, int workHeight, int width, int height);

// What an event handler does to the OK button.
enum class TOKButtonState { Unchanged = 0, Enable = 1, Disable = 2 };

// The open browser window as the component drives it. Paths are folder
// strings (Shift-JIS, '\').
class IBrowserWindow {
 public:
  virtual ~IBrowserWindow() = default;
  virtual void Select(const std::string& path) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void EnableOK(bool on) = 0;
  virtual void WorkArea(int& width, int& height) const = 0;  // the screen outside panels
  virtual void WindowSize(int& width, int& height) const = 0;
  virtual void MoveTo(int x, int y) = 0;  // screen co-ordinates
};

class TBrowseDialog;
// (Sender, Wnd, Path, var ShowText, var OKButtonState).
using TBrowseDialogEvent = std::function<void(TBrowseDialog& sender, IBrowserWindow& wnd,
                                              const std::string& path, std::string& showText,
                                              TOKButtonState& okButtonState)>;

enum class TBrowseNotice { Initialized, SelectionChanged };

class TBrowseDialog {
 public:
  std::string Directory;  // selected at the start; the chosen folder after Execute
  std::string Caption;    // shown above the folder tree
  std::string Root;       // top of the tree; empty: the whole file system
  unsigned Options = kBifReturnOnlyFSDirs;
  TBrowseDialogEvent OnInitialized;
  TBrowseDialogEvent OnSelectionChanged;
  std::string ItemName;   // display name of the chosen item after Execute

  // Runs the browser window modally: it calls Notify on opening and on each
  // selection change and gives the chosen folder and its display name, or
  // false on cancel. Set by the program's window layer.
  std::function<bool(TBrowseDialog& dialog, std::string& chosen, std::string& itemName)> Browser;

  // True when a folder was chosen (`Directory` and `ItemName` then hold it);
  // false on cancel, leaving `Directory` as it was.
  bool Execute();

  // The browser callback: runs the event of the notice, then sets the status
  // text (empty without a handler) and the OK button's state. On opening it
  // first selects the starting folder and places the window.
  void Notify(IBrowserWindow& wnd, TBrowseNotice notice, const std::string& selectedPath);
};

}  // namespace tools
