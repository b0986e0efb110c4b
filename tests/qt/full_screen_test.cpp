// Full screen on a screen larger than the frame: the 800x600 frame stands
// centred on black, and the pointer over the black counts as over the game.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "platform/ini_file.h"
#include "player/qt/info_form.h"
#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"
#include "support/question_showings.h"

using namespace testing_support;

namespace {

// The test program's screen is 1024x768, as a desktop's would be.
QApplication& AppOnLargeScreen() { return AppOnScreen(1024, 768); }

class FullScreen : public ::testing::Test {
 protected:
  FullScreen() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
    TMainForm& f = w.Form();
    f.Running = 0;  // no game steps between checks
    f.InfoOpen = 0;
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The pointer rests in the middle of the screen, away from the top that
    // brings the menu bar.
    QCursor::setPos(512, 400);
    f.acAltEnterExecute();
    QTest::qWait(50);
    w.activateWindow();
    QApplication::setActiveWindow(&w);
  }
  ~FullScreen() override { w.Destroy(); }

  // The black around the frame and a point of it in its own coordinates.
  QWidget* Surround() { return w.centralWidget(); }
  QPoint Frame() { return w.Surface()->mapTo(Surround(), QPoint(0, 0)); }

  QApplication& app = AppOnLargeScreen();
  TempGame dir;
  MainWindow w{dir.AppDir()};
};

TEST_F(FullScreen, FrameStandsCentredOnBlack) {
  ASSERT_EQ(w.Form().FullScreen, 1);
  ASSERT_EQ(w.size(), QSize(1024, 768));
  EXPECT_EQ(w.Surface()->size(), QSize(800, 600));
  EXPECT_EQ(w.Surface()->mapTo(&w, QPoint(0, 0)), QPoint(112, 84));
}

// The first question asked in full screen stands centred on the screen as
// the later ones do, though no window shows a frame to take its size from.
TEST_F(FullScreen, TheFirstQuestionStandsCentredAsTheLaterOnes) {
  InfoForm = new TInfoForm(&w);
  ExpectEachQuestionCentredOn(w);
  delete InfoForm;
  InfoForm = nullptr;
}

TEST_F(FullScreen, PointerAtTheTopOfTheScreenBringsTheMenuBar) {
  ASSERT_FALSE(w.MenuBarShown());
  // Above the frame, at the screen's top edge.
  QTest::mouseMove(Surround(), QPoint(Frame().x() + 300, 2));
  EXPECT_TRUE(w.MenuBarShown());
  // Down into the picture, it goes again.
  QTest::mouseMove(w.Surface(), QPoint(300, 400));
  EXPECT_FALSE(w.MenuBarShown());
}

// The menu bar takes its rows from the black above the frame: the frame
// stays where it stood, so the pointer stays over the pixel it pointed at
// (a region at the frame's top edge stays under it).
TEST_F(FullScreen, TheFrameStaysPutWhileTheMenuBarComesAndGoes) {
  const QPoint before = w.Surface()->mapTo(&w, QPoint(0, 0));
  ASSERT_EQ(before, QPoint(112, 84));
  for (const int y : {2, 100, 300}) {
    QTest::mouseMove(w.Surface(), QPoint(300, y));
    QTest::qWait(20);
    EXPECT_EQ(w.MenuBarShown(), y < 150) << "at " << y;
    EXPECT_EQ(w.Surface()->mapTo(&w, QPoint(0, 0)), before) << "at " << y;
    EXPECT_EQ(w.Surface()->size(), QSize(800, 600)) << "at " << y;
  }
}

// The window takes the screen's size after the bar came (the window manager
// answers late, the screen's mode changed): the frame stands centred all the
// same.
TEST_F(FullScreen, TheFrameStaysCentredWhenTheScreenSizeComesAfterTheMenuBar) {
  // The pointer rests at the screen's top, which keeps the bar.
  QCursor::setPos(300, 2);
  w.setGeometry(0, 0, 800, 600);
  QTest::qWait(20);
  w.ShowMenuBar(true);
  QTest::qWait(20);
  w.setGeometry(0, 0, 1024, 768);
  QTest::qWait(50);
  ASSERT_TRUE(w.MenuBarShown());
  EXPECT_EQ(w.Surface()->mapTo(&w, QPoint(0, 0)), QPoint(112, 84));
}

TEST_F(FullScreen, TypingHidesThePointerOverTheBlackToo) {
  int key = 0x41;  // A
  w.Form().FormKeyDown(key, 0);
  EXPECT_EQ(w.Surface()->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(Surround()->cursor().shape(), Qt::BlankCursor);
  // Moving the pointer over the black brings it back.
  QTest::mouseMove(Surround(), QPoint(Frame().x() + 300, Frame().y() + 650));
  EXPECT_NE(Surround()->cursor().shape(), Qt::BlankCursor);
}

TEST_F(FullScreen, ClicksOnTheBlackAroundTheFrameReachTheGame) {
  TMainForm& f = w.Form();
  // The title waits for a click anywhere.
  f.SlideKeyCheck = 1;
  f.SlideKeyFlag = 9;
  f.IntFlags[9] = 0;
  QTest::mouseClick(Surround(), Qt::LeftButton, {}, QPoint(30, 400));
  EXPECT_EQ(f.IntFlags[9], 1);
  // A right click there brings the popup menu.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(30, 400),
                         Surround()->mapToGlobal(QPoint(30, 400)));
  QApplication::sendEvent(Surround(), &menu);
  QMenu* popup = w.findChild<QMenu*>("PopupMenu");
  ASSERT_TRUE(popup);
  EXPECT_TRUE(popup->isVisible());
  popup->close();
}

// The desktop's own full-screen key or window menu switches the window: the
// game follows, so the menu bar is there in the window, the frame stands on
// black in full screen, and the exit writes what is on screen as FULLSCREEN.
TEST_F(FullScreen, TheDesktopsOwnSwitchIsFollowedAndRemembered) {
  TMainForm& f = w.Form();
  dir.Write("emotion/save00/Game.ini", "[SYSTEM]\r\nFULLSCREEN=1\r\n");
  const std::string ini = dir.AppDir() + "emotion\\save00\\Game.ini";
  const struct {
    Qt::WindowState state;
    bool full;
  } steps[] = {{Qt::WindowNoState, false}, {Qt::WindowFullScreen, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.full ? "into full screen" : "out of full screen");
    w.windowHandle()->setWindowStates(step.state);
    // The game follows once the window's state has settled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.FullScreen == (step.full ? 1 : 0); }));
    EXPECT_EQ(w.isFullScreen(), step.full);
    EXPECT_EQ(w.MenuBarShown(), !step.full);
    if (step.full) {
      auto frame = [&] { return w.Surface()->mapTo(&w, QPoint(0, 0)); };
      EXPECT_TRUE(QTest::qWaitFor([&] { return frame() == QPoint(112, 84); }))
          << "the frame stands at " << frame().x() << "," << frame().y();
    }
    ASSERT_TRUE(f.WriteGameIni());
    EXPECT_EQ(plat::IniFile(ini).ReadString("SYSTEM", "FULLSCREEN", "?"), step.full ? "1" : "0");
  }
}

// The candidate list of an input method stands at the answer box: when the
// frame moves in the window (full screen off and on again while a choice
// waits), the input method hears where the box now is.
TEST_F(FullScreen, TheInputMethodFollowsTheAnswerBoxWhenTheFrameMoves) {
  TMainForm& f = w.Form();
  auto* edit = w.findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  w.ShowAnswerBox(384);
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
  const auto caretInWindow = [&] {
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QApplication::sendEvent(edit, &query);
    return query.value(Qt::ImCursorRectangle).toRect().translated(edit->mapTo(&w, QPoint(0, 0)));
  };
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "into full screen again" : "out of full screen");
    f.acAltEnterExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isFullScreen() == full; }));
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return QGuiApplication::inputMethod()->cursorRectangle().toRect() == caretInWindow();
    }));
  }
}

}  // namespace
