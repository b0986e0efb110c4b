// The choice under the pointer when a menu or a window that covered the
// frame goes away, or when the frame moves under it: what the pointer rests
// on is highlighted at once, as if it had moved there, not only at its next
// move.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <functional>

#include "engine/u_select.h"
#include "platform/qt/game_surface.h"
#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"

using namespace testing_support;

namespace {

using testing_support::App;

// The window over a game whose script is only its start label, shown and
// made active, the engine standing still.
struct ActiveWindow {
  struct Folder : TempGame {
    Folder() {
      App();
      Write("emotion/Start.ybk", "#START\r\n");
    }
  } dir;
  MainWindow w{dir.AppDir()};
  TMainForm& f = w.Form();
  plat::GameSurface* surface = w.findChild<plat::GameSurface*>();
  ActiveWindow() {
    f.Running = 0;
    w.show();
    w.activateWindow();
  }
  ~ActiveWindow() {
    f.Mode = 0;
    w.Destroy();
  }
};

// Two listed choices: "2" on row 0 (y 340..367), "1" on row 1 (y 310..337).
void OfferTwoChoices(TMainForm& f) {
  Select->ClearChoices();
  for (int e = 0; e < 2; ++e) {
    ChoiceEntry& c = Select->Choices[e];
    c.Kind = ckPlain;
    c.Listed = 1;
    c.NumberLabel = std::to_string(e + 1);
    c.Text = "abc";
    c.Value = e + 1;
  }
  Select->ListedCount = 2;
  f.Mode = mdSelectInput;
}

TEST(RestingPointer, TheChoiceUnderItIsHighlightedWhenWhatCoveredTheFrameGoes) {
  ActiveWindow a;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&a.w));
  ASSERT_TRUE(a.surface);
  MainWindow& w = a.w;
  TMainForm& f = a.f;
  plat::GameSurface* surface = a.surface;
  QMenu* popup = w.findChild<QMenu*>(QStringLiteral("PopupMenu"));
  ASSERT_TRUE(popup);
  QDialog dialog;
  dialog.resize(100, 60);

  // Each cover is shown, the pointer moves underneath it, the cover goes.
  const struct {
    const char* name;
    std::function<void()> show, hide;
  } covers[] = {
      {"popup menu", [&] { popup->popup(surface->mapToGlobal(QPoint(600, 50))); },
       [&] {
         popup->hide();
         // A desktop leaves the keys with the window while its menu is up;
         // this test screen takes them to the menu.
         w.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
       }},
      {"window", [&] {
         dialog.show();
         dialog.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
       },
       [&] {
         dialog.close();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
       }},
  };
  const struct {
    int y;
    int32_t row;
  } rests[] = {{350, 0}, {500, -1}};
  for (const auto& cover : covers) {
    for (const auto& rest : rests) {
      SCOPED_TRACE(std::string(cover.name) + " " + std::to_string(rest.y));
      OfferTwoChoices(f);
      f.LastMouseX = f.LastMouseY = -1;
      f.FormMouseMove(0, 300, 320);
      ASSERT_EQ(Select->Current, 1);
      cover.show();
      QCursor::setPos(surface->mapToGlobal(QPoint(300, rest.y)));
      cover.hide();
      QApplication::processEvents();
      QApplication::processEvents();
      EXPECT_EQ(Select->Current, rest.row);
    }
  }
}

// The display sends no motion when the frame moves under a pointer that
// rests (as an X server does when a window changes its place or size).
class NoMotion : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::MouseMove;
  }
};

TEST(RestingPointer, TheChoiceUnderItFollowsTheFrameWhenTheFrameMoves) {
  ActiveWindow a;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&a.w));
  ASSERT_TRUE(a.surface);
  TMainForm& f = a.f;
  plat::GameSurface* surface = a.surface;
  OfferTwoChoices(f);
  // The pointer rests on row 0; the frame moves 40 pixels down under it (as
  // full screen on or off moves it), which puts row 1 under the pointer.
  QCursor::setPos(surface->mapToGlobal(QPoint(300, 350)));
  QApplication::processEvents();
  f.LastMouseX = f.LastMouseY = -1;
  f.FormMouseMove(0, 300, 350);
  ASSERT_EQ(Select->Current, 0);
  NoMotion noMotion;
  qApp->installEventFilter(&noMotion);
  surface->move(surface->pos() + QPoint(0, 40));
  QApplication::processEvents();
  QApplication::processEvents();
  qApp->removeEventFilter(&noMotion);
  EXPECT_EQ(Select->Current, 1);
}

}  // namespace
