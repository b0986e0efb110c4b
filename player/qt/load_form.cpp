/*
 * Presents the load dialog, with a tree beside a list of entries, and hands what the user does to
 * the TLoadFormLogic kept by the main window. The form registers itself as that logic's View.
 * Refresh copies the logic's state into the controls, while SyncFromControls copies the check box
 * back before a handler runs. Until Build has made the controls, Refresh, SetFocus and
 * SyncFromControls return at once.
 */
#include "player/qt/load_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/sjis.h"
#include "player/main.h"
#include "player/qt/save_form.h"
#include "player/qt/save_list_view.h"

namespace {

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }

}  // namespace

TLoadForm::TLoadForm(QWidget* parent) : plat::LazyDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(QString::fromUtf8("ゲームデータの読み込み"));
  QFont font(QString::fromUtf8("ＭＳ Ｐゴシック"));
  font.setPixelSize(12);
  setFont(font);
  setFixedSize(640, 480);

  // The controls are made when the window is first shown; until then the
  // logic's calls to the view change nothing.
  if (MainForm) PlayerForm()->LoadLogic.View = this;
}

void TLoadForm::Build() {
  // The widgets are made without a parent; the splitter and the layouts below adopt them, and so
  // they are freed with the dialog.
  TreeView = new QTreeWidget;
  TreeView->setHeaderHidden(true);
  TreeView->setIndentation(19);
  TreeView->setMouseTracking(true);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListBox = new save_list::SaveList;
  ListBox->setCursor(Qt::PointingHandCursor);
  ListBox->setUniformItemSizes(true);
  // The entries are drawn at their own width; a vertical bar does not make
  // them scroll sideways.
  ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  btLoad = new QPushButton(QString::fromUtf8("読み込み(&L)"));
  btLoad->setEnabled(false);
  chHozonClose = new QCheckBox(QString::fromUtf8("読み込み後閉じる(&C)"));
  chHozonClose->setChecked(true);
  new save_list::MnemonicShowsFocus(chHozonClose);
  btClose = new QPushButton(QString::fromUtf8("閉じる(&X)"));
  for (QPushButton* b : {btLoad, btClose}) {
    // Buttons in a QDialog are auto-default, so Enter pressed in another control could click one
    // of them; this turns that off.
    b->setAutoDefault(false);
    new save_list::EnterPresses(b);
    new save_list::MnemonicShowsFocus(b);
  }
  StatusBar = new QStatusBar;
  StatusBar->setSizeGripEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chHozonClose);
  buttons->addStretch();
  buttons->addWidget(btLoad);
  buttons->addWidget(btClose);
  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(ListBox, 1);
  rightLayout->addLayout(buttons);
  Splitter1 = new QSplitter;
  Splitter1->setHandleWidth(4);
  Splitter1->addWidget(TreeView);
  Splitter1->addWidget(right);
  // 152 + 484 and the 4-pixel handle fill the fixed width of 640.
  Splitter1->setSizes({152, 484});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Splitter1, 1);
  layout->addWidget(StatusBar);

  // The delegate needs the logic object, so without a main window the list keeps Qt's own drawing.
  if (MainForm) {
    ListBox->setItemDelegate(new TSaveEntryDelegate(PlayerForm()->LoadLogic, QColor(0, 0, 255),
                                                    QColor(0xD2, 0xD2, 0xFF), ListBox));
  }
  TreeView->installEventFilter(this);
  ListBox->installEventFilter(this);

  // The logic is passed as a function, so it is looked up when needed and may be null.
  save_list::Connect(this, TreeView, ListBox, refreshing_, items_, [this] { return Logic(); },
                     [this] { SyncFromControls(); });
  connect(btLoad, &QPushButton::clicked, this, [this]() {
    if (TLoadFormLogic* l = Logic()) {
      SyncFromControls();
      l->btLoadClick();
    }
  });
  connect(btClose, &QPushButton::clicked, this, [this]() {
    if (TLoadFormLogic* l = Logic()) {
      SyncFromControls();
      l->btCloseClick();
    }
  });
  connect(chHozonClose, &QCheckBox::toggled, this, [this](bool on) {
    // Refresh also sets this box; the flag keeps that from being taken for the user's choice.
    if (TLoadFormLogic* l = Logic(); l && !refreshing_) l->CloseChecked = on;
  });
}

TLoadForm::~TLoadForm() {
  // FreeForms runs before the main window is deleted, so the logic still exists here. The pointer
  // is cleared only if it still names this form, which leaves another registered view alone.
  if (MainForm && PlayerForm()->LoadLogic.View == this) PlayerForm()->LoadLogic.View = nullptr;
}

// Null without a main window, so callers must test the result.
TLoadFormLogic* TLoadForm::Logic() { return MainForm ? &PlayerForm()->LoadLogic : nullptr; }

void TLoadForm::SyncFromControls() {
  if (!Built()) return;
  if (TLoadFormLogic* l = Logic()) l->CloseChecked = chHozonClose->isChecked();
}

void TLoadForm::Refresh() {
  if (!Built()) return;
  TLoadFormLogic* l = Logic();
  if (!l) return;
  // Filling the controls must not look like user input: the blockers silence the widgets' own
  // signals until the function returns, and the flag is there for handlers to test.
  refreshing_ = true;
  const QSignalBlocker b1(TreeView), b2(ListBox), b3(chHozonClose);
  save_list::Show(TreeView, ListBox, *l, items_,
                  [](size_t, bool selected) { return CategoryIcon(selected ? 1 : 0); });
  btLoad->setEnabled(l->LoadEnabled);
  chHozonClose->setChecked(l->CloseChecked);
  StatusBar->showMessage(Q(l->StatusText));
  refreshing_ = false;
}

void TLoadForm::HideForm() { hide(); }

// Focus values for controls this dialog lacks are ignored.
void TLoadForm::SetFocus(SaveFocus control) {
  if (!Built()) return;
  switch (control) {
    case SaveFocus::Tree: TreeView->setFocus(); break;
    case SaveFocus::List: ListBox->setFocus(); break;
    case SaveFocus::Load: btLoad->setFocus(); break;
    case SaveFocus::Close: btClose->setFocus(); break;
    default: break;
  }
}

// The tree is filled before it is expanded, and FormShow runs last, over controls that already
// show the current state. TreeView is used unchecked, so Build must have run by now.
void TLoadForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Refresh();
  TreeView->expandAll();
  if (TLoadFormLogic* l = Logic()) l->FormShow();
}

// The logic may refuse the close, and the window then stays open. QDialog::closeEvent is
// deliberately not called: it would call the empty reject(), find the window still visible and
// ignore the event, so the dialog could never close.
void TLoadForm::closeEvent(QCloseEvent* event) {
  TLoadFormLogic* l = Logic();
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

// Esc does not close this dialog.
void TLoadForm::reject() {}

// QDialog would turn Escape into reject(); the key is consumed here instead, and other keys keep
// their usual handling.
void TLoadForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TLoadForm::eventFilter(QObject* watched, QEvent* event) {
  if (TLoadFormLogic* l = Logic()) {
    // An empty result means the event was not handled and goes on to the base class; a held value,
    // true or false, is the final answer.
    if (auto consumed = save_list::RouteKey(watched, event, TreeView, ListBox, *l,
                                            [this] { SyncFromControls(); }))
      return *consumed;
  }
  return QDialog::eventFilter(watched, event);
}

void TLoadForm::changeEvent(QEvent* event) {
  // Qt sends this event when activation is lost as well as gained; only the gain is reported to
  // the logic.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    if (TLoadFormLogic* l = Logic()) l->FormActivate();
  QDialog::changeEvent(event);
}
