// The memo editor's text control: draws a hed::Document (ruler, row
// numbers, rows wrapped at 60 bytes, marks, colours, selection, caret) and
// turns keys, mouse and input method events into its edits. Texts cross its
// edges as Shift-JIS.
#pragma once
#include <QAbstractScrollArea>
#include <QString>
#include <QTextCharFormat>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "authoring/heditor.h"

class QTimer;

class TEditor : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum HitStyle { hsSelect, hsDraw, hsCaret };
  explicit TEditor(QWidget* parent = nullptr);
  // A view of `doc`, which outlives it; null gives the view its own.
  explicit TEditor(hed::Document* doc, QWidget* parent = nullptr);

  hed::Document& Doc() { return doc_; }
  const hed::Document& Doc() const { return doc_; }

  // The text byte for byte; setting it clears undo.
  const std::string& Text() const { return doc_.Text(); }
  void SetText(const std::string& sjis);
  std::vector<std::string> Lines() const { return doc_.Lines(); }
  void SetLines(const std::vector<std::string>& lines);
  // Adds the text after the last line (its line breaks start new lines);
  // the caret goes to its end.
  void AppendText(const std::string& sjis);
  std::string SelText() const { return doc_.SelText(); }
  // Replaces the selection (or inserts at the caret), its line breaks made
  // the notes' own; the caret ends after it.
  void SetSelText(const std::string& sjis);
  // The whole text replaced as one step of undo; the caret at `caret`.
  void Rewrite(const std::string& sjis, size_t caret);
  // Typed or pasted Unicode text, its line breaks made the notes' own:
  // characters Shift-JIS cannot hold are left out and reported by `refused`.
  void InsertTyped(const QString& text);
  int CaretOffset() const { return int(doc_.Caret()); }
  void SetCaretOffset(int offset);
  void SetSelection(size_t anchor, size_t caret);
  // The caret's line (the text split at its breaks).
  int CaretLine() const { return doc_.LineOf(doc_.Caret()); }
  void MoveCaretLeft();
  // Caret to the first row of line `index`, column 0; that row at the top.
  void GotoLineTop(int index);
  int TopRow() const;
  void SetTopRow(int row);
  int RowHeight() const { return rowHeight_; }
  int VisibleRows() const;
  void ScrollCaret();
  // One row down or up, as the wheel does per step.
  void ScrollLines(int rows);
  // Searches from the caret (forward from the selection's end, backward
  // from its start); a hit is shown as `hitStyle` says.
  bool Search(const std::string& sjisPattern, uint16_t options);
  void HitToSelected();
  HitStyle hitStyle = hsSelect;

  void Copy();
  void Cut();
  void Paste();
  // The X11 primary selection: what a middle click inserts, and what the
  // editor offers as the user selects. The offscreen platform has none;
  // tests put their own in.
  std::function<QString()> readPrimary;
  std::function<void(const std::string& sjis)> offerPrimary;
  void Undo();
  void Redo();
  // The whole text becomes the selection; the view stays where it is.
  void SelectAll();

  // Geometry of the text area, for tests: the point of a row and column in
  // viewport coordinates, and the left bar and ruler widgets.
  QPoint PointOf(int row, int column) const;
  QWidget* Leftbar() const { return leftbar_; }
  // Where the characters of the text being composed stand, in viewport
  // coordinates: from the caret on, wrapped at the text area's right edge.
  std::vector<QRect> PreeditBoxes() const;
  QWidget* Ruler() const { return ruler_; }
  // Left bar width: room for four digits, more when the rows need them.
  int LeftbarWidth() const;

  // Parts drawn by the child widgets.
  void PaintLeftbar(QPaintEvent* e);
  void PaintRuler(QPaintEvent* e);
  void LeftbarMouse(QMouseEvent* e);

 signals:
  // Characters of a typed or pasted text that were left out.
  void refused(const QString& characters);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  bool focusNextPrevChild(bool next) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* e) override;

 private:
  // After any change of text or caret: layout of the scroll bar, the caret
  // in view, a repaint.
  void Changed(bool scrollToCaret = true);
  size_t OffsetAtPoint(const QPoint& p) const;
  int RowAtY(int y) const;
  // The caret: inside the text being composed where the input method puts
  // it.
  QRect CaretRect() const;
  // The text being composed goes in as typed (before a click moves the
  // caret); the input method forgets it.
  void CommitPreedit();
  // Tells the input method where the caret now is.
  void CaretMoved();
  void DrawRow(QPainter& p, int row, int y);
  void RestartBlink();
  // Places the left bar and the ruler around the text area.
  void LayoutMargins();
  void UpdateCursor(bool copying);
  std::string ClipboardSjis(const QString& text, QString& refused) const;

  std::unique_ptr<hed::Document> owned_;
  hed::Document& doc_;
  QWidget* leftbar_ = nullptr;
  QWidget* ruler_ = nullptr;
  QTimer* blink_ = nullptr;
  bool caretOn_ = true;
  int charWidth_ = 8;
  int rowHeight_ = 18;
  // The wheel's turn not yet a whole notch.
  int wheelRest_ = 0;
  int ascent_ = 14;
  int rulerHeight_ = 16;
  int leftbarWidth_ = 0;
  QString preedit_;
  // The input method's caret in the composed text (-1 hidden) and the looks
  // of its parts (the clause being converted).
  int preeditCaret_ = -1;
  struct PreeditLook {
    int start, length;
    QTextCharFormat format;
  };
  std::vector<PreeditLook> preeditLooks_;
  // Mouse: a press inside the selection may start dragging it.
  enum class Drag { None, Select, Candidate, Moving, Rows };
  Drag drag_ = Drag::None;
  QPoint pressAt_;
  size_t dropAt_ = 0;
  int rowAnchor_ = 0;
  // Text dragged in from another program is over the text.
  bool dropping_ = false;
  // The selection last offered as the primary selection.
  size_t offeredA_ = 0, offeredB_ = 0;
  uint64_t offeredVersion_ = 0;
  // The last search hit (hsDraw, hsCaret).
  size_t hitStart_ = 0, hitLength_ = 0;
  bool hitShown_ = false;
};
