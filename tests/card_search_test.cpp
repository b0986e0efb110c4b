// Card searches: the search tree and its three files, result files and
// their cache rule, the matching rules, adding and deleting search words.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "authoring/card_composer.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "support/harness.h"
#include "support/killed_at_step.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class CardSearchTest : public ::testing::Test {
 protected:
  CardSearchTest() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
    Card(1, "<title>xABCx</title>\r\n<view>Harbour</view>\r\n");
    Card(2, Sj("<title>ａｂｃ</title>\r\n<feel>calm</feel>\r\n"));
    Card(3, "<view>Hill</view>\r\n<plot>\r\nthe abc plot\r\n</plot>\r\n");
    Card(4, Sj("<keyword>\r\n\r\n</keyword>\r\n<xtox>A to B</xtox>\r\n"));
    for (int n : {1, 2, 3, 4}) f.MesFlags[n] = 1;
  }
  void Card(int n, const std::string& text) {
    dir.Write("emotion/Brenic/" + std::to_string(n) + ".bnc", text);
  }
  fs::path Save(const std::string& name) { return dir.root / "emotion/save00" / name; }
  std::string Read(const std::string& name) {
    std::ifstream in(Save(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Runs a search of a fresh word under category k and returns its ids.
  std::vector<std::string> Search(int32_t code, const std::string& word) {
    c.RunSearch(code, "t.nbk", word);
    fs::remove(Save("t.nbk"));
    return c.ResultIds;
  }
  std::vector<std::string> TreeTexts() {
    std::vector<std::string> t;
    for (const auto& n : c.Tree) t.push_back(std::string(size_t(n.Level), '\t') + n.Text);
    return t;
  }
  TempGame dir;
  Game g{dir.AppDir()};
  TMainForm& f = g.form();
  TCardComposer c{f};
};

using Ids = std::vector<std::string>;

TEST_F(CardSearchTest, FieldCodesSearchTheirFields) {
  c.FormShow();
  const struct {
    int32_t code;
    const char* word;
    Ids ids;
  } cases[] = {
      {1, "abc", {"1"}},
      {1, "ＡＢＣ", {}},
      {1, "ａｂｃ", {"2"}},
      {1, "すべて", {"1", "2"}},
      {2, "h", {"1", "3"}},
      {3, "CALM", {"2"}},
      {4, "to", {"4"}},
      {5, "ABC", {"3"}},
      {6, "すべて", {"4"}},  // an empty line in the block counts
      {6, "x", {}},
      {0, "abc", {"1", "3"}},
      {0, "すべて", {"1", "2", "3", "4"}},
      {7, "すべて", {}},
      {-1, "すべて", {}},
  };
  for (const auto& t : cases) EXPECT_EQ(Search(t.code, Sj(t.word)), t.ids) << t.code << t.word;
}

TEST_F(CardSearchTest, ResultFilesCacheWhileTheCardCountStays) {
  c.FormShow();
  c.RunSearch(1, "r.nbk", "abc");
  EXPECT_EQ(Read("r.nbk"), "4\r\n1\r\n1\r\nabc\r\n1\r\nxABCx\r\nHarbour\r\n" + Sj("　") + "\r\n" +
                               Sj("　") + "\r\n");
  EXPECT_EQ(c.ResultRows.size(), 1u);
  EXPECT_EQ(c.FocusedResult, 0);

  // Same count: the stored results are shown whatever the word.
  c.RunSearch(1, "r.nbk", "zzz");
  EXPECT_EQ(c.ResultIds, Ids{"1"});
  // One more card in hand: searched again and rewritten, even with no hits.
  Card(5, "<title>abc five</title>\r\n");
  f.MesFlags[5] = 1;
  c.FormShow();
  c.RunSearch(1, "r.nbk", "zzz");
  EXPECT_TRUE(c.ResultIds.empty());
  EXPECT_EQ(c.FocusedResult, -1);
  EXPECT_EQ(Read("r.nbk"), "5\r\n0\r\n1\r\nzzz\r\n");
}

TEST_F(CardSearchTest, DamagedResultFilesAreStaleOrCutAtTheLastWholeRecord) {
  c.FormShow();
  const struct {
    std::string text;
    Ids ids;
    bool rewritten;
  } cases[] = {
      {"", {"1"}, true},
      {"x4\r\n", {"1"}, true},
      {"99999999999999999999999\r\n", {"1"}, true},
      {"4\r\n", {}, false},
      {"4\r\n1\r\n1\r\nabc\r\n9\r\nt\r\n", {}, false},
      {"4\r\n2\r\n1\r\nabc\r\n9\r\nt\r\nv\r\nf\r\nx\r\n8\r\nt", {"9"}, false},
      {"4 \r\n", {"1"}, true},
      {std::string("4\r\n\0garbage", 11), {}, false},  // a NUL byte ends the text
  };
  for (const auto& t : cases) {
    dir.Write("emotion/save00/d.nbk", t.text);
    c.RunSearch(1, "d.nbk", "abc");
    EXPECT_EQ(c.ResultIds, t.ids) << t.text;
    EXPECT_EQ(Read("d.nbk") != t.text, t.rewritten) << t.text;
  }
}

TEST_F(CardSearchTest, AMissingCardIsReportedOncePerSearch) {
  c.FormShow();
  fs::remove(dir.root / "emotion/Brenic/2.bnc");
  c.RunSearch(0, "m.nbk", Sj("すべて"));
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  // The box names the card as a Linux path.
  EXPECT_EQ(g.presenter.boxes[0].text,
            "not" + plat::Utf8ToSjis((dir.root / "emotion/Brenic/2.bnc").string()));
  EXPECT_EQ(c.ResultIds, (Ids{"1", "3", "4"}));
}

TEST_F(CardSearchTest, AScriptThatCannotBeWrittenIsNamedAsALinuxPath) {
  fs::create_directories(dir.root / "emotion/u1_BrenX.xml");
  c.MainCard = "1";
  EXPECT_FALSE(c.GenerateScripts());
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  // The second line tells what to do, as the composer stays open.
  EXPECT_EQ(g.presenter.boxes[0].text,
            Sj("スクリプトを書き込めませんでした : ") +
                plat::Utf8ToSjis((dir.root / "emotion/u1_BrenX.xml").string()) + "\n" +
                Sj("空きを作るか書き込めるようにしてから、もう一度「決定」を押してください."));
}

TEST_F(CardSearchTest, ShowingLoadsTheTreeAndListsEachFromItsFileOrDefault) {
  c.FormShow();
  EXPECT_EQ(c.Tree.size(), 10u);
  EXPECT_EQ(c.SearchFiles[2], "nbAll.nbk");
  EXPECT_EQ(c.SearchTypes[0], "");
  EXPECT_EQ(c.SearchTypes[9], "4");
  EXPECT_EQ(c.SelectedNode, 0);

  // Only the list file given: the tree keeps its nodes, types their defaults.
  dir.Write("emotion/save00/SearchFileList.txt", "a\r\nb\r\n");
  c.FormShow();
  EXPECT_EQ(c.Tree.size(), 10u);
  // Padded to the tree; entries that are no result file names get fresh
  // ones.
  EXPECT_EQ(c.SearchFiles.size(), 10u);
  EXPECT_EQ(c.SearchFiles[2].substr(0, 2), "nb");
  EXPECT_EQ(c.SearchFiles[0].substr(0, 2), "nb");
  EXPECT_EQ(c.SearchTypes[3], "1");

  // A damaged tree: indents deeper than one level below the line before,
  // blanks as indents, an indented first line.
  dir.Write("emotion/save00/SearchFileTree.txt", "\t\tRoot\r\n\t\t\tDeep\r\n \tWord\r\nTop\r\n");
  c.FormShow();
  EXPECT_EQ(TreeTexts(), (Ids{"Root", "\tDeep", "\t\tWord", "Top"}));
  EXPECT_EQ(c.SearchFiles.size(), 4u);
  EXPECT_EQ(c.SearchTypes.size(), 4u);
}

// Search files cut short to nothing, to empty lines or to zeros count as
// missing: the composer shows its built-in tree, whose words search their
// fields and take new words, where it showed no tree at all and no card
// could be found or chosen.
TEST_F(CardSearchTest, SearchFilesWithoutALineCountAsMissing) {
  const std::string damaged[] = {"", "\r\n\r\n", std::string(64, '\0')};
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    for (const char* name : {"SearchFileTree.txt", "SearchFileList.txt", "SearchFileType.txt"})
      dir.Write(std::string("emotion/save00/") + name, bytes);
    TCardComposer fresh{f};
    fresh.FormShow();
    ASSERT_EQ(fresh.Tree.size(), 10u);
    EXPECT_EQ(fresh.Tree[2].Text, Sj("すべて"));
    EXPECT_EQ(fresh.SearchFiles[2], "nbAll.nbk");
    EXPECT_EQ(fresh.SearchTypes[2], "0");
    fresh.CardTreeViewChange(2);
    EXPECT_EQ(fresh.ResultIds, (Ids{"1", "2", "3", "4"}));
    fresh.SearchEdit = "abc";
    fresh.SearchBTExecute(2);
    ASSERT_EQ(fresh.Tree.size(), 11u);
    EXPECT_EQ(fresh.ResultIds, (Ids{"1"}));
    EXPECT_NE(Read("SearchFileTree.txt").find("\t\tabc\r\n"), std::string::npos);
  }
  f.CardComposer = &c;
}

TEST_F(CardSearchTest, ListEntriesThatAreNoPlainResultFileNamesAreRepaired) {
  // The tree's word "Wren" (node 4) names its result file by each entry.
  const char* const damaged[] = {
      "../../../escaped.nbk", "..\\..\\escaped.nbk", "/tmp/escaped.nbk", "sub/escaped.nbk",
      "escaped .nbk",         "escaped.txt",       ".nbk",             "",
  };
  for (const char* entry : damaged) {
    dir.Write("emotion/save00/SearchFileList.txt",
              std::string("000.nbk\r\n100.nbk\r\nnbAll.nbk\r\n200.nbk\r\n") + entry + "\r\n300.nbk\r\n"
              "400.nbk\r\n500.nbk\r\n600.nbk\r\n700.nbk\r\n");
    c.FormShow();
    const std::string repaired = c.SearchFiles[4];
    EXPECT_EQ(repaired.substr(0, 2), "nb") << entry;
    EXPECT_EQ(repaired.find_first_of("/\\ ."), repaired.size() - 4) << entry;
    EXPECT_EQ(c.SearchFiles[3], "200.nbk");
    c.CardTreeViewChange(4);
    EXPECT_TRUE(fs::exists(Save(repaired))) << entry;
    // The next save of the lists writes the repair.
    c.SaveSearchLists();
    EXPECT_NE(Read("SearchFileList.txt").find("200.nbk\r\n" + repaired + "\r\n300.nbk"),
              std::string::npos)
        << entry;
  }
  // Nothing was written beside or above the save folder.
  for (const fs::path& p : fs::recursive_directory_iterator(dir.root))
    EXPECT_EQ(p.filename().string().find("escaped"), std::string::npos) << p;
  EXPECT_FALSE(fs::exists(dir.root.parent_path() / "escaped.nbk"));
  EXPECT_FALSE(fs::exists("/tmp/escaped.nbk"));
  // A search handed such a name runs but caches nothing.
  c.RunSearch(1, "../x.nbk", "abc");
  EXPECT_EQ(c.ResultIds, Ids{"1"});
  EXPECT_FALSE(fs::exists(dir.root / "emotion/x.nbk"));
}

TEST_F(CardSearchTest, LineBreaksInAWordBecomeBlanks) {
  c.FormShow();
  c.SearchEdit = "ab\r\ncd\nef\rgh\r\n";
  c.SearchBTExecute(2);
  EXPECT_EQ(c.SearchEdit, "ab cd ef gh");
  EXPECT_EQ(c.Tree[5].Text, "ab cd ef gh");
  c.SearchEdit = "xyz";
  c.SearchBTExecute(3);
  // One line per node in all three files, so every word keeps its own
  // result file and code after a reload.
  const auto files = c.SearchFiles;
  c.FormShow();
  EXPECT_EQ(c.Tree.size(), 12u);
  EXPECT_EQ(c.SearchFiles, files);
  EXPECT_EQ(c.Tree[7].Text, "xyz");
  EXPECT_EQ(c.SearchTypes[7], "2");
}

TEST_F(CardSearchTest, AddingAWordSavesTheTreeAndRunsItsSearch) {
  c.FormShow();
  c.SearchEdit = "  <abc>\t";
  c.SearchBTExecute(2);  // タイトル
  EXPECT_EQ(c.SearchEdit, Sj("＜abc＞"));
  ASSERT_EQ(c.Tree.size(), 11u);
  EXPECT_EQ(c.SelectedNode, 5);  // after タイトル's last word
  EXPECT_EQ(c.Tree[5].Level, 2);
  EXPECT_EQ(c.Tree[5].Text, Sj("＜abc＞"));
  EXPECT_EQ(c.SearchTypes[5], "1");
  const std::string file = c.SearchFiles[5];
  EXPECT_EQ(file.substr(0, 2), "nb");
  EXPECT_EQ(file.size(), std::string("nb20030501093005.nbk").size());
  EXPECT_TRUE(fs::exists(Save(file)));
  const std::string tree = Read("SearchFileTree.txt");
  EXPECT_NE(tree.find("\t\t" + Sj("＜abc＞") + "\r\n\t" + Sj("シーン") + "\r\n"),
            std::string::npos);
  EXPECT_EQ(Read("SearchFileType.txt"), "\r\n0\r\n0\r\n1\r\n1\r\n1\r\n2\r\n5\r\n6\r\n3\r\n4\r\n");

  // A second word in the same second gets its own result file.
  c.SearchEdit = "xyz";
  c.SearchBTExecute(2);
  EXPECT_EQ(c.Tree[6].Text, "xyz");
  EXPECT_NE(c.SearchFiles[6], file);

  // Reloading gives the same tree and lists.
  const auto tree1 = TreeTexts();
  const auto files1 = c.SearchFiles;
  c.FormShow();
  EXPECT_EQ(TreeTexts(), tree1);
  EXPECT_EQ(c.SearchFiles, files1);
}

TEST_F(CardSearchTest, AnEmptyWordOnlyShowsTheMessage) {
  c.FormShow();
  c.SearchEdit = " \t ";
  c.SearchBTExecute(1);
  EXPECT_EQ(f.InfoOpen, 1);
  EXPECT_EQ(g.presenter.info.text, Sj("検索単語が空白です."));
  EXPECT_EQ(g.presenter.info.caption, Sj("検索単語"));
  EXPECT_EQ(c.Tree.size(), 10u);
  EXPECT_FALSE(fs::exists(Save("SearchFileTree.txt")));
}

TEST_F(CardSearchTest, DeletingAWordAsksFirstAndKeepsItsResultFile) {
  c.FormShow();
  c.RunSearch(0, "nbWren.nbk", "Wren");
  c.CardTreeViewChange(4);  // Wren
  c.CardTreePopupMenuPopup();
  EXPECT_FALSE(c.SearchADDEnabled);
  ASSERT_TRUE(c.SearchDELEnabled);
  c.SearchDELActionExecute();
  EXPECT_EQ(g.presenter.info.kind, InfoKind::Question);
  EXPECT_EQ(g.presenter.info.heading, Sj("検索ワード削除"));
  EXPECT_EQ(g.presenter.info.text, Sj("検索ワード「 Wren 」を削除しますか?"));
  // While the question is open the composer ignores events.
  EXPECT_FALSE(c.CardTreeViewChange(2));
  c.CardTreePopupMenuPopup();
  EXPECT_FALSE(c.SearchADDEnabled || c.SearchDELEnabled);
  EXPECT_FALSE(c.SearchPopupMenuPopup());

  f.InfoYesClick();
  f.InfoFormClose();
  EXPECT_EQ(f.InfoOpen, 0);
  ASSERT_EQ(c.Tree.size(), 9u);
  EXPECT_EQ(c.Tree[4].Text, Sj("シーン"));
  EXPECT_EQ(c.SearchFiles[4], "300.nbk");
  EXPECT_EQ(c.SearchTypes.size(), 9u);
  EXPECT_TRUE(fs::exists(Save("nbWren.nbk")));
  EXPECT_EQ(Read("SearchFileList.txt"),
            "000.nbk\r\n100.nbk\r\nnbAll.nbk\r\n200.nbk\r\n300.nbk\r\n400.nbk\r\n500.nbk\r\n"
            "600.nbk\r\n700.nbk\r\n");
}

TEST_F(CardSearchTest, PopupItemsFollowTheSelectedLevel) {
  c.FormShow();
  const struct {
    int32_t node;
    bool add, del;
  } cases[] = {{-1, false, false}, {0, false, false}, {1, true, false}, {2, false, true}};
  for (const auto& t : cases) {
    c.CardTreeViewChange(t.node);
    c.CardTreePopupMenuPopup();
    EXPECT_EQ(c.SearchADDEnabled, t.add) << t.node;
    EXPECT_EQ(c.SearchDELEnabled, t.del) << t.node;
  }
  // A deeper node leaves both as they were.
  c.Tree.insert(c.Tree.begin() + 3, TCardNode{3, "deep"});
  c.CardTreeViewChange(3);
  c.CardTreePopupMenuPopup();
  EXPECT_FALSE(c.SearchADDEnabled);
  EXPECT_TRUE(c.SearchDELEnabled);
  EXPECT_TRUE(c.SearchPopupMenuPopup());
}

TEST_F(CardSearchTest, CategoriesAreFoundByPosition) {
  c.FormShow();
  EXPECT_EQ(c.FindCategoryNode(1), 1);
  EXPECT_EQ(c.FindCategoryNode(2), 3);
  EXPECT_EQ(c.FindCategoryNode(7), 9);
  EXPECT_EQ(c.FindCategoryNode(8), 0);
}

TEST_F(CardSearchTest, SelectingAWordNodeRunsItsSearchWithItsCode) {
  c.FormShow();
  c.CardTreeViewChange(4);  // Wren under タイトル, file nbWren.nbk
  EXPECT_EQ(Read("nbWren.nbk"), "4\r\n0\r\n1\r\nWren\r\n");
  c.CardTreeViewChange(2);  // すべて under すべての項目
  EXPECT_EQ(c.ResultIds, (Ids{"1", "2", "3", "4"}));
  // A category node runs no search; the results stay.
  c.CardTreeViewChange(3);
  EXPECT_EQ(c.ResultIds.size(), 4u);
  // A damaged code matches nothing.
  c.SearchTypes[2] = "x";
  fs::remove(Save("nbAll.nbk"));
  c.CardTreeViewChange(2);
  EXPECT_TRUE(c.ResultIds.empty());
}

// The three search files change together: a word added while one of them
// cannot be written is reported and leaves all three as they were, so after
// the next showing every word still has its own result file and code.
class SearchListWriteTest : public CardSearchTest {
 protected:
  SearchListWriteTest() {
    c.FormShow();
    c.SearchEdit = "first";
    c.SearchBTExecute(2);
    for (const char* name : kFiles) before[name] = Read(name);
  }
  void TearDown() override { plat::SetFileFaultHook(nullptr); }
  static constexpr const char* kFiles[] = {"SearchFileTree.txt", "SearchFileList.txt",
                                           "SearchFileType.txt"};
  static bool IsListFile(const std::string& native) {
    const std::string name = fs::path(native).filename().string();
    for (const char* f : kFiles)
      if (name == f) return true;
    return false;
  }
  std::map<std::string, std::string> ListFiles() {
    std::map<std::string, std::string> m;
    for (const char* name : kFiles) m[name] = fs::is_regular_file(Save(name)) ? Read(name) : "/";
    return m;
  }
  void PutBack() {
    for (const auto& [name, bytes] : before) dir.Write("emotion/save00/" + name, bytes);
  }
  // Adds a word under タイトル, in the middle of the tree.
  void AddWord() {
    c.FormShow();
    c.SearchEdit = "second";
    c.SearchBTExecute(2);
  }
  // The tree as its files held it before, both as the window shows it now
  // and at the next showing.
  void ExpectTreeAsBefore() {
    for (const char* when : {"now", "at the next showing"}) {
      SCOPED_TRACE(when);
      ASSERT_EQ(c.Tree.size(), 11u);
      EXPECT_EQ(c.Tree[5].Text, "first");
      EXPECT_EQ(c.Tree[6].Text, Sj("シーン"));
      ASSERT_EQ(c.SearchFiles.size(), 11u);
      EXPECT_EQ(c.SearchFiles[6], "300.nbk");
      ASSERT_EQ(c.SearchTypes.size(), 11u);
      EXPECT_EQ(c.SearchTypes[6], "2");
      c.FormShow();
    }
  }
  std::map<std::string, std::string> before;
};

TEST_F(SearchListWriteTest, AFailingStepIsReportedAndKeepsAllThreeFiles) {
  std::vector<std::pair<plat::FileStep, std::string>> steps;
  plat::SetFileFaultHook([&](plat::FileStep step, const std::string& file) {
    if (IsListFile(file)) steps.push_back({step, fs::path(file).filename().string()});
    return false;
  });
  AddWord();
  plat::SetFileFaultHook(nullptr);
  ASSERT_TRUE(g.presenter.boxes.empty());
  ASSERT_GE(steps.size(), 6u);
  for (size_t n = 0; n < steps.size(); ++n) {
    // The removal of the marks comes after the change stands.
    if (steps[n].first == plat::FileStep::Remove) continue;
    SCOPED_TRACE(testing::Message() << "step " << n << " of " << steps[n].second);
    PutBack();
    g.presenter.boxes.clear();
    size_t seen = 0;
    plat::SetFileFaultHook(
        [&](plat::FileStep, const std::string& file) { return IsListFile(file) && seen++ == n; });
    AddWord();
    plat::SetFileFaultHook(nullptr);
    ASSERT_EQ(g.presenter.boxes.size(), 1u);
    EXPECT_EQ(g.presenter.boxes[0].text,
              Sj("ファイルの書き込みに失敗しました.") + "\n\r" +
                  plat::Utf8ToSjis(Save(steps[n].second).string()));
    EXPECT_EQ(ListFiles(), before);
    // The word waits in the search box to be added again.
    EXPECT_EQ(c.SearchEdit, "second");
    ExpectTreeAsBefore();
  }
  // A folder where a file should go: the same.
  PutBack();
  g.presenter.boxes.clear();
  fs::remove(Save("SearchFileList.txt"));
  fs::create_directory(Save("SearchFileList.txt"));
  AddWord();
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_EQ(Read("SearchFileTree.txt"), before["SearchFileTree.txt"]);
  EXPECT_EQ(Read("SearchFileType.txt"), before["SearchFileType.txt"]);
}

TEST_F(SearchListWriteTest, AWordWhoseDeletionCannotBeSavedStaysInTheTree) {
  c.FormShow();
  c.CardTreeViewChange(5);  // first
  c.SearchDELActionExecute();
  plat::SetFileFaultHook([](plat::FileStep, const std::string& file) { return IsListFile(file); });
  f.InfoYesClick();
  f.InfoFormClose();
  plat::SetFileFaultHook(nullptr);
  ASSERT_EQ(g.presenter.boxes.size(), 1u);
  EXPECT_EQ(ListFiles(), before);
  EXPECT_EQ(c.SelectedNode, 5);
  ExpectTreeAsBefore();
}

TEST_F(SearchListWriteTest, AProgramKilledWhileSavingLeavesTheOldOrTheNewLists) {
  std::map<std::string, std::string> after;
  bool sawOld = false;
  for (size_t n = 0;; ++n) {
    SCOPED_TRACE(testing::Message() << "killed at step " << n);
    PutBack();
    const int status = testing_support::RunKilledBeforeStep(
        n, [&] { return AddWord(), 0; }, IsListFile);
    ASSERT_GE(status, 0);
    const bool finished = status == 0;
    // The next showing settles what the killed program left.
    c.FormShow();
    for (const auto& e : fs::directory_iterator(Save("")))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    if (ListFiles() == before) {
      sawOld = true;
      ExpectTreeAsBefore();
    } else {
      ASSERT_EQ(c.Tree.size(), 12u);
      EXPECT_EQ(c.Tree[6].Text, "second");
      EXPECT_EQ(c.Tree[7].Text, Sj("シーン"));
      EXPECT_EQ(c.SearchFiles[7], "300.nbk");
      EXPECT_EQ(c.SearchTypes[6], "1");
      EXPECT_EQ(c.SearchTypes[7], "2");
      if (finished) after = ListFiles();
    }
    if (finished) break;
    ASSERT_EQ(status, testing_support::KilledStatus);
    ASSERT_LT(n, 100u);
  }
  EXPECT_TRUE(sawOld);
}

}  // namespace
