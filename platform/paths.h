// Mapping of the game's Shift-JIS path strings onto the Linux file system.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// Converts a Shift-JIS path to a native UTF-8 path: CP932 to UTF-8 first,
// then '\' to '/', then, where the exact name does not exist, a
// case-insensitive match per path component. A name that matches nothing
// keeps its converted spelling.
std::string NativePath(std::string_view sjisPath);

bool FileExists(std::string_view sjisPath);       // a regular file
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
// permissions (0644 for a new file); otherwise the file gets `mode`.
bool ReplaceNativeFile(const std::string& native, std::string_view data, int mode = -1);
// The same for a Shift-JIS path.
bool ReplaceWholeFile(std::string_view sjisPath, std::string_view data);

// The folder of the running program, as a Shift-JIS string ending in '\'.
std::string ProgramDir();

}  // namespace plat
