// Scene cards: one Shift-JIS text file per card in the card folder, named by
// its number with the extension ".bnc". One-line fields (<title>, <view>,
// <feel>, <xtox>) and named blocks (<plot> ... </plot>).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace cards {

using Lines = std::vector<std::string>;

// Highest card number: the index range of the message flags.
constexpr int32_t MaxCardNumber = 10400;

// Number of a card id (the file name without extension): plain decimal
// digits, leading zeros allowed, at most MaxCardNumber; -1 otherwise.
int32_t CardNumber(const std::string& id);

// Appends the ids of the cards in hand: files of `folder` that match
// "*" + `ext` (extension compared without case), whose id is a card number
// with its message flag set in `mesFlags` (MaxCardNumber + 1 entries). A
// missing folder adds nothing.
void EnumCards(const std::string& folder, const std::string& ext, const uint8_t* mesFlags,
               Lines& ids);
// Sorts ids as text without regard to ASCII case (10 before 9).
void SortCardIds(Lines& ids);

// Reads a card into lines (CR LF, CR or LF end a line); false and no lines
// when the file cannot be read.
bool ReadCard(const std::string& path, Lines& lines);

// The value of one line for a tag ("title", "view", "feel", "xtox"): the
// text between "<tag>" at the start and "</tag>" at the end; empty when the
// line is not such a line.
std::string FieldValue(const std::string& line, const std::string& tag);
inline std::string GetCardTitle(const std::string& line) { return FieldValue(line, "title"); }
inline std::string GetCardView(const std::string& line) { return FieldValue(line, "view"); }
inline std::string GetCardFeel(const std::string& line) { return FieldValue(line, "feel"); }
inline std::string GetCardXtoX(const std::string& line) { return FieldValue(line, "xtox"); }

// The content of the first block `name` of the card. Returns false when the
// block opens but never closes; it then holds every line after the opening.
bool ExtractBlock(const std::string& name, const Lines& card, Lines& block);

// Title, view, feel and xtox of a card.
struct Fields {
  std::string Title, View, Feel, XtoX;
};
// First-value rule (search results): each field takes the first non-empty
// value of its tag; missing ones keep the blank text.
Fields FirstValues(const Lines& card, const std::string& blank);
// Detail scan (detail view, slot rows): later values overwrite earlier ones
// and the scan stops after the fourth line that carried any value.
Fields DetailValues(const Lines& card, const std::string& blank);

// Upper-cases the letters a..z, character by character over Shift-JIS:
// the second byte of a double-byte character is never touched.
std::string UpperAscii(std::string s);
// The search word matches a value: "すべて" matches anything, otherwise the
// upper-cased word occurs in the upper-cased value starting and ending on
// character boundaries (never inside a double-byte character). An empty
// word never occurs.
bool WordMatches(const std::string& word, const std::string& value);

}  // namespace cards
