// Names of the installed layout shared by setup, start and qmtupdate.
#pragma once

namespace tools {

// Program files (no ".exe" on this platform).
inline constexpr const char* kGameExe = "tessarin";
inline constexpr const char* kSetupExe = "setup";
inline constexpr const char* kUpdateExe = "update\\qmtupdate";
// What the updater keeps beside it, relative to its folder: the version file
// and the release notes it fetched, and the folder of the packages (made
// as "File", where the packages go as "file"; names match in any case).
inline constexpr const char* kUpdateVersionFile = "data\\version.txt";
inline constexpr const char* kUpdateNewsFile = "data\\news.txt";
inline constexpr const char* kUpdatePackageFolder = "File\\";
// The programs' icon, a picture file beside the game program.
inline constexpr const char* kIconFile = "tessarin.png";
// The folders an install created, one full path a line: the uninstaller
// removes these (when empty) and no other folder.
inline constexpr const char* kFolderRecord = "instdirs.lst";
// The folders of earlier installations that an install into another folder
// replaced, one folder a line: the uninstaller removes their installed files
// too, as nothing else records them any more.
inline constexpr const char* kFormerRecord = "instprev.lst";

}  // namespace tools
