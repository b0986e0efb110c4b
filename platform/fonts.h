// Japanese font faces: enumeration for the font menus and resolution of a
// face name (Shift-JIS, as stored in settings) to a font file.
#pragma once
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace plat {

// Face names of the installed scalable fonts, converted to Shift-JIS, sorted
// by their bytes and without duplicates. With `allFaces` false only faces that
// cover Japanese are listed. A family with a Japanese name is listed under
// that name (as a Japanese desktop shows it); names that begin with '@' or do
// not convert to Shift-JIS are left out.
std::vector<std::string> EnumFontFaces(bool allFaces = false);

// A font file and the face inside it.
struct FontFile {
  std::string path;
  int index = 0;
  std::string family;     // UTF-8 family name of the face that was chosen
  bool fallback = false;  // the name itself did not resolve to a Japanese face
};

// The installed family that stands in for a Windows default face
// ("ＭＳ Ｐゴシック" -> "IPAPGothic" ...), or empty when the name is not one.
std::string_view FaceAlias(std::string_view sjisFace);

// Every Windows default face with its stand-in, as FaceAlias gives them.
struct FaceAliasEntry {
  std::string_view sjis;
  std::string_view family;
};
std::span<const FaceAliasEntry> FaceAliases();

// True when a face name reads as a Mincho (serif) face.
bool IsMinchoLikeName(std::string_view sjisFace);

// Resolves a Shift-JIS face name to a font file. Aliased names go to their
// stand-in; an installed face with Japanese coverage is used as it is; any
// other name falls back to IPAPMincho or IPAPGothic by its style (or, when
// those are missing, to the best Japanese serif or sans-serif face, and when
// no face covers Japanese, to the best scalable serif or sans-serif face).
// Empty only when no scalable face is installed at all. Results are cached.
std::optional<FontFile> ResolveFace(const std::string& sjisFace);

// An installed scalable font that has a glyph for the code point, the best
// serif or sans-serif one; empty when no font has it. Results are cached.
std::optional<FontFile> FindCoveringFont(char32_t code, bool serif);

}  // namespace plat
