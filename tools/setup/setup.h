// The installer and uninstaller's logic (the setup window's handlers).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {
class InstanceGuard;
}

namespace tools {

inline constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KORVANE_MO_U";

// A failure inside an operation, shown once at the operation's top.
class ESetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The window and the message boxes as the logic sees them. Texts are Shift-JIS.
class ISetupView {
 public:
  virtual ~ISetupView() = default;
  // Boxes; each is preceded by its beep.
  virtual void Warn(const std::string& text) {}
  virtual bool AskWarning(const std::string& text) { return true; }  // warning, Yes/No
  virtual bool Ask(const std::string& text) { return true; }         // question, Yes/No
  virtual void ErrorBox(const std::string& text, const std::string& caption) {}
  virtual bool AskOkCancel(const std::string& text, const std::string& caption) { return true; }
  virtual void InfoBox(const std::string& text) {}
  // Lets queued events run (so that Cancel can be pressed during the copy).
  virtual void ProcessMessages() {}
  virtual void SetCaptions(const std::string& window, const std::string& checkBox) {}
  virtual void SetSetupDir(const std::string& text) {}  // also selects and focuses it
  virtual void SetRequired(const std::string& text) {}
  virtual void SetFree(const std::string& text) {}
  virtual void SetFreeAfter(const std::string& text) {}
  virtual void SetCopied(const std::string& text) {}
  virtual void SetRemaining(const std::string& text) {}
  virtual void SetCurrentFile(const std::string& text) {}
  virtual void SetGaugeMax(int max) {}
  virtual void SetGauge(int pos) {}
  virtual void SetInputsEnabled(bool on) {}  // off: the copy runs, Cancel enabled
  virtual void SetCancelEnabled(bool on) {}
  virtual void CloseWindow() {}
};

// "%12.0n MB": right-aligned in 12 places, no decimals, thousands separators.
std::string FormatMB(double mb);
// "%4d".
std::string FormatCount(int n);
// True when a Shift-JIS text holds a single-byte character.
bool ContainsHalfWidth(const std::string& s);
// The warning for a folder whose name holds a character that Shift-JIS
// cannot hold: the folders the game reads are named in Shift-JIS.
std::string UnnamableFolderText(const std::string& folder);
// The folder the folder browser opens at for the folder box's text: with
// the game's name to be appended, a box ending in that name opens at its
// parent, so that confirming the browser at once keeps the box's folder.
std::string BrowseStartFolder(const std::string& boxText, bool appendName);
// Adds the "NUL=" line of a delayed deletion to the lines of WININIT.INI.
void AddWininitRename(std::vector<std::string>& lines, const std::string& nulLine);

class TFormSetup {
 public:
  // `sourceDir`: the running program's folder (ending in '\'); `exeName`: its file name.
  TFormSetup(ISetupView& view, std::string sourceDir, std::string exeName);
  ~TFormSetup();

  // The creation handler with the program's arguments: true when the window
  // is shown and the message loop runs (no arguments and ready to install).
  bool FormCreate(const std::vector<std::string>& args);
  // With the browser's folder, or nothing when it was cancelled.
  void ButtonSelDirClick(const std::optional<std::string>& chosen, bool appendName);
  // `setupDir` and `userName` as typed; `setupDirFits` is false when the
  // folder as typed held a character that Shift-JIS cannot hold.
  void ButtonOkClick(const std::string& setupDir, const std::string& userName,
                     bool setupDirFits = true);
  void ButtonCancelClick();
  // The program is told to end: a running copy stops before its next file,
  // without the warning of a cancel.
  void Terminate();

  void StartUninstall();
  void FinishUninstall(const std::string& installedSetup);

  // Services replaceable in tests. Run and Spawn return false when the
  // program could not be started.
  std::function<bool(const std::string& program, const std::string& workDir)> Run;
  std::function<bool(const std::vector<std::string>& argv, const std::string& workDir)> Spawn;
  std::function<void()> Sleep100;
  // Deletes the running program's own file now or at the next start.
  std::function<bool(const std::string& path)> RemoveOwnFile;

  std::string SetupExeName, SourceDir, WindowsDir, SystemDir, InstallDir;
  double TotalMB = 0, FreeMB = 0, RequiredMB = 100.0;
  std::vector<std::string> FileList;
  int FileCount = 0;
  bool CancelRequested = false;
  std::string SetupDirText;  // what the folder box shows

 private:
  void GetDriveSpace(const std::string& path);
  void ShowSpace();
  bool CopyFiles();
  void CopyOneFile(const std::string& src, const std::string& dst);
  void RegisterInstall(const std::string& userName);
  void CreateShortcut(const std::string& target, const std::string& folder,
                      const std::string& linkName, const std::vector<std::string>& args,
                      bool program);
  // Creates `folder` with its missing parents; the levels that were missing
  // at or below `InstallDir`, or `folder` itself, go into the folder record.
  bool MakeFolder(const std::string& folder);
  void EnableInput();
  // Records the installation that `previous` (the recorded install folder)
  // holds, with the earlier ones it recorded, as replaced by this one.
  void RecordFormerInstalls(const std::string& previous);
  // Deletes the files that the install list of `folder` names, except the
  // list itself, and reads its folder record into createdFolders_.
  void RemoveListedFiles(const std::string& folder);
  // Deletes what the updater of the installation in `folder` fetched: the
  // version file, the release notes, the packages and what a killed download
  // left; its package folder goes with the folders the install made. Only
  // when the install made the updater's folder, whose files are then the
  // updater's alone. Call after RemoveListedFiles(folder).
  void RemoveUpdaterFiles(const std::string& folder);
  void RemoveInstalledFiles();
  // Removes an earlier installation that this one replaced: its files, its
  // setup program `setupName`, its lists and the empty folders it made.
  void RemoveFormerInstall(const std::string& folder, const std::string& setupName);
  void RemoveCreatedFolders();
  // True when `folder` holds an earlier installation that the one recorded
  // in `recorded` replaced.
  static bool IsFormerInstall(const std::string& recorded, const std::string& folder);
  // The second stage for such an installation (InstallDir): its files and
  // folders go, and the recorded one no longer names it.
  void FinishFormerUninstall(const std::string& recorded, const std::string& installedSetup);
  // True for the install folder and the folders inside it, however spelt.
  bool InInstallFolder(const std::string& folder) const;
  // The same for a given installation folder.
  static bool InFolder(const std::string& folder, const std::string& installDir);
  void WaitDeleteFile(const std::string& path);
  void DeleteIfExists(const std::string& path);
  void DeleteOwnFile();
  // Takes the lock the game and the updater hold while they run; false
  // (after the box) when one of them runs.
  bool LockOutGame();

  std::unique_ptr<plat::InstanceGuard> guard_;  // held while the uninstall removes files
  std::vector<std::string> createdFolders_;  // the record's lines, oldest first
  bool terminating_ = false;

  ISetupView& view_;
};


}  // namespace tools
