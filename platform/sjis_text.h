// Shift-JIS literals for the engine's strings, written as UTF-8 in source.
#pragma once
#include <string>
#include <string_view>

#include "platform/sjis.h"

// Converts a UTF-8 source literal into the Shift-JIS bytes the engine uses.
inline std::string SJ(std::string_view utf8) { return plat::Utf8ToSjis(utf8); }
