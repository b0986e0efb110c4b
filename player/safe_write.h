// Whole-file writes that never leave a half-written file behind.
#pragma once
#include <string>
#include <string_view>

// Writes `data` to a temporary file beside the Shift-JIS path, flushes it
// and renames it over the old file. On failure the old file (if any) is left
// as it was and the temporary file is removed.
bool ReplaceFileContents(const std::string& sjisPath, std::string_view data);
