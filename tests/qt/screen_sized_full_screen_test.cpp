// Full screen on a screen the frame's size (800x600): the menu bar that the
// pointer brings at the top takes rows of the screen, not more: the window
// stays full screen, the frame below the menu bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTest>

#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"

using namespace testing_support;

namespace {

QApplication& AppOnFrameSizedScreen() { return AppOnScreen(800, 600); }

}  // namespace

TEST(FrameSizedScreen, TheMenuBarInFullScreenKeepsTheWindowToTheScreen) {
  AppOnFrameSizedScreen();
  TempGame dir;
  dir.Write("emotion/Start.ybk", "#START\r\n");
  MainWindow w{dir.AppDir()};
  TMainForm& f = w.Form();
  f.Running = 0;
  f.InfoOpen = 0;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  f.acAltEnterExecute();
  QTest::qWait(50);
  ASSERT_EQ(f.FullScreen, 1);
  ASSERT_EQ(w.geometry(), QRect(0, 0, 800, 600));
  // The pointer at the screen's top brings the menu bar.
  f.FormMouseMove(0, 300, 2);
  ASSERT_TRUE(w.MenuBarShown());
  QTest::qWait(50);
  EXPECT_LE(w.minimumHeight(), 600);
  EXPECT_EQ(w.geometry(), QRect(0, 0, 800, 600));
  EXPECT_TRUE(w.isFullScreen());
  // The frame stays whole and starts below the menu bar.
  EXPECT_EQ(w.Surface()->size(), QSize(800, 600));
  EXPECT_GE(w.Surface()->mapTo(&w, QPoint(0, 0)).y(), w.menuBar()->height());
  // Back in the window, it is as large as before.
  f.acAltEnterExecute();
  QTest::qWait(50);
  EXPECT_EQ(f.FullScreen, 0);
  EXPECT_EQ(w.Surface()->size(), QSize(800, 600));
  w.Destroy();
}
