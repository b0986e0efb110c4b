// Searching Shift-JIS text with the memo editor's option set, and the search
// dialogs' stored settings ("memo.ini", "search.lst", "replace.lst").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace memo {

enum SearchOption : uint16_t {
  soDown = 1,             // toward the end of the text
  soMatchCase = 2,
  soWholeWord = 4,
  soNoMatchZenkaku = 8,   // full-width and half-width forms are the same
  soReplace = 16,
  soReplaceAll = 32,
  soReplaceConfirm = 64,
  soIncludeCRLF = 128,    // line breaks are skipped
  soIncludeSpace = 256,   // blanks and tabs are skipped
};

struct SearchHit {
  size_t start = 0;   // byte offset of the hit
  size_t length = 0;  // bytes, skipped line breaks and blanks included
};

// Finds `pattern` in `text` (both Shift-JIS). Forward (soDown) takes the
// first hit that starts at or after `from`; backward the last hit that
// starts before `from`. Line breaks are CR or LF. A pattern that is empty,
// or holds only what the options skip, finds nothing.
bool FindText(std::string_view text, std::string_view pattern, uint16_t options, size_t from,
              SearchHit& hit);
// Replaces every hit from `from` on as one search and replacement after
// another would: forward, each search starts after the replacement before
// it; backward, before it. Returns the number of hits replaced; `caret`
// receives where the last search started (after or before the last
// replacement), `from` when nothing was found.
size_t ReplaceEvery(std::string& text, std::string_view pattern, std::string_view replacement,
                    uint16_t options, size_t from, size_t& caret);
// True when FindText can search for the pattern with these options.
bool IsSearchablePattern(std::string_view pattern, uint16_t options);

// What the dialogs keep between uses.
struct SearchSettings {
  bool matchCase = false;
  bool wholeWord = false;
  bool noMatchZenkaku = false;
  bool includeCRLF = false;  // also ignores blanks
  int direction = 1;         // 1 forward, 0 or below backward
};
constexpr size_t kHistoryMax = 32;

// "memo.ini" section "SearchOpt" in `saveDir`; the defaults when the file or
// a key is missing; Direction above 1 reads as 1.
SearchSettings LoadSearchSettings(const std::string& saveDir);
// Creates the folder when needed and writes the five keys.
bool SaveSearchSettings(const std::string& saveDir, const SearchSettings& s);
// The options of the search dialog; the replace dialog adds its mode and
// confirmation.
uint16_t SearchDialogOptions(const SearchSettings& s);
uint16_t ReplaceDialogOptions(const SearchSettings& s, uint16_t replaceMode, bool confirm);

// A history list file: newest first, empty lines and repeats dropped, at
// most kHistoryMax entries.
std::vector<std::string> LoadHistory(const std::string& sjisPath);
bool SaveHistory(const std::string& sjisPath, const std::vector<std::string>& history);
// Moves `text` to the top: the first equal entry goes, the text is put
// first, and an entry beyond kHistoryMax is dropped.
void PushHistory(std::vector<std::string>& history, const std::string& text);

}  // namespace memo
