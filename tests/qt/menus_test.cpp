// The main window's menus: captions, shortcuts and order of the main and
// popup menus, enabled and visible states, check marks, full screen and
// the About dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <functional>

#include "platform/sjis.h"
#include "player/qt/about_form.h"
#include "player/qt/forms.h"
#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"

using namespace testing_support;

namespace {

using testing_support::App;

// "caption<TAB>shortcut" per item, "-" for a separator.
std::vector<std::string> Items(const QList<QAction*>& actions) {
  // Separators are tested first because their text is empty. The caption keeps its "&" mark, and
  // PortableText spells keys the same under any locale, so Ctrl+T on the title item gives
  // "ゲームタイトル(&T)\tCtrl+T". An item without a shortcut gets no tab.
  std::vector<std::string> out;
  for (const QAction* a : actions) {
    if (a->isSeparator()) {
      out.push_back("-");
      continue;
    }
    std::string item = a->text().toStdString();
    const QString keys = a->shortcut().toString(QKeySequence::PortableText);
    if (!keys.isEmpty()) item += "\t" + keys.toStdString();
    out.push_back(item);
  }
  return out;
}

// Gives each test a fresh game folder, main window and About form. The engine is stopped, so a
// test sees only the changes it makes through actions, keys or the form's fields.
class Menus : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the script is written only after the window
  // has been made from the folder.
  Menus() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
    AboutForm = new TAboutForm(&w);
    w.Form().Running = 0;  // no game steps (nor their boxes) between checks
  }
  ~Menus() override {
    // The form was made on the window, so it goes while the window still exists. The global is
    // then cleared so that nothing later reads a deleted form.
    delete AboutForm;
    AboutForm = nullptr;
    w.Destroy();
  }
  QAction* Act(const char* name) {
    // Looks up by object name through all descendants. EXPECT is used because ASSERT cannot return
    // from a function that yields a value, so an unknown name is reported and null is still
    // returned.
    QAction* a = w.findChild<QAction*>(QString::fromUtf8(name));
    EXPECT_TRUE(a) << name;
    return a;
  }
  // The index is the place in the menu bar: 0 game, 1 edit, 2 view, 4 help. Place 3 is the skip
  // command with its own shortcut, which the tests never open as a menu.
  QMenu* Menu(int index) { return w.menuBar()->actions()[index]->menu(); }
  // The About window of a game whose credit line is longer than its box.
  void OpenAboutWithALongCreditLine() {
    TMainForm& f = w.Form();
    f.InfoOpen = 0;
    // The form holds its texts in Shift-JIS, so the UTF-8 literal is converted on the way in.
    f.GameTitle = plat::Utf8ToSjis("物語の題");
    std::string credit;
    // 40 copies of 9 characters make one line of 360 without a break, which can only fit by
    // wrapping over many rows.
    for (int i = 0; i < 40; ++i) credit += plat::Utf8ToSjis("原画・音楽・物語 ");
    f.CreditLine = credit;
    f.SetGameReady(true);
    f.GameReady = 1;
    Act("freeKorvane1")->trigger();
  }

  // The order of these three members matters: widgets need the application first, and the window's
  // initializer asks the folder for its path. Destruction runs backwards, so the folder outlives
  // the window.
  QApplication& app = App();
  TempGame dir;
  MainWindow w{dir.AppDir()};
};

TEST_F(Menus, MainMenuHasItsCaptionsShortcutsAndOrder) {
  const QList<QAction*> top = w.menuBar()->actions();
  // Fatal, because the checks below index the bar up to place 4.
  ASSERT_EQ(top.size(), 5);
  EXPECT_EQ(Items(top), (std::vector<std::string>{"ゲーム(&G)", "編集(&E)", "表示(&V)",
                                                  "次の選択肢まで進む\tCtrl+Q", "ヘルプ(&H)"}));
  EXPECT_EQ(Items(Menu(0)->actions()),
            (std::vector<std::string>{"セーブ(&S)...\tCtrl+Ins", "ロード(&L)...\tCtrl+L", "-",
                                      "ゲームタイトル(&T)\tCtrl+T", "-",
                                      "CTRL キースキップを有効にする(&C)", "-", "終了(&X)\tCtrl+Del"}));
  EXPECT_EQ(Items(Menu(1)->actions()),
            (std::vector<std::string>{"最近の文章を引用して編集(&L)...\tCtrl+A",
                                      "文章編集(&E)...\tCtrl+S", "-",
                                      "現在のシーンのコメントを tarvo に公開(&R)\tCtrl+R"}));
  // "Alt+Enter" follows two spaces, not a tab: it is part of the caption, and the action itself
  // reports no shortcut.
  EXPECT_EQ(Items(Menu(2)->actions()),
            (std::vector<std::string>{"一度見た場面は早く表示(&V)\tCtrl+W",
                                      "未見場面でも早く表示 (&K)\tCtrl+E", "-",
                                      "解像度切り替え  Alt+Enter", "-", "ゴシックフォント(&G)",
                                      "明朝フォント(&M)", "-", "ソース(&S)"}));
  // The submenu's entry is hidden at first, but actions() lists hidden entries too, so its caption
  // and contents can be checked without showing it.
  QMenu* source = Act("mnOpenSource")->menu();
  ASSERT_TRUE(source);
  EXPECT_EQ(Items(source->actions()), (std::vector<std::string>{"スクリプトファイルを開く(&S)",
                                                                "タグファイルを出力して開く(&T)"}));
  EXPECT_EQ(Items(Menu(4)->actions()),
            (std::vector<std::string>{"ゲームのヘルプ... (&G)", "システムのヘルプ... (&S)", "-",
                                      "free Korvane について... (&A)"}));
}

TEST_F(Menus, PopupMenuSharesTheActions) {
  QMenu* popup = w.findChild<QMenu*>("PopupMenu");
  ASSERT_TRUE(popup);
  EXPECT_EQ(Items(popup->actions()),
            (std::vector<std::string>{
                "セーブ(&S)...\tCtrl+Ins", "ロード(&L)...\tCtrl+L", "ゲームタイトル(&T)\tCtrl+T",
                "-", "最近の文章を引用して編集(&L)...\tCtrl+A", "文章編集(&E)...\tCtrl+S",
                "現在のシーンのコメントを tarvo に公開(&R)\tCtrl+R", "-",
                "一度見た場面は早く表示(&V)\tCtrl+W", "未見場面でも早く表示 (&K)\tCtrl+E", "-",
                "次の選択肢まで進む\tCtrl+Q", "-", "メインメニュー呼び出し(&M)\tCtrl+M", "-",
                "解像度切り替え  Alt+Enter", "-", "終了(&X)\tCtrl+Del"}));
  // Equal captions could come from two copies. The same pointer shows that one action serves both
  // menus, so its enabled state and check mark cannot differ between them.
  EXPECT_EQ(popup->actions()[0], Act("acSave"));
}

TEST_F(Menus, GameCommandsFollowTheReadyStateAndTheSourceMenuItsSwitch) {
  for (const char* name : {"acSave", "acLoad", "acGameTitle", "freeKorvane1", "acSentakuSkip"})
    EXPECT_FALSE(Act(name)->isEnabled()) << name;
  // These work with no game ready, unlike the five above.
  for (const char* name : {"acViewSkip", "acViewSkipYaya", "acCTRLSkip", "acGameEnd",
                           "acAltEnter", "acTarvoOpen", "acTextView", "acTextEdit"})
    EXPECT_TRUE(Act(name)->isEnabled()) << name;
  EXPECT_FALSE(Act("mnOpenSource")->isVisible());
  TMainForm& f = w.Form();
  f.SetGameReady(true);
  f.SetSkipAllowed(true);
  // Both setters have run by now, so this check does not tell which of them enables which command.
  for (const char* name : {"acSave", "acLoad", "acGameTitle", "freeKorvane1", "acSentakuSkip"})
    EXPECT_TRUE(Act(name)->isEnabled()) << name;
  w.SetActionVisible(Action::OpenSource, true);
  EXPECT_TRUE(Act("mnOpenSource")->isVisible());
}

TEST_F(Menus, CheckMarksChangeOnlyThroughTheirHandlers) {
  TMainForm& f = w.Form();
  f.InfoOpen = 0;
  Act("acViewSkip")->trigger();
  EXPECT_TRUE(Act("acViewSkip")->isChecked());
  EXPECT_EQ(f.ViewSkip, 1);
  Act("acViewSkip")->trigger();
  EXPECT_FALSE(Act("acViewSkip")->isChecked());
  EXPECT_EQ(f.ViewSkip, 0);
  // Refused while a dialog is open: the mark stays as it was.
  f.CtrlSkipEnabled = 0;
  f.SaveOpen = 1;
  Act("acCTRLSkip")->trigger();
  // A checkable action that Qt toggles by itself would be checked here although the command was
  // refused. The mark has to agree with CtrlSkipEnabled.
  EXPECT_FALSE(Act("acCTRLSkip")->isChecked());
  f.SaveOpen = 0;
  // The same trigger now succeeds with only SaveOpen changed, which ties the refusal above to that
  // flag.
  Act("acCTRLSkip")->trigger();
  EXPECT_TRUE(Act("acCTRLSkip")->isChecked());
  EXPECT_EQ(f.CtrlSkipEnabled, 1);
}

TEST_F(Menus, FullScreenDropsTheMenuBarAndComesBackToTheWindow) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QRect before = w.geometry();
  TMainForm& f = w.Form();
  f.InfoOpen = 0;
  Act("acAltEnter")->trigger();
  EXPECT_EQ(f.FullScreen, 1);
  EXPECT_TRUE(w.isFullScreen());
  EXPECT_FALSE(w.MenuBarShown());
  // The frame keeps its size, centred in the screen.
  const QWidget* surface = w.Surface();
  EXPECT_EQ(surface->size(), QSize(800, 600));
  // The shortcuts work without the menu bar.
  w.activateWindow();
  // Window shortcuts fire only in the active window. activateWindow merely asks the window system,
  // while this call makes Qt count the window as active at once.
  QApplication::setActiveWindow(&w);
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(f.ViewSkip, 1);
  EXPECT_TRUE(Act("acViewSkip")->isChecked());
  Act("acAltEnter")->trigger();
  EXPECT_EQ(f.FullScreen, 0);
  EXPECT_FALSE(w.isFullScreen());
  EXPECT_TRUE(w.MenuBarShown());
  // The window system may apply the restored geometry a little later. Only the size is compared,
  // since the place may be chosen by the window manager.
  QTest::qWait(50);
  EXPECT_EQ(w.geometry().size(), before.size());
}

// Alt pressed and released alone walks the menu bar from its first title,
// which shows as chosen; once the walk ends, plain letters are the game's
// again (here: a key that the title screen waits for), not the titles'.
TEST(MenuBarKeys, AltAloneShowsTheWalkAndLeavesTheKeysToTheGameWhenItEnds) {
  App();
  const struct {
    const char* name;
    std::function<void(MainWindow&)> leave;
  } cases[] = {
      {"Escape", [](MainWindow&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
      {"Alt again",
       [](MainWindow&) {
         QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
         QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt, Qt::NoModifier);
       }},
      {"an item of the view menu chosen",
       [](MainWindow& w) {
         // The walk starts on title 0, so two steps right reach title 2, the view menu. Down opens
         // it on its first item, whose handler sets ViewSkip.
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
         QWidget* menu = QApplication::activePopupWidget();
         // Inside the lambda this leaves only the lambda; the loop body goes on with its own
         // checks.
         ASSERT_TRUE(menu);
         QTest::keyClick(menu, Qt::Key_Return);
         EXPECT_EQ(w.Form().ViewSkip, 1);
       }},
  };
  // Each way of leaving gets its own folder and window, so no focus or flag carries over from the
  // case before.
  for (const auto& c : cases) {
    TempGame dir;
    dir.Write("emotion/Start.ybk", "#START\r\n");
    MainWindow w{dir.AppDir()};
    TMainForm& f = w.Form();
    f.Running = 0;
    f.InfoOpen = 0;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << c.name;
    QMenuBar* bar = w.menuBar();
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QTest::keyPress(keys, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(keys, Qt::Key_Alt, Qt::NoModifier);
    QAction* first = bar->actions().front();
    ASSERT_EQ(bar->activeAction(), first) << c.name;
    // The first title is drawn in the colour of a chosen item.
    const QRect title = bar->actionGeometry(first);
    const QImage seen = bar->grab().toImage();
    // Two pixels in from the corner samples the title's background, away from the letters of its
    // caption.
    EXPECT_EQ(seen.pixelColor(title.left() + 2, title.top() + 2),
              bar->palette().color(QPalette::Highlight))
        << c.name;

    c.leave(w);
    EXPECT_FALSE(QApplication::activePopupWidget()) << c.name;
    // With the check on and flag 9 chosen, a key that reaches the game turns IntFlags[9] from 0 to
    // 1.
    f.SlideKeyCheck = 1;
    f.SlideKeyFlag = 9;
    f.IntFlags[9] = 0;
    // Asked again because ending the walk may have moved the focus.
    keys = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    // G is the mnemonic of the first title, "ゲーム(&G)", so a menu bar still holding the keys would
    // open that menu instead.
    QTest::keyClick(keys, Qt::Key_G);
    EXPECT_FALSE(QApplication::activePopupWidget()) << c.name;
    EXPECT_EQ(f.IntFlags[9], 1) << c.name;
    // After a failed check an open popup would keep the keys from the next case.
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
    w.Destroy();
  }
}

TEST_F(Menus, AboutDialogShowsTitleAndCreditAndClosesWithOk) {
  TMainForm& f = w.Form();
  f.InfoOpen = 0;
  f.GameTitle = plat::Utf8ToSjis("物語の題");
  // Plain ASCII has the same bytes in Shift-JIS, so no conversion is needed.
  f.CreditLine = "(c) 2004 someone";
  f.SetGameReady(true);
  f.GameReady = 1;
  Act("freeKorvane1")->trigger();
  EXPECT_EQ(f.AboutOpen, 1);
  EXPECT_TRUE(AboutForm->isVisible());
  EXPECT_EQ(AboutForm->AboutMemo->toPlainText().toStdString(),
            "物語の題\n\n(c) 2004 someone");
  EXPECT_EQ(AboutForm->windowTitle(), "About");
  EXPECT_EQ(AboutForm->size(), QSize(438, 321));
  EXPECT_TRUE(AboutForm->windowFlags() & Qt::WindowStaysOnTopHint);
  QTest::mouseClick(AboutForm->Button1, Qt::LeftButton);
  EXPECT_EQ(f.AboutOpen, 0);
  EXPECT_FALSE(AboutForm->isVisible());
}

// A credit line longer than the box holds: the box opens on the title, and
// the wheel brings the rest of the credit line up to its end.
TEST_F(Menus, AboutDialogWithALongCreditLineOpensOnTheTitle) {
  OpenAboutWithALongCreditLine();
  ASSERT_TRUE(AboutForm->isVisible());
  QScrollBar* bar = AboutForm->AboutMemo->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the credit line fits; the case shows nothing";
  EXPECT_EQ(bar->value(), 0);
  // Block 0 is the title, block 1 the empty line and block 2 the credit line.
  EXPECT_EQ(AboutForm->AboutMemo->cursorForPosition(QPoint(2, 2)).blockNumber(), 0)
      << "the top line is the title";
  // The limit of 100 turns a box that ignores the wheel into a failed check below, not an endless
  // loop.
  for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i) {
    // An angle of -120 is one wheel notch downwards; the viewport is the widget that receives
    // wheel events in a scrolling box.
    QWheelEvent wheel(QPointF(50, 40), AboutForm->AboutMemo->viewport()->mapToGlobal(QPointF(50, 40)),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(AboutForm->AboutMemo->viewport(), &wheel);
  }
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::mouseClick(AboutForm->Button1, Qt::LeftButton);
}

// Tab goes from OK to the title box and on to the credits: each shows that
// it has the keys by its caret, which the keys move and select with, and the
// keys read a long credit line on to its end.
TEST_F(Menus, AboutDialogsTextsTakeTheKeys) {
  OpenAboutWithALongCreditLine();
  ASSERT_TRUE(AboutForm->isVisible());
  AboutForm->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(AboutForm));
  // Fixes the starting point, so the first Tab must reach the title box and the second, sent from
  // that box, the credits. A box that typed the Tab as text would fail.
  AboutForm->Button1->setFocus();
  for (QPlainTextEdit* box : {AboutForm->AboutMemo, AboutForm->Memo1}) {
    SCOPED_TRACE(box == AboutForm->Memo1 ? "credits" : "title");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FALSE(box->textCursor().selectedText().isEmpty());
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(box->textCursor().atEnd());
    // cursorRect is in viewport coordinates, so lying within the viewport means the box has
    // scrolled to the caret.
    EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect())) << "the end is in view";
  }
  QTest::mouseClick(AboutForm->Button1, Qt::LeftButton);
}

}  // namespace
