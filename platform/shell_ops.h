// Shell and system services of the distribution tools: special folders,
// shell links, free disk space, file copies, delayed deletion, processes.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Folder strings are Shift-JIS with '\' and end in '\'.
// The Programs menu: $XDG_DATA_HOME/applications (~/.local/share/applications).
std::string ProgramsFolder();
// Where programs are installed by default: $XDG_DATA_HOME (~/.local/share).
std::string ProgramFilesFolder();
// The tools' "Windows" folder: $XDG_CONFIG_HOME/korvane.
std::string WindowsFolder();
// The tools' "system" folder for temporary copies: $XDG_CACHE_HOME/korvane.
std::string SystemFolder();

// Shell links are freedesktop entries; this is their file extension.
inline constexpr const char* kLinkExt = ".desktop";
// Writes a desktop entry named by `linkPath` (extension included) shown
// with the picture file `icon` (none when empty) that starts in `workDir`:
// the program `target` with `args`, or with `program` false the document
// `target` opened by xdg-open; a program whose path holds '%' is started
// through sh. The entry is filed among the games of the desktop's menus.
// Written to a temporary file, then renamed.
bool CreateShellLink(std::string_view linkPath, std::string_view target,
                     std::string_view workDir, const std::vector<std::string>& args,
                     bool program, std::string_view icon = {});

// Size and free space (for an unprivileged caller) of the file system that
// holds `path`, in bytes. The nearest existing parent folder is measured.
bool GetDiskSpace(std::string_view path, double& totalBytes, double& freeBytes);

// Creates a folder with all missing parents; true when it exists afterwards.
bool ForceDirectories(std::string_view path);
// Copies a file: written to a temporary file beside the target and renamed
// over it, so that a failed copy leaves no half file. The copy is readable
// and writable by its owner (no read-only bit), executable when the source is.
bool CopyFileTo(std::string_view src, std::string_view dst, bool overwrite);
bool DeleteFileAt(std::string_view path);
bool RemoveDir(std::string_view path);  // an empty folder only
// The names of the folders directly inside `dir` (not links to folders).
std::vector<std::string> ListSubfolders(std::string_view dir);
// The names of the regular files directly inside `dir` (not links), each
// spelt so that a path made of `dir` and it leads to the file.
std::vector<std::string> ListFiles(std::string_view dir);
// Creates an empty file with a unique name "<dir><prefix>XXXXXX"; empty
// string on failure.
std::string MakeTempFile(std::string_view dir, std::string_view prefix);

// Schedules `path` for deletion at the next start of the session's tools:
// the path goes into WindowsFolder() + "pending_delete.lst", and
// RunPendingDeletes removes the files listed there that still exist.
bool ScheduleDeleteAtRestart(std::string_view path);
void RunPendingDeletes();

// Starts argv[0] (a Shift-JIS path) with the other arguments in `workDir`
// (the current folder when empty) through posix_spawn, no shell involved.
// Returns the process id, or -1.
pid_t RunProcess(const std::vector<std::string>& argv, std::string_view workDir);
// The shell verb "open" for a program: starts the executable file `file`
// with `args`; false when it is missing, not executable or cannot start.
// The child is not waited for.
bool StartProgram(std::string_view file, const std::vector<std::string>& args,
                  std::string_view workDir);
// The shell verb "open" for anything else: hands an existing file to
// xdg-open as its native path (never running it, whatever its mode bits),
// and an http, https or mailto address as it is. False when the file does
// not exist, when xdg-open cannot start, or when it reports a failure within
// its first moments; an opener still running then is left to run. When it
// later ends in a failure, `lateFailure` runs, on a thread of its own.
bool OpenDocument(std::string_view file, std::string_view workDir,
                  std::function<void()> lateFailure = {});
// The box text for a file or address that could not be opened or started:
// its path as the user sees it, then the reason (Shift-JIS, LF CR breaks).
std::string OpenFailedText(std::string_view file);
// What became of a document handed to the opener.
enum class OpenState { Failed, Opened, Busy };
// As OpenDocument; Busy: the opener still runs after its first moments, and
// `ended` runs on a thread of its own with whether it succeeded once it ends
// (without `ended` such an opener counts as Opened).
OpenState OpenDocumentWatched(std::string_view file, std::string_view workDir,
                              std::function<void(bool ok)> ended);

}  // namespace plat
