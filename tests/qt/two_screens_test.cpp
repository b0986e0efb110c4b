// Two screens side by side, of different sizes: the game's dialogs and boxes
// open centred on the screen that holds the game's window, wherever they
// stood the time before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include "authoring/qt/tree_memo.h"
#include "player/qt/forms.h"
#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"

using namespace testing_support;

namespace {

const QRect kLeft(0, 0, 1280, 1024);     // the primary screen
const QRect kRight(1280, 0, 1920, 1080);

QApplication& AppOnTwoScreens() { return AppOnScreens({kLeft, kRight}); }

class TwoScreens : public ::testing::Test {
 protected:
  TwoScreens() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
    CreateForms(&w);
    TMainForm& f = w.Form();
    f.Running = 0;  // no game steps between checks
    f.InfoOpen = 0;
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
  ~TwoScreens() override {
    FreeForms();
    w.Destroy();
  }

  // The game's window moved to the middle of a screen.
  void MoveWindowTo(const QRect& screen) {
    QRect r = w.frameGeometry();
    r.moveCenter(screen.center());
    w.move(r.topLeft());
    QTest::qWait(20);
    ASSERT_EQ(w.screen()->geometry(), screen);
  }

  QApplication& app = AppOnTwoScreens();
  TempGame dir;
  MainWindow w{dir.AppDir()};
};

}  // namespace

// Each dialog the game centres opens on the screen of the game's window, also
// after it was last shown on the other screen.
TEST_F(TwoScreens, DialogsOpenCentredOnTheScreenOfTheGame) {
  const struct {
    const char* name;
    Dialog dialog;
    QDialog* (*form)();
  } dialogs[] = {
      {"save", Dialog::Save, [] { return static_cast<QDialog*>(SaveForm); }},
      {"load", Dialog::Load, [] { return static_cast<QDialog*>(LoadForm); }},
      {"About", Dialog::About, [] { return static_cast<QDialog*>(AboutForm); }},
      {"memo", Dialog::TrMemo, [] { return static_cast<QDialog*>(TrMemoForm); }},
      {"card composer", Dialog::Card, [] { return static_cast<QDialog*>(CardForm); }},
  };
  for (const auto& d : dialogs) {
    QDialog* form = d.form();
    ASSERT_NE(form, nullptr) << d.name;
    for (const QRect& screen : {kRight, kLeft, kRight}) {
      MoveWindowTo(screen);
      w.CentreDialog(d.dialog);
      form->show();
      QTest::qWait(20);
      const QRect at = form->frameGeometry();
      EXPECT_TRUE(screen.contains(at)) << d.name << " at " << at.x() << "," << at.y()
                                       << " for the screen at " << screen.x();
      // The frame's margins are not known before its first showing.
      EXPECT_LE(std::abs(at.center().x() - screen.center().x()), 8) << d.name;
      form->hide();
    }
  }
}

// A box of the game's window stands on the window's screen.
TEST_F(TwoScreens, ABoxOpensOnTheScreenOfTheGame) {
  for (const QRect& screen : {kRight, kLeft}) {
    MoveWindowTo(screen);
    QRect at;
    TurnDownBoxes(
        [&] { w.MessageBox(IPresenter::BoxKind::Information, "OK?", IPresenter::BoxButtons::Ok); },
        [&](QMessageBox& box) { at = box.frameGeometry(); });
    EXPECT_TRUE(screen.contains(at)) << "box at " << at.x() << "," << at.y()
                                     << " for the screen at " << screen.x();
  }
}

// The memo editor's question before a replacement stands by the caret on the
// notes' screen, kept from running past that screen's right edge.
TEST_F(TwoScreens, TheReplaceQuestionStandsByTheCaretOnTheNotesScreen) {
  TTrMemoForm* memo = TrMemoForm;
  ASSERT_NE(memo, nullptr);
  memo->EnsureBuilt();
  const std::string line(90, 'a');
  memo->Editor->SetLines({line});
  memo->show();
  for (const QRect& screen : {kRight, kLeft}) {
    // The notes against the screen's right edge, the caret at the line's end.
    const QRect frame = memo->frameGeometry();
    memo->move(screen.x() + screen.width() - frame.width(), screen.y() + 200);
    QTest::qWait(20);
    memo->Editor->SetCaretOffset(int(line.size()));
    QRect at;
    TurnDownBoxes([&] { memo->confirmReplace(QStringLiteral("?")); },
                  [&](QMessageBox& box) { at = box.geometry(); });
    EXPECT_TRUE(screen.contains(at)) << "box at " << at.x() << "," << at.y()
                                     << " for the screen at " << screen.x();
    EXPECT_GE(at.x(), memo->frameGeometry().x()) << "for the screen at " << screen.x();
  }
  memo->hide();
}
