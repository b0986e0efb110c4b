// The main window's way out on a termination signal: menus and boxes go,
// open dialogs close as their cancel closes them, then the window closes.
// Its message boxes stand over the dialog in front.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "player/qt/forms.h"
#include "player/qt/info_form.h"
#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/opener_stub.h"
#include "support/qt_app.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using testing_support::App;

// The program's seven windows, made as the program entry makes them.
class Windows {
 public:
  explicit Windows(const std::string& appDir) : window(appDir) {
    CreateForms(&window);
    window.Form().Running = 0;  // no game steps (nor their boxes) meanwhile
    window.show();
  }
  ~Windows() {
    FreeForms();
    window.Destroy();
  }
  MainWindow window;
};

// The windows over a game with the system assets whose script is only its
// start label.
struct StartedGame {
  struct Folder : TempGame {
    Folder() {
      CopySystemAssets();
      Write("emotion/Start.ybk", "#START\r\n");
    }
  } dir;
  Windows w{dir.AppDir()};
};

// A game past a save point, ready for the save and load dialogs.
void AtSavePoint(TMainForm& f) {
  f.GameReady = 1;
  f.SavePointPassed = 1;
  f.CategoryGiven = 1;
  f.PathParts = {Sj("ゲームデータ"), "a"};
}

// Save and load are refused while the game stands still; they run as in a
// running game, which is stopped again at once.
void WhileRunning(TMainForm& f, void (TMainForm::*action)()) {
  f.Running = 1;
  (f.*action)();
  f.Running = 0;
}

TEST(MainWindowTerminate, OpenDialogsCloseAsCancelledThenTheWindow) {
  App();
  const struct {
    const char* name;
    std::function<void(TMainForm&)> open;
  } cases[] = {
      {"memo editor", [](TMainForm& f) { f.acTextEditExecute(); }},
      {"About",
       [](TMainForm& f) {
         f.GameReady = 1;
         f.freeKorvane1Click();
       }},
      {"composer with its question",
       [](TMainForm& f) {
         f.OpenCardForm(40, 10, Sj("怒り"));
         f.AskYesNo("c", "h", "t", fuDeleteSearchWord);
       }},
      {"save dialog from the composer with the overwrite question",
       [](TMainForm& f) {
         f.OpenCardForm(40, 10, Sj("怒り"));
         AtSavePoint(f);
         WhileRunning(f, &TMainForm::acSaveExecute);
         f.AskYesNo("c", "h", "t", fuOverwriteSave);
       }},
      {"save dialog with the notice of a new save",
       [](TMainForm& f) {
         AtSavePoint(f);
         WhileRunning(f, &TMainForm::acSaveExecute);
         f.ShowNotice("c", "h", "t", fuCloseSaveForm);
       }},
      {"load dialog",
       [](TMainForm& f) {
         f.GameReady = 1;
         WhileRunning(f, &TMainForm::acLoadExecute);
       }},
  };
  for (const auto& c : cases) {
    StartedGame game;
    TempGame& dir = game.dir;
    Windows& w = game.w;
    TMainForm& f = w.window.Form();
    c.open(f);
    ASSERT_TRUE(f.IsDialogOpen() || f.CardOpen) << c.name;
    ASSERT_EQ(f.ErrorCode, 0) << c.name;
    w.window.Terminate();
    EXPECT_FALSE(f.IsDialogOpen()) << c.name;
    EXPECT_EQ(f.CardOpen, 0) << c.name;
    EXPECT_FALSE(w.window.isVisible()) << c.name;
    for (QWidget* d : std::initializer_list<QWidget*>{SaveForm, LoadForm, TrMemoForm, AboutForm,
                                                      CardForm, InfoForm})
      EXPECT_FALSE(d->isVisible()) << c.name << " " << d->metaObject()->className();
    // The composer closed as aborted: no scripts.
    EXPECT_FALSE(fs::exists(dir.root / "emotion" / "u0_BrenY.ybk")) << c.name;
    EXPECT_FALSE(fs::exists(dir.root / "emotion" / "u1_BrenX.xml")) << c.name;
  }
}

// The session manager ends the session (a logout) with a quit request to
// the application: the program ends as on a termination signal, whatever
// dialog or box is open, where a dialog would refuse the main window's
// close and the program would outlive the session.
TEST(MainWindowSessionEnd, TheQuitOfTheSessionEndsTheProgramAsASignalDoes) {
  App();
  const struct {
    const char* name;
    std::function<void(MainWindow&, TMainForm&)> open;
  } cases[] = {
      {"memo editor", [](MainWindow&, TMainForm& f) { f.acTextEditExecute(); }},
      {"About",
       [](MainWindow&, TMainForm& f) {
         f.GameReady = 1;
         f.freeKorvane1Click();
       }},
      {"return-to-title question",
       [](MainWindow&, TMainForm& f) { f.AskYesNo("c", "h", "t", fuReturnToTitle); }},
      {"save dialog with the overwrite question",
       [](MainWindow&, TMainForm& f) {
         AtSavePoint(f);
         WhileRunning(f, &TMainForm::acSaveExecute);
         f.AskYesNo("c", "h", "t", fuOverwriteSave);
       }},
      {"a box over the memo editor",
       [](MainWindow& w, TMainForm& f) {
         f.acTextEditExecute();
         // The quit comes while the box runs its own loop.
         QTimer::singleShot(50, &w, [] {
           QEvent quit(QEvent::Quit);
           QCoreApplication::sendEvent(qApp, &quit);
         });
         w.MessageBox(IPresenter::BoxKind::Warning, "x", IPresenter::BoxButtons::Ok);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartedGame game;
    MainWindow& w = game.w.window;
    TMainForm& f = w.Form();
    c.open(w, f);
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
    EXPECT_FALSE(f.IsDialogOpen());
    for (QWidget* d : std::initializer_list<QWidget*>{SaveForm, LoadForm, TrMemoForm, AboutForm,
                                                      InfoForm})
      EXPECT_FALSE(d->isVisible()) << d->metaObject()->className();
  }
}

// Closing the window ends the program: an open composer goes without its
// close steps, so it writes no scripts and asks for nothing, with or without
// a main card chosen.
TEST(MainWindowClose, TheComposerEndsWithTheProgramWritingNothing) {
  App();
  for (const char* mainCard : {"", "3"}) {
    SCOPED_TRACE(mainCard);
    StartedGame game;
    TMainForm& f = game.w.window.Form();
    f.OpenCardForm(40, 10, Sj("怒り"));
    if (*mainCard) CardForm->Composer().AssignCardToSlot(mainCard);
    game.w.window.close();
    // The program's quit then closes what is still open.
    QApplication::closeAllWindows();
    EXPECT_FALSE(game.w.window.isVisible());
    EXPECT_FALSE(CardForm->isVisible());
    EXPECT_EQ(f.CardOpen, 0);
    EXPECT_EQ(f.InfoOpen, 0);
    EXPECT_FALSE(fs::exists(game.dir.root / "emotion" / "u0_BrenY.ybk"));
    EXPECT_FALSE(fs::exists(game.dir.root / "emotion" / "u1_BrenX.xml"));
  }
}

// The program starts without the About and info dialogs' controls; what the
// game hands them before they first open is there when they do.
TEST(MainWindowStart, TheAboutAndInfoDialogsMakeTheirControlsWhenFirstShown) {
  App();
  StartedGame game;
  Windows& w = game.w;
  TMainForm& f = w.window.Form();
  for (plat::LazyDialog* d : std::initializer_list<plat::LazyDialog*>{AboutForm, InfoForm}) {
    EXPECT_FALSE(d->Built()) << d->metaObject()->className();
    EXPECT_TRUE(d->findChildren<QWidget*>().isEmpty()) << d->metaObject()->className();
  }

  f.GameTitle = Sj("物語の題");
  f.CreditLine = "(c) 2004 someone";
  f.GameReady = 1;
  f.freeKorvane1Click();
  ASSERT_TRUE(AboutForm->isVisible());
  ASSERT_TRUE(AboutForm->Built());
  EXPECT_EQ(AboutForm->AboutMemo->toPlainText(), QString::fromUtf8("物語の題\n\n(c) 2004 someone"));
  const QString credits = AboutForm->Memo1->toPlainText();
  EXPECT_TRUE(credits.startsWith(QString::fromUtf8("■ PNG\n"))) << credits.toStdString();
  EXPECT_TRUE(credits.contains(QString::fromUtf8("それぞれの作者の方々に深く感謝いたします。")));
  EXPECT_FALSE(AboutForm->Image1->pixmap().isNull());
  EXPECT_TRUE(AboutForm->Button1->isDefault());
  EXPECT_EQ(AboutForm->size(), QSize(438, 321));
  QTest::keyClick(AboutForm, Qt::Key_Escape);
  EXPECT_FALSE(AboutForm->isVisible());
  EXPECT_EQ(f.AboutOpen, 0);
  EXPECT_FALSE(InfoForm->Built());

  f.AskYesNo(Sj("問い合わせ"), Sj("見出し"), Sj("一行目\n\r二行目"), fuNone);
  ASSERT_TRUE(InfoForm->isVisible());
  ASSERT_TRUE(InfoForm->Built());
  EXPECT_EQ(InfoForm->windowTitle(), QString::fromUtf8("問い合わせ"));
  EXPECT_EQ(InfoForm->InfoEdit->text(), QString::fromUtf8("見出し"));
  EXPECT_EQ(InfoForm->InfoMemo->toPlainText(), QString::fromUtf8("一行目\n二行目"));
  EXPECT_EQ(InfoForm->IconImage->pixmap().toImage(), InfoForm->IconImageList[1].toImage());
  EXPECT_TRUE(InfoForm->YesBitBtn->isVisible());
  EXPECT_TRUE(InfoForm->NoBitBtn->isVisible());
  EXPECT_FALSE(InfoForm->OkBtn->isVisible());
  EXPECT_EQ(InfoForm->focusWidget(), InfoForm->YesBitBtn);
  QTest::mouseClick(InfoForm->NoBitBtn, Qt::LeftButton);
  EXPECT_FALSE(InfoForm->isVisible());
  EXPECT_EQ(f.InfoOpen, 0);
}

TEST(MainWindowTerminate, AModalBoxGoesFirst) {
  App();
  StartedGame game;
  Windows& w = game.w;
  w.window.Form().acTextEditExecute();
  // The signal comes while the box runs its own loop.
  QTimer::singleShot(50, &w.window, [&] { w.window.Terminate(); });
  w.window.MessageBox(IPresenter::BoxKind::Warning, "x", IPresenter::BoxButtons::Ok);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window.isVisible(); }, 5000));
  EXPECT_EQ(w.window.Form().TrMemoOpen, 0);
}

// After a termination signal the shutdown writes that fail show no box,
// which would wait for an answer nobody gives: the program ends, and the
// failures are on the error output.
TEST(MainWindowTerminate, FailedShutdownWritesEndWithoutABox) {
  App();
  StartedGame game;
  const fs::path save = game.dir.root / "emotion" / "save00";
  // Folders where the flag and settings files go make both writes fail.
  ASSERT_TRUE(fs::create_directories(save / "MesFlag.mfg"));
  ASSERT_TRUE(fs::create_directories(save / "Game.ini"));
  game.w.window.Terminate();
  // A box that opens all the same is noted and closed.
  bool boxShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      boxShown = true;
      box->close();
    }
  });
  watch.start(20);
  testing::internal::CaptureStderr();
  FreeForms();
  game.w.window.Destroy();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(boxShown);
  EXPECT_NE(err.find("MesFlag.mfg"), std::string::npos) << err;
  EXPECT_NE(err.find("Game.ini"), std::string::npos) << err;
}

// At a choice the answer box has the keys; the window's shortcuts still win
// over the box's own bindings of the same keys.
TEST(MainWindowKeys, ShortcutsActWhileTheAnswerBoxHasTheKeys) {
  App();
  const struct {
    const char* name;
    Qt::Key key;
    std::function<bool(const TMainForm&)> acted;
  } cases[] = {
      {"Ctrl+Insert saves (here: no save point yet)", Qt::Key_Insert,
       [](const TMainForm& f) { return f.InfoOpen == 1; }},
      {"Ctrl+A quotes into the memo editor", Qt::Key_A,
       [](const TMainForm& f) { return f.TrMemoOpen == 1; }},
      {"Ctrl+E shows unseen text fast", Qt::Key_E,
       [](const TMainForm& f) { return f.ViewSkipAll == 1; }},
  };
  for (const auto& c : cases) {
    StartedGame game;
    MainWindow& w = game.w.window;
    TMainForm& f = w.Form();
    f.GameReady = 1;
    f.SetGameReady(true);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.ShowAnswerBox(384);
    QLineEdit* edit = w.findChild<QLineEdit*>();
    ASSERT_TRUE(edit && edit->hasFocus()) << c.name;
    edit->setText("1 x");
    QTest::keyClick(edit, c.key, Qt::ControlModifier);
    EXPECT_TRUE(c.acted(f)) << c.name;
    EXPECT_EQ(edit->text(), QString("1 x")) << c.name;
  }
}

// The game hears the left, middle and right buttons only: a mouse's back or
// forward button takes no choice and ends no wait.
TEST(MainWindowMouse, OnlyTheLeftAndMiddleButtonsAct) {
  App();
  const struct {
    Qt::MouseButton button;
    bool acts;
  } cases[] = {
      {Qt::LeftButton, true},     {Qt::MiddleButton, true},  {Qt::BackButton, false},
      {Qt::ForwardButton, false}, {Qt::ExtraButton4, false},
  };
  for (const auto& c : cases) {
    StartedGame game;
    MainWindow& w = game.w.window;
    TMainForm& f = w.Form();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The title waits for a press anywhere.
    f.SlideKeyCheck = 1;
    f.SlideKeyFlag = 9;
    f.IntFlags[9] = 0;
    QTest::mousePress(w.Surface(), c.button, {}, QPoint(400, 300));
    QTest::mouseRelease(w.Surface(), c.button, {}, QPoint(400, 300));
    EXPECT_EQ(f.IntFlags[9], c.acts ? 1 : 0) << "button " << int(c.button);
  }
}

// The keyboard's menu key and Shift+F10 open the window's popup menu, as a
// right click does, at the frame's top left corner.
TEST(MainWindowKeys, TheMenuKeysOpenThePopupMenu) {
  App();
  const struct {
    const char* name;
    std::function<void(MainWindow&)> press;
  } cases[] = {
      {"menu key",
       [](MainWindow& w) {
         // The window system hands the menu key on as a keyboard context
         // menu request to the widget with the keys.
         QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
         QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0), target->mapToGlobal(QPoint(0, 0)));
         QApplication::sendEvent(target, &e);
       }},
      {"Shift+F10", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_F10, Qt::ShiftModifier); }},
  };
  for (const auto& c : cases) {
    StartedGame game;
    MainWindow& w = game.w.window;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QMenu* popup = w.findChild<QMenu*>("PopupMenu");
    ASSERT_TRUE(popup);
    c.press(w);
    EXPECT_TRUE(popup->isVisible()) << c.name;
    EXPECT_EQ(popup->pos(), w.Surface()->mapToGlobal(QPoint(0, 0))) << c.name;
    popup->close();
  }
}

// F10 alone opens the first menu of the menu bar, from the frame and from the
// answer box of a choice; in full screen, where the bar is away, it opens
// nothing.
TEST(MainWindowKeys, F10OpensTheFirstMenuOfTheBar) {
  App();
  const struct {
    const char* name;
    bool answerBox;
    bool fullScreen;
    bool opens;
  } cases[] = {
      {"frame", false, false, true},
      {"answer box", true, false, true},
      {"full screen", false, true, false},
  };
  for (const auto& c : cases) {
    StartedGame game;
    MainWindow& w = game.w.window;
    TMainForm& f = w.Form();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << c.name;
    if (c.fullScreen) {
      f.acAltEnterExecute();
      ASSERT_FALSE(w.MenuBarShown()) << c.name;
    }
    if (c.answerBox) w.ShowAnswerBox(384);
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QTest::keyClick(keys, Qt::Key_F10);
    QWidget* open = QApplication::activePopupWidget();
    if (c.opens) {
      EXPECT_EQ(open, w.menuBar()->actions().front()->menu()) << c.name;
    } else {
      EXPECT_FALSE(open) << c.name;
    }
    if (open) open->close();
    if (c.fullScreen) f.acAltEnterExecute();
  }
}

// The dialogs stay on top: a box that belonged to the main window would stay
// behind them under a window manager, holding the keys out of sight.
TEST(MainWindowBoxes, ABoxStandsOverTheDialogInFront) {
  App();
  const struct {
    const char* name;
    std::function<void(TMainForm&)> open;
    QWidget* (*front)();
  } cases[] = {
      {"no dialog", [](TMainForm&) {}, [] { return static_cast<QWidget*>(nullptr); }},
      {"save dialog",
       [](TMainForm& f) {
         AtSavePoint(f);
         WhileRunning(f, &TMainForm::acSaveExecute);
       },
       [] { return static_cast<QWidget*>(SaveForm); }},
      {"load dialog",
       [](TMainForm& f) {
         f.GameReady = 1;
         WhileRunning(f, &TMainForm::acLoadExecute);
       },
       [] { return static_cast<QWidget*>(LoadForm); }},
      {"memo editor", [](TMainForm& f) { f.acTextEditExecute(); },
       [] { return static_cast<QWidget*>(TrMemoForm); }},
      {"composer", [](TMainForm& f) { f.OpenCardForm(40, 10, Sj("怒り")); },
       [] { return static_cast<QWidget*>(CardForm); }},
  };
  for (const auto& c : cases) {
    StartedGame game;
    Windows& w = game.w;
    c.open(w.window.Form());
    QWidget* front = c.front();
    if (!front) front = &w.window;
    ASSERT_TRUE(front->isVisible()) << c.name;
    QWidget* owner = nullptr;
    QTimer::singleShot(50, &w.window, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      owner = box->parentWidget();
      box->close();
    });
    w.window.MessageBox(IPresenter::BoxKind::Error, "x", IPresenter::BoxButtons::Ok);
    EXPECT_EQ(owner, front) << c.name;
  }
}

// A file the desktop could not open is named in a box, whether the opener
// fails at once or only after the click has returned.
TEST(MainWindowShellOpen, AFileTheOpenerCannotOpenIsNamedInABox) {
  App();
  StartedGame game;
  const fs::path doc = game.dir.root / "help" / "game.html";
  fs::create_directories(doc.parent_path());
  std::ofstream(doc) << "<html></html>";
  const std::string path = Sj(doc.string());
  const fs::path bin = game.dir.root / "bin";
  struct Case {
    const char* name;
    int status;
    bool later;  // the opener ends only after the click has returned
  } cases[] = {
      {"opens", 0, false},
      {"fails at once", 3, false},
      {"fails later", 4, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<OpenerStub> quick;
    std::unique_ptr<HeldOpener> held;
    if (c.later) held = std::make_unique<HeldOpener>(bin, c.status);
    else quick = std::make_unique<OpenerStub>(bin, c.status);
    std::vector<std::string> boxes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes.push_back(box->text().toStdString());
        box->close();
      }
    });
    watch.start(10);
    game.w.window.ShellOpen(path);
    if (held) held->Release();
    const bool failed = c.status != 0;
    for (int i = 0; i < 2000 && failed && boxes.empty(); ++i) QTest::qWait(10);
    QTest::qWait(20);
    if (!failed) {
      EXPECT_TRUE(boxes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_NE(boxes[0].find(doc.string()), std::string::npos) << c.name << ": " << boxes[0];
    EXPECT_NE(boxes[0].find("このファイルを開くことができませんでした。"), std::string::npos) << c.name;
  }
}

}  // namespace
