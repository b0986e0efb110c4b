// A screen smaller than the game's window (640x480): windows open where
// their title bar can be reached, and full screen, which would cut the frame,
// is refused with a box while the window stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include "platform/qt/message_box.h"
#include "platform/sjis.h"
#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"

using namespace testing_support;

namespace {

// The test program's screen is 640x480.
QApplication& AppOnSmallScreen() { return AppOnScreen(640, 480); }

}  // namespace

// Centring keeps a window's top-left corner on the screen when the window is
// wider or taller than the screen; a window that fits stands centred.
TEST(SmallScreen, CentringKeepsTheTopLeftCornerOnTheScreen) {
  AppOnSmallScreen();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(area.size(), QSize(640, 480));
  const struct {
    QSize size;
    QPoint expected;
  } cases[] = {
      {{800, 618}, {0, 0}},      // the game's window with its menu bar
      {{750, 550}, {0, 0}},      // the memo editor
      {{600, 550}, {20, 0}},     // only too tall
      {{700, 300}, {0, 90}},     // only too wide
      {{280, 168}, {180, 156}},  // a dialog that fits
  };
  for (const auto& c : cases) {
    QDialog d;
    d.setFixedSize(c.size);
    plat::CenterOnScreen(&d);
    EXPECT_EQ(d.pos(), c.expected) << c.size.width() << "x" << c.size.height();
  }
}

class SmallScreenGame : public ::testing::Test {
 protected:
  SmallScreenGame() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
    TMainForm& f = w.Form();
    f.Running = 0;
    f.InfoOpen = 0;
    w.adjustSize();
    plat::CenterOnScreen(&w);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
  ~SmallScreenGame() override { w.Destroy(); }

  QApplication& app = AppOnSmallScreen();
  TempGame dir;
  MainWindow w{dir.AppDir()};
};

TEST_F(SmallScreenGame, TheWindowOpensWithItsCornerOnTheScreen) {
  EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(0, 0));
}

TEST_F(SmallScreenGame, FullScreenIsRefusedWithABoxAndTheWindowStays) {
  const QRect before = w.geometry();
  QString boxText;
  TurnDownBoxes([&] { w.Form().acAltEnterExecute(); },
                [&](QMessageBox& box) { boxText = box.text(); });
  EXPECT_EQ(boxText, QString::fromUtf8("ディスプレイモードを変更できません (800x600 0bit)"));
  EXPECT_FALSE(w.isFullScreen());
  EXPECT_EQ(w.Form().FullScreen, 0);
  EXPECT_TRUE(w.MenuBarShown());
  EXPECT_EQ(w.geometry(), before);
}
