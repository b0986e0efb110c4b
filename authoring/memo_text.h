// The memo editor's text rules without a window: headings and the topic list,
// quotes, keyword brackets, date stamps and the notes files.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace memo {

// All strings are Shift-JIS bytes.

// The notes a first run starts with, one entry per line.
std::vector<std::string> SampleMemo();

// 1..6 when the line opens with "<hN>" and closes with "</hN>" of the same
// level (letters in either case), else 0.
int HeadingLevel(std::string_view line);
// "N" followed by N blanks.
std::string HeadingPrefix(int level);

struct Topic {
  std::string entry;  // prefix + title, as the topic list shows it
  int line = 0;       // index of the heading line
};
std::vector<Topic> BuildTopics(const std::vector<std::string>& lines);

// "<quote>" CR LF, the last ten entries each followed by CR LF, "</quote>".
std::string RecentQuoteBlock(const std::vector<std::string>& textLog);
// A heading of `level` made from the selected text: a selection ending in a
// line break (CR LF, LF or CR) keeps a break after the closing tag; any
// other selection becomes a line of its own. The breaks made are CR LF.
std::string HeadingText(int level, std::string selected);
// "<!--yyyy/mm/dd hh:mm:ss-->" for a local time.
std::string DateStamp(const std::tm& local);
std::string DateStampNow();

// Text lists: lines split at CR LF, CR or LF; written with CR LF after every
// line.
enum class ReadResult { Missing, Read, Failed };
ReadResult ReadLinesFile(const std::string& sjisPath, std::vector<std::string>& lines);
// Writes a temporary file beside the target and renames it over, so the old
// file stays whole until the new one is complete.
bool WriteLinesFile(const std::string& sjisPath, const std::vector<std::string>& lines);
// A whole file as it is, byte for byte.
ReadResult ReadTextFile(const std::string& sjisPath, std::string& text);
// Replaces a file through a temporary file, like WriteLinesFile.
bool WriteTextFile(const std::string& sjisPath, const std::string& text);
// Creates a folder with all missing parents.
bool ForceDirectories(const std::string& sjisDir);
// Writes notes that could not be kept where they belong to a new file
// "Memo-yyyymmdd-hhmmss.txt" (a number added while the name is taken) in
// the first of the native folders that takes it. Gives the native path
// written, or an empty string when no folder took it.
std::string KeepNotesAside(const std::string& text, const std::vector<std::string>& nativeFolders,
                           const std::tm& local);

}  // namespace memo
