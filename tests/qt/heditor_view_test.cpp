// The memo editor's text control as a widget: the left bar, keys, dragging
// the selection, the ruler and what the rows show.
#include "authoring/qt/heditor_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTextCharFormat>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QTest>
#include <QTimer>

#include "support/harness.h"
#include "support/qt_app.h"

using namespace testing_support;

namespace {

using testing_support::App;

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() {
    editor.resize(580, 400);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
  }
  // A point in the left part of a cell of the text area, in viewport
  // coordinates: the nearest character boundary is the cell's left edge.
  QPoint Cell(int row, int column) const {
    return editor.PointOf(row, column) + QPoint(2, editor.RowHeight() / 2);
  }
  void Mouse(QEvent::Type type, QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
  }
  QApplication& app = App();
  TEditor editor;
};

TEST_F(EditorTest, RowsWrapAtSixtyBytesAndTheLeftBarSelectsWholeRows) {
  editor.SetText(std::string(70, 'x') + "\r\nsecond\r\nthird");
  ASSERT_EQ(editor.Doc().RowCount(), 4);
  QWidget* bar = editor.Leftbar();
  const int y1 = editor.PointOf(1, 0).y() + 3;
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, y1));
  EXPECT_EQ(editor.SelText(), std::string(10, 'x') + "\r\n");
  // A drag over the bar selects every row it passes.
  Mouse(QEvent::MouseButtonPress, bar, QPoint(5, editor.PointOf(0, 0).y() + 3));
  Mouse(QEvent::MouseMove, bar, QPoint(5, editor.PointOf(2, 0).y() + 3));
  Mouse(QEvent::MouseButtonRelease, bar, QPoint(5, editor.PointOf(2, 0).y() + 3));
  EXPECT_EQ(editor.SelText(), std::string(70, 'x') + "\r\nsecond\r\n");
  // The bar shows the program's cursor 1, the text the I-beam.
  EXPECT_EQ(bar->cursor().hotSpot(), QPoint(1, 1));
  EXPECT_EQ(editor.viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(EditorTest, KeysTypeIndentUnindentAndUndo) {
  editor.SetText("one\r\ntwo\r\n    three");
  editor.setFocus();
  editor.SetSelection(0, 6);  // "one" and the start of "two"
  QTest::keyClick(&editor, Qt::Key_Tab);
  EXPECT_EQ(editor.Text(), "\tone\r\n\ttwo\r\n    three");
  QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(editor.Text(), "one\r\ntwo\r\n    three");
  editor.SetCaretOffset(14);  // after the indent of "three"
  QTest::keyClick(&editor, Qt::Key_Backspace);
  EXPECT_EQ(editor.Text(), "one\r\ntwo\r\nthree");
  QTest::keyClicks(&editor, "ab");
  QTest::keyClick(&editor, Qt::Key_Return);
  EXPECT_EQ(editor.Text(), "one\r\ntwo\r\nab\r\nthree");
  QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor.Text(), "one\r\ntwo\r\nthree");
  QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(editor.Text(), "one\r\ntwo\r\n    three");
  // Tab is typed, not a focus move.
  QTest::keyClick(&editor, Qt::Key_Tab);
  EXPECT_TRUE(editor.hasFocus());
}

TEST_F(EditorTest, DraggingTheSelectionMovesItAndWithCtrlCopiesIt) {
  editor.SetText("one two three");
  editor.SetSelection(0, 3);
  QWidget* vp = editor.viewport();
  Mouse(QEvent::MouseButtonPress, vp, Cell(0, 1));
  Mouse(QEvent::MouseMove, vp, Cell(0, 9));
  Mouse(QEvent::MouseButtonRelease, vp, Cell(0, 8));
  EXPECT_EQ(editor.Text(), " two onethree");
  EXPECT_EQ(editor.SelText(), "one");

  editor.SetSelection(5, 8);  // "one" again
  Mouse(QEvent::MouseButtonPress, vp, Cell(0, 6));
  Mouse(QEvent::MouseMove, vp, Cell(0, 1), Qt::ControlModifier);
  // Dragging a copy shows the program's cursor 2.
  EXPECT_EQ(vp->cursor().hotSpot(), QPoint(16, 16));
  Mouse(QEvent::MouseButtonRelease, vp, Cell(0, 0), Qt::ControlModifier);
  EXPECT_EQ(editor.Text(), "one two onethree");
  EXPECT_EQ(vp->cursor().shape(), Qt::IBeamCursor);
  // A click inside the selection without a drag only places the caret.
  Mouse(QEvent::MouseButtonPress, vp, Cell(0, 1));
  Mouse(QEvent::MouseButtonRelease, vp, Cell(0, 1));
  EXPECT_FALSE(editor.Doc().HasSelection());
  EXPECT_EQ(editor.CaretOffset(), 1);
}

TEST_F(EditorTest, TheMiddleButtonPastesThePrimarySelectionAndASelectionBecomesIt) {
  QString primary = QStringLiteral("ins\u00e9rt");  // é is no Shift-JIS
  std::vector<std::string> offered;
  editor.readPrimary = [&] { return primary; };
  editor.offerPrimary = [&](const std::string& sjis) { offered.push_back(sjis); };
  QStringList refused;
  QObject::connect(&editor, &TEditor::refused, [&](const QString& c) { refused << c; });
  editor.SetText("one two");
  editor.SetSelection(0, 3);
  QWidget* vp = editor.viewport();
  QTest::mouseClick(vp, Qt::MiddleButton, {}, Cell(0, 4));
  EXPECT_EQ(editor.Text(), "one insrttwo");
  EXPECT_EQ(editor.CaretOffset(), 9);
  EXPECT_TRUE(editor.hasFocus());
  EXPECT_EQ(refused, QStringList{QStringLiteral("\u00e9")});
  // The selection made before was offered once; a selection by the mouse,
  // the keys or the left bar is offered as it changes.
  EXPECT_EQ(offered, std::vector<std::string>{"one"});
  Mouse(QEvent::MouseButtonPress, vp, Cell(0, 0));
  Mouse(QEvent::MouseMove, vp, Cell(0, 3));
  Mouse(QEvent::MouseButtonRelease, vp, Cell(0, 3));
  QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(offered, (std::vector<std::string>{"one", "one", "one "}));
  // Nothing in the primary selection: a middle click changes nothing.
  primary.clear();
  QTest::mouseClick(vp, Qt::MiddleButton, {}, Cell(0, 1));
  EXPECT_EQ(editor.Text(), "one insrttwo");
  EXPECT_EQ(editor.SelText(), "one ");
}

TEST_F(EditorTest, TextDroppedFromAnotherProgramIsCopiedInAtThePointer) {
  editor.SetText("one two\r\nthree");
  editor.Undo();  // nothing to undo
  QWidget* vp = editor.viewport();
  auto drag = [&](QEvent::Type type, QPoint at, const QMimeData* data) {
    if (type == QEvent::DragEnter) {
      QDragEnterEvent e(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
      QApplication::sendEvent(vp, &e);
      return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
    if (type == QEvent::DragMove) {
      QDragMoveEvent e(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
      QApplication::sendEvent(vp, &e);
      return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
    QDropEvent e(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(vp, &e);
    return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
  };
  QMimeData text;
  text.setText(QString::fromUtf8("日本\nx"));
  EXPECT_EQ(drag(QEvent::DragEnter, Cell(1, 1), &text), Qt::CopyAction);
  EXPECT_EQ(drag(QEvent::DragMove, Cell(0, 4), &text), Qt::CopyAction);
  // The program the text came from keeps it: the drop is a copy.
  EXPECT_EQ(drag(QEvent::Drop, Cell(0, 4), &text), Qt::CopyAction);
  EXPECT_EQ(editor.Text(), Sj("one 日本\r\nxtwo\r\nthree"));
  EXPECT_EQ(editor.SelText(), Sj("日本\r\nx"));
  EXPECT_TRUE(editor.hasFocus());
  editor.Undo();
  EXPECT_EQ(editor.Text(), "one two\r\nthree");
  // Files and other things that are not text are not taken.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
  EXPECT_EQ(drag(QEvent::DragEnter, Cell(0, 1), &files), Qt::IgnoreAction);
}

TEST_F(EditorTest, RowNumbersGoPastTenThousand) {
  editor.SetLines({"a"});
  const int four = editor.LeftbarWidth();
  editor.SetLines(std::vector<std::string>(10001, "a"));
  EXPECT_GT(editor.LeftbarWidth(), four);
  editor.SetTopRow(editor.Doc().RowCount());
  EXPECT_EQ(editor.TopRow() + editor.VisibleRows(), 10002);
  // The bar is drawn as wide as its widest number.
  EXPECT_EQ(editor.Leftbar()->width(), editor.LeftbarWidth());
}

// A wheel turns the text by one row per notch (120 eighths of a degree);
// touchpads and fine wheels send a notch in smaller parts, which add up.
TEST_F(EditorTest, TheWheelTurnsOneRowPerNotchHoweverItIsSent) {
  const struct {
    const char* name;
    std::vector<int> deltas;  // the wheel events, down negative
    int rows;                 // rows turned down from row 50
  } cases[] = {
      {"a notch down", {-120}, 1},
      {"a notch up", {120}, -1},
      {"two notches in one event", {-240}, 2},
      {"a notch in eighths", {-15, -15, -15, -15, -15, -15, -15, -15}, 1},
      {"half a notch", {-60}, 0},
      {"a notch and a half in halves", {-60, -60, -60}, 1},
      {"half down then half up", {-60, 60}, 0},
      {"half a notch down then a notch up", {-60, 120}, -1},
  };
  for (const auto& c : cases) {
    // A new editor for each case: nothing is left over from the one before.
    TEditor e;
    e.resize(580, 400);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.SetLines(std::vector<std::string>(200, "a"));
    e.SetTopRow(50);
    for (const int delta : c.deltas) {
      QWheelEvent wheel(QPointF(50, 40), e.viewport()->mapToGlobal(QPointF(50, 40)), QPoint(),
                        QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                        false);
      QApplication::sendEvent(e.viewport(), &wheel);
    }
    EXPECT_EQ(e.TopRow(), 50 + c.rows) << c.name;
  }
}

// Pixels of one colour inside an area; `near` allows the shades of
// smoothed text.
int Count(const QImage& img, const QRect& r, const QColor& c, int near = 0) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) <= near && std::abs(p.green() - c.green()) <= near &&
          std::abs(p.blue() - c.blue()) <= near)
        ++n;
    }
  return n;
}

TEST_F(EditorTest, MarksControlCodesColoursAndTheRulerUseTheirColours) {
  const QColor gray(128, 128, 128), maroon(128, 0, 0), green(0, 128, 0), navy(0, 0, 128);
  editor.SetText("<h1>T</h1>\r\n" + Sj("【鍵】") + "\r\na\x01\x80z\r\n" + std::string(64, 'w') +
                 "\r\nend");
  editor.SetSelection(23, 24);  // the 'z' of row 2
  const QImage img = editor.viewport()->grab().toImage();
  auto cells = [&](int row, int from, int to) {
    const QPoint a = editor.PointOf(row, from), b = editor.PointOf(row, to);
    return QRect(a.x(), a.y(), b.x() - a.x(), editor.RowHeight());
  };
  const struct {
    const char* what;
    QRect area;
    QColor colour;
    int least;
    int near = 0;
  } looks[] = {
      {"heading text", cells(0, 0, 10), maroon, 20, 24},
      {"return mark", cells(0, 10, 11), gray, 5},
      {"keyword text", cells(1, 0, 6), green, 20, 24},
      {"control code", cells(2, 1, 2), gray, 40},
      {"byte that is no Shift-JIS", cells(2, 2, 3), maroon, 40},
      {"selection", cells(2, 3, 4), navy, 40},
      {"wrap mark", cells(3, 60, 61), gray, 5},
      {"end-of-file mark", cells(5, 3, 8), gray, 5, 40},
  };
  for (const auto& l : looks) EXPECT_GE(Count(img, l.area, l.colour, l.near), l.least) << l.what;
  // Plain text stays black: no maroon or green in it.
  EXPECT_EQ(Count(img, cells(2, 0, 1), maroon, 24) + Count(img, cells(2, 0, 1), green, 24), 0);

  // The ruler marks the caret's column.
  editor.SetCaretOffset(int(editor.Doc().LineStart(3)) + 7);
  const QImage ruler = editor.Ruler()->grab().toImage();
  const int x7 = editor.PointOf(0, 7).x(), x8 = editor.PointOf(0, 8).x();
  EXPECT_GE(Count(ruler, QRect(x7 + 1, 2, x8 - x7 - 2, 8), maroon), 10);
  EXPECT_EQ(Count(ruler, QRect(0, 0, x7, ruler.height()), maroon), 0);
}

// The pop-up menu of the text offers what an edit menu does; "すべて選択"
// selects the whole text, to copy it to another program.
TEST_F(EditorTest, ThePopupMenuSelectsTheWholeText) {
  const std::string text = "one\r\n\x93\xfa\x96\x7b\r\nthree";  // the middle line is 日本
  editor.SetText(text);
  editor.SetCaretOffset(2);
  const QString selectAll = QString::fromUtf8("すべて選択(&A)");
  QStringList offered;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      offered << a->text();
      if (a->text() == selectAll && a->isEnabled()) a->trigger();
    }
    menu->close();
  });
  QContextMenuEvent menu(QContextMenuEvent::Mouse, Cell(0, 1),
                         editor.viewport()->mapToGlobal(Cell(0, 1)));
  QApplication::sendEvent(editor.viewport(), &menu);
  EXPECT_TRUE(offered.contains(selectAll)) << offered.join(' ').toStdString();
  EXPECT_EQ(editor.SelText(), text);
  editor.Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("one\n日本\nthree"));
}

// Japanese typed through an input method: the text being composed is drawn
// at the caret, whatever the caret's blink, with the clause being converted
// in the input method's looks, and wrapped at the right edge; the input
// method hears where the caret is, to put its candidate list there; a click
// elsewhere puts the composed text in where it was typed.
class ComposingTest : public EditorTest {
 protected:
  ComposingTest() {
    editor.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.setFocus();
  }
  void Compose(const QString& text, int caret, int convertedFrom = -1, int convertedLength = 0) {
    QList<QInputMethodEvent::Attribute> attrs{
        {QInputMethodEvent::Cursor, caret, 1, QVariant()}};
    if (convertedFrom >= 0) {
      QTextCharFormat f;
      f.setBackground(QColor(0, 0, 128));
      f.setForeground(QColor(Qt::white));
      attrs.append({QInputMethodEvent::TextFormat, convertedFrom, convertedLength, f});
    }
    QInputMethodEvent e(text, attrs);
    QApplication::sendEvent(&editor, &e);
  }
  // Dark pixels (text) in a row's columns.
  int Ink(const QImage& img, int row, int from, int to) {
    const QPoint a = editor.PointOf(row, from), b = editor.PointOf(row, to);
    return Count(img, QRect(a.x(), a.y() + 1, b.x() - a.x(), editor.RowHeight() - 3), Qt::black,
                 100);
  }
  // The blink timer's next step.
  void Blink() {
    for (QTimer* t : editor.findChildren<QTimer*>())
      if (t->isActive()) QMetaObject::invokeMethod(t, "timeout");
  }
};

TEST_F(ComposingTest, ComposedTextShowsAtTheCaretThroughTheBlinkInClausesAndWrapped) {
  editor.SetText("abc");
  editor.SetCaretOffset(3);
  ASSERT_TRUE(editor.hasFocus());
  const int column = editor.PointOf(0, 1).x() - editor.PointOf(0, 0).x();
  const int wide = editor.viewport()->width() / (2 * column);  // full-width characters a row holds
  // 日本語に with its first two characters the clause being converted; a
  // text wider than the row.
  const QString clause = QString::fromUtf8("日本語に");
  const QString longText = QString(wide + 4, QChar(0x3042));  // あ…
  for (bool phase : {false, true}) {
    Compose(clause, 2, 0, 2);
    QImage img = editor.viewport()->grab().toImage();
    EXPECT_GE(Ink(img, 0, 3, 11), 40) << "composed text, blink phase " << phase;
    const QRect converted(editor.PointOf(0, 3),
                          editor.PointOf(0, 7) + QPoint(-1, editor.RowHeight() - 3));
    EXPECT_GE(Count(img, converted, QColor(0, 0, 128)), converted.width() * converted.height() / 2)
        << "clause being converted, blink phase " << phase;
    Compose(longText, int(longText.size()));
    img = editor.viewport()->grab().toImage();
    EXPECT_GE(Ink(img, 1, 0, 8), 40) << "the wrapped end, blink phase " << phase;
    Blink();
  }
  Compose(QString(), 0);
  EXPECT_EQ(editor.Text(), "abc");
}

// At the end of notes longer than the view, a composition that wraps onto
// the row below the last one comes into view.
TEST_F(ComposingTest, ALongCompositionAtTheEndComesIntoView) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line\r\n";
  editor.SetText(text + "end");
  editor.SetCaretOffset(int(editor.Text().size()));
  const int caretRow = editor.Doc().CaretRow();
  ASSERT_EQ(editor.TopRow() + editor.VisibleRows() - 1, caretRow)
      << "the caret on the last row in view";
  const int column = editor.PointOf(0, 1).x() - editor.PointOf(0, 0).x();
  Compose(QString(editor.viewport()->width() / (2 * column) + 2, QChar(0x3042)), 0);
  const int wrapped = editor.PointOf(caretRow + 1, 0).y();
  ASSERT_LE(wrapped + editor.RowHeight(), editor.viewport()->height());
  EXPECT_GE(Ink(editor.viewport()->grab().toImage(), caretRow + 1, 0, 4), 20);
  EXPECT_GE(editor.PointOf(caretRow, 0).y(), 0) << "the caret's row stays in view";
}

TEST_F(ComposingTest, TheInputMethodHearsWhereTheCaretIsAndAClickCommitsTheComposedText) {
  editor.SetText("abc\r\ndef");
  editor.SetCaretOffset(3);
  ASSERT_TRUE(editor.hasFocus());
  QSignalSpy told(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
  const auto caretTold = [&] {
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QApplication::sendEvent(&editor, &query);
    const QRect r = query.value(Qt::ImCursorRectangle).toRect();
    return told.count() > 0 && editor.viewport()->geometry().contains(r.center());
  };
  const struct {
    const char* what;
    std::function<void()> move;
  } moves[] = {
      {"keys", [&] { QTest::keyClick(&editor, Qt::Key_Down); }},
      {"click", [&] { QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, Cell(0, 1)); }},
      {"typing", [&] { QTest::keyClicks(&editor, "x"); }},
      {"composing", [&] { Compose(QString::fromUtf8("にほん"), 3); }},
  };
  for (const auto& m : moves) {
    told.clear();
    m.move();
    EXPECT_TRUE(caretTold()) << m.what;
  }
  // The click goes to row 1; what was being composed stays after "ax".
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, Cell(1, 1));
  EXPECT_EQ(editor.Text(), "ax" + Sj("にほん") + "bc\r\ndef");
  EXPECT_EQ(editor.CaretOffset(), int(editor.Text().size()) - 2);
  const QImage img = editor.viewport()->grab().toImage();
  EXPECT_EQ(Ink(img, 1, 4, 10), 0) << "nothing composed is drawn after the click";
}

}  // namespace
