#include "player/qt/main_window.h"

#include <algorithm>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>

#include "engine/u_xbook.h"
#include "platform/qt/cursors.h"
#include "platform/qt/message_box.h"
#include "platform/sjis.h"
#include "player/qt/forms.h"
#include "player/qt/info_form.h"

namespace {

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }

// The shift state of an input event.
unsigned ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton) {
  unsigned s = 0;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// The character a key event types, as the key-press handlers see it; 0 for
// none.
char CharOf(const QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return '\r';
  const QString text = e->text();
  if (text.isEmpty()) return 0;
  const std::string sjis = plat::Utf8ToSjis(text.left(1).toStdString());
  return sjis.empty() ? 0 : sjis[0];
}

// A menu caption that shows its text as it is.
QString MenuText(const std::string& sjis) { return Q(sjis).replace('&', QStringLiteral("&&")); }

}  // namespace

MainWindow::MainWindow(const std::string& appDir) {
  setWindowTitle("freeKorvane");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont f(QString::fromUtf8("ＭＳ Ｐゴシック"));
  f.setPixelSize(12);
  setFont(f);
  surface_ = new plat::GameSurface([this]() {
    plat::FrameView v;
    if (Xbook && !Xbook->BackBuffer.Empty()) {
      v.bits = Xbook->BackBuffer.Bits();
      v.width = Xbook->BackBuffer.Width();
      v.height = Xbook->BackBuffer.Height();
      v.stride = int(Xbook->BackBuffer.Stride());
    }
    return v;
  });
  setCentralWidget(surface_);
  // The answer box of a choice: flat, one line of at most 60 characters.
  edit_ = new QLineEdit(surface_);
  edit_->setGeometry(242, 384, 316, 24);
  edit_->setFrame(false);
  edit_->setMaxLength(60);
  QFont fixed(QStringLiteral("FixedSys"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPixelSize(12);
  edit_->setFont(fixed);
  edit_->setEnabled(false);
  edit_->hide();
  edit_->installEventFilter(this);
  surface_->installEventFilter(this);
  keys_.Install();
  keys_.Watch(this);
  BuildMenus();
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  form_ = std::make_unique<TMainForm>(*this, *this);
  form_->StartFolder = appDir;
  form_->FormCreate();
  idle_ = std::make_unique<plat::IdleDriver>([this]() { form_->AppIdle(); });
  idle_->Start();
  // A termination signal asks the window to close as its close box does; a
  // modal box that the game is showing is dismissed first.
  signals_ = std::make_unique<plat::TerminationSignals>([this]() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      QMetaObject::invokeMethod(this, [this]() { close(); }, Qt::QueuedConnection);
      modal->close();
      return;
    }
    close();
  });
}

MainWindow::~MainWindow() { Destroy(); }

void MainWindow::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (idle_) idle_->Stop();
  form_->FormDestroy();
}

void MainWindow::BuildMenus() {
  QMenu* game = menuBar()->addMenu(Q(plat::Utf8ToSjis("ゲーム(&G)")));
  auto add = [&](Action a, const char* utf8) {
    QAction* act = game->addAction(QString::fromUtf8(utf8));
    act->setEnabled(false);
    actions_[a] = act;
  };
  add(Action::Save, "セーブ(&S)");
  add(Action::Load, "ロード(&L)");
  add(Action::GameTitle, "タイトルへ戻る(&T)");
  add(Action::SentakuSkip, "次の選択肢まで進む(&N)");
  game->addSeparator();
  add(Action::CTRLSkip, "CTRL キースキップを有効にする(&C)");
  game->addSeparator();
  QAction* quit = game->addAction(QString::fromUtf8("終了(&X)"));
  connect(quit, &QAction::triggered, this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu(QString::fromUtf8("編集(&E)"));
  QAction* textView = edit->addAction(QString::fromUtf8("最近の文章を引用して編集(&L)..."));
  textView->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  connect(textView, &QAction::triggered, this, [this]() { form_->acTextViewExecute(); });
  QAction* textEdit = edit->addAction(QString::fromUtf8("文章編集(&E)..."));
  textEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(textEdit, &QAction::triggered, this, [this]() { form_->acTextEditExecute(); });
  QMenu* view = menuBar()->addMenu(QString::fromUtf8("表示(&V)"));
  auto addView = [&](Action a, const char* utf8) {
    QAction* act = view->addAction(QString::fromUtf8(utf8));
    act->setEnabled(false);
    actions_[a] = act;
  };
  addView(Action::ViewSkip, "一度見た場面は早く表示(&V)");
  addView(Action::ViewSkipYaya, "未見場面でも早く表示 (&K)");
  view->addSeparator();
  font1_ = view->addMenu(QString::fromUtf8("ゴシックフォント(&G)"));
  font2_ = view->addMenu(QString::fromUtf8("明朝フォント(&M)"));
  font1Group_ = new QActionGroup(this);
  font2Group_ = new QActionGroup(this);
  QMenu* help = menuBar()->addMenu(QString::fromUtf8("ヘルプ(&H)"));
  QAction* about = help->addAction(QString::fromUtf8("freeKorvane について(&A)"));
  about->setEnabled(false);
  actions_[Action::About] = about;
  QAction* source = help->addAction(QString::fromUtf8("ソースを開く(&O)"));
  source->setVisible(false);
  actions_[Action::OpenSource] = source;
  // The skip settings show their state as check marks.
  for (Action a : {Action::CTRLSkip, Action::ViewSkip, Action::ViewSkipYaya})
    actions_[a]->setCheckable(true);
}

bool MainWindow::MessageBox(BoxKind kind, const std::string& text, BoxButtons buttons) {
  plat::BoxIcon icon = plat::BoxIcon::Information;
  if (kind == BoxKind::Warning) icon = plat::BoxIcon::Warning;
  if (kind == BoxKind::Error) icon = plat::BoxIcon::Error;
  return plat::ShowMessageBox(this, icon, text, buttons == BoxButtons::YesNo);
}

void MainWindow::Paint() { surface_->PaintNow(); }

void MainWindow::SetTitle(const std::string& title) {
  QApplication::setApplicationName(Q(title));
  setWindowTitle(Q(title));
}

void MainWindow::SetCursor(int cursor) {
  if (cursor == crHandPoint) {
    surface_->setCursor(Qt::PointingHandCursor);
    return;
  }
  surface_->setCursor(plat::ScreenCursor(cursor));
}

void MainWindow::SetActionEnabled(Action action, bool enabled) {
  auto it = actions_.find(action);
  if (it != actions_.end()) it->second->setEnabled(enabled);
}

void MainWindow::SetActionVisible(Action action, bool visible) {
  auto it = actions_.find(action);
  if (it != actions_.end()) it->second->setVisible(visible);
}

void MainWindow::ShowAnswerBox(int top) {
  edit_->setEnabled(true);
  edit_->clear();
  edit_->move(edit_->x(), top);
  edit_->show();
  edit_->setFocus();
}

void MainWindow::HideAnswerBox() {
  edit_->setEnabled(false);
  edit_->hide();
}

std::string MainWindow::AnswerText() { return plat::Utf8ToSjis(edit_->text().toStdString()); }

void MainWindow::SetAnswerText(const std::string& text, int selStart, int selLength) {
  edit_->setText(Q(text));
  const int length = int(edit_->text().size());
  const int start = std::clamp(selStart, 0, length);
  edit_->setSelection(start, std::clamp(selLength, 0, length - start));
}

void MainWindow::FocusAnswerBox() { edit_->setFocus(); }

void MainWindow::EnableAnswerBox(bool enabled) { edit_->setEnabled(enabled); }

void MainWindow::MoveAnswerBox(int top) { edit_->move(edit_->x(), top); }

void MainWindow::ShowDialog(Dialog dialog) {
  QDialog* d = nullptr;
  switch (dialog) {
    case Dialog::Card: d = CardForm; break;
    case Dialog::Save: d = SaveForm; break;
    case Dialog::Load: d = LoadForm; break;
    case Dialog::TrMemo: d = TrMemoForm; break;
    case Dialog::About: d = AboutForm; break;
    case Dialog::Info: d = InfoForm; break;
  }
  if (d) {
    d->show();
    d->raise();
  }
}

bool MainWindow::IsActive() { return isActiveWindow(); }

bool MainWindow::MenuBarShown() { return menuBar()->isVisible(); }

void MainWindow::ShowMenuBar(bool shown) { menuBar()->setVisible(shown); }

void MainWindow::InsertFontMenuItem(FontMenu menu, int index, const std::string& caption) {
  const bool gothic = menu == FontMenu::Gothic;
  QMenu* parent = gothic ? font1_ : font2_;
  QAction* act = new QAction(MenuText(caption), parent);
  act->setCheckable(true);
  (gothic ? font1Group_ : font2Group_)->addAction(act);
  const QList<QAction*> items = parent->actions();
  parent->insertAction(index < items.size() ? items[index] : nullptr, act);
  connect(act, &QAction::triggered, this, [this, parent, act, gothic]() {
    const int at = int(parent->actions().indexOf(act));
    if (gothic) {
      form_->GothicFontClick(at);
    } else {
      form_->MinchoFontClick(at);
    }
  });
}

void MainWindow::CheckFontMenuItem(FontMenu menu, int index) {
  const QList<QAction*> items = (menu == FontMenu::Gothic ? font1_ : font2_)->actions();
  if (index >= 0 && index < items.size()) items[index]->setChecked(true);
}

void MainWindow::SetMemoLog(const std::vector<std::string>& lines) {
  if (TrMemoForm) TrMemoForm->MemoLines = lines;
}

void MainWindow::AppendMemoText(const std::string& text) {
  if (TrMemoForm) TrMemoForm->AppendText(text);
}

void MainWindow::SetMemoQuoteOnOpen() {
  if (TrMemoForm) TrMemoForm->QuoteOnOpen = 1;
}

void MainWindow::SetActionChecked(Action action, bool checked) {
  auto it = actions_.find(action);
  if (it != actions_.end()) it->second->setChecked(checked);
}

bool MainWindow::ActionChecked(Action action) {
  auto it = actions_.find(action);
  return it != actions_.end() && it->second->isChecked();
}

void MainWindow::PrepareInfoForm(InfoKind kind, const std::string& caption,
                                 const std::string& heading, const std::string& text) {
  if (InfoForm) InfoForm->Prepare(kind, caption, heading, text);
}

void MainWindow::ShowInfoForm() {
  if (InfoForm) InfoForm->ShowOver(this);
}

void MainWindow::CloseMainWindow() { close(); }

bool MainWindow::KeyDown(int vk) { return keys_.KeyDown(vk); }

void MainWindow::CursorOffset(int& dx, int& dy) {
  // The poll asks right after a press: where that press was is nearer to
  // what it asks than where the pointer is now.
  QPoint global;
  if (!keys_.LastPress(global)) global = QCursor::pos();
  const QPoint p = global - frameGeometry().topLeft();
  dx = p.x();
  dy = p.y();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (form_->FormCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // The answer box's keys reach only its own handlers.
  if (edit_->hasFocus()) {
    event->ignore();
    return;
  }
  int key = plat::KeyTable::VirtualKey(event->key(), event->modifiers());
  if (key != 0) form_->FormKeyDown(key, ShiftOf(event->modifiers()));
  char ch = CharOf(event);
  if (ch != 0) form_->FormKeyPress(ch);
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == surface_) {
    if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      form_->FormMouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
    } else if (event->type() == QEvent::MouseButtonPress ||
               event->type() == QEvent::MouseButtonDblClick) {
      auto* e = static_cast<QMouseEvent*>(event);
      MouseButton button = MouseButton::Left;
      if (e->button() == Qt::RightButton) button = MouseButton::Right;
      if (e->button() == Qt::MiddleButton) button = MouseButton::Middle;
      unsigned shift = ShiftOf(e->modifiers(), e->buttons());
      if (event->type() == QEvent::MouseButtonDblClick) shift |= ssDouble;
      const QPoint p = e->position().toPoint();
      form_->FormMouseDown(button, shift, p.x(), p.y());
    }
  } else if (watched == edit_ && event->type() == QEvent::KeyPress) {
    auto* e = static_cast<QKeyEvent*>(event);
    int key = plat::KeyTable::VirtualKey(e->key(), e->modifiers());
    if (key != 0) {
      const int pressed = key;
      form_->EditKeyDown(key, ShiftOf(e->modifiers()));
      // A handler that clears or replaces the key keeps it from the box;
      // Tab picks a choice and never moves the focus.
      if (key != pressed || pressed == 0x09) return true;
    }
    char ch = CharOf(e);
    if (ch != 0) {
      form_->EditKeyPress(ch);
      if (ch == 0) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) form_->FormActivate();
  QMainWindow::changeEvent(event);
}
