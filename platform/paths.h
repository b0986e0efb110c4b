// Mapping of the game's Shift-JIS path strings onto the Linux file system.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Converts a Shift-JIS path to a native UTF-8 path: CP932 to UTF-8 first,
// then '\' to '/', then, where the exact name does not exist, a
// case-insensitive match per path component. A name that matches nothing
// keeps its converted spelling.
std::string NativePath(std::string_view sjisPath);

// A native (UTF-8) path as a Shift-JIS path string that NativePath turns
// back into the same native path. A character that Shift-JIS lacks (an
// accented letter of a folder name, say) is kept as one character of the
// user-defined area per byte of its UTF-8 form (U+E000 + byte - 0x80), so
// the game runs from any folder.
std::string SjisPathFromNative(std::string_view native);

// A path as people on this system read it, for texts shown whole (message
// boxes, reports): the native path, '/' between its folders and each name
// spelled as on disk, back in Shift-JIS. A name that Shift-JIS cannot hold
// keeps the characters of SjisPathFromNative, which SjisToShownUtf8 (the
// message boxes) shows as that name.
std::string ShownPath(std::string_view sjisPath);
// Shift-JIS text as UTF-8 to show: the characters SjisPathFromNative keeps
// for a name that Shift-JIS lacks show as that name.
std::string SjisToShownUtf8(std::string_view sjis);

bool FileExists(std::string_view sjisPath);       // a regular file
// What tells one version of a regular file from another without reading
// it: its size, modification time and file number.
struct TFileStamp {
  int64_t Size = -1;
  int64_t ModifiedNs = 0;
  uint64_t Inode = 0;
  bool operator==(const TFileStamp&) const = default;
};
// False when the path is not a regular file.
bool GetFileStamp(std::string_view sjisPath, TFileStamp& stamp);
bool DirectoryExists(std::string_view sjisPath);  // a folder
// Creates one folder level; its parent must exist.
bool CreateDir(std::string_view sjisPath);

// Reads or writes a whole file given by its Shift-JIS path.
bool ReadWholeFile(std::string_view sjisPath, std::string& out);
bool WriteWholeFile(std::string_view sjisPath, std::string_view data);
// Writes all of `data` to an open descriptor, resuming after interruptions.
bool WriteAll(int fd, std::string_view data);

// Writes `data` to a temporary file beside the native path, flushes it and
// renames it over the old file, so that a failure leaves the old file whole
// and no temporary file behind. `mode` < 0 keeps an existing file's
// permissions (0644 for a new file; where the file system keeps no modes,
// the file has the ones it gives), replaces the file that a symbolic link
// there leads to (the link stays) and fails on a read-only file (no write
// permission for anyone, or none for this process); otherwise the file gets
// `mode`.
bool ReplaceNativeFile(const std::string& native, std::string_view data, int mode = -1);
// The same for a Shift-JIS path.
bool ReplaceWholeFile(std::string_view sjisPath, std::string_view data);

// One file of a change that replaces several files of one folder together.
struct FileContent {
  std::string native;  // the file's native path
  std::string_view data;
};
// Replaces the files as one change: all of them get their new content, or
// all keep the old one (a file that did not exist stays absent), whatever
// step fails and whenever the process dies. Each new content goes to a
// temporary file first (".name.XXXXXX"); then each old file is kept aside
// as ".name.old" (or ".name.new" marks that there was none), the temporary
// files are renamed into place and the marks removed. A target that is a
// symbolic link stays one: the file it leads to takes part in the change,
// its temporary file and marks beside it. A target that exists but is not
// a regular file, or is read-only as for ReplaceNativeFile, fails the
// change. Gives -1, or the index of the file whose step failed.
int ReplaceNativeFiles(const std::vector<FileContent>& files);
// Settles what a process that died inside ReplaceNativeFiles left in the
// folder `nativeDir`, for the file names that `ours` accepts: while a
// temporary file of a marked file is left, the change had not finished, and
// every marked file gets its old content back; otherwise the change stands.
// The marks and every temporary file of those names go, also those beside
// the files that links of those names lead to. False when
// something could not be put back or removed (it is tried again next time).
bool RecoverReplacements(const std::string& nativeDir,
                         const std::function<bool(const std::string& name)>& ours);

// The steps of the writers above that can be made to fail as a full disk
// or a read-only folder would: writing a temporary file or a mark, a
// rename (into place or aside) and the removal of a mark.
enum class FileStep { Write, Rename, Remove };
// Called before each step with the native path of the file it serves;
// true makes the step fail. An empty hook (the default) fails nothing.
using FileFaultHook = std::function<bool(FileStep step, const std::string& native)>;
void SetFileFaultHook(FileFaultHook hook);

// The folder of the running program, as a Shift-JIS string ending in '\'.
std::string ProgramDir();

// The user's home folder (native, no trailing '/'): $HOME when it is an
// absolute path, else the one the user database gives (a session started
// without HOME); empty when neither names one.
std::string HomeFolder();

}  // namespace plat
