// Texts and small helpers shared by the distribution tools.
#pragma once
#include <string>
#include <string_view>

#include "platform/sjis.h"

namespace tools {

// Converts a UTF-8 source literal into the Shift-JIS bytes the tools show.
inline std::string T(std::string_view utf8) { return plat::Utf8ToSjis(utf8); }

// Line break inside message texts.
inline constexpr const char* kBr = "\n\r";

// The name of the single-instance lock shared with the game.
inline constexpr const char* kInstanceName = "advsystemfreekorvane";

// True for a path relative to some folder that cannot leave it: not empty,
// no drive or root, no "." or ".." component, no empty component. Both '\'
// and '/' separate components.
bool IsContainedRelativePath(std::string_view path);
// True for a plain file name: no drive, no '\' or '/', not "." or "..".
bool IsPlainFileName(std::string_view name);
// Adds a trailing backslash when missing.
std::string WithBackslash(std::string path);
// A path given in any spelling ('/' or '\') with the separator '\'.
std::string BackslashPath(std::string path);
// A folder given in any spelling as a folder string: '\' separators and a
// trailing '\'.
std::string FolderString(std::string path);
// A path typed as "~" or beginning "~/" (or "~\\") with the home folder in
// place of the "~"; any other path unchanged. `fits` is set false when the
// home folder's name holds a character that Shift-JIS cannot hold.
std::string ExpandHome(std::string path, bool* fits = nullptr);
// A Shift-JIS path as the user sees it on this system: its native form, with
// '/' and the folders' spelling on disk.
std::string Shown(std::string_view path);
// The box text for a file that could not be opened or started: its path
// and the reason.
std::string OpenFailedText(std::string_view file);
// The part after the last '\' or '/'.
std::string FileNamePart(std::string_view path);
// The part up to and including the last '\' or '/'.
std::string FolderPart(std::string_view path);

}  // namespace tools
