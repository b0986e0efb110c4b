// The distribution programs' windows: the folder browser, the message boxes,
// and what the programs do before any window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QFileSystemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/paths.h"
#include "platform/qt/message_box.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "tools/setup/qt/browse_window.h"
#include "tools/setup/qt/setup_window.h"
#include "tools/start/qt/menu_window.h"
#include "tools/update/qt/update_window.h"

#include "support/process.h"
#include "support/qt_app.h"

namespace fs = std::filesystem;

namespace {

using testing_support::App;

std::string Folder(const fs::path& p) {
  std::string s = p.string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Runs `check` on the modal window once it is up; the window is closed
// afterwards if the check left it open.
void WhenModal(std::function<void(QWidget*)> check) {
  QTimer::singleShot(0, [check] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) {
      WhenModal(check);
      return;
    }
    QApplication::processEvents();
    check(w);
    if (QApplication::activeModalWidget() == w) w->close();
  });
}

// Runs `action` and answers every message box that opens meanwhile, with
// Yes (or OK) when `yes` is set and No otherwise; returns the boxes' texts.
std::vector<std::string> BoxesDuring(const std::function<void()>& action, bool yes) {
  std::vector<std::string> texts;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts.push_back(box->text().toStdString());
    QAbstractButton* answer = box->buttons().size() == 1 ? box->buttons()[0] : nullptr;
    for (QAbstractButton* b : box->buttons()) {
      const QString t = b->text();
      if (yes ? (t == "はい(&Y)" || t == "OK") : (t == "いいえ(&N)" || t == "キャンセル")) answer = b;
    }
    answer->click();
  });
  timer.start();
  action();
  QApplication::processEvents();
  timer.stop();
  return texts;
}

// A private folder, with the install record and menus of the tools inside it.
struct ToolsHome {
  fs::path root;
  ToolsHome() {
    char t[] = "/tmp/toolswinXXXXXX";
    root = mkdtemp(t);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  }
  ~ToolsHome() { fs::remove_all(root); }
};

// Return presses the default button Install from the boxes, and Escape the
// Cancel button, which is on only while the copy runs; the close button then
// asks as Cancel does.
TEST(ToolsWindows, SetupWindowTakesReturnEscapeAndClose) {
  App();
  ToolsHome home;
  const fs::path disc = home.root / "disc";
  fs::create_directories(disc);
  std::ofstream(disc / "instlist.lst") << "a.txt\r\n";
  std::ofstream(disc / "a.txt") << "a";
  tools::SetupWindow w(Folder(disc) + "\\", "setup");
  ASSERT_TRUE(w.Create({}));
  w.show();
  const auto edits = w.findChildren<QLineEdit*>();
  ASSERT_GE(edits.size(), 2);
  QLineEdit* name = edits[1];
  name->setFocus();
  EXPECT_EQ(BoxesDuring([&] { QTest::keyClick(name, Qt::Key_Return); }, true),
            std::vector<std::string>{"利用者名を入力してください。"});

  EXPECT_TRUE(BoxesDuring([&] { QTest::keyClick(name, Qt::Key_Escape); }, true).empty());
  EXPECT_TRUE(w.isVisible());
  w.SetInputsEnabled(false);  // as while the copy runs
  const std::function<void()> ways[] = {[&] { QTest::keyClick(&w, Qt::Key_Escape); },
                                        [&] { w.close(); }};
  for (const auto& way : ways) {
    for (bool yes : {false, true}) {
      w.Form().CancelRequested = false;
      EXPECT_EQ(BoxesDuring(way, yes), std::vector<std::string>{"インストールを中止しますか?"});
      EXPECT_EQ(w.Form().CancelRequested, yes);
      EXPECT_TRUE(w.isVisible());
    }
  }
  w.SetInputsEnabled(true);
  w.close();
}

// A termination signal during the copy ends it before the next file, so that
// none is left half written, and closes the window without a box.
TEST(ToolsWindows, SetupStopsTheCopyBetweenTwoFilesOnSignal) {
  App();
  ToolsHome home;
  const fs::path disc = home.root / "disc", target = home.root / "games";
  fs::create_directories(disc);
  std::ofstream(disc / "instlist.lst") << "a.txt\r\nb.txt\r\nc.txt\r\n";
  for (const char* f : {"a.txt", "b.txt", "c.txt"}) std::ofstream(disc / f) << f;
  tools::SetupWindow w(Folder(disc) + "\\", "setup");
  ASSERT_TRUE(w.Create({}));
  w.show();
  const auto edits = w.findChildren<QLineEdit*>();
  ASSERT_GE(edits.size(), 2);
  edits[0]->setText(QString::fromStdString(target.string()));
  edits[1]->setText(QStringLiteral("山田"));
  QPushButton* install = nullptr;
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == "インストール(&I)") install = b;
  ASSERT_TRUE(install);
  plat::SetFileFaultHook([&](plat::FileStep step, const std::string& file) {
    if (step == plat::FileStep::Write && file == (target / "b.txt").string()) w.Terminate();
    return false;
  });
  const auto boxes = BoxesDuring([&] { install->click(); }, true);
  plat::SetFileFaultHook(nullptr);
  ASSERT_EQ(boxes.size(), 1u);  // the new folder's question alone
  EXPECT_EQ(boxes[0].rfind(target.string() + "/", 0), 0u) << boxes[0];
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(target)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt", "instdirs.lst"}));
  EXPECT_FALSE(w.isVisible());
}

// A folder whose name Shift-JIS cannot hold is refused, typed or browsed,
// instead of an install into a folder spelt with '?' in its place.
TEST(ToolsWindows, SetupRefusesAFolderShiftJisCannotName) {
  App();
  ToolsHome home;
  const fs::path disc = home.root / "disc", cafe = home.root / "Café";
  fs::create_directories(disc);
  fs::create_directories(cafe);
  std::ofstream(disc / "instlist.lst") << "a.txt\r\n";
  std::ofstream(disc / "a.txt") << "a";
  const std::string refusal = "このフォルダ名には使用できない文字が含まれています。";
  tools::SetupWindow w(Folder(disc) + "\\", "setup");
  ASSERT_TRUE(w.Create({}));
  w.show();
  const auto edits = w.findChildren<QLineEdit*>();
  ASSERT_GE(edits.size(), 2);
  edits[1]->setText(QStringLiteral("山田"));
  QPushButton *install = nullptr, *browse = nullptr;
  for (QPushButton* b : w.findChildren<QPushButton*>()) {
    if (b->text() == "インストール(&I)") install = b;
    if (b->text() == "参照(&V)") browse = b;
  }
  ASSERT_TRUE(install && browse);

  const QString typed = QString::fromStdString((cafe / "Hollowmere").string());
  edits[0]->setText(typed);
  const auto boxes = BoxesDuring([&] { install->click(); }, true);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(refusal), std::string::npos) << boxes[0];
  EXPECT_TRUE(w.isVisible());

  // The browser keeps itself open on such a folder; its Cancel then leaves the box as it was.
  std::vector<std::string> browserBoxes;
  bool stayed = false;
  WhenModal([&](QWidget* b) {
    auto* tree = b->findChild<QTreeView*>();
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_TRUE(model);
    tree->setCurrentIndex(model->index(QString::fromStdString(cafe.string())));
    for (QPushButton* ok : b->findChildren<QPushButton*>())
      if (ok->text() == "OK") browserBoxes = BoxesDuring([&] { ok->click(); }, true);
    stayed = b->isVisible();
  });
  browse->click();
  ASSERT_EQ(browserBoxes.size(), 1u);
  EXPECT_NE(browserBoxes[0].find(refusal), std::string::npos) << browserBoxes[0];
  EXPECT_TRUE(stayed);
  EXPECT_EQ(edits[0]->text(), typed);
  for (const auto& e : fs::directory_iterator(home.root))
    EXPECT_EQ(e.path().filename().string().find('?'), std::string::npos) << e.path();
  w.close();
}

// Confirming the folder browser at once keeps the folder in the box, the
// game's name appended once, instead of appending it again each time.
TEST(ToolsWindows, SetupBrowserConfirmedAtOnceKeepsTheFolder) {
  App();
  ToolsHome home;
  const fs::path disc = home.root / "disc", games = home.root / "games";
  fs::create_directories(disc);
  fs::create_directories(games / "Hollowmere");  // an earlier install's
  std::ofstream(disc / "instlist.lst") << "a.txt\r\n";
  tools::SetupWindow w(Folder(disc) + "\\", "setup");
  ASSERT_TRUE(w.Create({}));
  w.show();
  const auto edits = w.findChildren<QLineEdit*>();
  ASSERT_GE(edits.size(), 1);
  QPushButton* browse = nullptr;
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == "参照(&V)") browse = b;
  ASSERT_TRUE(browse);
  const QString folder = QString::fromStdString((games / "Hollowmere").string());
  edits[0]->setText(folder);
  for (int round = 0; round < 2; ++round) {
    WhenModal([&](QWidget* b) {
      for (QPushButton* ok : b->findChildren<QPushButton*>())
        if (ok->text() == "OK") ok->click();
    });
    browse->click();
    EXPECT_EQ(edits[0]->text().toStdString(), folder.toStdString());
  }
  w.close();
}

// The memo keeps its last line in view, also after lines added before the
// window was shown; release notes show from their first line.
TEST(ToolsWindows, UpdaterMemoFollowsItsLastLine) {
  App();
  ToolsHome home;
  tools::DownloadWindow w(Folder(home.root) + "\\");
  for (int i = 0; i < 30; ++i) w.MemoAdd("before " + std::to_string(i));
  w.show();
  QApplication::processEvents();
  auto* memo = w.findChild<QPlainTextEdit*>();
  ASSERT_TRUE(memo);
  for (int i = 0; i < 3; ++i) {
    w.MemoAdd("after " + std::to_string(i));
    QApplication::processEvents();
    QScrollBar* bar = memo->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << i;
  }
  // The release notes replace the lines and are read from their first.
  std::vector<std::string> notes;
  for (int i = 0; i < 40; ++i) notes.push_back("note " + std::to_string(i));
  w.MemoSetLines(notes);
  QApplication::processEvents();
  EXPECT_EQ(memo->toPlainText().split('\n').size(), 40);
  EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
  w.close();
}

// The disc menu in a private home, with what it opens recorded.
class MenuTest : public ::testing::Test {
 protected:
  ToolsHome home;
  std::unique_ptr<tools::MenuWindow> w;
  std::vector<std::string> opened;
  void SetUp() override {
    App();
    std::ofstream(home.root / "readme.txt") << "readme";
    w = std::make_unique<tools::MenuWindow>(Folder(home.root) + "\\");
    w->Menu().Open = [this](const std::string& file, const std::string&) {
      opened.push_back(file);
      return true;
    };
    w->show();
  }
  void TearDown() override { w->close(); }
};

// The web-site link asks only when clicked with the left button, pressed and
// released over it.
TEST_F(MenuTest, LinkAnswersOnlyALeftClick) {
  QLabel* link = nullptr;
  for (QLabel* l : w->findChildren<QLabel*>())
    if (l->text().toStdString() == w->Menu().SiteUrl) link = l;
  ASSERT_TRUE(link);
  const QPoint inside(2, 2), outside(-40, -40);
  struct Case {
    const char* what;
    std::function<void()> input;
    bool asks;
  };
  const Case cases[] = {
      {"right click", [&] { QTest::mouseClick(link, Qt::RightButton, {}, inside); }, false},
      {"middle click", [&] { QTest::mouseClick(link, Qt::MiddleButton, {}, inside); }, false},
      {"released elsewhere",
       [&] {
         QTest::mousePress(link, Qt::LeftButton, {}, inside);
         QTest::mouseRelease(link, Qt::LeftButton, {}, outside);
       },
       false},
      {"left click", [&] { QTest::mouseClick(link, Qt::LeftButton, {}, inside); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto boxes = BoxesDuring(c.input, true);
    EXPECT_EQ(boxes.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(boxes[0], "Korvane サイトへアクセスしますか ?");
      EXPECT_EQ(opened, std::vector<std::string>{w->Menu().SiteUrl});
    }
  }
}

// Return presses the menu's focused button, as Space does.
TEST_F(MenuTest, ButtonsTakeReturn) {
  for (const char* text : {"お読みください(&R)", "閉じる(&C)"}) {
    SCOPED_TRACE(text);
    QPushButton* button = nullptr;
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == text) button = b;
    ASSERT_TRUE(button);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
  }
  EXPECT_EQ(opened, std::vector<std::string>{Folder(home.root) + "\\readme.txt"});
  EXPECT_FALSE(w->isVisible());
}

// With the game installed, "お読みください(&R)" and "実行(&R)" share their
// letter: Alt+R opens the readme, the upper of the two, each time.
TEST(ToolsWindows, MenuAltLetterSharedByTwoButtonsPressesTheUpperOne) {
  App();
  ToolsHome home;
  const fs::path game = home.root / "game";
  fs::create_directories(game);
  std::ofstream(game / "tessarin") << "game";
  ASSERT_TRUE(plat::RegWriteString(plat::RegRoot::CurrentUser, tools::kProductKey, "Path",
                                   Folder(game) + "\\"));
  tools::MenuWindow w(Folder(home.root) + "\\");
  ASSERT_TRUE(w.Menu().RunEnabled);
  std::vector<std::string> opened, ran;
  w.Menu().Open = [&](const std::string& file, const std::string&) {
    opened.push_back(file);
    return true;
  };
  w.Menu().Run = [&](const std::string& file, const std::vector<std::string>&, const std::string&) {
    ran.push_back(file);
    return true;
  };
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  for (int i = 0; i < 2; ++i) QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);
  const std::string readme = Folder(home.root) + "\\readme.txt";
  EXPECT_EQ(opened, (std::vector<std::string>{readme, readme}));
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(w.isVisible());
  w.close();
}

TEST(ToolsWindows, FolderBrowserPlacesItselfAndRunsItsEvents) {
  App();
  char t[] = "/tmp/browsetestXXXXXX";
  const fs::path root = mkdtemp(t);
  fs::create_directories(root / "games" / "old");
  tools::TBrowseDialog d;
  d.Caption = plat::Utf8ToSjis("インストールするフォルダを選択してください");
  d.Options = tools::kBifReturnOnlyFSDirs | tools::kBifStatusText;
  d.Directory = Folder(root / "games") + "\\";
  std::vector<std::string> events;
  d.OnInitialized = [&](tools::TBrowseDialog&, tools::IBrowserWindow&, const std::string& path,
                        std::string& text, tools::TOKButtonState& ok) {
    events.push_back("init " + path);
    text = "start";
    ok = tools::TOKButtonState::Disable;
  };
  d.OnSelectionChanged = [&](tools::TBrowseDialog&, tools::IBrowserWindow&, const std::string& path,
                             std::string& text, tools::TOKButtonState& ok) {
    events.push_back("sel " + path);
    text = path;
    ok = tools::TOKButtonState::Enable;
  };
  tools::UseBrowseWindow(d, nullptr);
  WhenModal([&](QWidget* w) {
    const QRect area = w->screen()->availableGeometry();
    EXPECT_EQ(w->pos(), area.topLeft() + QPoint((area.width() - w->frameGeometry().width()) / 2,
                                                (area.height() - w->frameGeometry().height()) / 3));
    const auto labels = w->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text().toStdString(), "インストールするフォルダを選択してください");
    EXPECT_EQ(labels[1]->text().toStdString(), "start");  // the opening event came last
    QPushButton* ok = nullptr;
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->text() == "OK") ok = b;
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->isEnabled());
    // Picking another folder runs the selection event, which enables OK again.
    auto* tree = w->findChild<QTreeView*>();
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    ASSERT_TRUE(model);
    tree->setCurrentIndex(model->index(QString::fromStdString((root / "games" / "old").string())));
    EXPECT_EQ(labels[1]->text().toStdString(), Folder(root / "games" / "old"));
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.Directory, Folder(root / "games" / "old"));
  EXPECT_EQ(d.ItemName, "old");
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "sel " + Folder(root / "games"));  // selecting the start folder
  EXPECT_EQ(events[1], "init " + Folder(root / "games"));
  EXPECT_EQ(events.back(), "sel " + Folder(root / "games" / "old"));
  fs::remove_all(root);
}

TEST(ToolsWindows, BoxesAskInJapaneseInTheMiddleOfTheScreen) {
  App();
  struct Case {
    plat::BoxButtons buttons;
    bool defaultNo;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {plat::BoxButtons::YesNo, false, {"はい(&Y)", "いいえ(&N)"}},
      {plat::BoxButtons::OkCancel, true, {"OK", "キャンセル"}},
      {plat::BoxButtons::Ok, false, {"OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts[0]);
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_TRUE(box);
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      std::vector<std::string> texts;
      for (QAbstractButton* b : box->buttons()) texts.push_back(b->text().toStdString());
      std::sort(texts.begin(), texts.end());
      std::vector<std::string> want = c.texts;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(texts, want);
      EXPECT_EQ(box->defaultButton()->text().toStdString(), c.defaultNo ? c.texts[1] : c.texts[0]);
      const QRect area = box->screen()->availableGeometry();
      const QPoint off = box->frameGeometry().center() - area.center();
      EXPECT_LE(std::abs(off.x()) + std::abs(off.y()), 2);  // odd sizes round
      box->defaultButton()->click();
    });
    EXPECT_EQ(plat::ShowBox(nullptr, plat::BoxIcon::Question, plat::Utf8ToSjis("質問"), c.buttons,
                            std::string(), c.defaultNo),
              !c.defaultNo);
  }
}

// Every program says how it is used, and without a display says so and ends
// with status 1 (never a crash).
TEST(ToolsWindows, ProgramsExplainThemselvesAndNeedADisplay) {
  char t[] = "/tmp/toolshelpXXXXXX";
  const fs::path dir = mkdtemp(t);
  for (const char* program : {SETUP_BIN, START_BIN, QMTUPDATE_BIN}) {
    SCOPED_TRACE(program);
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    const std::string help = std::string("'") + program + "' --help > " + out + " 2> " + err;
    EXPECT_EQ(std::system(help.c_str()), 0);
    std::ifstream o(out);
    const std::string usage((std::istreambuf_iterator<char>(o)), {});
    EXPECT_EQ(usage.rfind("Usage: ", 0), 0u) << usage;
    const std::string bare = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                             program + "' > " + out + " 2> " + err;
    const int status = std::system(bare.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream e(err);
    const std::string message((std::istreambuf_iterator<char>(e)), {});
    EXPECT_NE(message.find("no display available"), std::string::npos) << message;
  }
  fs::remove_all(dir);
}

// SIGTERM ends the updater and the installer through their own close: the
// updater stops a running download and removes its partial file, the
// installer ends its copy between two files.
TEST(ToolsWindows, UpdaterAndSetupEndThroughTheirCloseOnSignal) {
  testing_support::XvfbServer x;
  if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
  ToolsHome home;
  const fs::path updater = home.root / "update" / "qmtupdate", setup = home.root / "disc" / "setup";
  fs::create_directories(updater.parent_path());
  fs::copy_file(QMTUPDATE_BIN, updater);
  fs::create_directories(setup.parent_path());
  fs::copy_file(SETUP_BIN, setup);
  std::ofstream(setup.parent_path() / "instlist.lst") << "a.txt\r\n";
  for (const fs::path& program : {updater, setup}) {
    SCOPED_TRACE(program.filename().string());
    EXPECT_EQ(
        testing_support::RunAndTerminate(program.string(), x.Display(), home.root.string(), 300), 0);
  }
}

}  // namespace
