/*
 * Turns lines of Shift-JIS text into headings, topic entries, quote blocks and date stamps, and
 * moves notes between memory and disk. The text helpers keep no state: BuildTopics runs each line
 * through HeadingLevel and cuts the title out by the tag lengths that check has proved. The file
 * functions take Shift-JIS paths and leave the reading, splitting and replacing to the platform
 * layer. KeepNotesAside works on native paths instead and tries one folder after another until a
 * write succeeds.
 */
#include "authoring/memo_text.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/text_lines.h"

namespace memo {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Compares byte by byte, folding only ASCII letters. A double-byte character's trail byte can look
// like a letter, so this suits plain tags, not general text.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SampleMemo() {
  static const char* const kUtf8[] = {
      "<h1>tree Memo</h1>",
      "<!-- Tree Memo -->",
      "<date>2002/08</date>",
      "自由に編集してください。【キーワードにしたい文字】は",
      "\"【\"と\"】\"で囲むと強調表示されます。",
      "",
      "<quote>",
      "The lantern hums beside the page,",
      "the ink remembers what we say,",
      "a name, a door, a rainy stage,",
      "and quiet words that lead the way.",
      "So mark the lines you wish to keep,",
      "and let the rest drift off to sleep.",
      "</quote>",
      "引用文は quote でくくられます。",
      "",
  };
  std::vector<std::string> lines;
  for (const char* s : kUtf8) lines.push_back(plat::Utf8ToSjis(s));
  return lines;
}

int HeadingLevel(std::string_view line) {
  // Nine bytes are the two tags alone, 4 + 5. The check also keeps size() - 5 below from wrapping;
  // "<h1></h1>" passes as level 1 with an empty title.
  if (line.size() < 9) return 0;
  for (int n = 1; n <= 6; ++n) {
    const std::string open = "<h" + std::to_string(n) + ">";
    const std::string close = "</h" + std::to_string(n) + ">";
    if (EqualNoCase(line.substr(0, 4), open) && EqualNoCase(line.substr(line.size() - 5), close)) {
      return n;
    }
  }
  return 0;
}

// The level must not be negative, because it becomes an unsigned repeat count.
std::string HeadingPrefix(int level) {
  return std::to_string(level) + std::string(size_t(level), ' ');
}

std::vector<Topic> BuildTopics(const std::vector<std::string>& lines) {
  std::vector<Topic> topics;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int level = HeadingLevel(lines[i]);
    if (level == 0) continue;
    const std::string& l = lines[i];
    // A nonzero level guarantees at least nine bytes, so the length cannot wrap. "<h2>Cats</h2>"
    // has 13 bytes: 4 are taken from offset 4, giving "2", two blanks and "Cats".
    topics.push_back({HeadingPrefix(level) + l.substr(4, l.size() - 9), int(i)});
  }
  return topics;
}

std::string RecentQuoteBlock(const std::vector<std::string>& textLog) {
  // Twelve entries start at index 2. The comparison comes first because the subtraction would wrap
  // for a shorter log.
  const size_t first = textLog.size() > 10 ? textLog.size() - 10 : 0;
  std::string block = "<quote>\r\n";
  for (size_t i = first; i < textLog.size(); ++i) block += textLog[i] + "\r\n";
  return block + "</quote>";
}

std::string HeadingText(int level, std::string selected) {
  std::string prefix = "\r\n";
  // The selection's final break, whichever kind, stays after the heading.
  if (!selected.empty() && (selected.back() == '\n' || selected.back() == '\r')) {
    // CR LF has to go as a pair, or a stray CR would end up inside the heading. Only one break is
    // removed, so earlier ones in the selection stay.
    const bool crlf = selected.size() >= 2 && selected.compare(selected.size() - 2, 2, "\r\n") == 0;
    selected.erase(selected.size() - (crlf ? 2 : 1));
    prefix.clear();
  }
  const std::string n = std::to_string(level);
  return prefix + "<h" + n + ">" + selected + "</h" + n + ">" + "\r\n";
}

std::string DateStamp(const std::tm& t) {
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  char buf[64];
  std::snprintf(buf, sizeof buf, "<!--%04d/%02d/%02d %02d:%02d:%02d-->", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string DateStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DateStamp(local);
}

ReadResult ReadLinesFile(const std::string& sjisPath, std::vector<std::string>& lines) {
  // Cleared first, so a caller never sees old lines after Missing or Failed.
  lines.clear();
  std::error_code ec;
  if (!std::filesystem::exists(plat::NativePath(sjisPath), ec)) return ReadResult::Missing;
  std::string text;
  if (!plat::ReadWholeFile(sjisPath, text)) return ReadResult::Failed;
  plat::SplitTextLines(text, lines);
  return ReadResult::Read;
}

ReadResult ReadTextFile(const std::string& sjisPath, std::string& text) {
  text.clear();
  std::error_code ec;
  if (!std::filesystem::exists(plat::NativePath(sjisPath), ec)) return ReadResult::Missing;
  return plat::ReadWholeFile(sjisPath, text) ? ReadResult::Read : ReadResult::Failed;
}

bool WriteTextFile(const std::string& sjisPath, const std::string& text) {
  return plat::ReplaceWholeFile(sjisPath, text);
}

// An empty list writes an empty file.
bool WriteLinesFile(const std::string& sjisPath, const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& l : lines) {
    data += l;
    data += "\r\n";
  }
  return plat::ReplaceWholeFile(sjisPath, data);
}

bool ForceDirectories(const std::string& sjisDir) {
  if (sjisDir.empty()) return false;
  if (plat::DirectoryExists(sjisDir)) return true;
  std::error_code ec;
  std::filesystem::create_directories(plat::NativePath(sjisDir), ec);
  // The folder's presence decides the result, so one that appeared in the meantime still counts as
  // success.
  return plat::DirectoryExists(sjisDir);
}

std::string KeepNotesAside(const std::string& text, const std::vector<std::string>& nativeFolders,
                           const std::tm& local) {
  char stamp[80];  // room for any field values, not only those of a real date
  std::snprintf(stamp, sizeof stamp, "Memo-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  for (const std::string& folder : nativeFolders) {
    if (folder.empty()) continue;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) continue;
    // The first try has no number, then come "-2" to "-99"; after that the next folder is tried.
    for (int n = 1; n < 100; ++n) {
      const std::string name =
          std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
      const std::string path = (std::filesystem::path(folder) / name).string();
      // symlink_status does not follow links, so even a dangling link counts as a taken name.
      if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) continue;
      if (plat::ReplaceNativeFile(path, text, 0600)) return path;
      // A failed write gives up on this folder rather than trying more numbers, and the outer loop
      // moves on.
      break;
    }
  }
  return std::string();
}

}  // namespace memo
