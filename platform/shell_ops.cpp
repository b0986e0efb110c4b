/*
 * Carries out file, folder, launcher and process work for callers that spell paths in Shift-JIS
 * with backslashes. Paths pass through Native on the way in, and folder strings are turned back on
 * the way out. Programs start through Spawn, which reports only whether the start worked. A child
 * still running when its starter returns is waited for on a detached thread, except that
 * RunProcess hands the process id to its caller.
 */
#include "platform/shell_ops.h"

#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/text_lines.h"

extern char** environ;

namespace plat {
namespace {

// A native UTF-8 folder as a Shift-JIS folder string ending in '\'.
std::string FolderString(std::string native) {
  std::string s = Utf8ToSjis(native);
  // Replacing after the conversion is sound, since the byte of '/' never occurs as the second byte
  // of a Shift-JIS character.
  std::replace(s.begin(), s.end(), '/', '\\');
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

std::string XdgDir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && v[0] == '/') return v;
  return HomeFolder() + "/" + fallback;
}

std::string Native(std::string_view sjis) { return NativePath(sjis); }

bool IsExecutableFile(const std::string& native) {
  struct stat st;
  // The type check keeps out folders, whose execute bit means permission to search them.
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0;
}

// Quotes one argument of an Exec line of a desktop entry.
std::string ExecQuote(const std::string& arg) {
  std::string q = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    // A single '%' would start a field code in an Exec line.
    if (c == '%') q += '%';
    q += c;
  }
  q += '"';
  // The value itself escapes backslashes once more.
  std::string out;
  // For example, a$b was quoted as "a\$b" above and leaves here as "a\\$b": reading the value
  // takes off one backslash, and reading the quoted argument takes off the other.
  for (char c : q) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A raw line break would end the value and let the rest be read as another line of the entry.
std::string ValueEscape(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Starts a program from native arguments; a name without '/' is looked up
// in PATH. Returns the process id, or -1 (exec failures included).
pid_t Spawn(const std::vector<std::string>& native, const std::string& dir) {
  // The argument array needs writable strings. Its pointers lead into this copy, which must
  // neither change nor go away before the spawn call returns.
  std::vector<std::string> args = native;
  std::vector<char*> cargv;
  for (std::string& s : args) cargv.push_back(s.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child changes folder before the exec, so a relative program path containing '/' is
  // resolved from `dir`.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  // The program started gets the default SIGPIPE, which this one ignores.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, unlike a handled one, so it has to be reset
  // explicitly.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const bool pathSearch = args[0].find('/') == std::string::npos;
  const int r = pathSearch ? posix_spawnp(&pid, args[0].c_str(), &fa, &attr, cargv.data(), environ)
                           : posix_spawn(&pid, args[0].c_str(), &fa, &attr, cargv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return r == 0 ? pid : -1;
}

// Collects the child's exit status on a detached thread so that it does not remain a zombie.
// Nothing else may wait for the same pid, as only one waiter gets the status.
void Reap(pid_t pid) {
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
}

}  // namespace

std::string ProgramsFolder() { return FolderString(XdgDir("XDG_DATA_HOME", ".local/share") + "/applications"); }
std::string ProgramFilesFolder() { return FolderString(XdgDir("XDG_DATA_HOME", ".local/share")); }
std::string WindowsFolder() { return FolderString(XdgDir("XDG_CONFIG_HOME", ".config") + "/korvane"); }
std::string SystemFolder() { return FolderString(XdgDir("XDG_CACHE_HOME", ".cache") + "/korvane"); }

// Writes a desktop entry at the link's path. A target that is not a program is handed to xdg-open,
// and the shown name comes from the link's file name without its extension.
bool CreateShellLink(std::string_view linkPath, std::string_view target, std::string_view workDir,
                     const std::vector<std::string>& args, bool program, std::string_view icon) {
  const std::string nativeTarget = Native(target);
  std::string exec;
  if (!program) {
    exec = "xdg-open ";
  } else if (nativeTarget.find('%') != std::string::npos) {
    // Launchers built on GLib look for the line's first program before they
    // turn "%%" into '%', and drop an entry whose program they cannot find:
    // such a path reaches the program through sh.
    exec = "sh -c " + ExecQuote("exec \"$0\" \"$@\"") + " ";
  }
  // After the sh prefix the target becomes $0 and the arguments "$@", so the shell replaces itself
  // with the target and passes the arguments on unchanged.
  exec += ExecQuote(nativeTarget);
  for (const std::string& a : args) exec += " " + ExecQuote(SjisToUtf8(a));
  std::string name(linkPath);
  size_t slash = name.find_last_of('\\');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  name = SjisToUtf8(name);
  // Desktop menus show the entries of a menu folder among all the others:
  // an entry there is named with its folder ("Game - Uninstall").
  const std::filesystem::path folder = std::filesystem::path(Native(linkPath)).parent_path();
  // This applies to links exactly one folder below the programs folder. A link Uninstall in Game
  // shows as "Game - Uninstall", while a link Game in Game keeps its plain name.
  const std::string group = folder.filename().string();
  if (folder.parent_path() == std::filesystem::path(Native(ProgramsFolder())).parent_path() &&
      !group.empty() && group != name)
    name = group + " - " + name;
  std::string text = "[Desktop Entry]\nType=Application\nName=" + ValueEscape(name) +
                     "\nExec=" + exec + "\n";
  std::string dir = Native(workDir);
  if (!dir.empty()) text += "Path=" + ValueEscape(dir) + "\n";
  if (!icon.empty()) text += "Icon=" + ValueEscape(Native(icon)) + "\n";
  // The desktop's menus file entries by category: these go with the games.
  text += "Categories=Game;\n";
  return ReplaceNativeFile(Native(linkPath), text, 0644);
}

// Asks about the nearest parent that answers, so a folder not yet created can be checked: when
// /data/new/game fails, /data/new and then /data are tried, at last "/". A relative path ends at
// ".", and an empty one fails.
bool GetDiskSpace(std::string_view path, double& totalBytes, double& freeBytes) {
  std::string p = Native(path);
  struct statvfs vs;
  for (;;) {
    if (!p.empty() && statvfs(p.c_str(), &vs) == 0) break;
    if (p.empty() || p == "/") return false;
    while (!p.empty() && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) p = ".";
    else p = slash == 0 ? "/" : p.substr(0, slash);
    if (p == ".") {
      if (statvfs(".", &vs) != 0) return false;
      break;
    }
  }
  // The block counts are in units of f_frsize. Converting before the multiplication keeps the
  // product from overflowing an integer type.
  totalBytes = static_cast<double>(vs.f_blocks) * vs.f_frsize;
  // f_bavail leaves out the blocks reserved for privileged users, so this can be less than all the
  // unused space.
  freeBytes = static_cast<double>(vs.f_bavail) * vs.f_frsize;
  return true;
}

bool ForceDirectories(std::string_view path) {
  std::string p = Native(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  // The search starts past the first character, so a leading '/' does not yield an empty prefix.
  // Errors from mkdir are ignored, since existing parents cause them too; the stat at the end
  // decides the result.
  for (size_t pos = 0; pos != std::string::npos;) {
    pos = p.find('/', pos + 1);
    mkdir(p.substr(0, pos).c_str(), 0777);
  }
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds the whole file in memory between reading and writing. Links at the source are followed,
// and only regular files are accepted. Of the source's permissions only one fact is carried over:
// with any execute bit set the copy gets 0755, otherwise 0644.
bool CopyFileTo(std::string_view src, std::string_view dst, bool overwrite) {
  const std::string nsrc = Native(src), ndst = Native(dst);
  struct stat st;
  if (stat(nsrc.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!overwrite && access(ndst.c_str(), F_OK) == 0) return false;
  std::string data;
  if (!ReadWholeFile(src, data)) return false;
  return ReplaceNativeFile(ndst, data, (st.st_mode & 0111) ? 0755 : 0644);
}

bool DeleteFileAt(std::string_view path) { return unlink(Native(path).c_str()) == 0; }
// rmdir refuses a folder that still has entries, so the contents must be removed first.
bool RemoveDir(std::string_view path) { return rmdir(Native(path).c_str()) == 0; }

namespace {

// The names of the entries directly inside `dir` whose own type (links not
// followed) passes `keep`, each turned into Shift-JIS by `name`.
std::vector<std::string> ListEntries(std::string_view dir, bool (*keep)(mode_t),
                                     std::string (*sjis)(std::string_view)) {
  std::vector<std::string> out;
  std::string d = Native(dir);
  // An empty path or a folder that cannot be opened gives the same empty list as a folder without
  // matches.
  if (d.empty()) return out;
  if (d.back() != '/') d += '/';
  DIR* h = opendir(d.c_str());
  if (!h) return out;
  while (dirent* e = readdir(h)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat looks at the link itself, so a symbolic link appears neither among the subfolders nor
    // among the files.
    if (lstat((d + name).c_str(), &st) == 0 && keep(st.st_mode)) out.push_back(sjis(name));
  }
  closedir(h);
  return out;
}

}  // namespace

std::vector<std::string> ListSubfolders(std::string_view dir) {
  return ListEntries(
      dir, [](mode_t m) { return S_ISDIR(m); }, [](std::string_view n) { return Utf8ToSjis(n); });
}

std::vector<std::string> ListFiles(std::string_view dir) {
  // Spelt so that NativePath finds each file again, whatever its name.
  return ListEntries(dir, [](mode_t m) { return S_ISREG(m); }, SjisPathFromNative);
}

// Creates an empty file and returns its path with backslashes, or an empty string on failure. The
// file stays on disk, and removing it is up to the caller.
std::string MakeTempFile(std::string_view dir, std::string_view prefix) {
  if (!ForceDirectories(dir)) return {};
  std::string d = Native(dir);
  if (d.empty() || d.back() != '/') d += '/';
  std::string templ = d + SjisToUtf8(prefix) + "XXXXXX";
  // mkstemp writes the chosen letters over the X's in `templ`, which therefore holds the real name
  // afterwards.
  int fd = mkstemp(templ.data());
  if (fd < 0) return {};
  close(fd);
  std::string s = Utf8ToSjis(templ);
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

bool ScheduleDeleteAtRestart(std::string_view path) {
  const std::string list = WindowsFolder() + "pending_delete.lst";
  if (!ForceDirectories(WindowsFolder())) return false;
  std::string text;
  // The result is ignored because there is no list yet on the first call.
  ReadWholeFile(list, text);
  text += std::string(path) + "\r\n";
  return ReplaceNativeFile(Native(list), text, 0600);
}

// Tries each listed file once. The list is removed afterwards even if some deletions failed, so
// those are not tried again.
void RunPendingDeletes() {
  const std::string list = WindowsFolder() + "pending_delete.lst";
  std::string text;
  if (!ReadWholeFile(list, text)) return;
  std::vector<std::string> lines;
  SplitTextLines(text, lines);
  for (const std::string& l : lines)
    if (!l.empty()) DeleteFileAt(l);
  DeleteFileAt(list);
}

// The caller has to wait for the returned pid, or the ended child remains a zombie. Only argv[0]
// is converted as a path; the other arguments are converted as text.
pid_t RunProcess(const std::vector<std::string>& argv, std::string_view workDir) {
  if (argv.empty()) return -1;
  std::vector<std::string> native;
  native.push_back(Native(argv[0]));
  for (size_t i = 1; i < argv.size(); ++i) native.push_back(SjisToUtf8(argv[i]));
  return Spawn(native, Native(workDir));
}

namespace {

bool IsWebAddress(std::string_view s) {
  auto starts = [&](std::string_view p) {
    if (s.size() < p.size()) return false;
    // Only `s` is lowered, so the prefixes passed in must be lower case.
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(s[i])) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://") || starts("mailto:");
}

}  // namespace

// True means that the program was started; how it ends is not reported.
bool StartProgram(std::string_view file, const std::vector<std::string>& args,
                  std::string_view workDir) {
  const std::string native = Native(file);
  if (native.empty() || !IsExecutableFile(native)) return false;
  std::vector<std::string> argv = {native};
  for (const std::string& a : args) argv.push_back(SjisToUtf8(a));
  const pid_t pid = Spawn(argv, Native(workDir));
  if (pid < 0) return false;
  Reap(pid);
  return true;
}

// Blocks for up to 150 polls of 10 ms, about 1.5 seconds. An exit within that time gives Opened or
// Failed by its status. After that the result is Busy if `ended` is set, and `ended` later runs on
// a background thread, so it must not touch GUI objects directly. Without `ended` a slow opener
// counts as Opened.
OpenState OpenDocumentWatched(std::string_view file, std::string_view workDir,
                              std::function<void(bool ok)> ended) {
  std::string target;
  if (IsWebAddress(file)) {
    target = std::string(file);
  } else {
    // The native name: the opener gets the file itself, never the engine's spelling.
    target = Native(file);
    struct stat st;
    if (target.empty() || stat(target.c_str(), &st) != 0) return OpenState::Failed;
  }
  const pid_t pid = Spawn({"xdg-open", target}, Native(workDir));
  if (pid < 0) return OpenState::Failed;
  // xdg-open hands the file on and ends; an early failure is its exit status.
  for (int i = 0; i < 150; ++i) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OpenState::Opened : OpenState::Failed;
    // There is no status to judge by, for instance when the child was already collected elsewhere,
    // so the start counts as success.
    if (r < 0 && errno != EINTR) return OpenState::Opened;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    Reap(pid);
    return OpenState::Opened;
  }
  // The callback is moved into the thread because this function returns before it runs.
  std::thread([pid, ended = std::move(ended)] {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    ended(r != pid || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
  }).detach();
  return OpenState::Busy;
}

std::string OpenFailedText(std::string_view file) {
  const std::string shown = IsWebAddress(file) ? std::string(file) : ShownPath(file);
  // The two LF CR pairs put an empty line between the path and the message.
  return shown + "\n\r\n\r" + Utf8ToSjis("このファイルを開くことができませんでした。");
}

// Busy also returns true here, and a failure after that arrives only through `lateFailure`, on the
// waiting thread. Without `lateFailure`, `ended` stays empty and the late outcome is dropped.
bool OpenDocument(std::string_view file, std::string_view workDir, std::function<void()> lateFailure) {
  std::function<void(bool)> ended;
  if (lateFailure) {
    ended = [lateFailure = std::move(lateFailure)](bool ok) {
      if (!ok) lateFailure();
    };
  }
  return OpenDocumentWatched(file, workDir, std::move(ended)) != OpenState::Failed;
}

}  // namespace plat
