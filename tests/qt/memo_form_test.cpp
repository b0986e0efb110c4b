// The memo editor window: notes files at start and end, the game's
// hand-offs, its inserts, and search and replace through its dialogs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QPushButton>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QCheckBox>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <functional>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <optional>
#include <sstream>

#include "authoring/memo_search.h"
#include "authoring/memo_text.h"
#include "authoring/qt/search_dialogs.h"
#include "authoring/qt/tree_memo.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "player/qt/forms.h"
#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"
#include "support/qt_typing.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::App;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The box of notes that could not be kept at the end, which names the file
// they were kept in instead.
std::string NotKept(const fs::path& aside) {
  return Sj("エラー : Memo.txt の保存に失敗しました.\n\rメモは次のファイルに残しました :\n\r") +
         plat::SjisPathFromNative(aside.string()) + Sj("\n\rもう一度保存しますか?");
}

// The files in a folder.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
  return files;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

class MemoFormTest : public ::testing::Test {
 protected:
  // Notes kept aside go to the home folder: a folder of the test's own.
  MemoFormTest() {
    App();
    if (const char* h = std::getenv("HOME")) savedHome = h;
    fs::create_directories(Home());
    setenv("HOME", Home().c_str(), 1);
  }
  ~MemoFormTest() override {
    if (savedHome) {
      setenv("HOME", savedHome->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  fs::path Home() const { return dir.root / "home"; }
  fs::path SaveFolder() const { return dir.root / "emotion" / "save00"; }
  std::string SaveDir() const { return plat::Utf8ToSjis(SaveFolder().string()) + "\\"; }
  // The notes as lines, for a form with the given text.
  std::unique_ptr<TTrMemoForm> FormWith(const std::vector<std::string>& lines) {
    auto form = std::make_unique<TTrMemoForm>(nullptr, SaveDir());
    form->EnsureBuilt();
    form->Editor->SetLines(lines);
    return form;
  }
  // Shows the form in front with the keys; false when the window system
  // does not make it active.
  static bool ShowActive(TTrMemoForm& form) {
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
  }
  TempGame dir;
  std::optional<std::string> savedHome;
};

TEST_F(MemoFormTest, FirstRunKeepsTheSampleAndEachRunBacksUpTheNotes) {
  fs::remove_all(SaveFolder());
  {
    TTrMemoForm form(nullptr, SaveDir());
    form.EnsureBuilt();
    EXPECT_EQ(form.Editor->Lines(), memo::SampleMemo());
    EXPECT_EQ(ReadFile(SaveFolder() / "Memo.old"), Joined(memo::SampleMemo()));
    EXPECT_FALSE(fs::exists(SaveFolder() / "Memo.txt"));
    ASSERT_EQ(form.ListBox->count(), 1);
    EXPECT_EQ(form.ListBox->item(0)->text(), QString("1 tree Memo"));
    EXPECT_TRUE(form.StatusText().startsWith(QString::fromUtf8("文章再読込 [Ctrl+R]")));
    form.Editor->SetLines({Sj("<h2>一日目</h2>"), "notes"});
  }
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.txt"), Sj("<h2>一日目</h2>\r\nnotes\r\n"));
  {
    TTrMemoForm form(nullptr, SaveDir());
    form.EnsureBuilt();
    EXPECT_EQ(form.Editor->Lines(), (std::vector<std::string>{Sj("<h2>一日目</h2>"), "notes"}));
    EXPECT_EQ(ReadFile(SaveFolder() / "Memo.old"), Sj("<h2>一日目</h2>\r\nnotes\r\n"));
    form.Editor->SetLines({"second run"});
  }
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.txt"), "second run\r\n");
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.old"), Sj("<h2>一日目</h2>\r\nnotes\r\n"));
}

TEST_F(MemoFormTest, TheNotesAreKeptWhenTheProgramEndsThroughExit) {
  // As when the toolkit ends the program because its display went away:
  // exit() without the windows' shutdown.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TrMemoForm = new TTrMemoForm(nullptr, SaveDir());
    TrMemoForm->AppendText("typed");
    std::exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.txt"), Joined(memo::SampleMemo()) + "typed\r\n");
}

// Temporary files of the notes and the search settings that a killed
// program left go when the next run reads the notes.
TEST_F(MemoFormTest, TemporaryFilesAKilledProgramLeftGo) {
  dir.Write("emotion/save00/Memo.txt", "mine\r\n");
  for (const char* junk : {".Memo.txt.AbC123", ".Memo.old.q1W2e3", ".memo.ini.Zz9999",
                           ".search.lst.aaaaaa", ".replace.lst.BBBBBB"})
    dir.Write(std::string("emotion/save00/") + junk, "half");
  dir.Write("emotion/save00/.notes.txt.AbC123", "not ours");
  {
    TTrMemoForm form(nullptr, SaveDir());
    form.EnsureBuilt();
    EXPECT_EQ(form.Editor->Lines(), std::vector<std::string>{"mine"});
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(SaveFolder())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".notes.txt.AbC123", "Memo.old", "Memo.txt"}));
}

// When the toolkit ends the program with exit() (its display went away),
// writes that fail are told on the error output, as nobody can answer a box.
TEST_F(MemoFormTest, WritesFailingAsTheProgramEndsThroughExitAreReportedOnTheErrorOutput) {
  dir.CopySystemAssets();
  dir.Write("emotion/Start.ybk", "#START\r\n");
  dir.Write("emotion/save00/Memo.txt", "mine\r\n");
  const fs::path err = dir.root / "stderr.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!std::freopen(err.c_str(), "w", stderr)) _exit(2);
    auto* window = new MainWindow(dir.AppDir());
    TrMemoForm = new TTrMemoForm(window);
    TrMemoForm->AppendText("typed");
    // Every write fails, as on a full disk.
    plat::SetFileFaultHook(
        [](plat::FileStep step, const std::string&) { return step == plat::FileStep::Write; });
    std::exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = ReadFile(err);
  for (const std::string& line :
       {(SaveFolder() / "Memo.txt").string() + " could not be written",
        std::string("エラー : MesFlag.mfg の保存に失敗しました."),
        std::string("エラー : Game.ini の保存に失敗しました.")})
    EXPECT_NE(text.find("tessarin: " + line + "\n"), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.txt"), "mine\r\n");
}

TEST_F(MemoFormTest, UnreadableNotesAreNeitherBackedUpOverNorReplaced) {
  dir.Write("emotion/save00/Memo.old", "old notes\r\n");
  fs::create_directories(SaveFolder() / "Memo.txt");
  { TTrMemoForm form(nullptr, SaveDir()); }
  EXPECT_TRUE(fs::is_directory(SaveFolder() / "Memo.txt"));
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.old"), "old notes\r\n");
}

// Notes of the run that cannot be kept in Memo.txt are not lost with the
// report: they go to a file of their own in the home folder, which the
// report names.
TEST_F(MemoFormTest, NotesThatCannotBeKeptAtTheEndAreReported) {
  Game g{dir.AppDir()};
  // The user does not ask to try again.
  g.presenter.answer = false;
  const struct {
    const char* what;
    bool unreadable, writeFails, edited, reported;
  } cases[] = {
      {"kept", false, false, true, false},
      {"the write fails", false, true, true, true},
      {"the write fails, untouched", false, true, false, false},
      {"unreadable notes, edited", true, false, true, true},
      {"unreadable notes, untouched", true, false, false, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(SaveFolder());
    fs::create_directories(SaveFolder());
    fs::remove_all(Home());
    fs::create_directories(Home());
    if (c.unreadable) fs::create_directories(SaveFolder() / "Memo.txt");
    g.presenter.boxes.clear();
    {
      TTrMemoForm form(nullptr, SaveDir());
      if (c.edited) form.AppendText("typed");
      if (c.writeFails) {
        plat::SetFileFaultHook([](plat::FileStep step, const std::string& file) {
          return step == plat::FileStep::Rename && fs::path(file).filename() == "Memo.txt";
        });
      }
    }
    plat::SetFileFaultHook(nullptr);
    const std::vector<fs::path> aside = FilesIn(Home());
    if (c.reported) {
      ASSERT_EQ(aside.size(), 1u) << c.what;
      EXPECT_EQ(aside[0].filename().string().rfind("Memo-", 0), 0u) << c.what;
      EXPECT_EQ(ReadFile(aside[0]), Joined(memo::SampleMemo()) + "typed\r\n") << c.what;
      ASSERT_EQ(g.presenter.boxes.size(), 1u) << c.what;
      EXPECT_EQ(g.presenter.boxes[0].text, NotKept(aside[0])) << c.what;
      EXPECT_EQ(g.presenter.boxes[0].kind, IPresenter::BoxKind::Warning) << c.what;
      EXPECT_EQ(g.presenter.boxes[0].buttons, IPresenter::BoxButtons::YesNo) << c.what;
    } else {
      EXPECT_TRUE(aside.empty()) << c.what;
      EXPECT_TRUE(g.presenter.boxes.empty()) << c.what;
    }
  }
}

// The box at the end asks whether to write the notes again: the user makes
// room on the full disk, or moves the unreadable Memo.txt away, answers Yes
// and the notes of the run are kept.
TEST_F(MemoFormTest, NotesThatCannotBeKeptAreWrittenAgainWhenTheUserAsks) {
  Game g{dir.AppDir()};
  const struct {
    const char* what;
    bool unreadable;
  } cases[] = {{"the disk is full", false}, {"Memo.txt cannot be read", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(SaveFolder());
    fs::create_directories(SaveFolder());
    if (c.unreadable) fs::create_directories(SaveFolder() / "Memo.txt");
    g.presenter.boxes.clear();
    bool full = !c.unreadable;
    plat::SetFileFaultHook([&full](plat::FileStep step, const std::string& file) {
      return full && step == plat::FileStep::Write && fs::path(file).filename() == "Memo.txt";
    });
    g.presenter.answer = true;
    int asked = 0;
    std::vector<fs::path> aside;
    g.presenter.onBox = [&] {
      aside = FilesIn(Home());
      // The first time the user only answers; then makes it writable.
      if (++asked < 2) return;
      full = false;
      fs::remove_all(SaveFolder() / "Memo.txt");
    };
    {
      TTrMemoForm form(nullptr, SaveDir());
      form.AppendText("typed");
    }
    plat::SetFileFaultHook(nullptr);
    g.presenter.onBox = nullptr;
    EXPECT_EQ(g.presenter.boxes.size(), 2u);
    ASSERT_EQ(aside.size(), 1u);
    for (const auto& box : g.presenter.boxes) EXPECT_EQ(box.text, NotKept(aside[0]));
    EXPECT_EQ(ReadFile(SaveFolder() / "Memo.txt"), Joined(memo::SampleMemo()) + "typed\r\n");
    // Kept in Memo.txt at last, the notes need no copy aside.
    EXPECT_TRUE(FilesIn(Home()).empty());
  }
}

TEST_F(MemoFormTest, NotesAreReadAndClosedByteForByteWhateverTheyHold) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"NUL", std::string("a\0b\r\n\0\r\n", 7), {std::string("a\0b", 3), std::string(1, '\0')}},
      {"bad lead bytes", "\x81\r\n\xFF\xFD\x80\x83\x0A\x83", {"\x81", "\xFF\xFD\x80\x83", "\x83"}},
      {"one empty line", "\r\n", {""}},
      {"LF breaks and no final break", "a\nb", {"a", "b"}},
  };
  const fs::path txt = SaveFolder() / "Memo.txt", old = SaveFolder() / "Memo.old";
  for (const auto& c : cases) {
    dir.Write("emotion/save00/Memo.txt", c.bytes);
    fs::remove(old);
    const auto written = fs::last_write_time(txt);
    {
      TTrMemoForm form(nullptr, SaveDir());
      form.EnsureBuilt();
      EXPECT_EQ(form.Editor->Lines(), c.lines) << c.what;
      EXPECT_EQ(ReadFile(old), c.bytes) << c.what;
    }
    EXPECT_EQ(ReadFile(txt), c.bytes) << c.what;
    EXPECT_EQ(fs::last_write_time(txt), written) << c.what << ": not rewritten";
    // An edit keeps every byte the user did not touch.
    {
      TTrMemoForm form(nullptr, SaveDir());
      form.EnsureBuilt();
      form.Editor->SetCaretOffset(0);
      form.Editor->InsertTyped("z");
    }
    EXPECT_EQ(ReadFile(txt), "z" + c.bytes) << c.what;
    EXPECT_EQ(ReadFile(old), c.bytes) << c.what;
  }
}

// Notes another editor wrote with LF breaks get LF breaks from every way
// the memo editor adds lines, so the file keeps one kind.
TEST_F(MemoFormTest, NotesWithLfBreaksKeepThemThroughEveryInsert) {
  dir.Write("emotion/save00/Memo.txt", "top\nPlot\nend\n");
  {
    TTrMemoForm form(nullptr, SaveDir());
    form.EnsureBuilt();
    // Enter at the end of the first line.
    form.Editor->SetCaretOffset(3);
    QTest::keyClick(form.Editor, Qt::Key_Return);
    QTest::keyClicks(form.Editor, "typed");
    // A whole line with its break made a heading keeps every letter.
    const size_t plot = form.Editor->Text().find("Plot");
    form.Editor->SetSelection(plot, plot + 5);
    form.MakeHeading(3);
    // A paste, a quote of the game text, a date stamp on its own line and
    // a scene's block at the end.
    form.Editor->SetCaretOffset(0);
    QApplication::clipboard()->setText(QStringLiteral("p1\r\np2\n"));
    form.Editor->Paste();
    form.SetMemoLines({"said"});
    form.Memo->selectAll();
    form.Quote(2);
    form.AppendText("\r\n<note>\r\nabc\r\n</note>");
  }
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.txt"),
            "p1\np2\ntop\ntyped\n<h3>Plot</h3>\nend\n<quote>\nsaid\n</quote>\n\n<note>\nabc\n</note>\n");
}

TEST_F(MemoFormTest, CharactersShiftJisCannotHoldAreRefusedWithAWord) {
  auto form = FormWith({"ab"});
  const QString word = QString::fromUtf8("メモに書けない文字");
  form->Editor->SetCaretOffset(1);
  form->Editor->InsertTyped(QString::fromUtf8("x\xF0\x9F\x98\x80y\xE2\x82\xAC"));  // 😀, €
  EXPECT_EQ(form->Editor->Text(), "axyb\r\n");
  EXPECT_TRUE(form->StatusText().contains(word));
  EXPECT_TRUE(form->StatusText().endsWith(QString::fromUtf8("\xF0\x9F\x98\x80\xE2\x82\xAC")));
  // A typed key and a paste take the same way.
  form->SetStatus(QString());
  QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xED\x95\x9C"));  // 한
  QApplication::sendEvent(form->Editor, &key);
  EXPECT_EQ(form->Editor->Text(), "axyb\r\n");
  EXPECT_TRUE(form->StatusText().contains(word));
  QApplication::clipboard()->setText(QString::fromUtf8("p\n\xED\x95\x9Cq\xE3\x81\x82"));
  form->Editor->Paste();
  EXPECT_EQ(form->Editor->Text(), Sj("axyp\r\nqあb\r\n"));
}

TEST_F(MemoFormTest, TheGameHandsItsTextsToTheOpenEditor) {
  dir.CopySystemAssets();
  dir.Write("emotion/Start.ybk", "#START\r\n");
  dir.Write("emotion/save00/Memo.txt", "mine\r\n");
  MainWindow window(dir.AppDir());
  TrMemoForm = new TTrMemoForm(&window);
  TMainForm& f = window.Form();
  f.TextLog = {"one", Sj("二"), "three"};

  f.acTextViewExecute();
  EXPECT_EQ(f.TrMemoOpen, 1);
  EXPECT_TRUE(TrMemoForm->isVisible());
  EXPECT_EQ(TrMemoForm->Memo->toPlainText(), QString::fromUtf8("one\n二\nthree"));
  EXPECT_EQ(TrMemoForm->Editor->Lines(),
            (std::vector<std::string>{"mine", "<quote>", "one", Sj("二"), "three", "</quote>"}));
  EXPECT_EQ(TrMemoForm->QuoteOnOpen, 1);
  TrMemoForm->FormActivate();
  EXPECT_EQ(TrMemoForm->QuoteOnOpen, 0);

  // Another opening while it is open does nothing.
  f.acTextEditExecute();
  EXPECT_EQ(TrMemoForm->Editor->Lines().size(), 6u);

  f.AppendMemoBlock("note", "abc");
  const auto lines = TrMemoForm->Editor->Lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()),
            (std::vector<std::string>{"", "<note>", "abc", "</note>"}));

  TrMemoForm->close();
  EXPECT_EQ(f.TrMemoOpen, 0);
  EXPECT_FALSE(TrMemoForm->isVisible());
  EXPECT_TRUE(TrMemoForm->StatusText().isEmpty());
  // Program end writes the notes.
  delete TrMemoForm;
  EXPECT_EQ(TrMemoForm, nullptr);
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.txt"), Joined(lines));
  window.Destroy();
}

// The game-text pane shows the newest texts with its caret after them at
// every opening and reload, however far back the reader scrolled before.
TEST_F(MemoFormTest, TheGameTextPaneOpensAtTheNewestText) {
  dir.CopySystemAssets();
  dir.Write("emotion/Start.ybk", "#START\r\n");
  MainWindow window(dir.AppDir());
  CreateForms(&window);
  TMainForm& f = window.Form();
  f.Running = 0;
  window.show();
  f.TextLog.clear();
  for (int i = 1; i <= 30; ++i) f.AddTextLog(Sj("読んだ文 ") + std::to_string(i));
  const struct {
    const char* way;
    std::function<void()> hand;
  } ways[] = {
      {"first opening", [&] { f.acTextEditExecute(); }},
      {"later opening",
       [&] {
         TrMemoForm->close();
         f.acTextEditExecute();
       }},
      {"reload", [&] { TrMemoForm->acMemoReload->trigger(); }},
  };
  int n = 30;
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    f.AddTextLog(Sj("読んだ文 ") + std::to_string(++n));
    if (TrMemoForm->Built()) TrMemoForm->Memo->verticalScrollBar()->setValue(0);
    w.hand();
    ASSERT_TRUE(ShowActive(*TrMemoForm));
    QApplication::processEvents();
    QPlainTextEdit* pane = TrMemoForm->Memo;
    EXPECT_TRUE(pane->textCursor().atEnd());
    EXPECT_EQ(pane->document()->lastBlock().text(), QString::fromUtf8("読んだ文 ") + QString::number(n));
    EXPECT_GT(pane->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(pane->viewport()->rect().contains(pane->cursorRect()));
  }
  FreeForms();
  window.Destroy();
}

// The program makes the window without its controls; what the game hands
// over meanwhile is there when it first opens.
TEST_F(MemoFormTest, ControlsAreMadeWhenTheWindowFirstOpens) {
  dir.CopySystemAssets();
  dir.Write("emotion/Start.ybk", "#START\r\n");
  dir.Write("emotion/save00/Memo.txt", "mine\r\n");
  MainWindow window(dir.AppDir());
  CreateForms(&window);
  TMainForm& f = window.Form();
  f.Running = 0;
  window.show();
  ASSERT_NE(TrMemoForm, nullptr);
  EXPECT_FALSE(TrMemoForm->Built());
  EXPECT_TRUE(TrMemoForm->findChildren<QObject*>().isEmpty());
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.old"), "mine\r\n");

  f.TextLog = {"one", Sj("二")};
  f.AppendMemoBlock("note", "abc");
  EXPECT_FALSE(TrMemoForm->Built());
  f.acTextViewExecute();
  ASSERT_TRUE(TrMemoForm->isVisible());
  ASSERT_TRUE(TrMemoForm->Built());
  const std::vector<std::string> lines = {"mine",    "",    "<note>", "abc",     "</note>",
                                          "<quote>", "one", Sj("二"), "</quote>"};
  EXPECT_EQ(TrMemoForm->Editor->Lines(), lines);
  EXPECT_EQ(size_t(TrMemoForm->Editor->CaretOffset()), TrMemoForm->Editor->Text().size());
  EXPECT_EQ(TrMemoForm->Memo->toPlainText(), QString::fromUtf8("one\n二"));
  EXPECT_EQ(TrMemoForm->QuoteOnOpen, 1);
  TrMemoForm->FormActivate();
  EXPECT_EQ(TrMemoForm->QuoteOnOpen, 0);

  FreeForms();
  EXPECT_EQ(ReadFile(SaveFolder() / "Memo.txt"), Joined(lines));
  window.Destroy();
}

// At the end the notes are written only when changed, whether the window
// ever opened or not.
TEST_F(MemoFormTest, TheNotesAreWrittenAtTheEndOnlyWhenChangedOpenedOrNot) {
  const std::string bytes("a\0b\r\n\x81\r\nlast", 13);
  const struct {
    const char* what;
    bool open;
    void (*edit)(TTrMemoForm&);
    std::string written;
  } cases[] = {
      {"never opened, unchanged", false, nullptr, bytes},
      {"never opened, a block handed over", false,
       [](TTrMemoForm& m) { m.AppendText("added"); }, bytes + "\r\nadded\r\n"},
      {"never opened, the notes edited", false,
       [](TTrMemoForm& m) {
         m.Notes().SetCaret(0);
         m.Notes().Replace("z");
       },
       "z" + bytes},
      {"opened, unchanged", true, nullptr, bytes},
      {"opened, typed into", true,
       [](TTrMemoForm& m) {
         m.Editor->SetCaretOffset(0);
         m.Editor->InsertTyped("z");
       },
       "z" + bytes},
  };
  const fs::path txt = SaveFolder() / "Memo.txt", old = SaveFolder() / "Memo.old";
  for (const auto& c : cases) {
    dir.Write("emotion/save00/Memo.txt", bytes);
    fs::remove(old);
    const auto written = fs::last_write_time(txt);
    {
      TTrMemoForm form(nullptr, SaveDir());
      EXPECT_EQ(ReadFile(old), bytes) << c.what;
      if (c.open) {
        form.show();
        ASSERT_TRUE(form.Built()) << c.what;
        EXPECT_EQ(form.Editor->Text(), bytes) << c.what;
      }
      if (c.edit) c.edit(form);
      EXPECT_EQ(form.Built(), c.open) << c.what;
    }
    EXPECT_EQ(ReadFile(txt), c.written) << c.what;
    if (!c.edit) {
      EXPECT_EQ(fs::last_write_time(txt), written) << c.what << ": not rewritten";
    }
    EXPECT_EQ(ReadFile(old), bytes) << c.what;
  }
}

// Notes are on disk before the program ends, so a program killed or a
// machine gone down keeps them: when the window closes, and once the notes
// rest a while after a change.
TEST_F(MemoFormTest, ChangedNotesAreKeptWhenTheWindowClosesAndWhenTheyRest) {
  const fs::path txt = SaveFolder() / "Memo.txt";
  const std::string start = "notes\r\n";
  const auto typed = [](TTrMemoForm& m) {
    m.Editor->SetCaretOffset(0);
    m.Editor->InsertTyped("z");
  };
  {
    dir.Write("emotion/save00/Memo.txt", start);
    TTrMemoForm form(nullptr, SaveDir());
    form.show();
    typed(form);
    form.close();
    EXPECT_EQ(ReadFile(txt), "z" + start) << "closed";
    // Taken back and kept again: the file follows, not the notes as read.
    form.show();
    form.Editor->Undo();
    form.KeepNotes();
    EXPECT_EQ(ReadFile(txt), start) << "taken back";
  }
  {
    dir.Write("emotion/save00/Memo.txt", start);
    TTrMemoForm form(nullptr, SaveDir());
    form.show();
    typed(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFile(txt) == "z" + start; }, 30000))
        << "resting";
    form.AppendText("handed over");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ReadFile(txt) == "z" + start + "handed over\r\n"; }, 30000))
        << "resting after a hand-over";
  }
}

// The game goes on while the window is closed: the memo editor wakes it only
// while a change of the notes waits to be kept. A timer of the window or of
// any of its controls would wake it.
TEST_F(MemoFormTest, NothingWakesTheGameWhileNoChangeWaitsToBeKept) {
  const fs::path txt = SaveFolder() / "Memo.txt";
  const auto wakes = [](QObject& form, bool controls) {
    const QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    bool any = !d->registeredTimers(&form).isEmpty();
    if (controls)
      for (QObject* o : form.findChildren<QObject*>()) any = any || !d->registeredTimers(o).isEmpty();
    return any;
  };
  const std::string start = "notes\r\n";
  dir.Write("emotion/save00/Memo.txt", start);
  TTrMemoForm form(nullptr, SaveDir());
  EXPECT_FALSE(wakes(form, true)) << "made at start";
  // A hand-over while the window is closed is kept once it rests.
  form.AppendText("handed over");
  EXPECT_TRUE(wakes(form, false)) << "handed over";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !wakes(form, true); }, 30000)) << "handed over";
  EXPECT_EQ(ReadFile(txt), start + "handed over\r\n");

  const struct {
    const char* what;
    std::function<void(TTrMemoForm&)> act;
    bool waits;
  } steps[] = {
      {"opened", [](TTrMemoForm& m) { m.show(); }, false},
      {"typed", [](TTrMemoForm& m) { m.Editor->InsertTyped("z"); }, true},
      {"typed and closed",
       [](TTrMemoForm& m) {
         m.Editor->InsertTyped("y");
         m.close();
       },
       false},
      {"closed, handed over", [](TTrMemoForm& m) { m.AppendText("more"); }, true},
  };
  for (const auto& s : steps) {
    s.act(form);
    EXPECT_EQ(wakes(form, false), s.waits) << s.what;
    if (s.waits) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFile(txt) == form.Editor->Text(); }, 30000))
          << s.what;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wakes(form, false); }, 30000)) << s.what;
    EXPECT_EQ(ReadFile(txt), form.Editor->Text()) << s.what;
    if (!form.isVisible()) {
      EXPECT_FALSE(wakes(form, true)) << s.what;
    }
  }
}

// A write that fails while the program runs (a full disk, a folder made
// read-only), or notes that could not be read at start, are told at once
// and each time the window opens, until a later write keeps the notes.
TEST_F(MemoFormTest, NotesThatCannotBeKeptWhileOpenAreToldInTheStatusBar) {
  const fs::path txt = SaveFolder() / "Memo.txt";
  struct Step {
    const char* what;
    bool blocked, type, close;
    QString status;
  };
  const QString kept = QString::fromUtf8("Memo.txt に保存しました.");
  const struct {
    const char* what;
    bool unreadable;
    std::vector<Step> steps;
  } cases[] = {
      {"the disk fills",
       false,
       {
           {"written", false, true, false, QString()},
           {"the disk is full", true, true, false, TTrMemoForm::NotKeptWord()},
           {"still full, opened again", true, true, true, TTrMemoForm::NotKeptWord()},
           {"room again", false, true, false, kept},
           {"opened again once kept", false, true, true, QString()},
       }},
      {"Memo.txt cannot be read",
       true,
       {
           {"opened", true, false, true, TTrMemoForm::UnreadableWord()},
           {"typed", true, true, false, TTrMemoForm::UnreadableWord()},
           {"moved away", false, true, false, kept},
           {"opened again once kept", false, true, true, QString()},
       }},
  };
  for (const auto& c : cases) {
    fs::remove_all(SaveFolder());
    fs::create_directories(SaveFolder());
    if (c.unreadable) fs::create_directories(txt);
    bool blocked = false;
    plat::SetFileFaultHook([&blocked](plat::FileStep step, const std::string& file) {
      return blocked && step == plat::FileStep::Write && fs::path(file).filename() == "Memo.txt";
    });
    TTrMemoForm form(nullptr, SaveDir());
    form.show();
    const QString helpLine = form.StatusText();
    for (const Step& s : c.steps) {
      blocked = s.blocked && !c.unreadable;
      if (c.unreadable && !s.blocked) fs::remove_all(txt);
      if (s.type) form.Editor->InsertTyped("z");
      if (s.close) {
        form.close();
        form.show();
      } else {
        form.KeepNotes();
      }
      // A null text: the status bar still shows what it showed as it opened.
      const QString status = s.status.isNull() && !s.close ? helpLine : s.status;
      EXPECT_EQ(form.StatusText(), status) << c.what << ": " << s.what;
      if (s.type) {
        EXPECT_EQ(ReadFile(txt) == form.Editor->Text(), !s.blocked) << c.what << ": " << s.what;
      }
    }
    plat::SetFileFaultHook(nullptr);
  }
}

TEST_F(MemoFormTest, MemoTxtChangedByAnotherProgramIsKeptBesideTheNotes) {
  const fs::path txt = SaveFolder() / "Memo.txt";
  const auto asides = [&] {
    std::vector<std::string> texts;
    for (const fs::path& p : FilesIn(SaveFolder()))
      if (p.filename().string().rfind("Memo-", 0) == 0) texts.push_back(ReadFile(p));
    return texts;
  };
  const struct {
    const char* what;
    std::optional<std::string> atStart, meanwhile;
    std::vector<std::string> kept;
  } cases[] = {
      {"changed on disk", "notes\r\n", "edited elsewhere\r\n", {"edited elsewhere\r\n"}},
      {"made on disk", std::nullopt, "made elsewhere\r\n", {"made elsewhere\r\n"}},
      {"left alone", "notes\r\n", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    fs::remove_all(SaveFolder());
    if (c.atStart) dir.Write("emotion/save00/Memo.txt", *c.atStart);
    TTrMemoForm form(nullptr, SaveDir());
    form.show();
    form.Editor->SetCaretOffset(0);
    form.Editor->InsertTyped("z");
    if (c.meanwhile) dir.Write("emotion/save00/Memo.txt", *c.meanwhile);
    form.KeepNotes();
    EXPECT_EQ(ReadFile(txt), form.Editor->Text()) << c.what;
    EXPECT_EQ(asides(), c.kept) << c.what;
    // Written by the notes themselves, it is not kept again.
    form.Editor->InsertTyped("y");
    form.KeepNotes();
    EXPECT_EQ(asides(), c.kept) << c.what;
  }
}

TEST_F(MemoFormTest, KeywordsHeadingsAndQuotesGoWhereTheCaretIs) {
  auto form = FormWith({"alpha beta", "gamma"});
  // Ctrl+U without a selection leaves the caret between the brackets.
  form->Editor->SetCaretOffset(5);
  form->KeyIns();
  form->Editor->SetSelText("k");
  EXPECT_EQ(form->Editor->Lines()[0], Sj("alpha【k】 beta"));

  // A word inside a line becomes a heading line of its own.
  form = FormWith({"alpha beta", "gamma"});
  form->Editor->SetSelection(6, 10);
  form->MakeHeading(2);
  EXPECT_EQ(form->Editor->Lines(),
            (std::vector<std::string>{"alpha ", "<h2>beta</h2>", "", "gamma"}));
  ASSERT_EQ(form->ListBox->count(), 1);
  EXPECT_EQ(form->ListBox->item(0)->text(), QString("2  beta"));
  EXPECT_EQ(form->TopicLines, std::vector<int>{1});

  // A whole line with its break stays one line.
  form = FormWith({"top", "Plot", "end"});
  form->Editor->SetSelection(5, 11);  // "Plot" CR LF
  form->MakeHeading(3);
  EXPECT_EQ(form->Editor->Lines(), (std::vector<std::string>{"top", "<h3>Plot</h3>", "end"}));

  // Topic clicks go to the recorded line until the topics are rebuilt.
  form->Editor->SetCaretOffset(0);
  form->Editor->SetSelText("new\r\n");
  form->ListBox->setCurrentRow(0);
  form->TopicClick();
  EXPECT_EQ(form->Editor->CaretLine(), 1);
  form->acTopicReload->trigger();
  form->ListBox->setCurrentRow(0);
  form->TopicClick();
  EXPECT_EQ(form->Editor->CaretLine(), 2);
  EXPECT_TRUE(form->StatusText().endsWith(QString::fromUtf8(" (フォーカスをリストに移しました)")));

  // The game-text selection quoted at the end; the editor's own selection
  // wrapped in place.
  form = FormWith({"x"});
  form->SetMemoLines({"said", Sj("台詞")});
  form->Memo->selectAll();
  form->Quote(2);
  EXPECT_EQ(form->Editor->Lines(),
            (std::vector<std::string>{"x", "<quote>", "said", Sj("台詞"), "</quote>"}));
  form->Editor->SetSelection(0, form->Editor->Text().size());
  form->Quote(5);
  EXPECT_EQ(form->Editor->Lines(), (std::vector<std::string>{"<quote>x", "<quote>", "said",
                                                             Sj("台詞"), "</quote>", "</quote>"}));
}

TEST_F(MemoFormTest, ToolbarDoubleClicksCycleTheTopicPane) {
  auto form = FormWith({"x"});
  form->show();
  auto* split = qobject_cast<QSplitter*>(form->Panel1->parentWidget());
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->sizes()[0], 153);
  form->ToggleTopicPane();
  EXPECT_EQ(split->sizes()[0], 0);
  // Wide: 700, or as much as the notes pane leaves.
  form->ToggleTopicPane();
  EXPECT_GT(split->sizes()[0], 600);
  form->ToggleTopicPane();
  EXPECT_EQ(split->sizes()[0], 153);
}

TEST_F(MemoFormTest, TheWindowOpensCentredWithRoomForAWholeRow) {
  auto form = FormWith({"x"});
  form->move(0, 0);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  const QPoint centre = form->screen()->availableGeometry().center();
  EXPECT_LE((form->frameGeometry().center() - centre).manhattanLength(), 2);
  // Sixty columns and a hanging character fit beside the row numbers.
  EXPECT_LE(form->Editor->PointOf(0, 62).x(), form->Editor->viewport()->width());
}

TEST_F(MemoFormTest, WindowShortcutsWinOverTheTextControls) {
  auto form = FormWith({"x"});
  ASSERT_TRUE(ShowActive(*form));
  form->Editor->setFocus();
  form->Editor->SetCaretOffset(0);
  // Main-window keys do nothing here: no select-all, no copy, no deletion.
  for (auto key : {Qt::Key_A, Qt::Key_S, Qt::Key_L, Qt::Key_M, Qt::Key_Delete, Qt::Key_Insert}) {
    QTest::keyClick(form->Editor, key, Qt::ControlModifier);
  }
  EXPECT_FALSE(form->Editor->Doc().HasSelection());
  EXPECT_EQ(form->Editor->Lines(), std::vector<std::string>{"x"});
  // Escape, from any of its panes, leaves the window open.
  for (QWidget* pane : {static_cast<QWidget*>(form->Editor), static_cast<QWidget*>(form->ListBox),
                        static_cast<QWidget*>(form->Memo)}) {
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible()) << pane->metaObject()->className();
  }
  form->Editor->setFocus();
  // Ctrl+T rebuilds the topics and moves the focus to the list.
  form->Editor->SetLines({"<h4>Cast</h4>"});
  QTest::keyClick(form->Editor, Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(form->ListBox->count(), 1);
  EXPECT_EQ(form->ListBox->item(0)->text(), QString("4    Cast"));
  EXPECT_TRUE(form->ListBox->hasFocus());
  // Ctrl+Tab goes round the list, the game text and the notes.
  QTest::keyClick(form->ListBox, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(form->Memo->hasFocus());
  QTest::keyClick(form->Memo, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_TRUE(form->Editor->hasFocus());
}

TEST_F(MemoFormTest, TheGameTextPaneOffersTheQuoteMenuAndKeepsItsSelection) {
  auto form = FormWith({"x"});
  form->SetMemoLines({"said", "more"});
  ASSERT_TRUE(ShowActive(*form));
  form->Memo->selectAll();
  // By the mouse over the text and by the menu key.
  const struct {
    QContextMenuEvent::Reason reason;
    QWidget* target;
  } ways[] = {{QContextMenuEvent::Mouse, form->Memo->viewport()},
              {QContextMenuEvent::Keyboard, form->Memo}};
  for (const auto& w : ways) {
    QContextMenuEvent menu(w.reason, QPoint(10, 10), w.target->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(w.target, &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), form->PopupQuote) << int(w.reason);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
  // "選択範囲を末尾に挿入" quotes what was selected.
  form->PopupQuote->actions()[1]->trigger();
  EXPECT_EQ(form->Editor->Lines(),
            (std::vector<std::string>{"x", "<quote>", "said", "more", "</quote>"}));
}

TEST_F(MemoFormTest, ATopicChosenWithTheKeysTakesTheNotesThere) {
  auto form = FormWith({"intro", "<h1>One</h1>", "text", "<h2>Two</h2>", "more"});
  ASSERT_TRUE(ShowActive(*form));
  form->Editor->setFocus();
  QTest::keyClick(form->Editor, Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(form->ListBox->hasFocus());
  ASSERT_EQ(form->ListBox->count(), 2);
  // Each key that chooses another topic moves the caret there, as a click
  // does (the first topic carries the focus mark).
  const struct {
    Qt::Key key;
    int line;
  } steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Up, 1}, {Qt::Key_End, 3}};
  for (const auto& s : steps) {
    QTest::keyClick(form->ListBox, s.key);
    EXPECT_EQ(form->Editor->CaretLine(), s.line) << "after key " << s.key;
    EXPECT_TRUE(form->ListBox->hasFocus());
  }
  // Enter hands the keys to the notes, where typing lands on the topic.
  QTest::keyClick(form->ListBox, Qt::Key_Return);
  ASSERT_TRUE(form->Editor->hasFocus());
  QTest::keyClicks(form->Editor, "x");
  EXPECT_EQ(form->Editor->Lines()[3], "x<h2>Two</h2>");
  // Enter on the topic with the focus mark, just after a rebuild, goes to
  // that topic too.
  form->Editor->SetCaretOffset(0);
  QTest::keyClick(form->Editor, Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(form->ListBox->hasFocus());
  QTest::keyClick(form->ListBox, Qt::Key_Return);
  ASSERT_TRUE(form->Editor->hasFocus());
  EXPECT_EQ(form->Editor->CaretLine(), 1);
}

// Ctrl+T puts the focus mark on the first topic whether the notes or the
// list itself had the keys, so Down takes the second topic either way.
TEST_F(MemoFormTest, DownAfterARebuildTakesTheSecondTopicFromEitherPane) {
  for (const bool fromList : {false, true}) {
    SCOPED_TRACE(fromList ? "rebuilt from the list" : "rebuilt from the notes");
    auto form = FormWith({"intro", "<h1>One</h1>", "text", "<h2>Two</h2>", "more", "<h2>Three</h2>"});
    ASSERT_TRUE(ShowActive(*form));
    form->Editor->setFocus();
    QTest::keyClick(form->Editor, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(form->ListBox->hasFocus());
    if (fromList) QTest::keyClick(form->ListBox, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(form->ListBox->hasFocus());
    ASSERT_EQ(form->ListBox->count(), 3);
    QTest::keyClick(form->ListBox, Qt::Key_Down);
    EXPECT_EQ(form->ListBox->currentRow(), 1);
    EXPECT_EQ(form->Editor->CaretLine(), 3);
  }
}

TEST_F(MemoFormTest, TheNotesKeepTheKeysAfterTheSearchAndReplaceDialogsClose) {
  auto form = FormWith({"abc abc"});
  ASSERT_TRUE(ShowActive(*form));
  // A dialog of the form's own, shown modally and answered at once.
  auto modal = [&form] {
    QDialog d(form.get());
    QTimer::singleShot(0, &d, &QDialog::accept);
    d.exec();
  };
  form->searchDialog = [&](std::string& t, uint16_t& o) {
    modal();
    t = "abc";
    o = memo::soDown;
    return true;
  };
  form->replaceDialog = [&](std::string& t, std::string& r, uint16_t& o) {
    modal();
    t = "abc";
    r = "xyz";
    o = memo::soDown | memo::soReplace | memo::soReplaceConfirm;
    return true;
  };
  form->confirmReplace = [&](const QString&) {
    modal();
    return int(QMessageBox::Yes);
  };
  const std::function<void()> actions[] = {[&] { form->SearchAction(); },
                                           [&] { form->ReplaceAction(); }};
  // Another window of the program, which a window manager may activate on
  // the way back.
  QWidget other;
  other.show();
  auto activate = [](QWidget* w) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QApplication::processEvents();
  };
  for (const auto& action : actions) {
    form->Editor->SetCaretOffset(0);
    form->Editor->setFocus();
    action();
    for (int round = 0; round < 2; ++round) {
      activate(&other);
      activate(form.get());
      EXPECT_TRUE(form->Editor->hasFocus());
    }
  }
  EXPECT_EQ(form->Editor->Lines(), std::vector<std::string>{"xyz abc"});
  // Once the notes had a key, coming back from elsewhere puts the keys in
  // the topic list again, as does opening the window.
  QTest::keyClick(form->Editor, Qt::Key_End);
  activate(&other);
  activate(form.get());
  EXPECT_TRUE(form->ListBox->hasFocus());
  form->close();
  ASSERT_TRUE(ShowActive(*form));
  QApplication::processEvents();
  EXPECT_TRUE(form->ListBox->hasFocus());
}

// Runs the replace action with scripted dialog answers.
struct ReplaceRun {
  std::string search, replacement;
  uint16_t options;
  std::vector<int> answers;
  int asked = 0;
  void Attach(TTrMemoForm& form) {
    form.replaceDialog = [this](std::string& t, std::string& r, uint16_t& o) {
      t = search;
      r = replacement;
      o = options;
      return true;
    };
    form.confirmReplace = [this](const QString&) {
      return asked < int(answers.size()) ? answers[size_t(asked++)] : int(QMessageBox::Cancel);
    };
  }
};

TEST_F(MemoFormTest, ReplaceFollowsTheAnswersAndEnds) {
  using namespace memo;
  const struct {
    const char* name;
    uint16_t options;
    std::vector<int> answers;
    const char* result;
    int asked;
  } cases[] = {
      {"all at the first hit", soDown | soReplace | soReplaceConfirm, {QMessageBox::YesToAll},
       "b-b-b-b", 1},
      {"no with one-hit mode", soDown | soReplace | soReplaceConfirm, {QMessageBox::No},
       "a-a-a-a", 1},
      {"yes, no, yes, cancel", soDown | soReplaceAll | soReplaceConfirm,
       {QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes, QMessageBox::Cancel}, "b-a-b-a", 4},
      {"replace all unasked", soDown | soReplaceAll, {}, "b-b-b-b", 0},
      {"one hit unasked", soDown | soReplace, {}, "b-a-a-a", 0},
  };
  for (const auto& c : cases) {
    auto form = FormWith({"a-a-a-a"});
    form->Editor->SetCaretOffset(0);
    ReplaceRun run{"a", "b", c.options, c.answers};
    run.Attach(*form);
    form->ReplaceAction();
    EXPECT_EQ(form->Editor->Lines()[0], c.result) << c.name;
    EXPECT_EQ(run.asked, c.asked) << c.name;
  }
}

// Every hit replaced without asking is one change of the notes: the notes
// are laid out once, and one undo brings back the notes as they were, even
// with more hits than the undo list has steps.
TEST_F(MemoFormTest, ReplacingEveryHitIsOneChangeOfTheNotes) {
  using namespace memo;
  const std::vector<std::string> lines(300, Sj("表と表"));
  const struct {
    const char* name;
    uint16_t options;
    std::vector<int> answers;
    int undos;  // to the notes as they were
  } cases[] = {
      {"unasked forward", soDown | soReplaceAll, {}, 1},
      {"unasked backward", soReplaceAll, {}, 1},
      {"all at the first hit", soDown | soReplace | soReplaceConfirm, {QMessageBox::YesToAll}, 2},
  };
  for (const auto& c : cases) {
    auto form = FormWith(lines);
    const std::string before = form->Editor->Text();
    form->Editor->SetCaretOffset((c.options & soDown) ? 0 : int(before.size()));
    ReplaceRun run{Sj("表"), Sj("[表]"), c.options, c.answers};
    run.Attach(*form);
    const uint64_t version = form->Editor->Doc().Version();
    form->ReplaceAction();
    EXPECT_EQ(form->Editor->Lines(), std::vector<std::string>(300, Sj("[表]と[表]"))) << c.name;
    EXPECT_EQ(form->Editor->Doc().Version(), version + uint64_t(c.undos)) << c.name;
    EXPECT_TRUE(form->StatusText().endsWith(QString::fromUtf8("は見つかりませんでした"))) << c.name;
    for (int i = 0; i < c.undos; ++i) form->Editor->Undo();
    EXPECT_TRUE(form->Editor->Text() == before) << c.name;
  }
}

TEST_F(MemoFormTest, BackwardReplaceWithTheSearchTextInsideEndsAtTheStart) {
  auto form = FormWith({Sj("表と表"), Sj("表")});
  form->Editor->SetCaretOffset(int(form->Editor->Text().size()));
  ReplaceRun run{Sj("表"), Sj("[表]"), memo::soReplaceAll, {}};
  run.Attach(*form);
  form->ReplaceAction();
  EXPECT_EQ(form->Editor->Lines(), (std::vector<std::string>{Sj("[表]と[表]"), Sj("[表]")}));
  EXPECT_EQ(form->Editor->CaretOffset(), 0);
  EXPECT_TRUE(form->StatusText().endsWith(QString::fromUtf8("は見つかりませんでした")));
}

TEST_F(MemoFormTest, SearchAgainNeedsAnAcceptedText) {
  auto form = FormWith({"abc abc"});
  form->Editor->SetCaretOffset(0);
  form->SearchAgain(true);
  EXPECT_FALSE(form->Editor->Doc().HasSelection());
  form->searchDialog = [](std::string&, uint16_t&) { return false; };
  form->SearchAction();
  form->SearchAgain(true);
  EXPECT_FALSE(form->Editor->Doc().HasSelection());
  EXPECT_TRUE(form->SearchText.empty());

  form->searchDialog = [](std::string& t, uint16_t& o) {
    t = "ABC";
    o = memo::soDown;
    return true;
  };
  form->SearchAction();
  EXPECT_EQ(form->Editor->Doc().SelStart(), 0u);
  form->SearchAgain(true);
  EXPECT_EQ(form->Editor->Doc().SelStart(), 4u);
  EXPECT_EQ(form->Editor->SelText(), "abc");
  form->SearchAgain(true);
  EXPECT_EQ(form->Editor->Doc().SelStart(), 4u);
  EXPECT_TRUE(form->StatusText().endsWith(QString::fromUtf8("は見つかりませんでした")));
  form->SearchAgain(false);
  EXPECT_EQ(form->Editor->Doc().SelStart(), 0u);
  EXPECT_EQ(form->SearchOptions & memo::soDown, 0);
}

// ---------------------------------------------------------------------------

TEST_F(MemoFormTest, SearchDialogStoresOptionsAndHistory) {
  fs::remove_all(SaveFolder());
  {
    TFormSearch d(SaveDir());
    EXPECT_FALSE(d.chkMatchCase->isChecked());
    EXPECT_TRUE(d.dirDown->isChecked());
    EXPECT_EQ(d.ComboBox1->count(), 0);
    d.ComboBox1->setEditText(QString::fromUtf8("検索"));
    d.chkIncludeCRLF->setChecked(true);
    d.dirUp->setChecked(true);
    d.btnOKClick();
    EXPECT_EQ(d.SearchText, Sj("検索"));
    EXPECT_EQ(d.GetSearchDialogOptions(), memo::soIncludeCRLF | memo::soIncludeSpace);
  }
  EXPECT_EQ(ReadFile(SaveFolder() / "search.lst"), Sj("検索\r\n"));
  EXPECT_EQ(ReadFile(SaveFolder() / "memo.ini"),
            "[SearchOpt]\r\nMatchCase=0\r\nWholeWord=0\r\nNoMatchZenkaku=0\r\nIncludeCRLF=1\r\n"
            "Direction=0\r\n");
  {
    // The replace dialog opens with the last search text, an empty
    // replacement and the confirmation checked.
    TFormReplace r(SaveDir());
    EXPECT_EQ(r.ComboBox1->currentText(), QString::fromUtf8("検索"));
    EXPECT_TRUE(r.ComboBox2->currentText().isEmpty());
    EXPECT_TRUE(r.chkReplaceConfirm->isChecked());
    EXPECT_TRUE(r.dirUp->isChecked());
    r.ComboBox1->setEditText("other");
    r.btnAllClick();
    EXPECT_TRUE(r.ReplaceText.empty());
    EXPECT_EQ(r.GetReplaceDialogOptions() & (memo::soReplaceAll | memo::soReplaceConfirm),
              memo::soReplaceAll | memo::soReplaceConfirm);
  }
  EXPECT_EQ(ReadFile(SaveFolder() / "search.lst"), Sj("other\r\n検索\r\n"));
  EXPECT_EQ(ReadFile(SaveFolder() / "replace.lst"), "");
  {
    // Texts Shift-JIS cannot hold are not taken, should one reach the
    // field past its check of typed characters.
    TFormSearch d(SaveDir());
    d.ComboBox1->setValidator(nullptr);
    d.ComboBox1->setEditText(QString::fromUtf8("smile \xF0\x9F\x98\x80"));
    d.btnOKClick();
    EXPECT_TRUE(d.SearchText.empty());
  }
  EXPECT_EQ(ReadFile(SaveFolder() / "search.lst"), Sj("other\r\n検索\r\n"));
}

// Characters that Shift-JIS cannot hold stay out of the search and
// replacement fields as they are typed, so the rest of what was typed is
// searched for and kept in the histories.
TEST_F(MemoFormTest, SearchFieldsTakeOnlyCharactersTheNotesCanHold) {
  TFormSearch search(SaveDir());
  TFormReplace replace(SaveDir());
  for (QComboBox* box : {search.ComboBox1, replace.ComboBox1, replace.ComboBox2}) {
    testing_support::TypeText(box->lineEdit(), QString::fromUtf8("caf\u00e9\u8868\U0001F600x"));
    EXPECT_EQ(box->currentText(), QString::fromUtf8("caf表x"));
  }
  search.btnOKClick();
  EXPECT_EQ(search.SearchText, Sj("caf表x"));
  replace.btnOKClick();
  EXPECT_EQ(replace.SearchText, Sj("caf表x"));
  EXPECT_EQ(replace.ReplaceText, Sj("caf表x"));
  EXPECT_EQ(ReadFile(SaveFolder() / "replace.lst"), Sj("caf表x\r\n"));
}

TEST_F(MemoFormTest, TypedTextsStayAsTypedBesideHistoryEntriesThatDifferInCase) {
  dir.Write("emotion/save00/search.lst", "next\r\nNote\r\n");
  dir.Write("emotion/save00/replace.lst", "xx\r\n");
  TFormSearch search(SaveDir());
  TFormReplace replace(SaveDir());
  const struct {
    QComboBox* box;
    const char* typed;
  } cases[] = {
      {search.ComboBox1, "NEXT"},
      {replace.ComboBox1, "NOTE"},
      {replace.ComboBox2, "XX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    c.box->lineEdit()->selectAll();
    QTest::keyClicks(c.box->lineEdit(), c.typed);
    // As leaving the field with Tab does.
    emit c.box->lineEdit()->editingFinished();
    EXPECT_EQ(c.box->currentText(), QString(c.typed));
  }
  search.btnOKClick();
  EXPECT_EQ(search.SearchText, "NEXT");
  replace.btnOKClick();
  EXPECT_EQ(replace.SearchText, "NOTE");
  EXPECT_EQ(replace.ReplaceText, "XX");
  EXPECT_EQ(ReadFile(SaveFolder() / "replace.lst"), "XX\r\nxx\r\n");
}

TEST_F(MemoFormTest, TabEntersTheDirectionAtTheChosenItem) {
  for (int direction : {0, 1}) {
    dir.Write("emotion/save00/memo.ini",
              "[SearchOpt]\r\nDirection=" + std::to_string(direction) + "\r\n");
    TFormSearch search(SaveDir());
    TFormReplace replace(SaveDir());
    const struct {
      QDialog* dialog;
      QAbstractButton *cancel, *up, *down, *matchCase;
    } dialogs[] = {
        {&search, search.btnCancel, search.dirUp, search.dirDown, search.chkMatchCase},
        {&replace, replace.btnCancel, replace.dirUp, replace.dirDown, replace.chkMatchCase}};
    for (const auto& d : dialogs) {
      SCOPED_TRACE(d.dialog->windowTitle().toStdString() + " " + std::to_string(direction));
      d.dialog->show();
      d.dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(d.dialog));
      QAbstractButton* chosen = direction == 1 ? d.down : d.up;
      ASSERT_TRUE(chosen->isChecked());
      d.cancel->setFocus();
      QTest::keyClick(d.cancel, Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), chosen);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), d.matchCase);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      EXPECT_EQ(QApplication::focusWidget(), chosen);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      EXPECT_EQ(QApplication::focusWidget(), d.cancel);
      // The arrow keys still choose the other item.
      d.cancel->setFocus();
      QTest::keyClick(d.cancel, Qt::Key_Tab);
      QTest::keyClick(QApplication::focusWidget(), direction == 1 ? Qt::Key_Up : Qt::Key_Down);
      EXPECT_TRUE((direction == 1 ? d.up : d.down)->isChecked());
      d.dialog->hide();
    }
  }
}

TEST_F(MemoFormTest, SearchDialogsShowEveryControlWholeInsideTheirClientArea) {
  TFormSearch search(SaveDir());
  TFormReplace replace(SaveDir());
  EXPECT_EQ(search.ComboBox1->width(), 300);
  EXPECT_EQ(replace.ComboBox1->width(), 284);
  EXPECT_EQ(replace.ComboBox2->width(), 284);
  for (QDialog* d : {static_cast<QDialog*>(&search), static_cast<QDialog*>(&replace)}) {
    d->show();
    QApplication::processEvents();
    SCOPED_TRACE(d->windowTitle().toStdString());
    EXPECT_GE(d->width(), d == &search ? 418 : 442);
    EXPECT_GE(d->height(), d == &search ? 159 : 215);
    int controls = 0;
    for (QWidget* w : d->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(d)) continue;
      const std::string what = w->metaObject()->className();
      const QRect inDialog(w->mapTo(d, QPoint(0, 0)), w->size());
      EXPECT_TRUE(d->rect().contains(inDialog)) << what;
      EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << what;
      // Texts and check marks get the room they ask for.
      if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) {
        ++controls;
        EXPECT_GE(w->width(), w->sizeHint().width()) << what;
        EXPECT_GE(w->height(), w->sizeHint().height()) << what;
      }
    }
    // Label, options, direction and buttons: 1 + 4 + 2 + 2 in the search
    // dialog, 2 + 5 + 2 + 3 in the replace dialog.
    EXPECT_EQ(controls, d == &search ? 9 : 12);
  }
}

}  // namespace
