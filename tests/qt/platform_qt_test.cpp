// The Qt pieces of the platform layer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <csignal>
#include <vector>

#include "platform/qt/app_icon.h"
#include "platform/qt/cursors.h"
#include "platform/qt/game_surface.h"
#include "platform/qt/idle_driver.h"
#include "platform/qt/message_box.h"
#include "platform/qt/signals.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "platform_qt_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done` holds; a busy machine may take long, so
// only a stuck loop (a minute) ends the wait.
template <class Done>
void PumpUntil(Done done) {
  for (int i = 0; i < 6000 && !done(); ++i) Pump(10);
}

TEST(PlatformQt, MessageTextLineBreaks) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a\n\rb", "a\nb"},
      {"a\r\nb", "a\nb"},
      {"a\n\r\n\rb", "a\n\nb"},
      {"a\nb", "a\nb"},
      {"\x83\x47\x83\x89\x81\x5B", "エラー"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::MessageTextToUtf8(c.in), c.out);
}

TEST(PlatformQt, IdleDriverIsNotReenteredFromANestedLoop) {
  App();
  int calls = 0;
  int depth = 0, maxDepth = 0;
  plat::IdleDriver* driver = nullptr;
  driver = new plat::IdleDriver([&]() {
    ++calls;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    if (calls == 1) Pump(30);  // a nested loop, as a modal box runs
    --depth;
    return 0;
  });
  driver->Start();
  PumpUntil([&] { return calls > 2; });
  driver->Stop();
  delete driver;
  EXPECT_GT(calls, 1);
  EXPECT_EQ(maxDepth, 1);
}

TEST(PlatformQt, IdleDriverCallsWhenTheHandlerAsks) {
  App();
  std::vector<int> waits = {0, 5, 20, -1};
  size_t calls = 0;
  plat::IdleDriver driver([&]() {
    const int w = calls < waits.size() ? waits[calls] : -1;
    ++calls;
    return w;
  });
  driver.Start();
  // Each wait is honoured in turn; a handler with nothing to do is still
  // looked at now and then.
  PumpUntil([&] { return calls >= waits.size(); });
  EXPECT_EQ(calls, waits.size());
  EXPECT_EQ(driver.Armed(), plat::IdleDriver::kQuietCheckMs);
  driver.Stop();
  EXPECT_EQ(driver.Armed(), -1);
}

TEST(PlatformQt, GameSurfacePaintsItsFrame) {
  App();
  std::vector<uint32_t> frame(800 * 600, 0xff000000u);
  // Pixel (10, 20): red 3, green 2, blue 1.
  frame[20 * 800 + 10] = 0xff030201u;
  plat::GameSurface surface([&]() {
    return plat::FrameView{frame.data(), 800, 600, 800 * 4};
  });
  const QImage img = surface.grab().toImage();
  ASSERT_EQ(img.width(), 800);
  const QRgb c = img.pixel(10, 20);
  EXPECT_EQ(qRed(c), 3);
  EXPECT_EQ(qGreen(c), 2);
  EXPECT_EQ(qBlue(c), 1);
}

TEST(PlatformQt, ScreenCursorsAreDrawn) {
  App();
  EXPECT_FALSE(plat::ScreenCursor(1).pixmap().isNull());
  EXPECT_FALSE(plat::ScreenCursor(2).pixmap().isNull());
  EXPECT_EQ(plat::ScreenCursor(0).shape(), Qt::BlankCursor);
}

// The icon is the programs' own at every size: clear corners, an opaque
// tile, and the same drawing in the install folder's icon file.
TEST(PlatformQt, ProgramIconIsDrawnAndInstalled) {
  App();
  for (int size : {16, 32, 256}) {
    const QImage img = plat::AppIconImage(size);
    ASSERT_EQ(img.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << size;
    EXPECT_EQ(qAlpha(img.pixel(size - 1, size - 1)), 0) << size;
    EXPECT_EQ(qAlpha(img.pixel(size / 2, size * 7 / 8)), 255) << size;
  }
  const QIcon icon = plat::AppIcon();
  EXPECT_FALSE(icon.pixmap(32, 32).isNull());
  QImage file(QString::fromUtf8(TEST_OUT) + "/" + plat::kAppIconFile);
  ASSERT_FALSE(file.isNull());
  EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32_Premultiplied),
            plat::AppIconImage(file.width()));
}

TEST(PlatformQt, TerminationSignalsArriveOnTheGuiThread) {
  App();
  int received = 0;
  {
    plat::TerminationSignals guard([&]() { ++received; });
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    Pump(50);
  }
  EXPECT_EQ(received, 2);
}

}  // namespace
