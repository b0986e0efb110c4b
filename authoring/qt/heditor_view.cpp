/*
 * A text editing control for Qt that draws and edits a Shift-JIS document held by hed::Document,
 * with a row-number bar at the left and a column ruler on top. Keys, mouse, clipboard, drops and
 * the input method are turned into calls on the document. Changed then brings the scroll range,
 * margins, caret and painting into line with it, so code that alters the document or its selection
 * must end there. Positions are byte offsets into the Shift-JIS text, while the screen works in
 * rows and columns of fixed width. Text from outside arrives as Unicode and passes through
 * InsertTyped, which reports characters Shift-JIS cannot hold. A search hit is kept apart from the
 * selection and can be drawn in its place.
 */
#include "authoring/qt/heditor_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <algorithm>

#include "authoring/memo_search.h"
#include "platform/fonts.h"
#include "platform/qt/cursors.h"
#include "platform/sjis.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The settings' colours.
const QColor kGray(128, 128, 128), kMaroon(128, 0, 0), kGreen(0, 128, 0), kTeal(0, 128, 128),
    kNavy(0, 0, 128), kBlue(0, 0, 255);
constexpr int kMargin = 4;  // between the left bar and the first column

// How each style of the markup is drawn.
struct Look {
  QColor colour;
  bool bold = false, underline = false;
};
const Look& LookOf(uint8_t style) {
  static const Look looks[] = {
      {Qt::black},           // stPlain
      {kGray},               // stComment
      {kMaroon, true},       // stHeading
      {kGreen, true},        // stKeyword
      {kTeal},               // stQuote
      {kTeal, true},         // stMemo
      {kBlue},               // stReserved
      {kNavy, false, true},  // stUrl
  };
  // A style number past the end of the table is drawn as plain text instead of reading outside it.
  return looks[style < std::size(looks) ? style : 0];
}

// Shift-JIS for the clipboard and the input method: line breaks as LF.
QString ToQString(const std::string& sjis) {
  QString s = QString::fromStdString(plat::SjisToUtf8(sjis));
  // CR LF pairs go first: were lone CRs replaced before them, each pair would turn into two line
  // feeds.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// Text offered to other programs, in their form only when one asks.
class SjisMimeData : public QMimeData {
 public:
  explicit SjisMimeData(std::string sjis) : sjis_(std::move(sjis)) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& mime) const override {
    return mime == QLatin1String("text/plain");
  }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType) const override {
    if (mime != QLatin1String("text/plain")) return {};
    return ToQString(sjis_);
  }

 private:
  std::string sjis_;
};

// Text a drop brings: files and other things that are not text are none.
bool CarriesText(const QMimeData* data) {
  // The prefix test also takes formats with a parameter, such as text/plain;charset=utf-8.
  for (const QString& f : data->formats())
    if (f.startsWith(QLatin1String("text/plain"))) return true;
  return false;
}

// A strip beside the text that has no state of its own: painting goes back to the editor, and so
// does the mouse, except on the ruler, which ignores it.
class Margin : public QWidget {
 public:
  Margin(TEditor* editor, bool ruler) : QWidget(editor), editor_(editor), ruler_(ruler) {
    if (!ruler_) setCursor(plat::ScreenCursor(1));
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (ruler_) {
      editor_->PaintRuler(e);
    } else {
      editor_->PaintLeftbar(e);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!ruler_) editor_->LeftbarMouse(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!ruler_) editor_->LeftbarMouse(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!ruler_) editor_->LeftbarMouse(e);
  }

 private:
  TEditor* editor_;
  bool ruler_;
};

}  // namespace

TEditor::TEditor(QWidget* parent) : TEditor(nullptr, parent) {}

// With no document given, the editor makes one and keeps it in owned_; otherwise owned_ stays
// null. doc_ is initialised from owned_ in the first case, so owned_ has to be initialised before
// it.
TEditor::TEditor(hed::Document* doc, QWidget* parent)
    : QAbstractScrollArea(parent),
      owned_(doc ? nullptr : std::make_unique<hed::Document>()),
      doc_(doc ? *doc : *owned_) {
  // "ＭＳ ゴシック" through its installed stand-in: half-width characters are
  // exactly half as wide as full-width ones, so rows line up in columns.
  const std::string_view alias = plat::FaceAlias(plat::Utf8ToSjis("ＭＳ ゴシック"));
  QFont f(alias.empty() ? U("ＭＳ ゴシック")
                        : QString::fromUtf8(alias.data(), qsizetype(alias.size())));
  f.setStyleHint(QFont::Monospace);
  f.setPixelSize(16);
  setFont(f);
  const QFontMetrics fm(f);
  // At least 1, because OffsetAtPoint divides by it.
  charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
  // The two extra pixels are split by the baseline shift on the next line: one above the glyphs
  // and one below.
  rowHeight_ = fm.height() + 2;
  ascent_ = fm.ascent() + 1;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setMouseTracking(false);
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Base, Qt::white);
  viewport()->setPalette(pal);
  viewport()->setAcceptDrops(true);
  // This hook and offerPrimary below can be replaced or left empty: their users test them before
  // the call. On platforms without a primary selection the defaults return an empty string and do
  // nothing.
  readPrimary = [] {
    QClipboard* cb = QApplication::clipboard();
    return cb->supportsSelection() ? cb->text(QClipboard::Selection) : QString();
  };
  offerPrimary = [](const std::string& sjis) {
    QClipboard* cb = QApplication::clipboard();
    if (cb->supportsSelection()) cb->setMimeData(new SjisMimeData(sjis), QClipboard::Selection);
  };
  leftbar_ = new Margin(this, false);
  ruler_ = new Margin(this, true);
  blink_ = new QTimer(this);
  connect(blink_, &QTimer::timeout, this, [this] {
    caretOn_ = !caretOn_;
    // One pixel more on both sides than the caret itself, so that no edge of it is left behind
    // when it goes off.
    viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
  });
  // Has to come last: it uses both margins and the blink timer made above. It also sets the first
  // scroll range and margin widths.
  Changed(false);
}

// ---- Text in and out -------------------------------------------------------------

void TEditor::SetText(const std::string& sjis) {
  doc_.SetText(sjis);
  hitShown_ = false;
  verticalScrollBar()->setValue(0);
  Changed();
}

void TEditor::SetLines(const std::vector<std::string>& lines) {
  doc_.SetLines(lines);
  hitShown_ = false;
  verticalScrollBar()->setValue(0);
  Changed();
}

// Leaves hitShown_ as it is, unlike SetText, so a hit on display stays drawn while text is
// appended.
void TEditor::AppendText(const std::string& sjis) {
  doc_.Append(sjis);
  Changed();
}

void TEditor::SetSelText(const std::string& sjis) {
  doc_.Replace(doc_.WithLineBreaks(sjis));
  hitShown_ = false;
  Changed();
}

// Converts one code point at a time, so that a single unknown character does not spoil the rest.
// CR LF, lone CR and lone LF each become one line break of the document: "a\r\nb" gives a, one
// break, b. A character that does not convert is left out and added to refused once, however often
// it occurs.
std::string TEditor::ClipboardSjis(const QString& text, QString& refused) const {
  std::string out;
  const std::u32string chars = text.toStdU32String();
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'\r' || c == U'\n') {
      if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      out += doc_.LineBreak();
      continue;
    }
    bool ok = false;
    const std::string sj = plat::Utf8ToSjis(QString::fromUcs4(&c, 1).toStdString(), &ok);
    if (ok && !sj.empty()) {
      out += sj;
    } else if (!refused.contains(QString::fromUcs4(&c, 1))) {
      refused += QString::fromUcs4(&c, 1);
    }
  }
  return out;
}

void TEditor::Rewrite(const std::string& sjis, size_t caret) {
  doc_.Rewrite(sjis, caret);
  hitShown_ = false;
  Changed();
}

// The way in for typed, pasted, dropped and composed text. What converts is inserted first, and
// the refused signal follows, so its receivers see the document with the text already in it. When
// nothing converts, the document stays untouched and just the signal is sent.
void TEditor::InsertTyped(const QString& text) {
  QString refusedChars;
  const std::string sj = ClipboardSjis(text, refusedChars);
  if (!sj.empty()) {
    // Up to two bytes without a line break count as typing: one full-width character (2 bytes)
    // does, "abc" (3 bytes) does not.
    const bool typing = sj.size() <= 2 && sj.find_first_of("\r\n") == std::string::npos;
    doc_.Replace(sj, typing);
    hitShown_ = false;
    Changed();
  }
  if (!refusedChars.isEmpty()) emit refused(refusedChars);
}

// Offsets outside the text are brought to its nearest end, so -5 becomes 0.
void TEditor::SetCaretOffset(int offset) {
  doc_.SetCaret(size_t(std::clamp(offset, 0, int(doc_.Text().size()))));
  Changed();
}

void TEditor::SetSelection(size_t anchor, size_t caret) {
  doc_.SetSelection(anchor, caret);
  Changed();
}

void TEditor::MoveCaretLeft() {
  doc_.MoveLeft(false);
  Changed();
}

// ---- Scrolling -------------------------------------------------------------------

int TEditor::VisibleRows() const {
  // Counts whole rows below the ruler: a 200 pixel viewport with a 20 pixel ruler and 18 pixel
  // rows gives 180 / 18 = 10. The minimum of 1 keeps paging and the scroll range sensible in a
  // tiny window.
  return std::max(1, (viewport()->height() - rulerHeight_) / rowHeight_);
}

int TEditor::TopRow() const { return verticalScrollBar()->value(); }

void TEditor::SetTopRow(int row) { verticalScrollBar()->setValue(row); }

void TEditor::GotoLineTop(int index) {
  const int line = std::clamp(index, 0, doc_.LineCount() - 1);
  doc_.SetCaret(doc_.LineStart(line));
  // Brings the scroll range up to date before the jump, since the scroll bar cuts values to its
  // range. For the same reason a line close to the end may come to rest below the top of the view.
  Changed(false);
  SetTopRow(doc_.FirstRowOfLine(line));
}

// Scrolls by the least that shows the caret's row. With 10 rows in view and row 5 on top, a caret
// on row 15 makes row 6 the top one, and a caret on row 14 moves nothing.
void TEditor::ScrollCaret() {
  const int row = doc_.CaretRow();
  if (row < TopRow()) {
    SetTopRow(row);
  } else if (row >= TopRow() + VisibleRows()) {
    SetTopRow(row - VisibleRows() + 1);
  }
}

void TEditor::ScrollLines(int rows) { SetTopRow(TopRow() + rows); }

// Called by Qt when the scroll bar's value changes, so it serves scrolling by code as well as by
// the user. Nothing is shifted on screen; the text and the row numbers are painted again, and the
// input method learns the caret's new place.
void TEditor::scrollContentsBy(int, int) {
  CaretMoved();
  viewport()->update();
  leftbar_->update();
}

int TEditor::LeftbarWidth() const {
  QFont small = font();
  small.setPixelSize(12);
  // Room for four digits at least, so the bar keeps its width up to row 9999 and grows at row
  // 10000.
  const int digits = std::max(4, int(QString::number(doc_.RowCount()).size()));
  return QFontMetrics(small).horizontalAdvance(QString(digits, QLatin1Char('0'))) + 9;
}

// Run after a change to text, selection or caret. scrollToCaret is false where the view must stay
// put, as while a selection is being dragged or after Select All.
void TEditor::Changed(bool scrollToCaret) {
  // A new selection becomes the primary selection, as X11 programs do.
  if (doc_.HasSelection() && offerPrimary &&
      (doc_.SelStart() != offeredA_ || doc_.SelEnd() != offeredB_ ||
       doc_.Version() != offeredVersion_)) {
    // What was offered last is remembered, so calls that leave the selection alone do not offer it
    // again. The version is part of the test because an edit can put other text between the same
    // two offsets.
    offeredA_ = doc_.SelStart();
    offeredB_ = doc_.SelEnd();
    offeredVersion_ = doc_.Version();
    offerPrimary(doc_.SelText());
  }
  QScrollBar* bar = verticalScrollBar();
  // The range must be set before ScrollCaret: a caret on a newly added row would otherwise lie
  // past the old maximum and stay out of view.
  bar->setRange(0, std::max(0, doc_.RowCount() - VisibleRows()));
  bar->setPageStep(VisibleRows());
  bar->setSingleStep(1);
  if (LeftbarWidth() != leftbarWidth_) LayoutMargins();
  if (scrollToCaret) ScrollCaret();
  RestartBlink();
  CaretMoved();
  viewport()->update();
  leftbar_->update();
  ruler_->update();
}

void TEditor::LayoutMargins() {
  // Stored before the viewport margins are set, because that can resize the viewport and come back
  // through resizeEvent to Changed, which must then find the widths equal.
  leftbarWidth_ = LeftbarWidth();
  setViewportMargins(leftbarWidth_, 0, 0, 0);
  const QRect cr = contentsRect();
  leftbar_->setGeometry(cr.left(), cr.top(), leftbarWidth_, cr.height());
  ruler_->setGeometry(cr.left() + leftbarWidth_, cr.top(),
                      cr.width() - leftbarWidth_ - verticalScrollBar()->sizeHint().width(),
                      rulerHeight_);
}

void TEditor::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  LayoutMargins();
  // The number of visible rows may differ now, so the scroll range is worked out again, without
  // jumping to the caret.
  Changed(false);
}

// ---- Geometry --------------------------------------------------------------------

QPoint TEditor::PointOf(int row, int column) const {
  return {kMargin + column * charWidth_, rulerHeight_ + (row - TopRow()) * rowHeight_};
}

int TEditor::RowAtY(int y) const {
  // Integer division rounds towards zero, so points above the text need one row less. With a 20
  // pixel ruler, 18 pixel rows and row 5 on top, y = 10 gives -10 / 18 = 0 and thus row 4; without
  // the correction it would be row 5 again.
  const int row = TopRow() + (y - rulerHeight_) / rowHeight_ - (y < rulerHeight_ ? 1 : 0);
  return std::clamp(row, 0, doc_.RowCount() - 1);
}

size_t TEditor::OffsetAtPoint(const QPoint& p) const {
  const int row = RowAtY(p.y());
  // Adding half a column picks the nearer gap between characters. With 8 pixel columns and the
  // margin of 4, x = 7 gives column 0 and x = 8 gives column 1.
  const int column = std::max(0, (p.x() - kMargin + charWidth_ / 2) / charWidth_);
  return doc_.OffsetAt(row, column);
}

// While text is being composed, the caret stands in front of the box at preeditCaret_, or behind
// the last box when it is at the end. Values of 0 and -1 leave it at the document's own caret. The
// bar is two pixels wide and straddles the edge between two columns.
QRect TEditor::CaretRect() const {
  QPoint at = PointOf(doc_.CaretRow(), doc_.CaretColumn());
  if (!preedit_.isEmpty() && preeditCaret_ > 0) {
    const std::vector<QRect> boxes = PreeditBoxes();
    at = preeditCaret_ < int(boxes.size()) ? boxes[size_t(preeditCaret_)].topLeft()
                                           : QPoint(boxes.back().right() + 1, boxes.back().top());
  }
  return {at.x() - 1, at.y(), 2, rowHeight_};
}

std::vector<QRect> TEditor::PreeditBoxes() const {
  // One box per UTF-16 unit (both of a surrogate pair share one), as wide
  // as the character will be in the rows: one column or two.
  std::vector<QRect> boxes;
  const QPoint start = PointOf(doc_.CaretRow(), doc_.CaretColumn());
  int x = start.x(), y = start.y();
  const int right = viewport()->width();
  for (int i = 0; i < int(preedit_.size());) {
    const int n = preedit_[i].isHighSurrogate() && i + 1 < int(preedit_.size()) ? 2 : 1;
    bool ok = true;
    const size_t bytes = plat::Utf8ToSjis(preedit_.mid(i, n).toStdString(), &ok).size();
    // A character without a Shift-JIS form gets two columns, as a double-byte one does.
    const int w = (ok && bytes == 1 ? 1 : 2) * charWidth_;
    // A box that would cross the right edge starts a new row. The second test keeps a box at the
    // start of a row there even if the view is narrower than the box.
    if (x + w > right && x > kMargin) {
      x = kMargin;
      y += rowHeight_;
    }
    // A pair's box is stored twice so that the list can be indexed by the input method's
    // positions, which count UTF-16 units.
    for (int k = 0; k < n; ++k) boxes.emplace_back(x, y, w, rowHeight_);
    x += w;
    i += n;
  }
  return boxes;
}

// ---- Painting --------------------------------------------------------------------

void TEditor::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), Qt::white);
  const int top = TopRow();
  for (int row = top; row < doc_.RowCount(); ++row) {
    const int y = rulerHeight_ + (row - top) * rowHeight_;
    // A row that is partly in view at the bottom is still drawn.
    if (y > viewport()->height()) break;
    DrawRow(p, row, y);
  }
  // The drop point of a dragged selection or text.
  if (drag_ == Drag::Moving || dropping_) {
    const int row = doc_.RowOf(dropAt_);
    const QPoint at = PointOf(row, doc_.ColumnOf(dropAt_, row));
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawLine(at.x(), at.y(), at.x(), at.y() + rowHeight_ - 1);
  }
  // The text being composed stays in sight while the caret blinks; the
  // clause being converted shows in the looks the input method gives it.
  if (hasFocus() && !preedit_.isEmpty()) {
    const std::vector<QRect> boxes = PreeditBoxes();
    p.setFont(font());
    for (int i = 0; i < int(preedit_.size());) {
      const int n = preedit_[i].isHighSurrogate() && i + 1 < int(preedit_.size()) ? 2 : 1;
      QTextCharFormat look;
      // Where several formats cover a character they are merged in the order received, and a later
      // one wins for properties both set.
      for (const PreeditLook& l : preeditLooks_)
        if (i >= l.start && i < l.start + l.length) look.merge(l.format);
      const QRect& box = boxes[size_t(i)];
      const QBrush back = look.background();
      // The composed text is not in the document yet and is painted over the rows, so its boxes
      // need a ground of their own to hide what lies beneath.
      p.fillRect(box, back.style() == Qt::NoBrush ? QBrush(Qt::white) : back);
      const QBrush fore = look.foreground();
      p.setPen(fore.style() == Qt::NoBrush ? QColor(Qt::black) : fore.color());
      p.drawText(box.left(), box.top() + ascent_, preedit_.mid(i, n));
      p.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
      // A clause the input method underlines gets a second line above the first and so looks
      // thicker than the rest.
      if (look.underlineStyle() != QTextCharFormat::NoUnderline || look.fontUnderline())
        p.drawLine(box.left(), box.bottom() - 1, box.right(), box.bottom() - 1);
      i += n;
    }
  }
  // hasFocus is tested here because losing the focus stops the timer without clearing caretOn_. A
  // preeditCaret_ of -1 means that the input method asked for no caret.
  if (hasFocus() && caretOn_ && drag_ != Drag::Moving &&
      (preedit_.isEmpty() || preeditCaret_ >= 0))
    p.fillRect(CaretRect(), Qt::black);
}

// Draws one display row, character by character in fixed cells, then the mark that tells how the
// row ends. col counts the columns used so far and finally places that mark.
void TEditor::DrawRow(QPainter& p, int rowIndex, int y) {
  const hed::Row& row = doc_.RowAt(rowIndex);
  const std::string& text = doc_.Text();
  const std::vector<uint8_t>& styles = doc_.LineStyles(row.line);
  const size_t lineStart = doc_.LineStart(row.line);
  size_t selA = doc_.SelStart(), selB = doc_.SelEnd();
  // A hit in the drawn style borrows the selection's colours by standing in for its range; a real
  // selection takes precedence.
  if (hitShown_ && hitStyle == hsDraw && !doc_.HasSelection()) {
    selA = hitStart_;
    selB = hitStart_ + hitLength_;
  }
  QFont plain = font(), bold = font(), small = font();
  bold.setBold(true);
  small.setPixelSize(11);
  const QFontMetrics fm(plain);
  int col = 0;
  for (size_t i = row.start; i < row.end;) {
    const size_t len = plat::SjisCharLength(text, i);
    const int w = hed::CharColumns(text, i, col);
    const QRect cell(kMargin + col * charWidth_, y, w * charWidth_, rowHeight_);
    const bool selected = i >= selA && i < selB;
    if (selected) p.fillRect(cell, kNavy);
    const auto b = static_cast<unsigned char>(text[i]);
    const char32_t u = hed::Unicode(text, i, len);
    // Styles are stored per byte of the whole line, so the index counts from the line's start, not
    // the row's: a wrapped line fills several rows. Bytes without a style are drawn plain.
    const uint8_t style =
        i - lineStart < styles.size() ? styles[i - lineStart] : uint8_t(hed::stPlain);
    // The tab is tested before the control codes, as it is one itself and would otherwise show as
    // a boxed I.
    if (b == '\t') {
      // Tab: a small arrow in the mark colour.
      p.setPen(selected ? Qt::white : kGray);
      const int cy = y + rowHeight_ / 2, x0 = cell.left() + 2;
      p.drawLine(x0, cy, x0 + charWidth_ - 3, cy);
      p.drawLine(x0 + charWidth_ - 5, cy - 2, x0 + charWidth_ - 3, cy);
      p.drawLine(x0 + charWidth_ - 5, cy + 2, x0 + charWidth_ - 3, cy);
    } else if (len == 1 && hed::IsControl(b)) {
      // Control codes in caret notation, light on the mark colour.
      const QRect box = cell.adjusted(0, 2, -1, -2);
      p.fillRect(box, kGray);
      p.setPen(Qt::white);
      p.setFont(small);
      // Adding 0x40 gives the letter: 0x01 becomes 0x41, A. For 0x7F the sum would leave ASCII, so
      // it gets the customary question mark.
      p.drawText(box, Qt::AlignCenter, QString(QChar(b == 0x7F ? '?' : char(b + 0x40))));
    } else if (u == 0) {
      // A byte or code that is no Shift-JIS character.
      const QRect box = cell.adjusted(0, 2, -1, -2);
      p.fillRect(box, kMaroon);
      p.setPen(Qt::white);
      p.setFont(small);
      p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
    } else if (u == 0x3000) {
      // Full-width blank: the hide mark.
      p.setPen(QPen(selected ? Qt::white : kGray, 1, Qt::DotLine));
      p.drawRect(cell.adjusted(2, 3, -3, -4));
    } else if (u != ' ') {
      const Look& look = LookOf(style);
      QFont f = look.bold ? bold : plain;
      f.setUnderline(look.underline);
      p.setFont(f);
      p.setPen(selected ? QColor(Qt::white) : look.colour);
      // Each glyph is placed at its own cell, so the columns hold even where the font's advance
      // differs from the cell width.
      p.drawText(QPoint(cell.left(), y + ascent_), QString::fromUcs4(&u, 1));
    }
    col += w;
    i += len;
  }
  // Marks after the row's text.
  const int x = kMargin + col * charWidth_;
  const bool lastRow = rowIndex + 1 == doc_.RowCount();
  p.setPen(kGray);
  if (!row.lineEnd) {
    // Wrap mark: a short arrow down.
    const int cx = x + charWidth_ / 2;
    p.drawLine(cx, y + 4, cx, y + rowHeight_ - 5);
    p.drawLine(cx - 2, y + rowHeight_ - 7, cx, y + rowHeight_ - 5);
    p.drawLine(cx + 2, y + rowHeight_ - 7, cx, y + rowHeight_ - 5);
  } else if (row.line + 1 < doc_.LineCount()) {
    // Return mark: down, then left; on navy while the break is selected.
    const size_t brk = doc_.LineEnd(row.line);
    // The break has no cell in the loop above, so its selection is tested by its own offset, the
    // end of the line's text.
    if (brk >= selA && brk < selB) {
      p.fillRect(QRect(x, y, charWidth_, rowHeight_), kNavy);
      p.setPen(Qt::white);
    }
    const int right = x + charWidth_ - 2, bottom = y + rowHeight_ - 5;
    p.drawLine(right, y + 4, right, bottom);
    p.drawLine(x + 1, bottom, right, bottom);
    p.drawLine(x + 1, bottom, x + 3, bottom - 2);
    p.drawLine(x + 1, bottom, x + 3, bottom + 2);
  }
  if (lastRow) {
    p.setPen(kGray);
    p.setFont(small);
    p.drawText(QPoint(x + 2, y + ascent_ - 1), QStringLiteral("[EOF]"));
  }
}

// Numbers display rows, not lines of the document: a line wrapped over three rows takes three
// numbers. The vertical arithmetic is that of paintEvent, which keeps the numbers level with their
// rows.
void TEditor::PaintLeftbar(QPaintEvent* e) {
  QPainter p(leftbar_);
  p.fillRect(e->rect(), Qt::white);
  p.setPen(kGray);
  p.drawLine(leftbarWidth_ - 1, e->rect().top(), leftbarWidth_ - 1, e->rect().bottom());
  QFont small = font();
  small.setPixelSize(12);
  p.setFont(small);
  p.setPen(kGreen);
  const int top = TopRow();
  for (int row = top; row < doc_.RowCount(); ++row) {
    const int y = rulerHeight_ + (row - top) * rowHeight_;
    if (y > leftbar_->height()) break;
    p.drawText(QRect(0, y, leftbarWidth_ - 5, rowHeight_), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(row + 1));
  }
}

void TEditor::PaintRuler(QPaintEvent* e) {
  QPainter p(ruler_);
  p.fillRect(e->rect(), Qt::white);
  p.setPen(Qt::black);
  const int h = rulerHeight_;
  p.drawLine(0, h - 1, ruler_->width(), h - 1);
  QFont small = font();
  small.setPixelSize(9);
  p.setFont(small);
  // The caret's column in the mark colour.
  const int caretX = kMargin + doc_.CaretColumn() * charWidth_;
  // Filled before the ticks and figures so that they stay visible on top of it.
  p.fillRect(QRect(caretX, 1, charWidth_, h - 2), kMaroon);
  p.setPen(Qt::black);
  for (int col = 0; kMargin + col * charWidth_ < ruler_->width(); ++col) {
    const int x = kMargin + col * charWidth_;
    // Three lengths of tick: full height at multiples of 10, 6 pixels at the other multiples of 5,
    // and 3 elsewhere. Column 0 has a long tick but no figure.
    const int tick = col % 10 == 0 ? h - 2 : col % 5 == 0 ? 6 : 3;
    p.drawLine(x, h - 1 - tick, x, h - 1);
    if (col % 10 == 0 && col > 0) p.drawText(QPoint(x + 2, 9), QString::number(col));
  }
}

// ---- Caret blink and cursors ---------------------------------------------------------

void TEditor::RestartBlink() {
  caretOn_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0) {
    // The flash time covers a full cycle of on and off, and the timer switches once per half.
    blink_->start(flash / 2);
  } else {
    blink_->stop();
  }
}

void TEditor::UpdateCursor(bool copying) {
  if (drag_ == Drag::Moving) {
    viewport()->setCursor(copying ? plat::ScreenCursor(2) : QCursor(Qt::DragMoveCursor));
  } else {
    viewport()->setCursor(Qt::IBeamCursor);
  }
}

void TEditor::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  RestartBlink();
  viewport()->update();
}

void TEditor::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  blink_->stop();
  viewport()->update();
}

bool TEditor::focusNextPrevChild(bool) { return false; }  // tabs are typed

bool TEditor::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Keys the control uses itself are not window shortcuts here.
    auto* k = static_cast<QKeyEvent*>(e);
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut) ||
        k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Undo) ||
        k->matches(QKeySequence::Redo) || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab ||
        (mods == Qt::NoModifier && !k->text().isEmpty())) {
      // Accepting this event makes Qt deliver the key as an ordinary key press instead of firing a
      // shortcut.
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

// ---- Keys ------------------------------------------------------------------------

void TEditor::keyPressEvent(QKeyEvent* e) {
  const auto mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool shift = mods & Qt::ShiftModifier;
  const bool ctrl = mods & Qt::ControlModifier;
  hed::Document& d = doc_;
  // Cleared by the movement keys: moving the caret keeps a search hit drawn, while editing drops
  // it because its offsets may no longer fit.
  bool edit = true;
  if (e->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  if (e->matches(QKeySequence::Cut)) {
    Cut();
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    Paste();
    return;
  }
  if (e->matches(QKeySequence::Undo)) {
    Undo();
    return;
  }
  if (e->matches(QKeySequence::Redo) || (ctrl && e->key() == Qt::Key_Y)) {
    Redo();
    return;
  }
  switch (e->key()) {
    case Qt::Key_Left:
      ctrl ? d.MoveWordLeft(shift) : d.MoveLeft(shift);
      edit = false;
      break;
    case Qt::Key_Right:
      ctrl ? d.MoveWordRight(shift) : d.MoveRight(shift);
      edit = false;
      break;
    case Qt::Key_Up:
      d.MoveUp(shift);
      edit = false;
      break;
    case Qt::Key_Down:
      d.MoveDown(shift);
      edit = false;
      break;
    case Qt::Key_PageUp:
      d.MoveUp(shift, VisibleRows());
      edit = false;
      break;
    case Qt::Key_PageDown:
      d.MoveDown(shift, VisibleRows());
      edit = false;
      break;
    case Qt::Key_Home:
      ctrl ? d.MoveTextStart(shift) : d.MoveRowStart(shift);
      edit = false;
      break;
    case Qt::Key_End:
      ctrl ? d.MoveTextEnd(shift) : d.MoveRowEnd(shift);
      edit = false;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (ctrl) {
        // Ctrl with Enter, like Ctrl with Tab below, is left to the surrounding window.
        e->ignore();
        return;
      }
      d.NewLine();
      break;
    case Qt::Key_Tab:
      if (ctrl) {
        e->ignore();
        return;
      }
      d.Tab();
      break;
    case Qt::Key_Backtab:
      d.Unindent();
      break;
    case Qt::Key_Backspace:
      d.Backspace();
      break;
    case Qt::Key_Delete:
      if (shift) {
        Cut();
        return;
      }
      d.Delete();
      break;
    case Qt::Key_Insert:
      if (shift) {
        Paste();
        return;
      }
      e->ignore();
      return;
    default: {
      const QString text = e->text();
      bool printable = !text.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier));
      // One control character is enough to refuse the whole text of the key.
      for (QChar c : text) printable = printable && c.unicode() >= 0x20 && c.unicode() != 0x7F;
      if (!printable) {
        e->ignore();
        return;
      }
      InsertTyped(text);
      return;
    }
  }
  if (edit) hitShown_ = false;
  Changed();
}

// ---- Clipboard and undo ----------------------------------------------------------------

void TEditor::Copy() {
  if (doc_.HasSelection()) QApplication::clipboard()->setText(ToQString(doc_.SelText()));
}

void TEditor::Cut() {
  if (!doc_.HasSelection()) return;
  Copy();
  doc_.Replace("");
  Changed();
}

void TEditor::Paste() {
  const QString text = QApplication::clipboard()->text();
  if (!text.isEmpty()) InsertTyped(text);
}

void TEditor::Undo() {
  doc_.Undo();
  hitShown_ = false;
  Changed();
}

void TEditor::Redo() {
  doc_.Redo();
  hitShown_ = false;
  Changed();
}

void TEditor::SelectAll() {
  // Anchor at the start and caret at the end; the view does not follow the caret down.
  doc_.SetSelection(0, doc_.Text().size());
  Changed(false);
}

void TEditor::contextMenuEvent(QContextMenuEvent* e) {
  // Done before the menu is built, so the composed text is already in the document when the items
  // are enabled or greyed.
  CommitPreedit();
  QMenu menu(this);
  menu.addAction(U("元に戻す(&U)"), this, &TEditor::Undo)->setEnabled(doc_.CanUndo());
  menu.addAction(U("やり直し(&R)"), this, &TEditor::Redo)->setEnabled(doc_.CanRedo());
  menu.addSeparator();
  menu.addAction(U("切り取り(&T)"), this, &TEditor::Cut)->setEnabled(doc_.HasSelection());
  menu.addAction(U("コピー(&C)"), this, &TEditor::Copy)->setEnabled(doc_.HasSelection());
  menu.addAction(U("貼り付け(&P)"), this, &TEditor::Paste)
      ->setEnabled(!QApplication::clipboard()->text().isEmpty());
  menu.addSeparator();
  menu.addAction(U("すべて選択(&A)"), this, &TEditor::SelectAll)
      ->setEnabled(!doc_.Text().empty());
  menu.exec(e->globalPos());
}

// ---- Mouse -----------------------------------------------------------------------

void TEditor::mousePressEvent(QMouseEvent* e) {
  // What is being composed goes in where it was typed, not where the click
  // puts the caret.
  if (e->button() == Qt::LeftButton || e->button() == Qt::MiddleButton) CommitPreedit();
  if (e->button() == Qt::MiddleButton) {
    // The primary selection goes where the pointer is.
    const QString text = readPrimary ? readPrimary() : QString();
    if (text.isEmpty()) return;
    setFocus(Qt::MouseFocusReason);
    doc_.SetCaret(OffsetAtPoint(e->position().toPoint()));
    drag_ = Drag::None;
    InsertTyped(text);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const QPoint pos = e->position().toPoint();
  const size_t at = OffsetAtPoint(pos);
  pressAt_ = pos;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  // A press strictly inside the selection may start a drag, so the selection is kept until the
  // pointer moves or the button is released. With 10 to 20 selected, a press at 15 waits, while
  // one at 10 or 20 starts a new selection.
  if (!shift && doc_.HasSelection() && at > doc_.SelStart() && at < doc_.SelEnd()) {
    drag_ = Drag::Candidate;
    return;
  }
  drag_ = Drag::Select;
  doc_.SetCaret(at, shift);
  hitShown_ = false;
  Changed();
}

void TEditor::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const bool copying = e->modifiers() & Qt::ControlModifier;
  // A small tremble of the hand stays a click; past the platform's drag distance the selection is
  // being moved.
  if (drag_ == Drag::Candidate &&
      (pos - pressAt_).manhattanLength() >= QApplication::startDragDistance())
    drag_ = Drag::Moving;
  // Outside the text area the view scrolls one row per move event. It does so before the offset is
  // worked out below, which depends on the top row.
  if (pos.y() < rulerHeight_) {
    ScrollLines(-1);
  } else if (pos.y() > viewport()->height()) {
    ScrollLines(1);
  }
  if (drag_ == Drag::Moving) {
    dropAt_ = OffsetAtPoint(pos);
    UpdateCursor(copying);
    viewport()->update();
  } else if (drag_ == Drag::Select) {
    doc_.SetCaret(OffsetAtPoint(pos), true);
    Changed(false);
  }
}

void TEditor::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const Drag was = drag_;
  // Reset before the drop is handled, so that UpdateCursor brings back the text cursor and the
  // drop point is no longer painted.
  drag_ = Drag::None;
  UpdateCursor(false);
  if (was == Drag::Moving) {
    // With Ctrl held the selection is copied to the drop point; otherwise it is moved.
    doc_.DropSelection(OffsetAtPoint(e->position().toPoint()),
                       e->modifiers() & Qt::ControlModifier);
    hitShown_ = false;
    Changed();
  } else if (was == Drag::Candidate) {
    // The press inside the selection never became a drag, so it counts as a plain click and sets
    // the caret.
    doc_.SetCaret(OffsetAtPoint(e->position().toPoint()));
    Changed();
  }
}

void TEditor::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  doc_.SelectWord(OffsetAtPoint(e->position().toPoint()));
  // Keeps moves before the second release from changing the selected word.
  drag_ = Drag::None;
  Changed();
}

// Selects whole rows between rowAnchor_ and the pointer. The bar and the viewport start at the
// same height, so RowAtY serves for both.
void TEditor::LeftbarMouse(QMouseEvent* e) {
  const int row = RowAtY(e->position().toPoint().y());
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      if (e->button() != Qt::LeftButton) return;
      CommitPreedit();
      setFocus(Qt::MouseFocusReason);
      // With Shift the earlier anchor stays, which extends the selection from the row pressed
      // before.
      if (!(e->modifiers() & Qt::ShiftModifier)) rowAnchor_ = row;
      drag_ = Drag::Rows;
      break;
    case QEvent::MouseMove:
      if (drag_ != Drag::Rows) return;
      if (e->position().y() < rulerHeight_) {
        ScrollLines(-1);
      } else if (e->position().y() > leftbar_->height()) {
        ScrollLines(1);
      }
      break;
    case QEvent::MouseButtonRelease:
      if (drag_ != Drag::Rows) return;
      drag_ = Drag::None;
      break;
    default:
      return;
  }
  // The row is worked out anew here because the scrolling above may have changed which one lies
  // under the pointer.
  doc_.SelectRows(rowAnchor_, RowAtY(e->position().toPoint().y()));
  hitShown_ = false;
  Changed(false);
}

void TEditor::wheelEvent(QWheelEvent* e) {
  // A notch is 120; touchpads and fine wheels send it in parts, which add
  // up until they make one. A turn the other way starts afresh.
  const int delta = e->angleDelta().y();
  if ((delta > 0 && wheelRest_ < 0) || (delta < 0 && wheelRest_ > 0)) wheelRest_ = 0;
  wheelRest_ += delta;
  // Three turns of 50 add up to 50, 100 and 150; the third gives one step and leaves 30 for the
  // next. Turning away from the user is positive and moves the view up, hence the minus sign
  // below.
  const int steps = wheelRest_ / 120;
  wheelRest_ -= steps * 120;
  ScrollLines(-steps);
  e->accept();
}

// ---- Text dropped from other programs ---------------------------------------------

void TEditor::dragEnterEvent(QDragEnterEvent* e) {
  if (!CarriesText(e->mimeData())) return;
  dropping_ = true;
  dropAt_ = OffsetAtPoint(e->position().toPoint());
  e->setDropAction(Qt::CopyAction);
  e->accept();
  viewport()->update();
}

void TEditor::dragMoveEvent(QDragMoveEvent* e) {
  if (!CarriesText(e->mimeData())) return;
  const QPoint pos = e->position().toPoint();
  if (pos.y() < rulerHeight_) {
    // Unlike a mouse drag, a drag from outside sends no moves once the pointer leaves the view, so
    // the last row inside it serves as the zone that scrolls down.
    ScrollLines(-1);
  } else if (pos.y() > viewport()->height() - rowHeight_) {
    ScrollLines(1);
  }
  dropAt_ = OffsetAtPoint(pos);
  e->setDropAction(Qt::CopyAction);
  e->accept();
  viewport()->update();
}

void TEditor::dragLeaveEvent(QDragLeaveEvent*) {
  dropping_ = false;
  viewport()->update();
}

void TEditor::dropEvent(QDropEvent* e) {
  dropping_ = false;
  if (!CarriesText(e->mimeData())) return;
  // A copy: the program it came from keeps its text. The dropped text is
  // then selected.
  e->setDropAction(Qt::CopyAction);
  e->accept();
  activateWindow();
  setFocus(Qt::OtherFocusReason);
  // Kept as the start of the inserted text, for the selection below. If none of the text could be
  // converted, the caret has not moved and that selection is empty.
  const size_t at = OffsetAtPoint(e->position().toPoint());
  doc_.SetCaret(at);
  InsertTyped(e->mimeData()->text());
  doc_.SetSelection(at, doc_.Caret());
  Changed();
}

// ---- Input method ------------------------------------------------------------------

void TEditor::inputMethodEvent(QInputMethodEvent* e) {
  const bool composed = !preedit_.isEmpty();
  if (!e->commitString().isEmpty()) InsertTyped(e->commitString());
  preedit_ = e->preeditString();
  // The caret goes to the end unless a Cursor attribute says otherwise; a length of 0 there hides
  // it, which is stored as -1.
  preeditCaret_ = int(preedit_.size());
  preeditLooks_.clear();
  for (const QInputMethodEvent::Attribute& a : e->attributes()) {
    if (a.type == QInputMethodEvent::Cursor) {
      preeditCaret_ = a.length > 0 ? std::clamp(a.start, 0, int(preedit_.size())) : -1;
    } else if (a.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      if (f.isValid()) preeditLooks_.push_back({a.start, a.length, f});
    }
  }
  // A composition that wraps below the last row in view brings its rows
  // into view, past the end of the text if it must.
  if (!preedit_.isEmpty()) {
    const int caretRow = doc_.CaretRow();
    const int below = (PreeditBoxes().back().top() - PointOf(caretRow, 0).y()) / rowHeight_;
    // Say the caret is on row 20, the composition ends 2 rows below and 10 rows fit: 20 + 2 - 10 +
    // 1 = 13, so rows 13 to 22 show. The minimum keeps the caret's row in view when the
    // composition is taller than the view.
    const int top = std::min(caretRow, caretRow + below - VisibleRows() + 1);
    if (top > TopRow()) {
      QScrollBar* bar = verticalScrollBar();
      // The bar would cut the new top row to its maximum, which counts just the document's rows,
      // so the maximum is raised first.
      bar->setMaximum(std::max(bar->maximum(), top));
      SetTopRow(top);
    }
  } else if (composed) {
    Changed(false);  // the view's own range again
  }
  RestartBlink();
  CaretMoved();
  viewport()->update();
  e->accept();
}

// Call it before something moves the caret or uses the document while text is being composed.
// Without a composition it does nothing.
void TEditor::CommitPreedit() {
  if (preedit_.isEmpty()) return;
  // The input method hands over what it holds as a commit...
  QGuiApplication::inputMethod()->commit();
  // The commit may already have come back through inputMethodEvent and emptied preedit_; going on
  // then would insert the text twice.
  if (preedit_.isEmpty()) return;
  // ...and one that does not is told to forget it once it is in.
  const QString text = preedit_;
  // Emptied before the insertion, so that the view is not refreshed with the same text both in the
  // document and as a composition.
  preedit_.clear();
  preeditLooks_.clear();
  InsertTyped(text);
  QGuiApplication::inputMethod()->reset();
}

void TEditor::CaretMoved() {
  // Without focus the input method is serving another widget and is not told.
  if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QVariant TEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      // CaretRect is in viewport coordinates, while Qt expects those of the widget, which differ
      // by the width of the left bar.
      return CaretRect().translated(viewport()->pos());
    case Qt::ImFont:
      return font();
    case Qt::ImHints:
      return int(Qt::ImhMultiLine);
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
      // Position 0 goes with the empty surrounding text reported below: the input method is shown
      // nothing of the document.
      return 0;
    case Qt::ImSurroundingText:
      return QString();
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---- Search ----------------------------------------------------------------------

bool TEditor::Search(const std::string& sjisPattern, uint16_t options) {
  const bool down = options & memo::soDown;
  // Starts on the far side of the selection in the direction of the search, so a hit that is
  // selected is not found again.
  const size_t from = down ? doc_.SelEnd() : doc_.SelStart();
  memo::SearchHit hit;
  if (!memo::FindText(doc_.Text(), sjisPattern, options, from, hit)) return false;
  hitStart_ = hit.start;
  hitLength_ = hit.length;
  if (hitStyle == hsSelect) {
    // The caret ends up where the next search goes on. For a hit at 10 of length 4, searching down
    // puts it at 14 and searching up at 10. A failed search has returned before this and leaves
    // caret, selection and last hit as they were.
    doc_.SetSelection(down ? hit.start : hit.start + hit.length,
                      down ? hit.start + hit.length : hit.start);
    hitShown_ = false;
  } else {
    doc_.SetCaret(down ? hit.start + hit.length : hit.start);
    hitShown_ = true;
  }
  Changed();
  return true;
}

void TEditor::HitToSelected() {
  // The text may have become shorter since the search; a hit that reaches past its end is not
  // selected.
  if (hitStart_ + hitLength_ > doc_.Text().size()) return;
  doc_.SetSelection(hitStart_, hitStart_ + hitLength_);
  hitShown_ = false;
  Changed();
}
