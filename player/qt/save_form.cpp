#include "player/qt/save_form.h"
#include "player/qt/save_list_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/paths.h"
#include "platform/qt/sjis_limit.h"
#include "platform/sjis.h"
#include "player/main.h"
#include "graphics/pemlib2002.h"

namespace {

// The characters that can be typed into the comment box.
constexpr int kCommentTyping = 40;
// The room left between an entry's category path and its save number.
constexpr int kNumberGap = 8;

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }
std::string S(const QString& text) { return plat::Utf8ToSjis(text.toStdString()); }

// A colour value in the platform's 0x00BBGGRR order.
QColor Bgr(unsigned v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// The height of a laid-out line of the summary's kinds of text (Japanese
// headings and names, the digits of the date) in `font`: a face standing in
// for the Japanese glyphs may make it taller than the font's own lines.
int SummaryLineHeight(const QFont& font) {
  QTextLayout layout(QString::fromUtf8("// カテゴリ 更新日 灯台守の手紙 : 2026/12/18 00:00:00"), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLeadingIncluded(true);
  layout.endLayout();
  return std::max(QFontMetrics(font).lineSpacing(), int(std::ceil(line.height())));
}

QImage ToImage(const TBitmap& bmp) {
  if (bmp.Empty()) return QImage();
  TBitmap b = bmp;
  if (b.PixelFormat() != pf24bit) b.SetPixelFormat(pf24bit);
  QImage img(b.Width(), b.Height(), QImage::Format_BGR888);
  for (int y = 0; y < b.Height(); ++y) std::copy(b.Row(y), b.Row(y) + b.Stride(), img.scanLine(y));
  return img;
}

}  // namespace

// ---- Shared pieces ---------------------------------------------------------------

QIcon CategoryIcon(int index) {
  // One icon per colour for the program's run: the trees' nodes share them.
  static const QIcon* const icons = [] {
    static const QColor colours[4] = {QColor(200, 170, 90), QColor(240, 200, 80),
                                      QColor(90, 140, 220), QColor(220, 80, 80)};
    auto* made = new QIcon[4];
    for (int k = 0; k < 4; ++k) {
      QPixmap pm(16, 16);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setPen(colours[k].darker(150));
      p.setBrush(colours[k]);
      p.drawRect(1, 4, 13, 10);
      p.drawRect(1, 2, 6, 2);
      p.end();
      made[k] = QIcon(pm);
    }
    return made;
  }();
  return icons[index & 3];
}

bool FillCategoryTree(QTreeWidget* tree, const std::vector<TCategoryNode>& nodes,
                      std::vector<QTreeWidgetItem*>& items) {
  bool same = items.size() == nodes.size();
  for (size_t i = 0; same && i < nodes.size(); ++i)
    same = items[i]->text(0) == Q(nodes[i].Name);
  if (same) return false;
  tree->clear();
  items.clear();
  for (const TCategoryNode& n : nodes) {
    QTreeWidgetItem* parent =
        n.Parent >= 0 && size_t(n.Parent) < items.size() ? items[size_t(n.Parent)] : nullptr;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, Q(n.Name));
    items.push_back(item);
  }
  tree->expandAll();
  return true;
}

TSaveEntryDelegate::TSaveEntryDelegate(const TSaveFiles& files, QColor commentColour,
                                       QColor lineColour, QObject* parent)
    : QStyledItemDelegate(parent), files_(files), comment_(commentColour), line_(lineColour) {}

QSize TSaveEntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(480, 72);
}

void TSaveEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const int k = index.row();
  const QRect r = option.rect;
  const int L = r.left(), T = r.top();
  const bool selected = option.state & QStyle::State_Selected;
  p->save();
  const QRect text(L + 96, T, r.width() - 96, r.height());
  p->fillRect(text, selected ? option.palette.highlight() : option.palette.base());
  QFont f = option.font;
  f.setPointSize(12);
  p->setFont(f);
  const QString comment = Q(files_.EntryLine(k, 2));
  const int ascent12 = QFontMetrics(f).ascent();
  p->setPen(Bgr(0xC0C0C0));
  p->drawText(L + 106, T + 3 + ascent12, comment);
  p->setPen(comment_);
  p->drawText(L + 104, T + 2 + ascent12, comment);
  f.setPointSize(9);
  p->setFont(f);
  const int ascent9 = QFontMetrics(f).ascent();
  p->setPen(Bgr(0x808080));
  p->drawText(L + 114, T + 20 + ascent9, QString::fromUtf8("更新日 :"));
  p->drawText(L + 114, T + 44 + ascent9, QString::fromUtf8("カテゴリ :"));
  p->setPen(Qt::black);
  p->drawText(L + 124, T + 32 + ascent9, Q(files_.EntryLine(k, 1)));
  // A long category path ends short of the save number on its line, so
  // that both stay readable.
  p->drawText(L + 124, T + 56 + ascent9,
              QFontMetrics(f).elidedText(Q(files_.EntryLine(k, 0)), Qt::ElideRight,
                                         424 - 124 - kNumberGap));
  const std::string png = files_.EntryLine(k, 4);
  TBitmap thumb;
  if (MainForm && IsPlainFileName(png) && LoadPngFile(MainForm->SaveDir + png, thumb)) {
    // A picture of another size than a thumbnail's stays in the thumbnail's
    // place: the entry's texts and the entries below stay readable.
    p->save();
    p->setClipRect(QRect(L, T, 96, 72), Qt::IntersectClip);
    p->drawImage(QPoint(L, T), ToImage(thumb));
    p->restore();
    p->setPen(Bgr(6710886));
    p->drawLine(L, T + 71, L + 95, T + 71);
    p->drawLine(L + 96, T, L + 96, T + 71);
  }
  // The save number: the three characters before ".Png".
  if (png.size() >= 7) {
    p->setPen(Bgr(0x808080));
    p->drawText(L + 424, T + 56 + ascent9, Q(png.substr(png.size() - 7, 3)));
  }
  p->setPen(line_);
  p->drawLine(L + 96, T + 71, L + 480, T + 71);
  if (selected && (option.state & QStyle::State_HasFocus)) {
    p->setPen(QPen(Qt::black, 1, Qt::DotLine));
    p->drawRect(text.adjusted(0, 0, -1, -1));
  }
  p->restore();
}

// ---- The save dialog ----------------------------------------------------------

TSaveForm::TSaveForm(QWidget* parent) : plat::LazyDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QString::fromUtf8("ゲームデータの保存"));
  QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
  font.setPixelSize(12);
  setFont(font);
  setFixedSize(640, 480);

  // The controls are made when the window is first shown; until then the
  // logic's calls to the view change nothing.
  if (MainForm) PlayerForm()->SaveLogic.View = this;
}

void TSaveForm::Build() {
  TreeView = new QTreeWidget;
  TreeView->setHeaderHidden(true);
  TreeView->setIndentation(19);
  TreeView->setMouseTracking(true);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setMinimumWidth(60);
  ListBox = new save_list::SaveList;
  ListBox->setCursor(Qt::PointingHandCursor);
  ListBox->setUniformItemSizes(true);
  // The entries are drawn at their own width; a vertical bar does not make
  // them scroll sideways.
  ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  GroupBox = new QGroupBox(QString::fromUtf8("セーブデータ"));
  Image = new QLabel;
  Image->setFixedSize(96, 72);
  lbSaveComment = new QLabel(QString::fromUtf8("シーン名 (コメント)"));
  SaveMemo = new QPlainTextEdit;
  SaveMemo->setReadOnly(true);
  // One line per line of the summary, however long a category path is: a
  // wrapped path would push the date out of sight.
  SaveMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  SaveMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab stops here: the caret shows that the summary has the keys, and the
  // keys move it and select text to copy.
  SaveMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  SaveMemo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; }")
                              .arg(Bgr(15263976).name()));
  // In the window's font: a box with a style sheet does not take it from
  // the window.
  SaveMemo->setFont(font());
  // Tall enough for its five lines, and the pixel the box wants to spare
  // before it leaves out its scroll bar; the rest of the height goes to the
  // list.
  SaveMemo->setFixedHeight(5 * SummaryLineHeight(font()) +
                           2 * int(SaveMemo->document()->documentMargin()) +
                           2 * SaveMemo->frameWidth() + 1);
  edSaveComment = new QLineEdit;
  edSaveComment->setMaxLength(kCommentTyping);
  edSaveComment->setValidator(new plat::SjisCharsValidator(edSaveComment));
  QFont commentFont = font();
  commentFont.setPixelSize(15);
  edSaveComment->setFont(commentFont);
  btNew = new QPushButton(QString::fromUtf8("新規保存(&S)"));
  btUwakaki = new QPushButton(QString::fromUtf8("上書き保存(&W)"));
  btUwakaki->setEnabled(false);
  btClose = new QPushButton(QString::fromUtf8("閉じる(&X)"));
  CheckBox = new QCheckBox(QString::fromUtf8("保存後閉じる(&C)"));
  new save_list::MnemonicShowsFocus(CheckBox);
  StatusBar = new QStatusBar;
  StatusBar->setSizeGripEnabled(false);
  for (QPushButton* b : {btNew, btUwakaki, btClose}) {
    b->setAutoDefault(false);
    new save_list::EnterPresses(b);
    new save_list::MnemonicShowsFocus(b);
  }

  auto* groupLayout = new QHBoxLayout(GroupBox);
  groupLayout->addWidget(Image, 0, Qt::AlignTop);
  auto* commentColumn = new QVBoxLayout;
  commentColumn->addWidget(SaveMemo);
  commentColumn->addWidget(lbSaveComment);
  commentColumn->addWidget(edSaveComment);
  groupLayout->addLayout(commentColumn);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(CheckBox);
  buttons->addStretch();
  buttons->addWidget(btNew);
  buttons->addWidget(btUwakaki);
  buttons->addWidget(btClose);
  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(ListBox, 1);
  rightLayout->addWidget(GroupBox);
  rightLayout->addLayout(buttons);
  Splitter = new QSplitter;
  Splitter->setHandleWidth(4);
  Splitter->addWidget(TreeView);
  Splitter->addWidget(right);
  Splitter->setSizes({152, 484});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Splitter, 1);
  layout->addWidget(StatusBar);

  if (MainForm) {
    ListBox->setItemDelegate(new TSaveEntryDelegate(PlayerForm()->SaveLogic, Bgr(0x0000FF),
                                                    Bgr(0xD2D2FF), ListBox));
  }
  TreeView->installEventFilter(this);
  ListBox->installEventFilter(this);

  save_list::Connect(this, TreeView, ListBox, refreshing_, items_, [this] { return Logic(); },
                     [this] { SyncFromControls(); });
  connect(btNew, &QPushButton::clicked, this, [this]() {
    if (TSaveFormLogic* l = Logic()) {
      SyncFromControls();
      l->btNewClick();
    }
  });
  connect(btUwakaki, &QPushButton::clicked, this, [this]() {
    if (TSaveFormLogic* l = Logic()) {
      SyncFromControls();
      l->btUwakakiClick();
    }
  });
  connect(btClose, &QPushButton::clicked, this, [this]() {
    if (TSaveFormLogic* l = Logic()) {
      SyncFromControls();
      l->btCloseClick();
    }
  });
  connect(CheckBox, &QCheckBox::toggled, this, [this](bool on) {
    if (TSaveFormLogic* l = Logic(); l && !refreshing_) l->CloseChecked = on;
  });
  connect(edSaveComment, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (TSaveFormLogic* l = Logic(); l && !refreshing_) l->CommentText = S(t);
  });
  // Typing never makes the comment longer than the limit, or than a longer
  // default comment already is.
  connect(edSaveComment, &QLineEdit::textEdited, this, [this](const QString& t) {
    edSaveComment->setMaxLength(std::max(kCommentTyping, int(t.size())));
  });
}

TSaveForm::~TSaveForm() {
  if (MainForm && PlayerForm()->SaveLogic.View == this) PlayerForm()->SaveLogic.View = nullptr;
}

TSaveFormLogic* TSaveForm::Logic() { return MainForm ? &PlayerForm()->SaveLogic : nullptr; }

void TSaveForm::SyncFromControls() {
  if (!Built()) return;
  TSaveFormLogic* l = Logic();
  if (!l) return;
  l->CommentText = S(edSaveComment->text());
  l->CloseChecked = CheckBox->isChecked();
}

void TSaveForm::Refresh() {
  if (!Built()) return;
  TSaveFormLogic* l = Logic();
  if (!l) return;
  refreshing_ = true;
  const QSignalBlocker b1(TreeView), b2(ListBox), b3(CheckBox), b4(edSaveComment);
  save_list::Show(TreeView, ListBox, *l, items_, [l](size_t i, bool selected) {
    const auto icons = i < l->Icons.size() ? l->Icons[i] : TSaveFormLogic::TIcons{};
    return CategoryIcon(selected ? icons.Selected : icons.Image);
  });
  btUwakaki->setEnabled(l->UwakakiEnabled);
  CheckBox->setChecked(l->CloseChecked);
  StatusBar->showMessage(Q(l->StatusText));
  QString memo;
  for (size_t i = 0; i < l->MemoLines.size(); ++i) {
    if (i) memo += '\n';
    memo += Q(l->MemoLines[i]);
  }
  if (SaveMemo->toPlainText() != memo) SaveMemo->setPlainText(memo);
  if (S(edSaveComment->text()) != l->CommentText) {
    // A default comment is shown whole, however long.
    const QString comment = Q(l->CommentText);
    edSaveComment->setMaxLength(std::max(kCommentTyping, int(comment.size())));
    edSaveComment->setText(comment);
  }
  Image->setPixmap(QPixmap::fromImage(ToImage(l->Preview)));
  refreshing_ = false;
}

void TSaveForm::HideForm() { hide(); }

void TSaveForm::SetFocus(SaveFocus control) {
  if (!Built()) return;
  switch (control) {
    case SaveFocus::Tree: TreeView->setFocus(); break;
    case SaveFocus::List: ListBox->setFocus(); break;
    case SaveFocus::New: btNew->setFocus(); break;
    case SaveFocus::Overwrite: btUwakaki->setFocus(); break;
    case SaveFocus::Close: btClose->setFocus(); break;
    default: break;
  }
}

void TSaveForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Refresh();
  TreeView->expandAll();
  if (TSaveFormLogic* l = Logic()) l->FormShow();
}

void TSaveForm::closeEvent(QCloseEvent* event) {
  TSaveFormLogic* l = Logic();
  if (!l) {
    event->accept();
    return;
  }
  SyncFromControls();
  if (!l->FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  // The window goes before its close handler, whose boxes stand over the
  // game.
  hide();
  l->FormClose();
}

void TSaveForm::reject() { close(); }

void TSaveForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    char key = 27;
    if (TSaveFormLogic* l = Logic()) l->FormKeyPress(key);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TSaveForm::eventFilter(QObject* watched, QEvent* event) {
  TSaveFormLogic* l = Logic();
  // The form sees keys first.
  if (l && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    char key = 27;
    l->FormKeyPress(key);
    return true;
  }
  if (l) {
    if (auto consumed = save_list::RouteKey(watched, event, TreeView, ListBox, *l,
                                            [this] { SyncFromControls(); }))
      return *consumed;
  }
  return QDialog::eventFilter(watched, event);
}

void TSaveForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    if (TSaveFormLogic* l = Logic()) l->FormActivate();
  QDialog::changeEvent(event);
}
