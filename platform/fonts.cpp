/*
 * Lists installed fonts and picks font files through fontconfig, taking and returning face names
 * in Shift-JIS while fontconfig works in UTF-8. ResolveFace goes through Resolve, which tries the
 * alias or the name itself, then a fixed family for the style, then a generic match, and marks
 * whatever the later steps find as a fallback. FindCoveringFont instead starts from a single code
 * point. Both keep their answers, empty ones included, in mutex-guarded maps for the life of the
 * process, so fonts installed later do not change an answer already given.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/sjis.h"

namespace plat {
namespace {

// Windows default faces and their installed stand-ins.
constexpr FaceAliasEntry kAliases[] = {
    // ＭＳ Ｐゴシック
    {"\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAPGothic"},
    // ＭＳ Ｐ明朝
    {"\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9", "IPAPMincho"},
    // ＭＳ ゴシック
    {"\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e", "IPAGothic"},
    // ＭＳ 明朝
    {"\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9", "IPAMincho"},
};

constexpr const char* kFallbackMincho = "IPAPMincho";
constexpr const char* kFallbackGothic = "IPAPGothic";

// The function-local static runs FcInit once, even with several threads, and a failure is
// remembered rather than retried.
bool EnsureFontconfig() {
  static const bool ok = FcInit() == FcTrue;
  return ok;
}

// The caller owns the returned pattern and must destroy it. Adding the language set copies it,
// which is why the local one is freed here.
FcPattern* JapaneseScalablePattern() {
  FcPattern* pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pat, FC_LANG, langs);
  FcLangSetDestroy(langs);
  return pat;
}

bool CoversJapanese(FcPattern* font) {
  FcLangSet* langs = nullptr;
  if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch) return false;
  // Anything but a different language counts, so a font tagged for Japanese with another territory
  // is accepted too.
  return FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
}

// The strings fontconfig hands out belong to the pattern. They are copied here, so the result
// outlives the font set or match that the callers destroy. A pattern without a file gives no
// result, while a missing index stays 0.
std::optional<FontFile> FileOf(FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  FontFile out;
  out.path = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
  FcChar8* family = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
    out.family = reinterpret_cast<const char*>(family);
  return out;
}

// The regular upright face of an installed family that covers Japanese.
std::optional<FontFile> FindJapaneseFamily(const std::string& familyUtf8) {
  if (familyUtf8.empty()) return std::nullopt;
  FcPattern* pat = JapaneseScalablePattern();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pat);
  if (!set) return std::nullopt;

  std::optional<FontFile> best;
  // Smallest key wins: distance from regular weight, then slant, then path and face index, which
  // make the choice independent of the order fontconfig lists fonts in. With regular at 80 and
  // bold at 200, an upright regular face has (0, 0) and beats the bold one at (120, 0).
  std::tuple<int, int, std::string, int> bestKey;
  for (int i = 0; i < set->nfont; ++i) {
    std::optional<FontFile> file = FileOf(set->fonts[i]);
    if (!file) continue;
    // A face that does not state its weight or slant is ranked as regular and upright.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
    std::tuple<int, int, std::string, int> key{std::abs(weight - FC_WEIGHT_REGULAR), slant,
                                               file->path, file->index};
    if (!best || key < bestKey) {
      best = std::move(file);
      bestKey = std::move(key);
    }
  }
  FcFontSetDestroy(set);
  // A font may carry several family names; the result reports the one that was asked for.
  if (best) best->family = familyUtf8;
  return best;
}

bool IsFixedPitch(FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
  return spacing != FC_PROPORTIONAL;
}

// Best face of a generic family ("serif", "sans-serif") that covers
// Japanese, of the pitch asked for where one is installed, or with
// `anyLanguage` the best scalable face of all. Desktops list fixed faces
// first among the generic choices (IPAGothic before IPAPGothic), which
// would set a proportional face's text out in fixed cells.
std::optional<FontFile> MatchGeneric(const char* generic, bool fixedPitch, bool anyLanguage = false) {
  FcPattern* pat = JapaneseScalablePattern();
  if (anyLanguage) FcPatternDel(pat, FC_LANG);
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  // Both substitutions must come before the sort: they apply the configured rules, which expand
  // the generic name into real families, and fill in default values.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  // Sorting ranks fonts by closeness and does not filter them, so scalability and Japanese
  // coverage are checked again for each candidate below.
  FcFontSet* sorted = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
  FcPatternDestroy(pat);
  if (!sorted) return std::nullopt;
  FcPattern* first = nullptr;
  FcPattern* chosen = nullptr;
  for (int i = 0; i < sorted->nfont && !chosen; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
    if (!anyLanguage && !CoversJapanese(font)) continue;
    // Remembers the best usable face in case none has the wanted pitch; the loop ends as soon as
    // one does.
    if (!first) first = font;
    if (IsFixedPitch(font) == fixedPitch) chosen = font;
  }
  std::optional<FontFile> file;
  if (FcPattern* font = chosen ? chosen : first) file = FileOf(font);
  FcFontSetDestroy(sorted);
  return file;
}

// The stand-ins of the Windows fixed-pitch faces.
bool IsFixedStandIn(std::string_view family) {
  return family == "IPAGothic" || family == "IPAMincho";
}

// Tries the exact face first and widens the search step by step. For example, with IPAGothic
// missing, ＭＳ ゴシック tries IPAPGothic next, and only then a generic sans-serif face, preferring
// fixed pitch.
std::optional<FontFile> Resolve(const std::string& sjisFace) {
  std::string family(FaceAlias(sjisFace));
  if (family.empty()) {
    bool ok = false;
    family = SjisToUtf8(sjisFace, &ok);
    // A name that does not convert cleanly must not be looked up, but its style still steers the
    // fallback.
    if (!ok) family.clear();
  }
  // Names starting with '@' skip the lookup and go straight to the fallback.
  if (!family.empty() && family[0] != '@') {
    if (std::optional<FontFile> file = FindJapaneseFamily(family)) return file;
  }
  const bool mincho = IsMinchoLikeName(sjisFace);
  const bool fixed = IsFixedStandIn(family);
  std::optional<FontFile> file = FindJapaneseFamily(mincho ? kFallbackMincho : kFallbackGothic);
  if (!file) file = MatchGeneric(mincho ? "serif" : "sans-serif", fixed);
  // Without any Japanese face the text still shows its Latin letters and
  // digits, and every other character keeps its place.
  if (!file) file = MatchGeneric(mincho ? "serif" : "sans-serif", fixed, true);
  if (file) file->fallback = true;
  return file;
}

}  // namespace

std::vector<std::string> EnumFontFaces(bool allFaces) {
  std::vector<std::string> names;
  if (!EnsureFontconfig()) return names;
  FcPattern* pat = allFaces ? FcPatternCreate() : JapaneseScalablePattern();
  if (allFaces) FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pat);
  if (!set) return names;

  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* chosen = nullptr;
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
      if (k == 0) chosen = family;
      FcChar8* lang = nullptr;
      // Accepts the tag "ja" alone or with a suffix such as "ja-JP", but not a longer tag that
      // merely starts with the same letters. Without a Japanese name the first family name stays
      // chosen.
      if (FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch && lang &&
          (lang[0] == 'j' && lang[1] == 'a' && (lang[2] == 0 || lang[2] == '-'))) {
        chosen = family;
        break;
      }
    }
    if (!chosen || chosen[0] == 0 || chosen[0] == '@') continue;
    bool ok = false;
    std::string sjis = Utf8ToSjis(reinterpret_cast<const char*>(chosen), &ok);
    if (ok && !sjis.empty()) names.push_back(std::move(sjis));
  }
  FcFontSetDestroy(set);

  std::sort(names.begin(), names.end());  // byte order (char_traits compare as unsigned)
  // unique removes only neighbouring duplicates, so the sort has to come first. Several styles of
  // one family yield the same name.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::span<const FaceAliasEntry> FaceAliases() { return kAliases; }

// Compares whole names byte for byte. The returned view points into the constant table, so it
// stays valid.
std::string_view FaceAlias(std::string_view sjisFace) {
  for (const FaceAliasEntry& a : kAliases)
    if (a.sjis == sjisFace) return a.family;
  return {};
}

// Works on UTF-8 because a Shift-JIS trail byte can equal an ASCII letter, which lowercasing would
// corrupt. "MS Sans Serif" contains "serif" but is rejected because of "sans".
bool IsMinchoLikeName(std::string_view sjisFace) {
  std::string name = SjisToUtf8(sjisFace);
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  auto has = [&](std::string_view part) { return name.find(part) != std::string::npos; };
  return has("明朝") || has("mincho") || (has("serif") && !has("sans"));
}

std::optional<FontFile> ResolveFace(const std::string& sjisFace) {
  static std::mutex mutex;
  static std::map<std::string, std::optional<FontFile>> cache;
  // Held during the lookup as well, so two threads never resolve the same name twice.
  std::lock_guard lock(mutex);
  auto it = cache.find(sjisFace);
  if (it != cache.end()) return it->second;
  std::optional<FontFile> file;
  if (EnsureFontconfig()) file = Resolve(sjisFace);
  cache.emplace(sjisFace, file);
  return file;
}

std::optional<FontFile> FindCoveringFont(char32_t code, bool serif) {
  static std::mutex mutex;
  static std::map<std::pair<char32_t, bool>, std::optional<FontFile>> cache;
  std::lock_guard lock(mutex);
  const auto key = std::make_pair(code, serif);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::optional<FontFile> file;
  if (code != 0 && EnsureFontconfig()) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(serif ? "serif" : "sans-serif"));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, code);
    FcPatternAddCharSet(pat, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (match) {
      FcCharSet* has = nullptr;
      FcBool scalable = FcFalse;
      // FcFontMatch returns the closest font even when it lacks the character, so the match counts
      // only if its character set really contains the code and it is scalable.
      if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && has &&
          FcCharSetHasChar(has, code) &&
          FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable)
        file = FileOf(match);
      FcPatternDestroy(match);
    }
  }
  cache.emplace(key, file);
  return file;
}

}  // namespace plat
