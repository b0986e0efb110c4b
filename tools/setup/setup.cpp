#include "tools/setup/setup.h"

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

#include <sys/stat.h>

#include "platform/ini_file.h"
#include "platform/instance_guard.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shell_ops.h"
#include "platform/text_lines.h"
#include "tools/setup/layout.h"
#include "tools/start/disc_menu.h"
#include "tools/tools_text.h"
#include "tools/update/http_thread.h"

namespace tools {
namespace {

// The record that could not be written is named, so the user can make room
// or allow writing there before the next try.
[[noreturn]] void RegistryWriteFailed() {
  throw ESetupError(T("レジストリへの書き込みに失敗しました。") + kBr +
                    Shown(plat::SjisPathFromNative(plat::RegistryFile())));
}

constexpr const char* kTitle = "Hollowmere";
constexpr const char* kCurrentVersionKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

std::string ErrorCaption() { return T("エラー"); }

// The four shortcut names, in the order they are made.
std::vector<std::string> LinkNames() {
  return {kTitle, T("ゲームのヘルプ"), T("オンラインアップデート"), T("アンインストール")};
}

std::string ProgramsMenuFolder() { return plat::ProgramsFolder() + kTitle + "\\"; }

std::string DeleteFailure() { return T("ファイルの削除に失敗しました。"); }

constexpr char kListName[] = "instlist.lst";

// True for a listed path naming the list itself, in any letter case.
bool IsListName(const std::string& line) {
  if (line.size() != sizeof kListName - 1) return false;
  for (size_t i = 0; i < line.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != kListName[i]) return false;
  return true;
}

// True when both folder strings name one folder on disk, however spelt.
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && stat(plat::NativePath(a).c_str(), &sa) == 0 &&
         stat(plat::NativePath(b).c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The lines of a record file; none when it cannot be read.
std::vector<std::string> RecordLines(const std::string& path) {
  std::string text;
  std::vector<std::string> lines;
  if (plat::ReadWholeFile(path, text)) plat::SplitTextLines(text, lines);
  return lines;
}

}  // namespace

std::string FormatMB(double mb) {
  const long long v = std::llround(mb);
  std::string digits = std::to_string(v < 0 ? -v : v);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  if (v < 0) grouped = "-" + grouped;
  if (grouped.size() < 12) grouped.insert(0, 12 - grouped.size(), ' ');
  return grouped + " MB";
}

std::string FormatCount(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4d", n);
  return buf;
}

bool ContainsHalfWidth(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (!plat::IsSjisLead(static_cast<unsigned char>(s[i]))) return true;
    ++i;
  }
  return false;
}

std::string UnnamableFolderText(const std::string& folder) {
  return Shown(folder) + kBr + kBr + T("このフォルダ名には使用できない文字が含まれています。");
}

std::string BrowseStartFolder(const std::string& boxText, bool appendName) {
  std::string dir = ExpandHome(BackslashPath(boxText));
  while (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  if (appendName && FileNamePart(dir) == kTitle && !FolderPart(dir).empty()) dir = FolderPart(dir);
  return dir;
}

void AddWininitRename(std::vector<std::string>& lines, const std::string& nulLine) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "[Rename]") {
      lines.insert(lines.begin() + static_cast<long>(i) + 1, nulLine);
      return;
    }
  }
  if (!lines.empty()) lines.push_back("");
  lines.push_back("[Rename]");
  lines.push_back(nulLine);
}

TFormSetup::TFormSetup(ISetupView& view, std::string sourceDir, std::string exeName)
    : SetupExeName(std::move(exeName)), SourceDir(FolderString(std::move(sourceDir))), view_(view) {
  Run = [](const std::string& file, const std::string& dir) { return plat::StartProgram(file, {}, dir); };
  Spawn = [](const std::vector<std::string>& argv, const std::string& dir) {
    return plat::RunProcess(argv, dir) > 0;
  };
  Sleep100 = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
  // A running program's file can go at once here; deletion at the next
  // start is the fallback.
  RemoveOwnFile = [](const std::string& path) {
    return plat::DeleteFileAt(path) || !plat::FileExists(path) || plat::ScheduleDeleteAtRestart(path);
  };
}

TFormSetup::~TFormSetup() = default;

bool TFormSetup::LockOutGame() {
  guard_ = std::make_unique<plat::InstanceGuard>(kInstanceName);
  if (guard_->Acquire()) return true;
  guard_.reset();
  view_.ErrorBox(std::string(kTitle) + T("またはオンラインアップデートが起動しています。") + kBr +
                     T("終了してからアンインストールをやり直してください。"),
                 ErrorCaption());
  return false;
}

bool TFormSetup::FormCreate(const std::vector<std::string>& args) {
  FileList.clear();
  WindowsDir = plat::WindowsFolder();
  SystemDir = plat::SystemFolder();
  if (!args.empty() && args[0] == "/R") {
    StartUninstall();
    return false;
  }
  if (!args.empty() && args[0] == "/X") {
    FinishUninstall(args.size() > 1 ? args[1] : std::string());
    return false;
  }

  std::string path;
  if (plat::RegKeyExists(plat::RegRoot::CurrentUser, kProductKey)) {
    plat::RegReadString(plat::RegRoot::CurrentUser, kProductKey, "Path", path);
    if (!view_.AskWarning(Shown(path) + kBr + kBr + T("既にシステムがインストールされています。") + kBr +
                          T("再インストールしますか ?")))
      return false;
  }

  const std::string list = SourceDir + kListName;
  std::string text;
  if (!plat::ReadWholeFile(list, text)) {
    view_.Warn(Shown(list) + kBr + T("ファイルが参照できません。"));
    return false;
  }
  plat::SplitTextLines(text, FileList);
  FileCount = static_cast<int>(FileList.size());
  view_.SetRemaining(FormatCount(FileCount));
  view_.SetGaugeMax(FileCount);

  std::string programFiles;
  if (!plat::RegReadString(plat::RegRoot::LocalMachine, kCurrentVersionKey, "ProgramFilesDir",
                           programFiles) ||
      programFiles.empty()) {
    programFiles = plat::ProgramFilesFolder();
    programFiles.pop_back();  // the folder string's trailing backslash
  }
  SetupDirText = programFiles + "\\" + kTitle;
  view_.SetSetupDir(Shown(SetupDirText));
  view_.SetCaptions(T("【 ") + kTitle + T(" 】　セットアッププログラム"),
                    T("選択フォルダに標準のフォルダ名 [ ") + kTitle + T(" ] を付記する."));

  RequiredMB = 100;
  view_.SetRequired(FormatMB(RequiredMB));
  GetDriveSpace(SetupDirText);
  ShowSpace();
  CancelRequested = false;
  return args.empty();
}

void TFormSetup::GetDriveSpace(const std::string& path) {
  double total = 0, free = 0;
  // The file system of the folder, or of its nearest existing parent.
  if (!plat::GetDiskSpace(path, total, free)) total = free = 0;
  TotalMB = total / 1048576.0;
  FreeMB = free / 1048576.0;
}

void TFormSetup::ShowSpace() {
  view_.SetFree(FormatMB(FreeMB));
  view_.SetFreeAfter(FormatMB(FreeMB - RequiredMB));
}

void TFormSetup::ButtonSelDirClick(const std::optional<std::string>& chosen, bool appendName) {
  if (!chosen) return;
  std::string dir = *chosen;
  if (appendName) dir = WithBackslash(dir) + kTitle;
  SetupDirText = dir;
  view_.SetSetupDir(Shown(dir));
  GetDriveSpace(dir);
  ShowSpace();
}

void TFormSetup::ButtonOkClick(const std::string& setupDir, const std::string& userName,
                               bool setupDirFits) {
  if (userName.empty()) {
    view_.Warn(T("利用者名を入力してください。"));
    return;
  }
  if (ContainsHalfWidth(userName)) {
    view_.Warn(T("【") + userName + T("】") + kBr + kBr +
               T("利用者名に 1 バイト(半角)文字が含まれています。"));
    return;
  }
  // The box shows the folder with '/'; the folder strings use '\'. A
  // leading "~" is the home folder, as in a shell.
  bool homeFits = true;
  InstallDir = ExpandHome(BackslashPath(setupDir), &homeFits);
  setupDirFits = setupDirFits && homeFits;
  // The folder as typed may lie on another drive than the one last measured;
  // a folder without a root names no drive, and the check below says so.
  if (!InstallDir.empty() && InstallDir[0] == '\\') {
    GetDriveSpace(InstallDir);
    ShowSpace();
  }
  if (!(FreeMB - RequiredMB > 0)) {
    view_.Warn(Shown(InstallDir) + kBr + kBr + T("ドライブの空き容量が足りません。"));
    return;
  }
  // A folder without a root (a relative path) has no drive here.
  if (InstallDir.empty() || InstallDir[0] != '\\') {
    view_.Warn(Shown(InstallDir) + kBr + kBr + T("ドライブ名が正しくありません。"));
    return;
  }
  if (!setupDirFits) {
    view_.Warn(UnnamableFolderText(InstallDir));
    return;
  }
  InstallDir = WithBackslash(InstallDir);
  const bool exists = plat::DirectoryExists(InstallDir);
  const std::string question =
      exists ? Shown(InstallDir) + kBr + kBr + T("既に存在しているフォルダです。") + kBr +
                   T("このフォルダに上書きインストールしてよいですか ?")
             : Shown(InstallDir) + kBr + kBr + T("このフォルダを新規に作成し、") + kBr +
                   T("システムをインストールしてよいですか ?");
  if (!view_.Ask(question)) return;

  // The record of an earlier install into this folder is kept and extended.
  createdFolders_ = RecordLines(InstallDir + kFolderRecord);
  std::erase(createdFolders_, std::string());
  try {
    if (!MakeFolder(InstallDir)) {
      view_.ErrorBox(T("セットアップフォルダを作成できません。"), ErrorCaption());
      view_.SetSetupDir(Shown(setupDir));
      return;
    }
    view_.SetInputsEnabled(false);
    view_.SetGauge(0);
    CancelRequested = false;
    if (!CopyFiles()) {
      CancelRequested = false;
      return;
    }
    // The copy is through: what follows cannot be cancelled.
    view_.SetCancelEnabled(false);
    // The installed setup exists before any shortcut or entry names it.
    CopyOneFile(SourceDir + SetupExeName, InstallDir + SetupExeName);
    RegisterInstall(userName);
    auto write = [](const char* name, const std::string& value) {
      if (!plat::RegWriteString(plat::RegRoot::LocalMachine, kUninstallKey, name, value))
        RegistryWriteFailed();
    };
    write("DisplayName", kTitle);
    write("DisplayIcon", InstallDir + kGameExe);
    write("InstallLocation", InstallDir);
    write("UninstallString", InstallDir + SetupExeName + " /R");
    view_.SetGauge(FileCount);
    if (view_.Ask(std::string(kTitle) + T("のセットアップが終了しました。") + kBr +
                  T("続いてシステムを起動しますか ?")) &&
        !Run(InstallDir + kGameExe, InstallDir))
      view_.ErrorBox(OpenFailedText(InstallDir + kGameExe), ErrorCaption());
  } catch (const std::exception& e) {
    view_.ErrorBox(std::string(e.what()) + "\r" + T("セットアップをやり直してみてください。"),
                   ErrorCaption());
  }
  view_.CloseWindow();
}

bool TFormSetup::MakeFolder(const std::string& folder) {
  const std::string dir = WithBackslash(folder);
  std::vector<std::string> missing;
  for (std::string level = dir; !level.empty() && !plat::DirectoryExists(level);) {
    const bool inside = level == dir || (level.size() > InstallDir.size() &&
                                         level.compare(0, InstallDir.size(), InstallDir) == 0);
    if (inside) missing.insert(missing.begin(), level);
    level = FolderPart(level.substr(0, level.size() - 1));
  }
  const bool ok = plat::ForceDirectories(dir);
  bool added = false;
  for (const std::string& m : missing) {
    if (!plat::DirectoryExists(m)) continue;
    if (std::find(createdFolders_.begin(), createdFolders_.end(), m) != createdFolders_.end())
      continue;
    createdFolders_.push_back(m);
    added = true;
  }
  if (added && plat::DirectoryExists(InstallDir)) {
    std::string text;
    for (const std::string& f : createdFolders_) text += f + "\r\n";
    if (!plat::ReplaceWholeFile(InstallDir + kFolderRecord, text))
      throw ESetupError(T("ファイルのコピーに失敗しました。"));
  }
  return ok;
}

void TFormSetup::ButtonCancelClick() {
  if (view_.Ask(T("インストールを中止しますか?"))) CancelRequested = true;
}

void TFormSetup::Terminate() {
  terminating_ = true;
  CancelRequested = true;
}

void TFormSetup::EnableInput() {
  view_.SetInputsEnabled(true);
  view_.SetGauge(0);
  view_.SetCopied(T("中止"));
  view_.SetRemaining(FormatCount(FileCount));
}

void TFormSetup::CopyOneFile(const std::string& src, const std::string& dst) {
  if (!MakeFolder(FolderPart(dst)) || !plat::CopyFileTo(src, dst, true))
    throw ESetupError(T("ファイルのコピーに失敗しました。"));
}

bool TFormSetup::CopyFiles() {
  for (int i = 0; i < FileCount; ++i) {
    const std::string& line = FileList[static_cast<size_t>(i)];
    view_.SetCurrentFile(".../" + FileNamePart(line));
    view_.ProcessMessages();
    if (CancelRequested) {
      if (terminating_) return false;
      EnableInput();
      view_.Warn(T("インストールを中止しました。") + kBr + Shown(InstallDir) + kBr +
                 T("にコピーされているファイルは手動で削除してください。"));
      return false;
    }
    // A listed path stays inside both folders.
    if (!IsContainedRelativePath(line)) throw ESetupError(T("ファイルのコピーに失敗しました。"));
    CopyOneFile(SourceDir + line, InstallDir + line);
    GetDriveSpace(InstallDir + line);
    view_.SetFree(FormatMB(FreeMB));
    view_.SetFreeAfter(FormatMB(FreeMB));
    view_.SetCopied(FormatCount(i + 1));
    view_.SetRemaining(FormatCount(FileCount - i - 1));
    view_.SetGauge(i);
  }
  return true;
}

void TFormSetup::RecordFormerInstalls(const std::string& previous) {
  std::vector<std::string> formers;
  auto add = [&](const std::string& line) {
    if (line.empty()) return;
    const std::string folder = FolderString(line);
    if (SameFolder(folder, InstallDir) || !plat::FileExists(folder + kListName)) return;
    for (const std::string& f : formers)
      if (SameFolder(f, folder)) return;
    formers.push_back(folder);
  };
  auto addRecord = [&](const std::string& folder) {
    for (const std::string& l : RecordLines(folder + kFormerRecord)) add(l);
  };
  const std::string record = InstallDir + kFormerRecord;
  addRecord(InstallDir);  // a reinstall over this folder keeps its record
  if (!previous.empty() && !SameFolder(previous, InstallDir)) {
    addRecord(FolderString(previous));
    add(previous);
  }
  if (formers.empty()) {
    if (plat::FileExists(record) && !plat::DeleteFileAt(record))
      throw ESetupError(T("ファイルのコピーに失敗しました。"));
    return;
  }
  std::string text;
  for (const std::string& f : formers) text += f + "\r\n";
  if (!plat::ReplaceWholeFile(record, text)) throw ESetupError(T("ファイルのコピーに失敗しました。"));
}

void TFormSetup::RegisterInstall(const std::string& userName) {
  // An installation in another folder is no longer the recorded one: this
  // one's uninstall removes it too.
  std::string previous;
  plat::RegReadString(plat::RegRoot::CurrentUser, kProductKey, "Path", previous);
  RecordFormerInstalls(previous);
  if (!plat::RegWriteString(plat::RegRoot::CurrentUser, kProductKey, "Path", InstallDir))
    RegistryWriteFailed();
  if (!plat::IniFile(InstallDir + "savepath.ini").WriteString("SYSTEM", "INSTNAME", "\"" + userName + "\""))
    throw ESetupError(T("ファイルのコピーに失敗しました。"));
  const std::string programs = ProgramsMenuFolder();
  MakeFolder(programs);
  const std::vector<std::string> names = LinkNames();
  CreateShortcut(InstallDir + kGameExe, programs, names[0], {}, true);
  CreateShortcut(InstallDir + "help\\game.html", programs, names[1], {}, false);
  CreateShortcut(InstallDir + kUpdateExe, programs, names[2], {}, true);
  CreateShortcut(InstallDir + kSetupExe, programs, names[3], {"/R"}, true);
}

void TFormSetup::CreateShortcut(const std::string& target, const std::string& folder,
                                const std::string& linkName, const std::vector<std::string>& args,
                                bool program) {
  const std::string name = linkName.empty() ? FileNamePart(target) + T("へのショートカット") : linkName;
  if (!plat::CreateShellLink(folder + name + plat::kLinkExt, target, FolderPart(target), args,
                             program, InstallDir + kIconFile))
    throw ESetupError(T("ショートカットの作成に失敗しました。"));
}

void TFormSetup::StartUninstall() {
  // Only the recorded installation is removed, or alone an earlier one that
  // it replaced. Run anywhere else (from the disc, from a copy) the list
  // beside the program would take that folder's files, and the second stage
  // the record and menu entries of the installation that stays.
  auto installedHere = [this] {
    std::string path;
    return plat::RegReadString(plat::RegRoot::CurrentUser, kProductKey, "Path", path) &&
           (SameFolder(path, SourceDir) || IsFormerInstall(path, SourceDir));
  };
  auto notInstalled = [this] {
    view_.ErrorBox(Shown(SourceDir) + kBr + kBr + T("このフォルダにはシステムがインストールされていません。"),
                   ErrorCaption());
  };
  if (!installedHere()) {
    notInstalled();
    return;
  }
  // Not while the game or the updater runs from the folder: their files
  // would go from under them.
  if (!LockOutGame()) return;
  guard_.reset();
  if (!view_.AskOkCancel(std::string(kTitle) + T("を削除しますか？"), T("確認"))) return;
  // Another uninstall (a second start of this one) may have removed the
  // installation while the question was up: that is no failure to retry.
  if (!installedHere() || !plat::FileExists(SourceDir + SetupExeName)) {
    notInstalled();
    return;
  }
  const std::string retry = "\r" + T("アンインストールをやり直してみてください。");
  // The entry stays until the second stage has removed the installation.
  const std::string temp = plat::MakeTempFile(SystemDir, "SETUP");
  if (temp.empty() || !plat::CopyFileTo(SourceDir + SetupExeName, temp, true)) {
    if (!temp.empty()) plat::DeleteFileAt(temp);
    view_.ErrorBox(Shown(SystemDir) + kBr + T("アンインストール用の一時ファイルを作成できません。") + retry,
                   ErrorCaption());
    return;
  }
  // The second stage gets the installed setup's native path.
  if (!Spawn({temp, "/X", Shown(SourceDir + SetupExeName)}, SystemDir)) {
    plat::DeleteFileAt(temp);
    view_.ErrorBox(Shown(temp) + kBr + T("アンインストールプログラムを起動できません。") + retry,
                   ErrorCaption());
  }
}

void TFormSetup::DeleteIfExists(const std::string& path) {
  if (plat::FileExists(path) && !plat::DeleteFileAt(path)) throw ESetupError(DeleteFailure());
}

void TFormSetup::RemoveListedFiles(const std::string& folder) {
  const std::string list = folder + kListName;
  std::string text;
  if (!plat::FileExists(list) || !plat::ReadWholeFile(list, text)) throw ESetupError(DeleteFailure());
  FileList.clear();
  plat::SplitTextLines(text, FileList);
  createdFolders_ = RecordLines(folder + kFolderRecord);
  for (const std::string& line : FileList) {
    view_.ProcessMessages();
    // Only paths inside the install folder are touched. The list itself
    // goes last, so that a run stopped by a file it could not delete can
    // be made again.
    if (!IsContainedRelativePath(line) || IsListName(line)) continue;
    DeleteIfExists(folder + line);
  }
}

void TFormSetup::RemoveUpdaterFiles(const std::string& folder) {
  const std::string updater = folder + FolderPart(kUpdateExe);
  auto made = [this](const std::string& dir) {
    return std::any_of(createdFolders_.begin(), createdFolders_.end(),
                       [&](const std::string& f) { return SameFolder(f, dir); });
  };
  if (!made(updater)) return;
  RemovePartialDownloads(updater + FolderPart(kUpdateVersionFile));
  DeleteIfExists(updater + kUpdateVersionFile);
  DeleteIfExists(updater + kUpdateNewsFile);
  const std::string packages = updater + kUpdatePackageFolder;
  for (const std::string& name : plat::ListFiles(packages)) DeleteIfExists(packages + name);
  // Newest in the record: it goes before the folders that hold it.
  if (plat::DirectoryExists(packages) && !made(packages)) createdFolders_.push_back(packages);
}

void TFormSetup::RemoveFormerInstall(const std::string& folder, const std::string& setupName) {
  // A folder that holds no installation any more is left alone.
  if (SameFolder(folder, InstallDir) || !plat::FileExists(folder + kListName)) return;
  RemoveListedFiles(folder);
  RemoveUpdaterFiles(folder);
  DeleteIfExists(folder + setupName);
  DeleteIfExists(folder + kFolderRecord);
  DeleteIfExists(folder + kFormerRecord);
  DeleteIfExists(folder + kListName);
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
    if (InFolder(*it, folder)) plat::RemoveDir(*it);
}

void TFormSetup::RemoveInstalledFiles() {
  const std::string list = InstallDir + kListName;
  RemoveListedFiles(InstallDir);
  RemoveUpdaterFiles(InstallDir);
  DeleteIfExists(InstallDir + kFolderRecord);
  DeleteIfExists(InstallDir + kFormerRecord);
  DeleteIfExists(list);
  const std::string programs = ProgramsMenuFolder();
  for (const std::string& name : LinkNames()) DeleteIfExists(programs + name + plat::kLinkExt);
  plat::RegDeleteKey(plat::RegRoot::CurrentUser, kProductKey);
  plat::RegDeleteKey(plat::RegRoot::LocalMachine, kUninstallKey);
}

bool TFormSetup::InInstallFolder(const std::string& folder) const { return InFolder(folder, InstallDir); }

bool TFormSetup::InFolder(const std::string& folder, const std::string& installDir) {
  if (folder.empty() || folder.back() != '\\') return false;
  // The record spells the folders as typed at the install, perhaps through
  // a linked folder; this stage knows the install folder by its real path.
  for (std::string up = folder; up.size() > 1; up = FolderPart(up.substr(0, up.size() - 1))) {
    if (!SameFolder(up, installDir)) continue;
    const std::string rest = folder.substr(up.size());
    return rest.empty() || IsContainedRelativePath(rest.substr(0, rest.size() - 1));
  }
  return false;
}

void TFormSetup::RemoveCreatedFolders() {
  // Newest first, so that inner folders go before the folders that hold them.
  // Only the install folder and folders inside it are touched; an empty
  // folder alone goes.
  const std::string programs = ProgramsMenuFolder();
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
    if (*it != programs && InInstallFolder(*it)) plat::RemoveDir(*it);
  // The game's own menu folder goes once empty, whichever install made it.
  plat::RemoveDir(programs);
}

void TFormSetup::WaitDeleteFile(const std::string& path) {
  for (int tries = 0; plat::FileExists(path); ++tries) {
    if (tries >= 10000) throw ESetupError(DeleteFailure());
    Sleep100();
    plat::DeleteFileAt(path);
  }
}

void TFormSetup::DeleteOwnFile() {
  const std::string self = SourceDir + SetupExeName;
  if (RemoveOwnFile(self)) return;
  const std::string wininit = WindowsDir + "WININIT.INI";
  std::vector<std::string> lines = RecordLines(wininit);
  AddWininitRename(lines, "NUL=" + self);
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  plat::ForceDirectories(WindowsDir);
  plat::WriteWholeFile(wininit, out);
}

bool TFormSetup::IsFormerInstall(const std::string& recorded, const std::string& folder) {
  if (!plat::FileExists(folder + kListName)) return false;
  for (const std::string& l : RecordLines(FolderString(recorded) + kFormerRecord))
    if (!l.empty() && SameFolder(FolderString(l), folder)) return true;
  return false;
}

void TFormSetup::FinishFormerUninstall(const std::string& recorded, const std::string& installedSetup) {
  RemoveListedFiles(InstallDir);
  RemoveUpdaterFiles(InstallDir);
  DeleteIfExists(InstallDir + kFolderRecord);
  DeleteIfExists(InstallDir + kFormerRecord);
  DeleteIfExists(InstallDir + kListName);
  WaitDeleteFile(installedSetup);
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
    if (InInstallFolder(*it)) plat::RemoveDir(*it);
  // The recorded installation no longer names this one.
  const std::string record = FolderString(recorded) + kFormerRecord;
  std::string text, kept;
  std::vector<std::string> lines;
  if (!plat::ReadWholeFile(record, text)) return;
  plat::SplitTextLines(text, lines);
  for (const std::string& l : lines)
    if (!l.empty() && !SameFolder(FolderString(l), InstallDir)) kept += l + "\r\n";
  if (kept.empty()) plat::DeleteFileAt(record);
  else plat::ReplaceWholeFile(record, kept);
}

void TFormSetup::FinishUninstall(const std::string& installedPath) {
  const std::string installedSetup = BackslashPath(installedPath);
  try {
    if (FolderPart(installedSetup).empty()) throw ESetupError(DeleteFailure());
    InstallDir = FolderString(FolderPart(installedSetup));
    // Held until the end, so that the game cannot start meanwhile.
    if (!LockOutGame()) {
      DeleteOwnFile();
      return;
    }
    // A missing list stops the run before anything is deleted.
    if (!plat::FileExists(InstallDir + kListName)) throw ESetupError(DeleteFailure());
    std::string recorded;
    if (plat::RegReadString(plat::RegRoot::CurrentUser, kProductKey, "Path", recorded) &&
        !SameFolder(recorded, InstallDir) && IsFormerInstall(recorded, InstallDir)) {
      // An earlier installation leaves the record, entries and menu of the
      // recorded one alone.
      FinishFormerUninstall(recorded, installedSetup);
    } else {
      // The earlier installations this one replaced go first.
      for (const std::string& f : RecordLines(InstallDir + kFormerRecord)) {
        // An earlier installation that cannot be removed whole (a drive gone
        // read-only, say) keeps what is left; it never stops this uninstall.
        try {
          if (!f.empty()) RemoveFormerInstall(FolderString(f), FileNamePart(installedSetup));
        } catch (const ESetupError&) {
        }
      }
      RemoveInstalledFiles();
      WaitDeleteFile(installedSetup);
      RemoveCreatedFolders();
    }
  } catch (const std::exception& e) {
    DeleteOwnFile();
    view_.ErrorBox(std::string(e.what()) + "\r" + T("アンインストールをやり直してみてください。"),
                   ErrorCaption());
    return;
  }
  DeleteOwnFile();
  view_.InfoBox(std::string(kTitle) + T("をアンインストールしました。") + kBr +
                T("ユーザーデータも削除する場合は") + kBr + Shown(InstallDir + "emotion\\save(00-99)\\") +
                kBr + T("フォルダを手動で削除してください。"));
}

}  // namespace tools
