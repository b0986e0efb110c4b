// Cards in hand and their fields in the composer, the search tree with its
// three list files, and the searches with their cached result files.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "authoring/card_composer.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "player/main.h"
#include "player/save_data.h"
#include "platform/sjis_text.h"

namespace {

const char* const kTreeFile = "SearchFileTree.txt";
const char* const kListFile = "SearchFileList.txt";
const char* const kTypeFile = "SearchFileType.txt";

// Reads a text list; false when the file is missing or unreadable, or holds
// nothing but empty lines (cut short, or zeros where its text should be),
// which counts as missing: an empty tree would leave no word to search and
// no category to add one to, so no card could be chosen.
bool ReadTextList(const std::string& path, cards::Lines& lines) {
  lines.clear();
  std::string text;
  if (!plat::FileExists(path) || !plat::ReadWholeFile(path, text)) return false;
  plat::SplitTextLines(text, lines);
  return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
}

// A whole decimal number with an optional minus sign; false otherwise.
bool ParseInt(const std::string& s, long long& out) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size() || s.size() - i > 12) return false;
  long long n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  out = negative ? -n : n;
  return true;
}

// Creates a folder with all missing parents.
void MakeFolders(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(plat::NativePath(dir), ec);
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  return cards::UpperAscii(a) == cards::UpperAscii(b);
}

// A result file name as the composer writes it: letters, digits, '_' or '-'
// followed by ".nbk". Anything else (a folder part, "..", a blank) would
// name a file outside the save folder or no file at all.
bool IsResultFileName(const std::string& name) {
  const size_t stem = name.size() >= 4 ? name.size() - 4 : 0;
  if (stem == 0 || stem > 64 || !SameNameNoCase(name.substr(stem), ".nbk")) return false;
  for (size_t i = 0; i < stem; ++i) {
    const char c = name[i];
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool WriteTextListReplacing(const std::string& path, const cards::Lines& lines) {
  return plat::ReplaceWholeFile(path, TextListBytes(lines));
}

// ---- Cards ------------------------------------------------------------------------

void TCardComposer::EnumCards(const std::string& folder, const std::string& mask,
                              cards::Lines& list) {
  // The mask is "*" followed by the extension.
  const std::string ext = mask.size() > 1 && mask[0] == '*' ? mask.substr(1) : mask;
  cards::EnumCards(folder, ext, Main.MesFlags, list);
}

void TCardComposer::ExtractBlock(const std::string& name, const cards::Lines& card,
                                 cards::Lines& block) {
  if (!cards::ExtractBlock(name, card, block))
    Main.presenter.MessageBox(IPresenter::BoxKind::Information,
                              SJ("閉じるタグがみつかりません"), IPresenter::BoxButtons::Ok);
}

void TCardComposer::AddResultRecord(const std::string& id, const cards::Lines& card,
                                    cards::Lines& results) {
  const cards::Fields f = cards::FirstValues(card, BlankTitle);
  results.push_back(id);
  results.push_back(f.Title);
  results.push_back(f.View);
  results.push_back(f.Feel);
  results.push_back(f.XtoX);
}

void TCardComposer::FillSlotRow(int32_t row, const std::string& id) {
  if (row < 0 || row > 2) return;
  cards::Lines card;
  cards::ReadCard(CardPath(id), card);
  const cards::Fields f = cards::DetailValues(card, BlankTitle);
  SlotRows[row] = {f.Title, f.View, f.Feel, f.XtoX};
  Notify(cvSlots);
}

void TCardComposer::ShowCardDetail(const std::string& id) {
  cards::Lines card;
  cards::ReadCard(CardPath(id), card);
  const cards::Fields f = cards::DetailValues(card, BlankTitle);
  DetailTitle = f.Title;
  DetailView = f.View;
  DetailFeel = f.Feel;
  DetailXtoX = f.XtoX;
  ExtractBlock("plot", card, DetailPlot);
  ExtractBlock("keyword", card, DetailKeyword);
  Notify(cvDetail);
}

// ---- Search tree and its files ------------------------------------------------------

void TCardComposer::LoadSearchLists() {
  // A save of the lists cut short is finished or taken back first.
  plat::RecoverReplacements(plat::NativePath(SearchDir), [](const std::string& name) {
    return name == kTreeFile || name == kListFile || name == kTypeFile || IsResultFileName(name);
  });
  if (!ReadTextList(SearchDir + kListFile, SearchFiles))
    SearchFiles = {"000.nbk", "100.nbk", "nbAll.nbk", "200.nbk", "nbWren.nbk",
                   "300.nbk", "400.nbk", "500.nbk",   "600.nbk", "700.nbk"};
  if (!ReadTextList(SearchDir + kTypeFile, SearchTypes))
    SearchTypes = {"", "0", "0", "1", "1", "2", "5", "6", "3", "4"};
  cards::Lines treeLines;
  if (ReadTextList(SearchDir + kTreeFile, treeLines)) {
    Tree.clear();
    for (const std::string& line : treeLines) {
      if (line.empty()) continue;
      size_t indent = 0;
      while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' ')) ++indent;
      // The first line is a top-level node; no line goes more than one
      // level below the line before it.
      int32_t level = 0;
      if (!Tree.empty()) level = int32_t(std::min<size_t>(indent, size_t(Tree.back().Level) + 1));
      Tree.push_back({level, line.substr(indent)});
    }
  }
  // The lists stay as long as the tree.
  SearchFiles.resize(Tree.size());
  SearchTypes.resize(Tree.size());
  // A damaged result file entry gets a fresh name, as a new word would; the
  // next save of the lists writes the repair.
  for (std::string& file : SearchFiles)
    if (!IsResultFileName(file)) file = NewResultFileName();
  SelectedNode = -1;
  Notify(cvTree | cvTreeSelection);
}

bool TCardComposer::SaveSearchLists() {
  MakeFolders(SearchDir);
  cards::Lines treeLines;
  for (const TCardNode& n : Tree) treeLines.push_back(std::string(size_t(n.Level), '\t') + n.Text);
  // The three files hold one line per node each: they change together, so a
  // failed or cut-short write never pairs a word with another word's result
  // file and code.
  const std::string names[] = {kTreeFile, kListFile, kTypeFile};
  const std::string texts[] = {TextListBytes(treeLines), TextListBytes(SearchFiles),
                               TextListBytes(SearchTypes)};
  std::vector<plat::FileContent> files;
  for (size_t i = 0; i < 3; ++i) files.push_back({plat::NativePath(SearchDir + names[i]), texts[i]});
  const int failed = plat::ReplaceNativeFiles(files);
  if (failed < 0) return true;
  Main.presenter.MessageBox(IPresenter::BoxKind::Error,
                            SJ("ファイルの書き込みに失敗しました.") + "\n\r" +
                                plat::ShownPath(SearchDir + names[failed]),
                            IPresenter::BoxButtons::Ok);
  return false;
}

int32_t TCardComposer::FindCategoryNode(int32_t k) const {
  int32_t seen = 0;
  for (size_t i = 0; i < Tree.size(); ++i)
    if (Tree[i].Level == 1 && ++seen == k) return int32_t(i);
  return 0;
}

std::string TCardComposer::NewResultFileName() const {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "nb%04d%02d%02d%02d%02d%02d", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // Two words added within one second would share a result file (and so
  // each other's cached hits): later ones get a number.
  auto taken = [this](const std::string& name) {
    for (const std::string& f : SearchFiles)
      if (SameNameNoCase(f, name)) return true;
    return plat::FileExists(SearchDir + name);
  };
  std::string name = std::string(stamp) + ".nbk";
  for (int n = 2; taken(name); ++n) name = std::string(stamp) + "_" + std::to_string(n) + ".nbk";
  return name;
}

// ---- Searches -----------------------------------------------------------------------

void TCardComposer::RunSearch(int32_t code, const std::string& file, const std::string& word) {
  // Only a plain result file name is joined to the save folder.
  const bool named = IsResultFileName(file);
  const std::string path = SearchDir + file;
  cards::Lines results;
  long long count = 0;
  const bool cached = named && ReadTextList(path, results) && !results.empty() &&
                      ParseInt(results[0], count) && count == (long long)CardIds.size();
  if (!cached) {
    cards::Lines records;
    const int32_t hits = SearchCards(word, code, records);
    results = {std::to_string(CardIds.size()), std::to_string(hits), std::to_string(code), word};
    results.insert(results.end(), records.begin(), records.end());
    if (named) {
      MakeFolders(SearchDir);
      WriteTextListReplacing(path, results);
    }
  }
  ShowSearchResults(results);
}

int32_t TCardComposer::SearchCards(const std::string& word, int32_t code, cards::Lines& results) {
  results.clear();
  int32_t hits = 0;
  for (const std::string& id : CardIds) {
    const std::string path = CardPath(id);
    if (!plat::FileExists(path)) {
      Main.presenter.MessageBox(IPresenter::BoxKind::Information, "not" + plat::ShownPath(path),
                                IPresenter::BoxButtons::Ok);
      continue;
    }
    cards::Lines card;
    cards::ReadCard(path, card);
    bool match = false;
    if (code >= 1 && code <= 4) {
      match = MatchLineField(code, word, card);
    } else if (code == 5 || code == 6) {
      match = MatchBlockField(code, word, card);
    } else if (code == 0) {
      for (int32_t c = 1; c <= 6 && !match; ++c)
        match = c <= 4 ? MatchLineField(c, word, card) : MatchBlockField(c, word, card);
    }
    if (match) {
      ++hits;
      AddResultRecord(id, card, results);
    }
  }
  return hits;
}

bool TCardComposer::MatchLineField(int32_t code, const std::string& word,
                                   const cards::Lines& card) {
  static const char* const tags[] = {"title", "view", "feel", "xtox"};
  if (code < 1 || code > 4) return false;
  for (const std::string& line : card) {
    const std::string value = cards::FieldValue(line, tags[code - 1]);
    if (value.empty()) continue;
    if (cards::WordMatches(word, value)) return true;
  }
  return false;
}

bool TCardComposer::MatchBlockField(int32_t code, const std::string& word,
                                    const cards::Lines& card) {
  if (code != 5 && code != 6) return false;
  cards::Lines block;
  ExtractBlock(code == 5 ? "plot" : "keyword", card, block);
  for (const std::string& line : block)
    if (cards::WordMatches(word, line)) return true;
  return false;
}

void TCardComposer::ShowSearchResults(const cards::Lines& results) {
  ResultIds.clear();
  ResultRows.clear();
  // Only whole records are read: a file that ends inside one is cut there.
  for (size_t i = 4; i + 5 <= results.size(); i += 5) {
    ResultIds.push_back(results[i]);
    ResultRows.push_back({results[i + 1], results[i + 2], results[i + 3], results[i + 4]});
  }
  FocusedResult = ResultRows.empty() ? -1 : 0;
  Notify(cvResults);
}

// ---- Adding and deleting search words -------------------------------------------------

void TCardComposer::SearchADDActionExecute() {
  // A line break would split the word's line in the tree file and shift
  // every later node's list entries: each break becomes a blank.
  std::string word;
  for (size_t i = 0; i < SearchEdit.size(); ++i) {
    const char c = SearchEdit[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < SearchEdit.size() && SearchEdit[i + 1] == '\n') ++i;
      word += ' ';
    } else if (c == '<') {
      word += SJ("＜");
    } else if (c == '>') {
      word += SJ("＞");
    } else {
      word += c;
    }
  }
  size_t b = 0, e = word.size();
  while (b < e && static_cast<unsigned char>(word[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(word[e - 1]) <= 32) --e;
  SearchEdit = word.substr(b, e - b);
  Notify(cvSearchEdit);
  if (SearchEdit.empty()) {
    Main.ShowInfo(SJ("検索単語"), SJ("検索単語"), SJ("検索単語が空白です."));
    return;
  }
  if (SelectedNode < 0 || size_t(SelectedNode) >= Tree.size()) return;
  Main.PlaySystemSound(1);
  SearchFiles.resize(Tree.size());
  SearchTypes.resize(Tree.size());
  const SearchLists before = KeepSearchLists();
  const std::string file = NewResultFileName();
  const size_t parent = size_t(SelectedNode);
  size_t at = parent + 1;
  while (at < Tree.size() && Tree[at].Level > Tree[parent].Level) ++at;
  Tree.insert(Tree.begin() + std::ptrdiff_t(at), TCardNode{Tree[parent].Level + 1, SearchEdit});
  SearchFiles.insert(SearchFiles.begin() + std::ptrdiff_t(at), file);
  const std::string code = SearchTypes[at - 1];
  SearchTypes.insert(SearchTypes.begin() + std::ptrdiff_t(at), code);
  if (!SaveSearchLists()) {
    // The tree shows what its files hold; the word stays in the search box
    // to be added again.
    PutBackSearchLists(before);
    return;
  }
  Notify(cvTree);
  CardTreeViewChange(int32_t(at));
}

void TCardComposer::SearchBTExecute(int32_t k) {
  CardTreeViewChange(FindCategoryNode(k));
  SearchADDActionExecute();
}

void TCardComposer::SearchDELActionExecute() {
  if (SelectedNode < 0 || size_t(SelectedNode) >= Tree.size()) return;
  Main.PlaySystemSound(0);
  AskedNode = SelectedNode;
  Main.AskYesNo(SJ("問い合わせ"), SJ("検索ワード削除"),
                SJ("検索ワード「 ") + Tree[size_t(AskedNode)].Text + SJ(" 」を削除しますか?"),
                fuDeleteSearchWord);
}

void TCardComposer::DeleteSearchWord() {
  Main.PlaySystemSound(1);
  const int32_t node = AskedNode;
  AskedNode = -1;
  if (node < 0 || size_t(node) >= Tree.size()) return;
  SearchFiles.resize(Tree.size());
  SearchTypes.resize(Tree.size());
  const SearchLists before = KeepSearchLists();
  // The node goes with any nodes below it, and so do their list entries.
  size_t end = size_t(node) + 1;
  while (end < Tree.size() && Tree[end].Level > Tree[size_t(node)].Level) ++end;
  const auto first = std::ptrdiff_t(node), last = std::ptrdiff_t(end);
  Tree.erase(Tree.begin() + first, Tree.begin() + last);
  SearchFiles.erase(SearchFiles.begin() + first, SearchFiles.begin() + last);
  SearchTypes.erase(SearchTypes.begin() + first, SearchTypes.begin() + last);
  if (SelectedNode >= node && SelectedNode < int32_t(end)) {
    SelectedNode = -1;
  } else if (SelectedNode >= int32_t(end)) {
    SelectedNode -= int32_t(end) - node;
  }
  // A word whose deletion cannot be saved stays in the tree, as in its files.
  if (!SaveSearchLists()) {
    PutBackSearchLists(before);
    return;
  }
  Notify(cvTree | cvTreeSelection);
}

TCardComposer::SearchLists TCardComposer::KeepSearchLists() const {
  return {Tree, SearchFiles, SearchTypes, SelectedNode};
}

void TCardComposer::PutBackSearchLists(const SearchLists& kept) {
  Tree = kept.tree;
  SearchFiles = kept.files;
  SearchTypes = kept.types;
  SelectedNode = kept.selected;
  Notify(cvTree | cvTreeSelection);
}

void TCardComposer::CardTreePopupMenuPopup() {
  if (Main.InfoOpen || SelectedNode < 0 || size_t(SelectedNode) >= Tree.size()) {
    SearchADDEnabled = SearchDELEnabled = false;
    return;
  }
  switch (Tree[size_t(SelectedNode)].Level) {
    case 0:
      SearchADDEnabled = SearchDELEnabled = false;
      break;
    case 1:
      SearchADDEnabled = true;
      SearchDELEnabled = false;
      break;
    case 2:
      SearchADDEnabled = false;
      SearchDELEnabled = true;
      break;
    default:
      break;
  }
}

bool TCardComposer::SearchPopupMenuPopup() const { return !Main.InfoOpen; }
