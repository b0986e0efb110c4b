// The main window's answer box of a choice: its length limit counts bytes of
// Shift-JIS, so a full-width character takes two of its 60, and it takes no
// character that Shift-JIS cannot hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

#include "player/qt/main_window.h"
#include "support/harness.h"
#include "support/qt_app.h"

using namespace testing_support;

namespace {

using testing_support::App;

QString Repeat(const char* utf8, int n) { return QString::fromUtf8(utf8).repeated(n); }

// Types the text one key at a time, as a keyboard or an input method would.
void Type(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
  }
}

// A shown main window over a still game, with its answer box.
class AnswerBox : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    dir.Write("emotion/Start.ybk", "#START\r\n");
    w = std::make_unique<MainWindow>(dir.AppDir());
    w->Form().Running = 0;
    w->show();
    edit = w->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
  }
  void TearDown() override { w->Destroy(); }

  TempGame dir;
  std::unique_ptr<MainWindow> w;
  QLineEdit* edit = nullptr;
};

TEST_F(AnswerBox, TakesSixtyBytesOfShiftJis) {
  w->ShowAnswerBox(384);

  const struct {
    const char* name;
    QString typed;   // typed key by key
    QString pasted;  // then inserted at the cursor in one piece
    QString kept;
  } cases[] = {
      {"30 full-width fill it", Repeat("あ", 31), "", Repeat("あ", 30)},
      {"a half-width one does not fit after them", Repeat("あ", 30) + "a", "", Repeat("あ", 30)},
      {"a full-width one does not fit after 59", Repeat("a", 59) + "あb", "", Repeat("a", 59) + "b"},
      {"61 half-width stop at 60", Repeat("x", 61), "", Repeat("x", 60)},
      {"a paste keeps what fits", "ab", Repeat("漢", 40), "ab" + Repeat("漢", 29)},
      {"half-width katakana count one", Repeat("ｱ", 61), "", Repeat("ｱ", 60)},
      {"what Shift-JIS cannot hold is not taken", QString::fromUtf8("café한"), QString::fromUtf8("x😀〜"),
       QString::fromUtf8("cafx〜")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w->SetAnswerText("", 0, 0);
    edit->setFocus();
    Type(edit, c.typed);
    if (!c.pasted.isEmpty()) edit->insert(c.pasted);
    EXPECT_EQ(edit->text(), c.kept);
    EXPECT_LE(w->AnswerText().size(), 60u);
  }
}

// Undo in the answer box: a new choice's empty box brings back nothing of
// the answer before, and what the user typed comes back after the pointer
// put a choice's text in its place.
TEST_F(AnswerBox, UndoBringsBackOnlyWhatWasTypedForThisChoice) {
  const std::string longChoice = "1 " + std::string(70, 'x');
  const struct {
    const char* name;
    QString before;      // typed at the choice before
    QString typed;       // typed at this choice
    std::string hover;   // the text the pointer puts in the box, if any
    QString shown;       // the box after the hover
    QString undone;      // the box after one undo
  } cases[] = {
      {"a new box", "ab", "", "", "", ""},
      {"typed, then a choice pointed at", "", "abc", "2 y", "2 y", "abc"},
      {"a choice's whole text", "", "abc", longChoice, QString::fromStdString(longChoice), "abc"},
      {"a choice pointed at in a new box", "ab", "", "1 z", "1 z", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w->ShowAnswerBox(384);
    edit->setFocus();
    Type(edit, c.before);
    w->ShowAnswerBox(384);
    edit->setFocus();
    Type(edit, c.typed);
    if (!c.hover.empty()) w->SetAnswerText(c.hover, 0, 50);
    EXPECT_EQ(edit->text(), c.shown);
    if (!c.hover.empty()) {
      EXPECT_EQ(edit->selectedText(), c.shown.left(50));
    }
    edit->undo();
    EXPECT_EQ(edit->text(), c.undone);
  }
  w->HideAnswerBox();
}

}  // namespace

// A key with Alt is a menu's key (the menu bar is away in full screen): it
// types nothing into the answer, while the same key alone does.
TEST_F(AnswerBox, KeysWithAltTypeNothing) {
  w->ShowAnswerBox(384);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text;
    const char* kept;
  } cases[] = {
      {Qt::Key_H, Qt::AltModifier, "h", ""},
      {Qt::Key_Z, Qt::AltModifier, "z", ""},
      {Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier, "A", ""},
      {Qt::Key_1, Qt::AltModifier, "1", ""},
      {Qt::Key_H, Qt::NoModifier, "h", "h"},
      {Qt::Key_A, Qt::ShiftModifier, "A", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    w->SetAnswerText("", 0, 0);
    edit->setFocus();
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
    QApplication::sendEvent(edit, &press);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.kept));
  }
}
