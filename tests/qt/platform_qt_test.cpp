// The Qt pieces of the platform layer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QEventLoop>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QTimer>
#include <QBackingStore>
#include <QtTest/QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/qt/app_icon.h"
#include "platform/qt/cursors.h"
#include "platform/qt/game_surface.h"
#include "platform/qt/gui_start.h"
#include "platform/qt/idle_driver.h"
#include "platform/qt/message_box.h"
#include "platform/qt/signals.h"
#include "platform/paths.h"
#include "platform/shell_ops.h"
#include "platform/sjis.h"
#include "support/qt_app.h"

namespace {

using testing_support::App;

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

// A box naming a file whose folder Shift-JIS cannot spell (a disc or game
// folder named with an accented letter or a sign) shows that folder's name.
TEST(PlatformQt, BoxesNameFilesInFoldersShiftJisCannotSpell) {
  char t[] = "/tmp/boxnameXXXXXX";
  const std::string root = mkdtemp(t);
  for (const std::string name : {"caf\xC3\xA9", "\xC3\x89t\xC3\xA9 \xE8\xA1\xA8", "\xF0\x9F\x8E\xAE"}) {
    SCOPED_TRACE(name);
    const std::string folder = root + "/" + name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The file may be there or missing; the box names it either way.
    std::ofstream(folder + "/readme.txt") << "r";
    for (const std::string file : {"readme.txt", "license.html"}) {
      const std::string shown =
          plat::MessageTextToUtf8(plat::OpenFailedText(plat::SjisPathFromNative(folder) + "\\" + file));
      EXPECT_EQ(shown.rfind(folder + "/" + file + "\n\n", 0), 0u) << shown;
    }
  }
  std::filesystem::remove_all(root);
}

// Whether every part of a label can be brought into view within the area:
// the label lies inside it, or it scrolls in a scroll area that lies inside
// it and whose bars reach the label's far edges.
bool LabelReadable(const QLabel* l, const QRect& area) {
  for (const QWidget* p = l->parentWidget(); p; p = p->parentWidget()) {
    const auto* sa = qobject_cast<const QScrollArea*>(p);
    if (!sa || sa->widget() != l) continue;
    const QRect view(sa->viewport()->mapToGlobal(QPoint(0, 0)), sa->viewport()->size());
    return area.contains(view) &&
           sa->horizontalScrollBar()->maximum() >= l->width() - view.width() &&
           sa->verticalScrollBar()->maximum() >= l->height() - view.height();
  }
  // A label given less room than its text needs cuts the text off.
  return area.contains(QRect(l->mapToGlobal(QPoint(0, 0)), l->size().expandedTo(l->minimumSizeHint())));
}

// A report far longer than the screen is high (a script line of prose taken
// for a statement), or far wider (a file name of one long word), still opens
// a box within the screen, whose OK button can be clicked and whose text is
// all there and can be scrolled into view to its end.
TEST(PlatformQt, LongMessageBoxStaysWithinTheScreen) {
  App();
  std::string prose, word;
  for (int i = 0; i < 3000; ++i) prose += "\x82\xa0\x82\xa2\x82\xa4";  // あいう
  for (int i = 0; i < 3000; ++i) word += 'a';
  for (const std::string& body : {prose, word, prose + "\n\r" + word}) {
    const std::string text = "\x83\x47\x83\x89\x81\x5B\n\r\n\r" + body + "\n\rend";
    QRect area, box, ok;
    QString shown;
    bool readable = false;
    QTimer::singleShot(0, [&] {
      PumpUntil([] { return QApplication::activeModalWidget() != nullptr; });
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      Pump(50);  // the box settles its layout
      area = w->screen()->availableGeometry();
      box = w->frameGeometry();
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->text() == "OK" && b->isVisible()) ok = QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
      for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisible() && w->rect().intersects(QRect(l->mapTo(w, QPoint(0, 0)), l->size())) &&
            l->text().contains("end")) {
          shown += l->text();
          readable = LabelReadable(l, area);
        }
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->text() == "OK") b->click();
    });
    EXPECT_TRUE(plat::ShowBox(nullptr, plat::BoxIcon::Warning, text, plat::BoxButtons::Ok));
    EXPECT_TRUE(area.contains(box)) << "box " << box.x() << "," << box.y() << " " << box.width()
                                    << "x" << box.height() << " in " << area.width() << "x"
                                    << area.height() << " for a body of " << body.size();
    EXPECT_TRUE(area.contains(ok));
    EXPECT_TRUE(shown.contains(QString::fromStdString(plat::MessageTextToUtf8(text))));
    EXPECT_TRUE(readable) << "for a body of " << body.size();
  }
}

// A box with a short text is still wide enough for its caption beside the
// window manager's icon and buttons, as the title names the program asking.
TEST(PlatformQt, ShortMessageBoxShowsItsWholeCaption) {
  App();
  for (const char* caption : {"オンラインアップデート", "ゲームデータの保存 - エラー"}) {
    const QString title = QString::fromUtf8(caption);
    int width = 0, need = 0;
    QTimer::singleShot(0, [&] {
      PumpUntil([] { return QApplication::activeModalWidget() != nullptr; });
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      Pump(50);
      width = w->width();
      QFont bold = w->font();
      bold.setBold(true);
      need = QFontMetrics(bold).horizontalAdvance(title) + 100;
      for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->text() == "OK") b->click();
    });
    plat::ShowBox(nullptr, plat::BoxIcon::Error, "x", plat::BoxButtons::Ok, plat::Utf8ToSjis(caption));
    EXPECT_GE(width, need) << caption;
  }
}

TEST(PlatformQt, WindowsFaceNamesResolveToTheirInstalledStandIns) {
  App();
  const struct {
    const char* asked;
    const char* used;
  } faces[] = {{"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ Ｐ明朝", "IPAPMincho"},
               {"ＭＳ ゴシック", "IPAGothic"},   {"ＭＳ 明朝", "IPAMincho"}};
  for (const auto& f : faces)
    EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(f.asked))).family().toStdString(), f.used) << f.asked;
}

// The right click menu of a text box reads in Japanese, as the programs do:
// the answer box of a choice, the save comment, the save summary.
TEST(PlatformQt, TextBoxMenusReadInJapanese) {
  App();
  QLineEdit line;
  line.setText("abc");
  line.selectAll();
  QPlainTextEdit area;
  area.setPlainText("abc");
  const struct {
    const char* box;
    QMenu* menu;
  } cases[] = {{"one-line box", line.createStandardContextMenu()},
               {"text area", area.createStandardContextMenu()}};
  for (const auto& c : cases) {
    ASSERT_TRUE(c.menu) << c.box;
    QStringList items;
    for (QAction* a : c.menu->actions())
      if (!a->isSeparator()) items << a->text().section('\t', 0, 0);
    for (const char* expected : {"元に戻す(&U)", "やり直し(&R)", "切り取り(&T)", "コピー(&C)",
                                 "貼り付け(&P)", "削除(&D)", "すべて選択(&A)"})
      EXPECT_TRUE(items.contains(QString::fromUtf8(expected)))
          << c.box << ": " << expected << " in " << items.join(", ").toStdString();
    delete c.menu;
  }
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

// A handler with nothing to do until input is called again at once after a
// pointer move, a window hiding or a wake; while it has something to do
// those leave its wait as it asked.
TEST(PlatformQt, IdleDriverWakesAQuietHandlerForWhatMayGiveItWork) {
  App();
  int wait = -1;
  int calls = 0;
  plat::IdleDriver driver([&]() {
    ++calls;
    return wait;
  });
  driver.Start();
  PumpUntil([&] { return calls > 0; });
  QWidget window;
  window.setMouseTracking(true);
  QWidget child(&window);
  window.show();
  auto move = [&] {
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &e);
  };
  const struct {
    const char* what;
    int wait;
    std::function<void()> event;
    int armed;
  } cases[] = {
      {"pointer move, quiet", -1, move, 0},
      {"window hides, quiet", -1, [&] { window.hide(); }, 0},
      {"wake, quiet", -1, [&] { driver.Wake(); }, 0},
      {"child hides, quiet", -1, [&] { child.hide(); }, plat::IdleDriver::kQuietCheckMs},
      {"pointer move, busy", 40, move, 40},
      {"window hides, busy", 40, [&] { window.hide(); }, 40},
  };
  for (const auto& c : cases) {
    window.show();
    child.show();
    // The handler's answer is armed once it has been called.
    wait = c.wait;
    driver.Wake();
    const int before = calls;
    PumpUntil([&] { return calls > before; });
    ASSERT_EQ(driver.Armed(), c.wait < 0 ? plat::IdleDriver::kQuietCheckMs : c.wait) << c.what;
    c.event();
    EXPECT_EQ(driver.Armed(), c.armed) << c.what;
  }
  driver.Stop();
}

// A frame of native pixels standing in for the game's.
struct TestFrame {
  std::vector<uint32_t> px = std::vector<uint32_t>(800 * 600, 0xff000000u);
  plat::FrameSource Source() {
    plat::FrameSource s;
    s.size = [] { return QSize(800, 600); };
    s.fill = [this](const QRect& a, uint32_t* out, size_t stride) {
      for (int y = a.top(); y <= a.bottom(); ++y)
        std::copy_n(&px[size_t(y) * 800 + size_t(a.left())], a.width(),
                    reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) +
                                                size_t(y - a.top()) * stride));
    };
    return s;
  }
};

// Qt draws only black on palette displays; high colour and up work.
TEST(PlatformQt, ScreensOfTooFewColoursAreRefused) {
  App();
  const struct {
    int depth;
    bool shows;
  } cases[] = {{1, false}, {4, false}, {8, false}, {15, true}, {16, true},
               {24, true}, {30, true}, {32, true}, {0, true}};
  for (const auto& c : cases) EXPECT_EQ(plat::ScreenDepthShowsWindows(c.depth), c.shows) << c.depth;
  // The screen the tests run on is fit.
  EXPECT_TRUE(plat::ScreenDepthShowsWindows(QGuiApplication::primaryScreen()->depth()));
}

TEST(PlatformQt, GameSurfacePaintsItsFrame) {
  App();
  TestFrame frame;
  // Pixel (10, 20): red 3, green 2, blue 1.
  frame.px[20 * 800 + 10] = 0xff030201u;
  plat::GameSurface surface(frame.Source());
  const QImage img = surface.grab().toImage();
  ASSERT_EQ(img.width(), 800);
  const QRgb c = img.pixel(10, 20);
  EXPECT_EQ(qRed(c), 3);
  EXPECT_EQ(qGreen(c), 2);
  EXPECT_EQ(qBlue(c), 1);
}

// A burst writes the window's pixels in place and sends what changed; where
// it can't (hidden window, a child shown over the frame) it says so and
// writes nothing.
TEST(PlatformQt, GameSurfaceWritesTheWindowsPixelsInPlace) {
  App();
  TestFrame frame;
  QWidget top;
  auto* surface = new plat::GameSurface(frame.Source(), &top);
  surface->move(30, 40);
  top.resize(900, 700);
  int calls = 0;
  const auto paintRed = [&](uint32_t* origin, size_t stride) {
    ++calls;
    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(origin) + 5 * stride);
    row[7] = 0xffff0000u;
    return std::vector<QRect>{QRect(7, 5, 1, 1)};
  };
  EXPECT_FALSE(surface->WriteInPlace(QRect(0, 0, 800, 600), paintRed));
  EXPECT_EQ(calls, 0);

  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  QApplication::processEvents();
  ASSERT_TRUE(surface->WriteInPlace(QRect(7, 5, 1, 1), paintRed));
  EXPECT_EQ(calls, 1);
  // The window's own pixels hold the write at the surface's place; the
  // frame beside it is untouched.
  QPaintDevice* device = top.backingStore()->paintDevice();
  ASSERT_EQ(device->devType(), QInternal::Image);
  const QImage& shown = *static_cast<QImage*>(device);
  EXPECT_EQ(shown.pixel(37, 45), 0xffff0000u);
  EXPECT_EQ(shown.pixel(38, 45), 0xff000000u);

  auto* child = new QWidget(surface);
  child->show();
  EXPECT_FALSE(surface->WriteInPlace(QRect(0, 0, 800, 600), paintRed));
  EXPECT_EQ(calls, 1);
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

TEST(PlatformQt, OutputThatNobodyReadsDoesNotEndTheProgram) {
  // The child starts afresh: this program has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        plat::TerminationSignals::Catch();
        int p[2];
        if (pipe(p) != 0) std::_Exit(2);
        close(p[0]);
        const bool failed = write(p[1], "x", 1) < 0 && errno == EPIPE;
        std::_Exit(failed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
