// Names of the installed layout shared by setup, start and qmtupdate.
#pragma once

namespace tools {

// Program files (no ".exe" on this platform).
inline constexpr const char* kGameExe = "tessarin";
inline constexpr const char* kSetupExe = "setup";
inline constexpr const char* kUpdateExe = "update\\qmtupdate";

}  // namespace tools
