#include "authoring/qt/card_form.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include "platform/qt/sjis_limit.h"
#include "platform/qt/tree_names.h"
#include "platform/sjis.h"
#include "player/main.h"

namespace {

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QPixmap PixmapOf(const TBitmap& bmp) {
  if (bmp.Empty() || bmp.PixelFormat() != pf24bit || !bmp.Bits()) return QPixmap();
  QImage img(bmp.Bits(), bmp.Width(), bmp.Height(), int(bmp.Stride()), QImage::Format_BGR888);
  return QPixmap::fromImage(img.copy());
}

QFont Font(int px) {
  QFont f(U("ＭＳ Ｐゴシック"));
  f.setPixelSize(px);
  return f;
}

void SetColour(QWidget* w, QPalette::ColorRole role, QRgb rgb) {
  QPalette p = w->palette();
  p.setColor(role, QColor(rgb));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// Grid lines drawn over the standard row painting, so selected and focused
// rows look as in every other list of the program.
class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(int rowHeight, QObject* parent)
      : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(p, option, index);
    p->save();
    p->setPen(QColor(0xD0, 0xD0, 0xD0));
    const QRect r = option.rect;
    p->drawLine(r.right(), r.top(), r.right(), r.bottom());
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight_};
  }

 private:
  int rowHeight_;
};

// A report-style list: the four card columns, grid lines, whole rows.
// With `rows` > 0, that many rows fit below the header in the list's height.
QTreeWidget* CardList(QWidget* parent, const QRect& geometry, int rows) {
  auto* list = new QTreeWidget(parent);
  list->setGeometry(geometry);
  list->setColumnCount(4);
  list->setHeaderLabels({U("タイトル"), U("シーン"), U("Feel"), U("誰から誰へ")});
  list->setColumnWidth(0, 150);
  list->setColumnWidth(1, 80);
  list->setColumnWidth(2, 80);
  list->setColumnWidth(3, 110);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The keys' mark spans the whole row, as a selection does.
  list->setAllColumnsShowFocus(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->header()->setSectionsClickable(false);
  const int rowHeight = list->fontMetrics().height();
  list->setItemDelegate(new GridDelegate(rowHeight, list));
  if (rows > 0) {
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int inside = geometry.height() - 2 * list->frameWidth();
    list->header()->setFixedHeight(std::max(rowHeight, inside - rows * rowHeight));
  } else {
    // The last column leaves room for the vertical scroll bar (it stretches
    // to the right edge without one): more rows than the list holds bring
    // no sideways bar, which would take a row's height from the list.
    const int inside = geometry.width() - 2 * list->frameWidth();
    const int bar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                               list->verticalScrollBar());
    list->setColumnWidth(3, std::clamp(inside - bar - 310, 40, 110));
  }
  return list;
}

// A read-only line of the detail panel that shows its caret while it has the
// keys (a read-only QLineEdit draws none), so a keyboard user sees where Tab
// went; the keys move it, read a long value on and select text to copy.
class DetailLine : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    if (!hasFocus() || hasSelectedText()) return;
    const QRect r = cursorRect();
    const int x = r.left() + r.width() / 2;
    QPainter p(this);
    p.setPen(palette().color(QPalette::Text));
    p.drawLine(x, r.top(), x, r.bottom());
  }
};

QLineEdit* DetailEdit(QWidget* parent, int x, int y, int w, int h, int px) {
  auto* e = new DetailLine(parent);
  e->setGeometry(x, y, w, h);
  e->setReadOnly(true);
  e->setFrame(false);
  e->setFont(Font(px));
  return e;
}

QPlainTextEdit* DetailMemo(QWidget* parent, int x, int y, int w, int h) {
  auto* m = new QPlainTextEdit(parent);
  m->setGeometry(x, y, w, h);
  m->setReadOnly(true);
  // Tab stops here: the caret shows that the box has the keys, and the keys
  // move it, read a long block on and select text to copy.
  m->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m->setFrameShape(QFrame::NoFrame);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}

QString Joined(const cards::Lines& lines) {
  QStringList l;
  for (const std::string& s : lines) l << Q(s);
  return l.join('\n');
}

// The tree's level icons: a card stack, a folder, a loupe.
QIcon LevelIcon(int level) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (level == 0) {
    p.setBrush(QColor(0xE0, 0xC0, 0x80));
    p.setPen(QColor(0x80, 0x60, 0x20));
    p.drawRect(5, 1, 9, 12);
    p.drawRect(2, 3, 9, 12);
  } else if (level == 1) {
    p.setBrush(QColor(0xF0, 0xD0, 0x60));
    p.setPen(QColor(0x90, 0x70, 0x10));
    p.drawRect(1, 4, 14, 10);
    p.drawRect(1, 2, 6, 2);
  } else {
    p.setBrush(QColor(0xC8, 0xE8, 0xFF));
    p.setPen(QPen(QColor(0x30, 0x50, 0x90), 2));
    p.drawEllipse(2, 2, 8, 8);
    p.drawLine(9, 9, 14, 14);
  }
  return QIcon(pm);
}

int VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Delete: return 46;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    default: return qtKey < 0x100 ? qtKey : 0;
  }
}

// Return or Enter, alone or with Shift: with Alt (the game's full-screen
// key) or Ctrl it is no Enter here.
bool IsEnter(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* e = static_cast<QKeyEvent*>(event);
  if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

}  // namespace

TCardForm::TCardForm(QWidget* parent) : plat::LazyDialog(parent) {
  composer_ = std::make_unique<TCardComposer>(*PlayerForm());
  setWindowTitle(U("カードの選択"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(640, 480);
  setFont(Font(12));
  SetColour(this, QPalette::Window, 0xFFFAF4);
}

void TCardForm::Build() {
  BuildControls();
  ConnectEvents();
  composer_->View = this;
  Changed(cvAll);
}

TCardForm::~TCardForm() {
  composer_->View = nullptr;
}

void TCardForm::BuildControls() {
  CardWinImage = new QLabel(this);
  CardWinImage->setGeometry(0, 0, 640, 480);
  QLabel** slotPics[3] = {&CardImage1, &CardImage2, &CardImage3};
  const QPoint at[3] = {{8, 16}, {80, 24}, {136, 24}};
  for (int i = 0; i < 3; ++i) {
    *slotPics[i] = new QLabel(this);
    (*slotPics[i])->setGeometry(at[i].x(), at[i].y(), 48, 48);
    (*slotPics[i])->setCursor(Qt::PointingHandCursor);
    (*slotPics[i])->installEventFilter(this);
  }
  SelectListView = CardList(this, QRect(204, 13, 425, 60), 3);
  for (int i = 0; i < 3; ++i) new QTreeWidgetItem(SelectListView);

  SearchEdit = new QLineEdit(this);
  SearchEdit->setGeometry(8, 80, 161, 21);
  SearchEdit->setMaxLength(32);
  // The search files hold Shift-JIS: a character it lacks is not taken.
  SearchEdit->setValidator(new plat::SjisCharsValidator(SearchEdit));
  SearchEdit->setFont(Font(15));
  SetColour(SearchEdit, QPalette::Base, 0xFFFAE4);
  SearchBitBtn = new QPushButton(QString::fromUtf8("\xE2\x96\xBC"), this);  // ▼
  SearchBitBtn->setGeometry(176, 80, 20, 20);
  SearchBitBtn->setContextMenuPolicy(Qt::CustomContextMenu);

  CardTreeView = new QTreeWidget(this);
  CardTreeView->setGeometry(8, 104, 188, 337);
  CardTreeView->setHeaderHidden(true);
  CardTreeView->setIndentation(19);
  CardTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CardTreeView->setContextMenuPolicy(Qt::PreventContextMenu);
  SetColour(CardTreeView, QPalette::Base, 0xFFFFF3);
  for (int i = 0; i < 3; ++i) CardTreeImageList[i] = LevelIcon(i);

  SearchListView = CardList(this, QRect(204, 80, 425, 121), 0);
  SetColour(SearchListView, QPalette::Base, 0xFFFFF3);

  CardBasePanel = new QWidget(this);
  CardBasePanel->setGeometry(204, 208, 426, 200);
  CardBGImage = new QLabel(CardBasePanel);
  CardBGImage->setGeometry(0, 0, 426, 200);
  CardDetailTitleEdit = DetailEdit(CardBasePanel, 8, 8, 249, 25, 19);
  CardDetailSeenEdit = DetailEdit(CardBasePanel, 272, 11, 145, 22, 16);
  CardDetailPlotMemo = DetailMemo(CardBasePanel, 8, 48, 249, 121);
  CardDetailKeywordMemo = DetailMemo(CardBasePanel, 272, 48, 145, 121);
  CardDetailFeelEdit = DetailEdit(CardBasePanel, 8, 176, 249, 18, 12);
  CardDetailXtoXEdit = DetailEdit(CardBasePanel, 272, 176, 145, 18, 12);

  CardLabel = new QLabel(this);
  CardLabel->move(209, 412);
  CardLabel->setAttribute(Qt::WA_TranslucentBackground);
  GaugeImage = new QLabel(this);
  GaugeImage->setGeometry(204, 424, 312, 48);
  OKBitBtn = new QPushButton(U("決定 (&Z)"), this);
  OKBitBtn->setGeometry(544, 424, 75, 41);
  SaveBitBtn = new QPushButton(U("セーブ (&S)"), this);
  SaveBitBtn->setGeometry(8, 448, 81, 25);
  LoadBitBtn = new QPushButton(U("ロード (&L)"), this);
  LoadBitBtn->setGeometry(115, 448, 81, 25);
  // No button is the dialog's default: Return presses only the focused
  // button (see eventFilter).
  for (QPushButton* b : {OKBitBtn, SaveBitBtn, LoadBitBtn, SearchBitBtn}) {
    b->setAutoDefault(false);
    b->installEventFilter(this);
  }

  Timer = new QTimer(this);
  Timer->setInterval(30);

  CardTreePopupMenu = new QMenu(this);
  SearchADDAction = CardTreePopupMenu->addAction(U("検索追加 (&A)"));
  SearchDELAction = CardTreePopupMenu->addAction(U("削除 (&D)"));
  SearchPopupMenu = new QMenu(this);
  const char* items[7] = {
      "『すべての項目』 に検索追加 (&A)", "『タイトル』 に検索追加 (&T)",
      "『シーン』 に検索追加 (&S)",       "『あらすじ』 に検索追加 (&P)",
      "『キーワード』 に検索追加 (&K)",   "『Feel』 に検索追加 (&F)",
      "『誰から誰へ』 に検索追加 (&H)"};
  for (int i = 0; i < 7; ++i) SearchBT[i] = SearchPopupMenu->addAction(U(items[i]));

  setTabOrder(CardTreeView, SearchListView);
  setTabOrder(SearchListView, SelectListView);
  setTabOrder(SelectListView, OKBitBtn);
  // The detail panel's fields stand between the OK and Save buttons.
  setTabOrder(OKBitBtn, CardDetailTitleEdit);
  setTabOrder(CardDetailTitleEdit, CardDetailSeenEdit);
  setTabOrder(CardDetailSeenEdit, CardDetailPlotMemo);
  setTabOrder(CardDetailPlotMemo, CardDetailKeywordMemo);
  setTabOrder(CardDetailKeywordMemo, CardDetailFeelEdit);
  setTabOrder(CardDetailFeelEdit, CardDetailXtoXEdit);
  setTabOrder(CardDetailXtoXEdit, SaveBitBtn);
  setTabOrder(SaveBitBtn, LoadBitBtn);
  setTabOrder(LoadBitBtn, SearchEdit);
  setTabOrder(SearchEdit, SearchBitBtn);
}

void TCardForm::ConnectEvents() {
  TCardComposer& c = *composer_;
  for (QWidget* w : {SelectListView->viewport(), static_cast<QWidget*>(SelectListView),
                     SearchListView->viewport(), static_cast<QWidget*>(SearchListView),
                     CardTreeView->viewport(), static_cast<QWidget*>(CardTreeView),
                     static_cast<QWidget*>(SearchEdit)})
    w->installEventFilter(this);
  // Clicks on the detail fields and the gauge only bring the info dialog
  // forward.
  for (QWidget* w : {static_cast<QWidget*>(CardDetailTitleEdit),
                     static_cast<QWidget*>(CardDetailSeenEdit), CardDetailPlotMemo->viewport(),
                     CardDetailKeywordMemo->viewport(), static_cast<QWidget*>(CardDetailFeelEdit),
                     static_cast<QWidget*>(CardDetailXtoXEdit), static_cast<QWidget*>(GaugeImage),
                     static_cast<QWidget*>(CardBGImage)})
    w->installEventFilter(this);

  connect(SelectListView, &QTreeWidget::itemClicked, this,
          [this, &c](QTreeWidgetItem*, int) { c.SelectListViewClick(SelectedRow(SelectListView)); });
  connect(SearchListView, &QTreeWidget::itemClicked, this,
          [this, &c](QTreeWidgetItem*, int) { c.SearchListViewClick(SelectedRow(SearchListView)); });
  connect(SearchListView, &QTreeWidget::itemDoubleClicked, this,
          [this, &c](QTreeWidgetItem*, int) {
            c.SearchListViewDblClick(SelectedRow(SearchListView));
          });
  connect(CardTreeView, &QTreeWidget::currentItemChanged, this,
          [this, &c](QTreeWidgetItem* item, QTreeWidgetItem*) {
            if (syncing_) return;
            treeChanging_ = true;
            c.CardTreeViewChange(NodeIndex(item));
            treeChanging_ = false;
          });
  connect(SearchEdit, &QLineEdit::textEdited, this, [&c](const QString& text) {
    c.SearchEdit = plat::Utf8ToSjis(text.toStdString());
  });
  connect(SearchBitBtn, &QPushButton::clicked, this, [this]() { OpenSearchPopup(); });
  connect(SearchBitBtn, &QWidget::customContextMenuRequested, this,
          [this](const QPoint&) { OpenSearchPopup(); });
  connect(OKBitBtn, &QPushButton::clicked, this, [&c]() { c.OKBitBtnClick(); });
  connect(SaveBitBtn, &QPushButton::clicked, this, [&c]() { c.SaveBitBtnClick(); });
  connect(LoadBitBtn, &QPushButton::clicked, this, [&c]() { c.LoadBitBtnClick(); });
  // Once both bars have grown a tick changes nothing: the timer rests
  // until the gauges are set again.
  connect(Timer, &QTimer::timeout, this, [this, &c]() {
    c.TimerTimer();
    if (!c.GaugesGrowing()) Timer->stop();
  });
  connect(CardTreePopupMenu, &QMenu::aboutToShow, this, [this, &c]() {
    c.CardTreePopupMenuPopup();
    SearchADDAction->setEnabled(c.SearchADDEnabled);
    SearchDELAction->setEnabled(c.SearchDELEnabled);
  });
  connect(SearchADDAction, &QAction::triggered, this, [&c]() { c.SearchADDActionExecute(); });
  connect(SearchDELAction, &QAction::triggered, this, [&c]() { c.SearchDELActionExecute(); });
  connect(SearchPopupMenu, &QMenu::aboutToShow, this, [this, &c]() {
    const bool on = c.SearchPopupMenuPopup();
    for (QAction* a : SearchBT) a->setEnabled(on);
  });
  for (int k = 0; k < 7; ++k) {
    connect(SearchBT[k], &QAction::triggered, this, [this, &c, k]() {
      c.SearchBTExecute(k + 1);
      CardTreeView->setFocus();
    });
  }
}

// ---- Showing the composer's state ---------------------------------------------------

void TCardForm::Changed(unsigned parts) {
  const TCardComposer& c = *composer_;
  if (parts & cvCaption) {
    if (!c.Caption.empty()) setWindowTitle(Q(c.Caption));
    CardLabel->setText(Q(c.CardLabel));
    CardLabel->adjustSize();
  }
  if (parts & cvSlots) {
    for (int i = 0; i < 3; ++i) {
      QTreeWidgetItem* row = SelectListView->topLevelItem(i);
      for (int col = 0; col < 4; ++col)
        row->setText(col, size_t(col) < c.SlotRows[i].size() ? Q(c.SlotRows[i][size_t(col)])
                                                             : QString());
    }
  }
  if (parts & cvSlotPictures) {
    QLabel* pics[3] = {CardImage1, CardImage2, CardImage3};
    for (int i = 0; i < 3; ++i) pics[i]->setPixmap(PixmapOf(c.CardImage[i]));
  }
  if (parts & cvResults) ShowResults();
  if (parts & cvDetail) {
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {CardDetailTitleEdit, &c.DetailTitle}, {CardDetailSeenEdit, &c.DetailView},
        {CardDetailFeelEdit, &c.DetailFeel}, {CardDetailXtoXEdit, &c.DetailXtoX}};
    for (const auto& [edit, text] : fields) {
      edit->setText(Q(*text));
      edit->setCursorPosition(0);  // a value longer than its field shows its beginning
    }
    CardDetailPlotMemo->setPlainText(Joined(c.DetailPlot));
    CardDetailKeywordMemo->setPlainText(Joined(c.DetailKeyword));
  }
  if (parts & cvTree) ShowTree();
  if (parts & cvTree) {
    ShowTreeSelection();
  } else if (parts & cvTreeSelection) {
    // A node the composer puts back while the tree is changing its own (a
    // click still being handled) is shown once the tree is through.
    if (treeChanging_)
      QMetaObject::invokeMethod(this, [this]() { ShowTreeSelection(); }, Qt::QueuedConnection);
    else
      ShowTreeSelection();
  }
  if (parts & cvGauge) {
    GaugeImage->setPixmap(PixmapOf(c.GaugeImage));
    if (c.TimerEnabled && c.GaugesGrowing() && !Timer->isActive()) Timer->start();
  }
  if (parts & cvSearchEdit) SearchEdit->setText(Q(c.SearchEdit));
  if (parts == cvAll) {
    CardWinImage->setPixmap(PixmapOf(c.CardWinImage));
    CardBGImage->setPixmap(PixmapOf(c.CardBGImage));
    GaugeImage->setPixmap(PixmapOf(c.GaugeImage));
    if (c.TimerEnabled) {
      Timer->start();
      // The slot list's first row carries the focus mark; the tree has
      // the input focus.
      SelectListView->setCurrentItem(SelectListView->topLevelItem(0), 0,
                                     QItemSelectionModel::NoUpdate);
      CardTreeView->setFocus();
    }
  }
  if (!c.TimerEnabled) Timer->stop();
}

void TCardForm::ShowTree() {
  syncing_ = true;
  CardTreeView->clear();
  nodes_.clear();
  std::vector<QTreeWidgetItem*> parents;
  for (const TCardNode& n : composer_->Tree) {
    const size_t level = size_t(std::max(0, n.Level));
    parents.resize(std::min(parents.size(), level));
    QTreeWidgetItem* item = parents.empty() ? new QTreeWidgetItem(CardTreeView)
                                            : new QTreeWidgetItem(parents.back());
    item->setText(0, Q(n.Text));
    item->setIcon(0, CardTreeImageList[std::min<size_t>(level, 2)]);
    parents.push_back(item);
    nodes_.push_back(item);
  }
  CardTreeView->expandAll();
  // A long search word is shown whole.
  plat::ShowWholeNames(CardTreeView);
  syncing_ = false;
}

void TCardForm::ShowTreeSelection() {
  syncing_ = true;
  const int32_t sel = composer_->SelectedNode;
  if (sel >= 0 && size_t(sel) < nodes_.size()) {
    CardTreeView->setCurrentItem(nodes_[size_t(sel)]);
    // The chosen node is seen, however deep and long its word.
    plat::BringNameInSight(CardTreeView, nodes_[size_t(sel)]);
  } else {
    CardTreeView->clearSelection();
    CardTreeView->setCurrentItem(nullptr);
  }
  syncing_ = false;
}

void TCardForm::ShowResults() {
  const TCardComposer& c = *composer_;
  SearchListView->clear();
  for (const auto& row : c.ResultRows) {
    auto* item = new QTreeWidgetItem(SearchListView);
    for (int col = 0; col < 4 && size_t(col) < row.size(); ++col)
      item->setText(col, Q(row[size_t(col)]));
  }
  if (c.FocusedResult >= 0 && c.FocusedResult < SearchListView->topLevelItemCount())
    SearchListView->setCurrentItem(SearchListView->topLevelItem(c.FocusedResult), 0,
                                   QItemSelectionModel::NoUpdate);
}

int TCardForm::SelectedRow(QTreeWidget* list) const {
  const QList<QTreeWidgetItem*> sel = list->selectedItems();
  if (sel.isEmpty()) return -1;
  return list->indexOfTopLevelItem(sel.first());
}

int TCardForm::NodeIndex(QTreeWidgetItem* item) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i] == item) return int(i);
  return -1;
}

// ---- Events ---------------------------------------------------------------------------

void TCardForm::OpenSearchPopup() {
  if (composer_->InfoRule()) return;
  SearchPopupMenu->popup(SearchBitBtn->mapToGlobal(QPoint(8, 8)));
}

void TCardForm::OpenTreePopup(const QPoint& global) { CardTreePopupMenu->popup(global); }

bool TCardForm::eventFilter(QObject* watched, QEvent* event) {
  TCardComposer& c = *composer_;
  const QEvent::Type type = event->type();
  // The two lists act on a key's release only when its press was theirs (or
  // moved the focus to them): the release of the key that closed a message
  // box goes to the list that gets the focus back, and acting on it would
  // show the same card's box again and again.
  for (int i = 0; i < 2; ++i) {
    QWidget* list = i == 0 ? SearchListView : SelectListView;
    if (watched != list) continue;
    if (type == QEvent::KeyPress) {
      keyPressed_[i] = true;
    } else if (type == QEvent::FocusIn) {
      const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
      keyPressed_[i] = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason;
    } else if (type == QEvent::FocusOut) {
      keyPressed_[i] = false;
    } else if (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      if (!keyPressed_[i]) return true;
      keyPressed_[i] = false;
    }
  }
  // Return or Enter presses a focused button (the OK button after Enter in
  // the result list moved the focus there).
  if (IsEnter(event)) {
    for (QPushButton* b : {OKBitBtn, SaveBitBtn, LoadBitBtn, SearchBitBtn}) {
      if (watched != b) continue;
      if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) b->click();
      return true;
    }
  }
  QLabel* pics[3] = {CardImage1, CardImage2, CardImage3};
  for (int i = 0; i < 3; ++i) {
    if (watched != pics[i] || type != QEvent::MouseButtonPress) continue;
    auto* e = static_cast<QMouseEvent*>(event);
    if (c.CardImageMouseDown(i + 1, e->button() == Qt::RightButton)) {
      SelectListView->setFocus();
      SelectListView->setCurrentItem(SelectListView->topLevelItem(i));
    }
    return true;
  }
  if (type == QEvent::MouseButtonPress &&
      (watched == CardDetailTitleEdit || watched == CardDetailSeenEdit ||
       watched == CardDetailPlotMemo->viewport() || watched == CardDetailKeywordMemo->viewport() ||
       watched == CardDetailFeelEdit || watched == CardDetailXtoXEdit || watched == GaugeImage ||
       watched == CardBGImage)) {
    c.InfoRule();
    return false;
  }
  if (watched == SelectListView->viewport() && type == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::RightButton) {
      QTreeWidgetItem* item = SelectListView->itemAt(e->position().toPoint());
      if (item) SelectListView->setCurrentItem(item);
      c.SelectListViewRightDown(SelectedRow(SelectListView));
      return true;
    }
  } else if (watched == SelectListView && type == QEvent::KeyRelease) {
    auto* e = static_cast<QKeyEvent*>(event);
    if (!e->isAutoRepeat())
      c.SelectListViewKeyUp(VirtualKeyOf(e->key()), SelectedRow(SelectListView));
  } else if (watched == SearchListView && IsEnter(event)) {
    bool focusOk = false;
    if (c.SearchListViewEnter(SelectedRow(SearchListView), focusOk) &&
        SelectedRow(SearchListView) >= 0) {
      if (focusOk) {
        // Moved by a key: the button shows its focus frame as after Tab.
        setAttribute(Qt::WA_KeyboardFocusChange);
        OKBitBtn->setFocus();
      } else {
        CardTreeView->setFocus();
      }
    }
    return true;
  } else if (watched == SearchListView && type == QEvent::KeyRelease) {
    // Every key, also the Enter that moved here from the tree, shows the
    // selected row's card.
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
      c.SearchListViewClick(SelectedRow(SearchListView));
  } else if (watched == CardTreeView->viewport() && type == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::RightButton) {
      if (QTreeWidgetItem* item = CardTreeView->itemAt(e->position().toPoint()))
        CardTreeView->setCurrentItem(item);
      OpenTreePopup(e->globalPosition().toPoint());
      return true;
    }
  } else if (watched == CardTreeView && type == QEvent::ContextMenu) {
    // The menu key opens the tree's popup beside the chosen node (a right
    // press opens it above).
    if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
      QTreeWidgetItem* item = CardTreeView->currentItem();
      const QPoint at = item ? CardTreeView->visualItemRect(item).center() : QPoint(0, 0);
      OpenTreePopup(CardTreeView->viewport()->mapToGlobal(at));
    }
    return true;
  } else if (watched == CardTreeView && IsEnter(event)) {
    if (!c.InfoRule() && SearchListView->topLevelItemCount() > 0) {
      SearchListView->setFocus();
      keyPressed_[0] = true;  // the release shows the first card
      QTreeWidgetItem* first = SearchListView->topLevelItem(0);
      SearchListView->setCurrentItem(first);
    }
    return true;
  } else if (watched == SearchEdit && IsEnter(event)) {
    if (!c.InfoRule()) {
      MainForm->PlaySystemSound(0);
      OpenSearchPopup();
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TCardForm::closeEvent(QCloseEvent* event) {
  if (!composer_->FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  composer_->FormClose();
  if (Timer) Timer->stop();
}

// Escape is no way out: every close commits the chosen cards (or asks for a
// main card), and the composer offers nothing to cancel.
void TCardForm::reject() {}

void TCardForm::mousePressEvent(QMouseEvent* event) {
  composer_->InfoRule();
  QDialog::mousePressEvent(event);
}

void TCardForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) composer_->InfoRule();
  QDialog::changeEvent(event);
}

void TCardForm::CloseWindow() {
  if (isVisible()) {
    close();
    return;
  }
  if (composer_->FormCloseQuery()) composer_->FormClose();
}
