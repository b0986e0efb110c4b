// Save data in the save folder: the category tree ("category.map" with
// "unique.map"), the per-category lists ("u" + N + ".Lst"), the saves
// ("g" + NNN + ".Sav") and their thumbnails ("g" + NNN + ".Png").
//
// Every file is written to a temporary file and renamed over the old one;
// the files of one save, and the two maps, are replaced together.
// Files are read with size limits; a damaged file reads as a failure.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TMainForm;

// Header string of a .Sav file.
extern const char* const SaveFileHeader;
// Largest map or list file that is read.
constexpr size_t MaxSaveListBytes = 4u << 20;

// One node of the category tree: its name (the line without its leading
// TABs) and the node index of its parent (-1 for a root). The node index is
// the line number in "category.map".
struct TCategoryNode {
  std::string Name;
  int Parent = -1;
};

// The category tree as the dialogs' tree views nest it: a line deeper than
// the one before is its child, otherwise it hangs below the nearest earlier
// line that is shallower.
std::vector<TCategoryNode> BuildCategoryTree(const std::vector<std::string>& lines);

// Reads a text list (Shift-JIS, lines ended by CR LF, CR or LF); false when
// the file is missing, unreadable or larger than MaxSaveListBytes.
bool LoadTextList(const std::string& path, std::vector<std::string>& lines);
// The bytes of a text list: CR LF after every line.
std::string TextListBytes(const std::vector<std::string>& lines);

// True for the names of the files the player keeps in the save folder: the
// two maps, the lists, the saves and their thumbnails, Game.ini and
// MesFlag.mfg (letters in either case).
bool IsSaveFolderFile(const std::string& name);

// The decimal value of a whole line (digits only, at most 9 of them);
// -1 when the line is not such a number.
int32_t DecimalLine(const std::string& line);

// True for a file name that stays in its folder: not empty, no folder
// separators (Shift-JIS aware), no drive colon, no control characters, and
// not "." or "..".
bool IsPlainFileName(const std::string& name);

// The smallest n in 1..999 whose "g" + NNN + ".Sav" does not exist in
// saveDir, as three digits; empty when all exist.
std::string NextSaveNumber(const std::string& saveDir);

// The platform's date-time text of now (short date, long time).
std::string DateTimeText();

// A save's content as a .Sav file holds it.
struct TSaveRecord {
  std::string File;
  std::string Label;
  int32_t IntFlags[256] = {};
  std::string StrFlags[256];
};

// The bytes of a .Sav file. A text longer than 255 bytes is cut to 255
// bytes at a character boundary.
std::string EncodeSaveFile(const std::string& file, const std::string& label,
                           const int32_t (&intFlags)[256], const std::string (&strFlags)[256]);
// Parses .Sav bytes into `rec`, field by field in file order; returns the
// number of fields read whole: 3 + 256 + 256 for a good file. A string field
// whose length is 0 or above 256, or that runs past the end, stops it.
int DecodeSaveFile(const std::string& data, TSaveRecord& rec);
constexpr int SaveFileFields = 3 + 256 + 256;

// Given by the dialogs' preparation when a write failed (instead of an
// error code); their FailedWrite names the file.
constexpr int32_t PrepareWriteFailed = -1;

// The files of the category tree and of the shown list, with the routines
// both dialogs share.
class TSaveFiles {
 public:
  explicit TSaveFiles(TMainForm& main) : main_(main) {}
  virtual ~TSaveFiles() = default;

  std::vector<std::string> CategoryLines;
  std::vector<std::string> UniqueLines;
  std::vector<std::string> EntryLines;
  std::string CategoryMapPath;
  std::string UniqueMapPath;
  // The list file of the node last shown.
  std::string EntryListPath;
  // The tree filled from CategoryLines, and the list's item count.
  std::vector<TCategoryNode> Nodes;
  int ListCount = 0;

  // The file (Shift-JIS path) whose write failed last; empty when the last
  // failure was not a write.
  std::string FailedWrite;

  // Writes the files (Shift-JIS paths in the save folder) as one change:
  // all new or all as before. False with FailedWrite set on failure.
  bool WriteTogether(const std::vector<std::pair<std::string, std::string>>& files);
  // The box that the write of FailedWrite failed.
  void ReportWriteFailure() const;

  // Settles what an interrupted save left in the save folder, then loads
  // both map files, creating a missing one with its default line. False on
  // failure; FailedWrite is set when creating a file failed.
  bool ReadCategoryFiles();
  static int TabDepth(const std::string& line);
  static std::string IndentLine(const std::string& name, int depth);
  // 0: the path exists; 1: created and both maps written together; -1:
  // failure (a name holding a line break or TAB, maps of different lengths,
  // or a write, which sets FailedWrite); the maps are unchanged then.
  int EnsureCategoryPath(const std::vector<std::string>& path);
  // Where the last EnsureCategoryPath that returned 1 put its nodes in the
  // middle of the tree, and how many: the nodes from there on moved down by
  // that many. -1 when they went to the end.
  int InsertedAt = -1;
  int InsertedCount = 0;
  // Node index of the path's last name and its unique number, or -1.
  int FindCategoryPath(const std::vector<std::string>& path, int32_t& unique) const;
  // Loads the list file of node `node` into EntryLines and sets ListCount;
  // a missing file or a bad unique number gives no items and keeps
  // EntryLines.
  void ShowEntries(int node);
  // Fills Nodes from CategoryLines.
  void FillTree();
  // Line 6k + offset of EntryLines, or empty.
  std::string EntryLine(int k, int offset) const;
  // Entry k is in the shown list and names a save file.
  bool EntryValid(int k) const;

 protected:
  TMainForm& main_;
};
