/*
 * Reads and writes the save folder's text lists and .Sav files, and keeps the two category maps in
 * step with each other. ReadCategoryFiles sets the map paths and loads both line lists, so it
 * comes before FillTree, EnsureCategoryPath and ShowEntries, which work on those lists. A node
 * index is a line index in both maps: the category map gives the name and depth, the unique map
 * the number that names the node's entry list. Saves are built and parsed as bytes in memory, and
 * the main form takes over whatever fields were decoded.
 */
#include "player/save_data.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/u_ybook.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/text_lines.h"
#include "player/main.h"
#include "platform/sjis_text.h"

const char* const SaveFileHeader = "Brenic 5 //freeKorvane 1.0";

namespace {

// Largest .Sav file: three strings and 256 string flags of 4 + 256 bytes
// each, and 256 number flags.
constexpr size_t kMaxSaveBytes = (3 + 256) * (4 + 256) + 256 * 4;

// The file's size when it is a regular file no larger than `limit`.
bool ReadLimited(const std::string& path, size_t limit, std::string& out) {
  out.clear();
  struct stat st;
  if (stat(plat::NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<unsigned long long>(st.st_size) > limit) return false;
  if (!plat::ReadWholeFile(path, out)) return false;
  // The size is tested again after reading, since the file can grow between the stat call and the
  // read.
  if (out.size() > limit) {
    out.clear();
    return false;
  }
  return true;
}

// The text cut to at most `max` bytes without splitting a double-byte
// character; it ends at its first zero byte.
std::string CutSjis(const std::string& text, size_t max) {
  std::string s = text.substr(0, text.find('\0'));
  if (s.size() <= max) return s;
  size_t i = 0;
  while (i < max) {
    const size_t step = plat::IsSjisLead(static_cast<unsigned char>(s[i])) ? 2 : 1;
    // A double-byte character that would cross the limit is dropped whole: with max 255 and a lead
    // byte at index 254, the step would reach 256, so 254 bytes are kept.
    if (i + step > max) break;
    i += step;
  }
  return s.substr(0, i);
}

// Lowest byte first, whatever the machine's own order; Reader::U32 puts the bytes together the
// same way.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The stored length counts the closing zero: "abc" is written as 4 followed by four bytes, and an
// empty text as 1 followed by one. A length of 0 is therefore never written, and Reader::String
// refuses it.
void PutString(std::string& out, const std::string& text) {
  const std::string s = CutSjis(text, 255);
  PutU32(out, uint32_t(s.size() + 1));
  out += s;
  out += '\0';
}

struct Reader {
  const std::string& data;
  size_t pos = 0;
  bool U32(uint32_t& v) {
    // pos never passes data.size(), so this unsigned subtraction cannot wrap; comparing pos + 4
    // with the size would lose that guarantee for large values.
    if (data.size() - pos < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(data[pos + i])) << (8 * i);
    pos += 4;
    return true;
  }
  bool String(std::string& text) {
    uint32_t n = 0;
    // The upper bound of 256 is the 255 text bytes PutString allows plus the closing zero. On
    // failure `text` keeps its old value.
    if (!U32(n) || n == 0 || n > 256 || data.size() - pos < n) return false;
    text = data.substr(pos, n);
    text = text.substr(0, text.find('\0'));
    pos += n;
    return true;
  }
};

bool HasLineBreakOrTab(const std::string& s) {
  return s.find_first_of("\r\n\t") != std::string::npos;
}

}  // namespace

// The parent is found by walking back to the nearest line with fewer TABs, so skipped levels do no
// harm: depths 0, 1, 3, 2 give the parents -1, 0, 1, 1.
std::vector<TCategoryNode> BuildCategoryTree(const std::vector<std::string>& lines) {
  std::vector<TCategoryNode> nodes;
  std::vector<int> depth;
  nodes.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const int d = TSaveFiles::TabDepth(lines[i]);
    TCategoryNode n;
    n.Name = lines[i].substr(size_t(d));
    for (int j = int(i) - 1; j >= 0; --j) {
      if (depth[j] < d) {
        n.Parent = j;
        break;
      }
    }
    nodes.push_back(std::move(n));
    depth.push_back(d);
  }
  return nodes;
}

bool LoadTextList(const std::string& path, std::vector<std::string>& lines) {
  std::string text;
  if (!ReadLimited(path, MaxSaveListBytes, text)) return false;
  // Split into a local list first, so a failed read leaves the caller's lines as they were.
  std::vector<std::string> read;
  plat::SplitTextLines(text, read);
  lines = std::move(read);
  return true;
}

std::string TextListBytes(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

// ReadCategoryFiles hands this to the recovery step as its name test. Only ASCII letters are
// lowered, and the names below must therefore be written in lower case.
bool IsSaveFolderFile(const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (n == "category.map" || n == "unique.map" || n == "game.ini" || n == "mesflag.mfg")
    return true;
  auto digits = [&n](size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
      if (n[i] < '0' || n[i] > '9') return false;
    return true;
  };
  const size_t len = n.size();
  // "g" + three digits + ".sav" or ".png"; "u" + a number + ".lst".
  if (len == 8 && n[0] == 'g' && digits(1, 4) &&
      (n.compare(4, 4, ".sav") == 0 || n.compare(4, 4, ".png") == 0))
    return true;
  // At least one digit is needed between "u" and the extension: "u0.lst" has six characters and
  // passes, "u.lst" has five and does not.
  return len > 5 && n[0] == 'u' && digits(1, len - 4) && n.compare(len - 4, 4, ".lst") == 0;
}

int32_t DecimalLine(const std::string& line) {
  // Nine digits reach at most 999999999, which fits int32_t, so the sum below cannot overflow.
  if (line.empty() || line.size() > 9) return -1;
  int32_t v = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The second byte of a Shift-JIS character can have the value of a backslash, so it is skipped
    // and not tested as a separator. A lead byte with nothing after it makes the name invalid.
    if (plat::IsSjisLead(c)) {
      if (i + 1 >= name.size()) return false;
      ++i;
      continue;
    }
    if (c < 0x20 || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

std::string NextSaveNumber(const std::string& saveDir) {
  // Gaps are filled first: with 001 and 003 present the result is "002".
  for (int n = 1; n <= 999; ++n) {
    char num[8];
    std::snprintf(num, sizeof num, "%.3d", n);
    if (!plat::FileExists(saveDir + "g" + num + ".Sav")) return num;
  }
  return std::string();
}

std::string DateTimeText() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

// The order of fields here is the file format; DecodeSaveFile reads them back in the same order,
// and ReadSaveFile relies on their positions.
std::string EncodeSaveFile(const std::string& file, const std::string& label,
                           const int32_t (&intFlags)[256], const std::string (&strFlags)[256]) {
  std::string out;
  PutString(out, SaveFileHeader);
  PutString(out, file);
  PutString(out, label);
  for (int32_t v : intFlags) PutU32(out, static_cast<uint32_t>(v));
  for (const std::string& s : strFlags) PutString(out, s);
  return out;
}

// The result doubles as the position of the first field that could not be read: if number flag 5
// is cut off, it is 3 + 5 = 8, and the fields before it are already in `rec`.
int DecodeSaveFile(const std::string& data, TSaveRecord& rec) {
  Reader r{data};
  std::string header;
  if (!r.String(header)) return 0;
  if (!r.String(rec.File)) return 1;
  if (!r.String(rec.Label)) return 2;
  int fields = 3;
  for (int i = 0; i < 256; ++i, ++fields) {
    uint32_t v = 0;
    if (!r.U32(v)) return fields;
    rec.IntFlags[i] = static_cast<int32_t>(v);
  }
  for (int i = 0; i < 256; ++i, ++fields) {
    if (!r.String(rec.StrFlags[i])) return fields;
  }
  return fields;
}

// ---- TSaveFiles -------------------------------------------------------------

bool TSaveFiles::WriteTogether(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<plat::FileContent> natives;
  for (const auto& [path, data] : files) natives.push_back({plat::NativePath(path), data});
  // A negative result means that all files were replaced; otherwise it is the index of the file
  // that failed, which matches `files` because `natives` was filled in the same order.
  const int failed = plat::ReplaceNativeFiles(natives);
  if (failed < 0) return true;
  FailedWrite = files[size_t(failed)].first;
  return false;
}

void TSaveFiles::ReportWriteFailure() const {
  main_.presenter.MessageBox(IPresenter::BoxKind::Error,
                             SJ("ファイルの書き込みに失敗しました.") + "\n\r" +
                                 plat::ShownPath(FailedWrite),
                             IPresenter::BoxButtons::Ok);
}

bool TSaveFiles::ReadCategoryFiles() {
  FailedWrite.clear();
  // A save cut short is finished or taken back before anything is read.
  plat::RecoverReplacements(plat::NativePath(main_.SaveDir), IsSaveFolderFile);
  CategoryMapPath = main_.SaveDir + "category.map";
  UniqueMapPath = main_.SaveDir + "unique.map";
  const struct {
    const std::string& path;
    std::vector<std::string>& lines;
    std::string def;
  } files[] = {{CategoryMapPath, CategoryLines, SJ("ゲームデータ")},
               {UniqueMapPath, UniqueLines, "0"}};
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& f : files) {
    if (plat::FileExists(f.path)) {
      // FailedWrite stays empty here, which tells the caller that reading failed and not writing.
      if (!LoadTextList(f.path, f.lines)) return false;
    } else {
      f.lines.push_back(f.def);
      missing.push_back({f.path, TextListBytes(f.lines)});
    }
  }
  // Missing maps are collected and written in one call, so when both are absent they are created
  // together.
  return missing.empty() || WriteTogether(missing);
}

int TSaveFiles::TabDepth(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && line[n] == '\t') ++n;
  return int(n);
}

std::string TSaveFiles::IndentLine(const std::string& name, int depth) {
  return std::string(size_t(depth < 0 ? 0 : depth), '\t') + name;
}

// Walks the lines once, going one level deeper at each matching name. Leaving the matched branch,
// seen as a line shallower than `level`, marks where the missing names go. For the lines A, TAB B,
// C and the path A, D, the walk stops at C with level 1; D goes in at index 2 with one TAB, and
// its unique number is 3, the old line count.
int TSaveFiles::EnsureCategoryPath(const std::vector<std::string>& path) {
  FailedWrite.clear();
  const int m = int(path.size());
  if (m == 0) return -1;
  // A line break would split the name into two lines of the map, and a TAB at its start would
  // change its depth.
  for (const std::string& name : path)
    if (HasLineBreakOrTab(name)) return -1;
  int level = 0;
  size_t position = 0;
  bool insert = false;
  for (size_t i = 0; i < CategoryLines.size(); ++i) {
    position = i;
    if (TabDepth(CategoryLines[i]) < level) {
      insert = true;
      break;
    }
    if (CategoryLines[i] == IndentLine(path[level], level)) {
      if (level + 1 < m) {
        ++level;
      } else {
        return 0;
      }
    }
  }
  // Nodes are added to both maps at the same place; maps of different
  // lengths cannot be extended consistently. A path that exists needs no
  // new node and is found above whatever their lengths.
  if (CategoryLines.size() != UniqueLines.size()) return -1;
  const size_t u = UniqueLines.size();
  // The new lines go into copies, which replace the members only after both files are written; a
  // failed write thus leaves memory and disk in agreement.
  std::vector<std::string> cats = CategoryLines;
  std::vector<std::string> uniques = UniqueLines;
  for (int j = level; j < m; ++j) {
    std::string line = IndentLine(path[j], j);
    // Numbers continue from the line count, not from the insert position, so existing nodes keep
    // their numbers and with them their list files.
    std::string number = std::to_string(u + size_t(j - level));
    if (insert) {
      const size_t at = position + size_t(j - level);
      cats.insert(cats.begin() + long(at), std::move(line));
      uniques.insert(uniques.begin() + long(at), std::move(number));
    } else {
      cats.push_back(std::move(line));
      uniques.push_back(std::move(number));
    }
  }
  if (!WriteTogether(
          {{CategoryMapPath, TextListBytes(cats)}, {UniqueMapPath, TextListBytes(uniques)}}))
    return -1;
  CategoryLines = std::move(cats);
  UniqueLines = std::move(uniques);
  InsertedAt = insert ? int(position) : -1;
  InsertedCount = m - level;
  return 1;
}

int TSaveFiles::FindCategoryPath(const std::vector<std::string>& path, int32_t& unique) const {
  unique = -1;
  const int m = int(path.size());
  if (m == 0) return -1;
  int level = 0;
  for (size_t i = 0; i < CategoryLines.size(); ++i) {
    // The branch matched so far has ended without the next name, so the path does not exist.
    if (TabDepth(CategoryLines[i]) < level) return -1;
    if (CategoryLines[i] != IndentLine(path[level], level)) continue;
    if (level + 1 < m) {
      ++level;
      continue;
    }
    if (i >= UniqueLines.size()) return -1;
    unique = DecimalLine(UniqueLines[i]);
    // A line that is not a plain number makes the whole search fail, even though the name was
    // found.
    return unique < 0 ? -1 : int(i);
  }
  return -1;
}

void TSaveFiles::ShowEntries(int node) {
  // Cleared first, so each early return below shows an empty list even while EntryLines still
  // holds an earlier node's lines.
  ListCount = 0;
  const int32_t n =
      node >= 0 && size_t(node) < UniqueLines.size() ? DecimalLine(UniqueLines[size_t(node)]) : -1;
  if (n < 0) {
    // No list belongs to a node without a unique number.
    EntryListPath.clear();
    return;
  }
  EntryListPath = main_.SaveDir + "u" + std::to_string(n) + ".Lst";
  if (!plat::FileExists(EntryListPath)) return;
  if (!LoadTextList(EntryListPath, EntryLines)) return;
  // An entry takes six lines, and a started one counts: 6 lines give 1 item, 7 give 2.
  ListCount = EntryLines.empty() ? 0 : int((EntryLines.size() - 1) / 6 + 1);
}

void TSaveFiles::FillTree() { Nodes = BuildCategoryTree(CategoryLines); }

// A last entry with fewer than six lines reads as empty in its absent lines.
std::string TSaveFiles::EntryLine(int k, int offset) const {
  if (k < 0) return std::string();
  const size_t i = size_t(k) * 6 + size_t(offset);
  return i < EntryLines.size() ? EntryLines[i] : std::string();
}

bool TSaveFiles::EntryValid(int k) const {
  // The test against ListCount matters because EntryLines can outlast the list it was read for.
  return k >= 0 && k < ListCount && !EntryLine(k, 3).empty();
}

// ---- Loading a save ---------------------------------------------------------

bool TMainForm::ReadSaveFile(const std::string& path) {
  // Saves are read only from the save folder itself.
  if (path.size() <= SaveDir.size() || path.compare(0, SaveDir.size(), SaveDir) != 0 ||
      !IsPlainFileName(path.substr(SaveDir.size())))
    return false;
  std::string data;
  if (!ReadLimited(path, kMaxSaveBytes, data)) return false;
  TSaveRecord rec;
  const int fields = DecodeSaveFile(data, rec);
  // Fields read before a failure keep their new values.
  if (fields > 1) Ybook->FileName = DataDir + rec.File;
  if (fields > 2) Ybook->Label = rec.Label;
  // Number flag i is field 3 + i and string flag i is field 259 + i. A file that ends after ten
  // number flags gives a count of 13, so flags 0 to 9 are set and the others stay as they were.
  for (int i = 0; i < 256 && 3 + i < fields; ++i) IntFlags[i] = SavedIntFlags[i] = rec.IntFlags[i];
  for (int i = 0; i < 256 && 3 + 256 + i < fields; ++i)
    StrFlags[i] = SavedStrFlags[i] = rec.StrFlags[i];
  return fields == SaveFileFields;
}
