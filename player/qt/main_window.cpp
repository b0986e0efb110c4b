#include "player/qt/main_window.h"

#include <algorithm>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTransform>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "engine/u_xbook.h"
#include "graphics/frame_mirror.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/cursors.h"
#include "platform/qt/menu_bar.h"
#include "platform/paths.h"
#include "platform/shell_ops.h"
#include "platform/qt/message_box.h"
#include "platform/qt/signals.h"
#include "platform/qt/sjis_limit.h"
#include "platform/qt/window_manager.h"
#include "platform/sjis.h"
#include "platform/thread_exit.h"
#include "player/qt/forms.h"
#include "player/qt/info_form.h"

namespace {

// How long the window's full-screen state must stay to count as the
// desktop's own change.
constexpr int kStateSettleMs = 500;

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

// The window whose shutdown writes are still to come.
MainWindow* liveWindow = nullptr;

// The toolkit ends the program with exit() when its display connection
// breaks (the display server went away, the window was killed): the seen
// flags and the settings, with the keys of a save or load dialog left open,
// are written then as at a normal end, also when it broke while the
// shutdown showed a box. What the shutdown wrote already is not written
// again.
void WriteFilesAtExit() {
  if (!liveWindow) return;
  liveWindow->Form().WriteOpenDialogKeys();
  // Nobody is left to answer a box: a failure goes to the error output.
  liveWindow->Form().WriteEndFiles([](const std::string& text) {
    std::fputs(("tessarin: " + plat::SjisToUtf8(text) + "\n").c_str(), stderr);
  });
}

// A menu caption that shows its text as it is.
QString MenuText(const std::string& sjis) { return Q(sjis).replace('&', QStringLiteral("&&")); }

}  // namespace

// Sees the events of every object of the program; passes on those that
// `see` does not take.
class MainWindow::WindowWatcher : public QObject {
 public:
  explicit WindowWatcher(std::function<bool(QObject*, QEvent*)> see) : see_(std::move(see)) {}
  ~WindowWatcher() override {
    if (qApp) qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return see_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> see_;
};

MainWindow::MainWindow(const std::string& appDir) {
  setWindowTitle("freeKorvane");
  // The program's icon when the program has not given it to every window.
  if (QApplication::windowIcon().isNull()) setWindowIcon(plat::AppIcon());
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont f(QString::fromUtf8("ＭＳ Ｐゴシック"));
  f.setPixelSize(12);
  setFont(f);
  // Qt's paints show the frame as it is now.
  plat::FrameSource source;
  source.size = []() {
    if (!Xbook || Xbook->BackBuffer.PixelFormat() != pf24bit) return QSize();
    return QSize(Xbook->BackBuffer.Width(), Xbook->BackBuffer.Height());
  };
  source.fill = [](const QRect& area, uint32_t* out, size_t stride) {
    ConvertArea(Xbook->BackBuffer, TRect{area.left(), area.top(), area.right(), area.bottom()},
                out, stride);
  };
  surface_ = new plat::GameSurface(std::move(source));
  stateSettled_ = new QTimer(this);
  stateSettled_->setSingleShot(true);
  stateSettled_->setInterval(kStateSettleMs);
  connect(stateSettled_, &QTimer::timeout, this, [this] {
    if (form_ && !destroyed_ && !terminating_) form_->FollowWindowFullScreen(isFullScreen());
  });
  // The frame sits centred on black; in the window the holder is no larger
  // than the frame, in full screen it fills the screen.
  holder_ = new QWidget;
  holder_->setAutoFillBackground(true);
  QPalette black = holder_->palette();
  black.setColor(QPalette::Window, Qt::black);
  holder_->setPalette(black);
  auto* centre = new QGridLayout(holder_);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->setSpacing(0);
  centre->addWidget(surface_, 0, 0, Qt::AlignCenter);
  setCentralWidget(holder_);
  // The answer box of a choice: flat, one line of at most 60 bytes of
  // Shift-JIS (a full-width character counts two).
  edit_ = new QLineEdit(surface_);
  edit_->setGeometry(242, 384, 316, 24);
  edit_->setFrame(false);
  plat::LimitSjisBytes(edit_, 60);
  QFont fixed(QStringLiteral("FixedSys"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPixelSize(12);
  edit_->setFont(fixed);
  edit_->setEnabled(false);
  edit_->hide();
  edit_->installEventFilter(this);
  surface_->installEventFilter(this);
  // In full screen the black surround is part of the window: the pointer
  // over it counts, in the frame's coordinates, as over the game.
  holder_->setMouseTracking(true);
  holder_->installEventFilter(this);
  keys_.Install();
  keys_.Watch(this, holder_);
  BuildMenus();
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  form_ = std::make_unique<TMainForm>(*this, *this);
  form_->StartFolder = appDir;
  form_->FormCreate();
  static const bool atExit = (plat::AtThreadExit(WriteFilesAtExit), true);
  (void)atExit;
  liveWindow = this;
  // The driver waits until the burst is due, so the handler needs no pause
  // of its own.
  idle_ = std::make_unique<plat::IdleDriver>([this]() {
    form_->AppIdle(0);
    return form_->IdleWait();
  });
  idle_->Start();
  // Closing dialogs hand the keys back to the window in front.
  windows_ = std::make_unique<WindowWatcher>([this](QObject* o, QEvent* e) {
    // A quit asked of the application while the window is up comes from
    // outside: the session manager ends the session. The program ends as on
    // a termination signal; the quit of its own end comes once the window
    // has closed.
    if (o == qApp && e->type() == QEvent::Quit && !terminating_ && isVisible()) {
      Terminate();
      return true;
    }
    WatchWindows(o, e);
    return false;
  });
  qApp->installEventFilter(windows_.get());
}

MainWindow::~MainWindow() { Destroy(); }

void MainWindow::Destroy(const std::function<void()>& filesWritten) {
  if (destroyed_) return;
  destroyed_ = true;
  if (idle_) idle_->Stop();
  form_->EndFilesWritten = [this, &filesWritten] {
    // Nothing is written after this point, not even at an exit().
    if (liveWindow == this) liveWindow = nullptr;
    // Tests hold the program here, after its shutdown writes and before
    // it lets another start go on, by naming a FIFO: one byte written into
    // it lets the program go on.
    if (const char* hold = std::getenv("TESSARIN_HOLD_AT_EXIT")) {
      const int fd = ::open(hold, O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        char byte;
        while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(fd);
      }
    }
    if (filesWritten) filesWritten();
  };
  form_->FormDestroy();
  form_->EndFilesWritten = nullptr;
  if (liveWindow == this) liveWindow = nullptr;
}

void MainWindow::Terminate() {
  terminating_ = true;
  // A menu or a modal box runs a loop of its own: it goes first, and the
  // rest follows once that loop has ended.
  QWidget* blocking = QApplication::activePopupWidget();
  if (!blocking) blocking = QApplication::activeModalWidget();
  if (blocking && terminateTries_ < 100) {
    ++terminateTries_;
    blocking->close();
    QTimer::singleShot(10, this, &MainWindow::Terminate);
    return;
  }
  TMainForm& f = *form_;
  // Nothing reopens: the composer stays closed when the save or load dialog
  // goes.
  f.CardWasOpen = 0;
  const struct {
    const uint8_t& open;
    Dialog dialog;
  } order[] = {{f.InfoOpen, Dialog::Info},     {f.AboutOpen, Dialog::About},
               {f.TrMemoOpen, Dialog::TrMemo}, {f.SaveOpen, Dialog::Save},
               {f.LoadOpen, Dialog::Load}};
  for (const auto& d : order) {
    if (!d.open) continue;
    if (QDialog* w = DialogOf(d.dialog)) w->close();
  }
  if (f.CardOpen) f.CloseCardFormAborted();
  close();
  // A close query that still refuses does not keep the program alive.
  if (isVisible()) {
    if (idle_) idle_->Stop();
    QApplication::quit();
  }
}

void MainWindow::BuildMenus() {
  // The action list: name, caption, shortcut, handler.
  struct Entry {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    void (TMainForm::*handler)();
  };
  const Entry entries[] = {
      {"acSave", "セーブ(&S)...", QKeySequence(Qt::CTRL | Qt::Key_Insert), &TMainForm::acSaveExecute},
      {"acLoad", "ロード(&L)...", QKeySequence(Qt::CTRL | Qt::Key_L), &TMainForm::acLoadExecute},
      {"acTextView", "最近の文章を引用して編集(&L)...", QKeySequence(Qt::CTRL | Qt::Key_A),
       &TMainForm::acTextViewExecute},
      {"acTextEdit", "文章編集(&E)...", QKeySequence(Qt::CTRL | Qt::Key_S),
       &TMainForm::acTextEditExecute},
      {"acGameTitle", "ゲームタイトル(&T)", QKeySequence(Qt::CTRL | Qt::Key_T),
       &TMainForm::acGameTitleExecute},
      {"acGameEnd", "終了(&X)", QKeySequence(Qt::CTRL | Qt::Key_Delete),
       &TMainForm::acGameEndExecute},
      {"acViewSkip", "一度見た場面は早く表示(&V)", QKeySequence(Qt::CTRL | Qt::Key_W),
       &TMainForm::acViewSkipExecute},
      {"acAltEnter", "解像度切り替え  Alt+Enter", QKeySequence(), &TMainForm::acAltEnterExecute},
      {"acSentakuSkip", "次の選択肢まで進む", QKeySequence(Qt::CTRL | Qt::Key_Q),
       &TMainForm::acSentakuSkipExecute},
      {"acViewSkipYaya", "未見場面でも早く表示 (&K)", QKeySequence(Qt::CTRL | Qt::Key_E),
       &TMainForm::acViewSkipYayaExecute},
      {"acViewMainMenu", "メインメニュー呼び出し(&M)", QKeySequence(Qt::CTRL | Qt::Key_M),
       &TMainForm::acViewMainMenuExecute},
      {"acCTRLSkip", "CTRL キースキップを有効にする(&C)", QKeySequence(),
       &TMainForm::acCTRLSkipExecute},
      {"acTarvoOpen", "現在のシーンのコメントを tarvo に公開(&R)", QKeySequence(Qt::CTRL | Qt::Key_R),
       &TMainForm::acTarvoOpenExecute},
      {"mnScript", "スクリプトファイルを開く(&S)", QKeySequence(), &TMainForm::mnScriptClick},
      {"mnTagFile", "タグファイルを出力して開く(&T)", QKeySequence(), &TMainForm::mnTagFileClick},
      {"mnGameHelp", "ゲームのヘルプ... (&G)", QKeySequence(), &TMainForm::mnGameHelpClick},
      {"mnSystemHelp", "システムのヘルプ... (&S)", QKeySequence(), &TMainForm::mnSystemHelpClick},
      {"freeKorvane1", "free Korvane について... (&A)", QKeySequence(),
       &TMainForm::freeKorvane1Click},
  };
  std::map<std::string, QAction*> act;
  for (const Entry& e : entries) {
    QAction* a = new QAction(QString::fromUtf8(e.caption), this);
    a->setObjectName(QString::fromUtf8(e.name));
    a->setShortcut(e.shortcut);
    const auto handler = e.handler;
    connect(a, &QAction::triggered, this, [this, a, handler]() {
      // A check mark changes only through the handlers, as they decide by it.
      if (a->isCheckable()) a->setChecked(!a->isChecked());
      ((*form_).*handler)();
    });
    // The window holds every action, so the shortcuts work while the menu
    // bar is away in full screen.
    addAction(a);
    act[e.name] = a;
  }
  for (const char* name : {"acViewSkip", "acViewSkipYaya", "acCTRLSkip"})
    act[name]->setCheckable(true);

  setMenuBar(new plat::GameMenuBar);
  QMenuBar* bar = menuBar();
  QMenu* game = bar->addMenu(QString::fromUtf8("ゲーム(&G)"));
  game->addAction(act["acSave"]);
  game->addAction(act["acLoad"]);
  game->addSeparator();
  game->addAction(act["acGameTitle"]);
  game->addSeparator();
  game->addAction(act["acCTRLSkip"]);
  game->addSeparator();
  game->addAction(act["acGameEnd"]);
  QMenu* edit = bar->addMenu(QString::fromUtf8("編集(&E)"));
  edit->addAction(act["acTextView"]);
  edit->addAction(act["acTextEdit"]);
  edit->addSeparator();
  edit->addAction(act["acTarvoOpen"]);
  QMenu* view = bar->addMenu(QString::fromUtf8("表示(&V)"));
  view->addAction(act["acViewSkip"]);
  view->addAction(act["acViewSkipYaya"]);
  view->addSeparator();
  view->addAction(act["acAltEnter"]);
  view->addSeparator();
  font1_ = view->addMenu(QString::fromUtf8("ゴシックフォント(&G)"));
  font1_->menuAction()->setObjectName(QStringLiteral("Font1"));
  font2_ = view->addMenu(QString::fromUtf8("明朝フォント(&M)"));
  font2_->menuAction()->setObjectName(QStringLiteral("Font2"));
  font1Group_ = new QActionGroup(this);
  font2Group_ = new QActionGroup(this);
  view->addSeparator();
  QMenu* source = view->addMenu(QString::fromUtf8("ソース(&S)"));
  source->menuAction()->setObjectName(QStringLiteral("mnOpenSource"));
  source->addAction(act["mnScript"]);
  source->addAction(act["mnTagFile"]);
  bar->addAction(act["acSentakuSkip"]);
  QMenu* help = bar->addMenu(QString::fromUtf8("ヘルプ(&H)"));
  help->addAction(act["mnGameHelp"]);
  help->addAction(act["mnSystemHelp"]);
  help->addSeparator();
  help->addAction(act["freeKorvane1"]);

  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenu"));
  for (const char* name : {"acSave", "acLoad", "acGameTitle", "-", "acTextView", "acTextEdit",
                           "acTarvoOpen", "-", "acViewSkip", "acViewSkipYaya", "-",
                           "acSentakuSkip", "-", "acViewMainMenu", "-", "acAltEnter", "-",
                           "acGameEnd"}) {
    if (name[0] == '-') {
      popup_->addSeparator();
    } else {
      popup_->addAction(act[name]);
    }
  }
  // A right click anywhere in the window brings the popup menu, on the
  // frame and on the black around it in full screen.
  for (QWidget* area : {static_cast<QWidget*>(surface_), holder_}) {
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(area, &QWidget::customContextMenuRequested, this,
            [this, area](const QPoint& pos) { popup_->popup(area->mapToGlobal(pos)); });
  }

  actions_[Action::Save] = act["acSave"];
  actions_[Action::Load] = act["acLoad"];
  actions_[Action::GameTitle] = act["acGameTitle"];
  actions_[Action::About] = act["freeKorvane1"];
  actions_[Action::SentakuSkip] = act["acSentakuSkip"];
  actions_[Action::OpenSource] = source->menuAction();
  actions_[Action::ViewSkip] = act["acViewSkip"];
  actions_[Action::ViewSkipYaya] = act["acViewSkipYaya"];
  actions_[Action::CTRLSkip] = act["acCTRLSkip"];
  // Until a game has started: no save, load, title or About, no choice
  // skip, no source menu.
  for (Action a : {Action::Save, Action::Load, Action::GameTitle, Action::About,
                   Action::SentakuSkip})
    actions_[a]->setEnabled(false);
  actions_[Action::OpenSource]->setVisible(false);
}

bool MainWindow::MessageBox(BoxKind kind, const std::string& text, BoxButtons buttons) {
  // Once a termination signal ends the program nobody may be there to
  // answer a box (its shutdown writes report through here): the text goes
  // to the error output and the answer is No.
  if (terminating_ || plat::TerminationSignals::Received()) {
    std::string line = plat::SjisToUtf8(text);
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    std::fprintf(stderr, "tessarin: %s\n", line.c_str());
    return false;
  }
  plat::BoxIcon icon = plat::BoxIcon::Information;
  if (kind == BoxKind::Warning) icon = plat::BoxIcon::Warning;
  if (kind == BoxKind::Error) icon = plat::BoxIcon::Error;
  // A box stands over the dialog in front: the dialogs stay on top, and a
  // window manager would keep a box of the main window behind them.
  QWidget* parent = FrontDialog();
  if (!parent) parent = this;
  return plat::ShowMessageBox(parent, icon, text, buttons == BoxButtons::YesNo);
}

// What the burst wrote into the frame is converted straight into the
// window's pixels, and only the pixels that changed are sent to the screen.
// Without such pixels Qt paints the written area.
void MainWindow::Paint() {
  if (!Xbook || Xbook->BackBuffer.PixelFormat() != pf24bit || Xbook->BackBuffer.Empty()) return;
  TBitmap& frame = Xbook->BackBuffer;
  const TRect b = DamageBound(frame);
  if (b.Left > b.Right) return;
  const QRect bound(QPoint(b.Left, b.Top), QPoint(b.Right, b.Bottom));
  const bool sent = surface_->WriteInPlace(bound, [&frame](uint32_t* origin, size_t stride) {
    std::vector<QRect> areas;
    for (const TRect& r : ConvertChanged(frame, origin, stride))
      areas.emplace_back(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
    return areas;
  });
  if (sent) return;
  frame.ClearDamage();
  surface_->repaint(bound);
}

void MainWindow::SetTitle(const std::string& title) {
  QApplication::setApplicationName(Q(title));
  setWindowTitle(Q(title));
}

void MainWindow::SetCursor(int cursor) {
  const QCursor shape =
      cursor == crHandPoint ? QCursor(Qt::PointingHandCursor) : plat::ScreenCursor(cursor);
  // The black around the frame in full screen shows the same pointer: hidden
  // while keys are typed.
  surface_->setCursor(shape);
  holder_->setCursor(shape);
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
  // A new choice starts with nothing to undo: the answer of the one before
  // cannot come back.
  edit_->setText(QString());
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
  // The text replaces the box's as an edit, so that undo brings back what
  // the user had typed; the game's text is set whole, past the limit for
  // typing.
  const QString value = Q(text);
  if (edit_->text() != value) {
    const QValidator* limit = edit_->validator();
    edit_->setValidator(nullptr);
    edit_->selectAll();
    edit_->insert(value);
    edit_->setValidator(limit);
  }
  const int length = int(edit_->text().size());
  const int start = std::clamp(selStart, 0, length);
  edit_->setSelection(start, std::clamp(selLength, 0, length - start));
}

void MainWindow::FocusAnswerBox() { edit_->setFocus(); }

void MainWindow::EnableAnswerBox(bool enabled) { edit_->setEnabled(enabled); }

void MainWindow::MoveAnswerBox(int top) { edit_->move(edit_->x(), top); }

void MainWindow::ShowDialog(Dialog dialog) {
  QDialog* d = DialogOf(dialog);
  if (d) {
    d->show();
    d->raise();
    // The window in front takes the keys, as long as the program has them.
    if (QApplication::activeWindow()) d->activateWindow();
  }
}

// The polls see nothing while a menu is open: its keys and clicks are its own.
bool MainWindow::IsActive() { return isActiveWindow() && !QApplication::activePopupWidget(); }

bool MainWindow::MenuBarShown() { return !menuBar()->isHidden(); }

void MainWindow::ShowMenuBar(bool shown) {
  menuBar()->setVisible(shown);
  KeepFrameInPlace();
}

void MainWindow::KeepFrameInPlace() {
  // In full screen the menu bar takes its rows from the black above the
  // frame: as many rows of black below the frame go too, so that the frame
  // stays centred on the screen and under the pointer. Without that much
  // black it goes down as little as the bar lets it.
  int below = 0;
  if (form_ && form_->FullScreen && !menuBar()->isHidden()) {
    QMenuBar* bar = menuBar();
    const int rows = bar->hasHeightForWidth() ? bar->heightForWidth(width())
                                              : bar->sizeHint().height();
    below = std::clamp(rows, 0, std::max(0, height() - rows - surface_->height()));
  }
  holder_->layout()->setContentsMargins(0, 0, 0, below);
}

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
  if (TrMemoForm) TrMemoForm->SetMemoLines(lines);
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

void MainWindow::ShellOpen(const std::string& sjisPath) {
  // xdg-open gets the file's native path as its one argument (no shell) and
  // never runs the file itself. A file it could not open is named in a box,
  // at once or when a slow opener ends in a failure later.
  auto report = [window = QPointer<MainWindow>(this), sjisPath] {
    if (window)
      window->MessageBox(BoxKind::Error, plat::OpenFailedText(sjisPath), BoxButtons::Ok);
  };
  auto late = [report] {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, report, Qt::QueuedConnection);
  };
  if (!plat::OpenDocument(sjisPath, std::string_view(), late)) report();
}

void MainWindow::SetBusyCursor(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void MainWindow::SetCursorPos(int x, int y) {
  // In full screen the frame stands for the screen.
  const QPoint p = form_->FullScreen ? surface_->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
  QCursor::setPos(p);
}

void MainWindow::SetAboutLines(const std::vector<std::string>& lines) {
  if (AboutForm) AboutForm->SetLines(lines);
}

bool MainWindow::SetFullScreen(bool on) {
  if (on) {
    // The display mode stays; a screen smaller than the frame would cut it.
    const QScreen* s = screen();
    if (s && (s->geometry().width() < surface_->width() ||
              s->geometry().height() < surface_->height()))
      return false;
    // A window that the desktop has already made full screen goes back to
    // where it stood before; its own placement would bring full screen back.
    placement_ = isFullScreen() ? windowed_ : saveGeometry();
    // The frame's margins are noted for the dialogs first shown while it is away.
    plat::FrameMargins(this);
    // The screen gives the size: the menu bar, when the pointer brings it,
    // takes its rows from the black and the frame instead of making the
    // window taller than the screen, which would end full screen.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Without a window manager to act on the request the window covers its
    // screen by itself.
    if (s && !plat::FullScreenByWindowManager()) setGeometry(s->geometry());
    showFullScreen();
    KeepFrameInPlace();
  } else {
    showNormal();
    KeepFrameInPlace();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (!placement_.isEmpty()) restoreGeometry(placement_);
  }
  return true;
}

std::vector<IPresenter::DisplayMode> MainWindow::DisplayModes() {
  const QScreen* s = screen();
  if (!s) return {};
  return {{s->size().width(), s->size().height(), s->depth()}};
}

void MainWindow::CentreDialog(Dialog dialog) {
  if (QDialog* d = DialogOf(dialog)) plat::CenterOnScreen(d);
}

QDialog* MainWindow::FrontDialog() const {
  const struct {
    uint8_t open;
    Dialog dialog;
  } order[] = {{form_->InfoOpen, Dialog::Info},     {form_->AboutOpen, Dialog::About},
               {form_->TrMemoOpen, Dialog::TrMemo}, {form_->LoadOpen, Dialog::Load},
               {form_->SaveOpen, Dialog::Save},     {form_->CardOpen, Dialog::Card}};
  for (const auto& d : order) {
    QDialog* w = d.open ? DialogOf(d.dialog) : nullptr;
    if (w && w->isVisible()) return w;
  }
  return nullptr;
}

void MainWindow::FocusFront() {
  if (terminating_ || destroyed_ || !isVisible() || isMinimized()) return;
  // A modal box or a menu still up keeps the keys.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
  QWidget* front = FrontDialog();
  if (!front) front = this;
  if (QApplication::activeWindow() == front) return;
  front->raise();
  front->activateWindow();
}

QDialog* MainWindow::DialogOf(Dialog dialog) const {
  switch (dialog) {
    case Dialog::Card: return CardForm;
    case Dialog::Save: return SaveForm;
    case Dialog::Load: return LoadForm;
    case Dialog::TrMemo: return TrMemoForm;
    case Dialog::About: return AboutForm;
    case Dialog::Info: return InfoForm;
  }
  return nullptr;
}

bool MainWindow::KeyDown(int vk) { return keys_.KeyDown(vk); }
bool MainWindow::KeyPressed(int vk) { return keys_.KeyPressed(vk); }
void MainWindow::AgeTaps(bool drop) { keys_.AgeTaps(drop); }

void MainWindow::CursorOffset(int& dx, int& dy) {
  // The poll asks right after a press: where that press was is nearer to
  // what it asks than where the pointer is now.
  QPoint global;
  if (!keys_.LastPress(global)) global = QCursor::pos();
  // Full screen has no border: the frame's corner stands for the window's.
  const QPoint p = form_->FullScreen ? surface_->mapFromGlobal(global)
                                     : global - frameGeometry().topLeft();
  dx = p.x();
  dy = p.y();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (form_->FormCloseQuery()) {
    // No burst runs once the window has agreed to close: a burst could still
    // open a modal box that nothing would ever dismiss.
    if (idle_) idle_->Stop();
    // The program ends with the window: an open composer goes without its
    // close steps, so it neither writes its scripts nor asks for a card.
    if (form_->CardOpen) form_->CloseCardFormAborted();
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::PopupFromKeys() { popup_->popup(surface_->mapToGlobal(QPoint(0, 0))); }

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Keyboard) {
    PopupFromKeys();
    event->accept();
    return;
  }
  QMainWindow::contextMenuEvent(event);
}

void MainWindow::MenuFromKeys() {
  if (!MenuBarShown()) return;
  for (QAction* title : menuBar()->actions()) {
    if (title->menu() && title->isVisible() && title->isEnabled()) {
      menuBar()->setActiveAction(title);
      return;
    }
  }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  const bool f10 = event->key() == Qt::Key_F10;
  // The answer box's keys reach only its own handlers; the ones it leaves
  // come here.
  if (edit_->hasFocus()) {
    if (f10 && event->modifiers() == Qt::NoModifier) {
      MenuFromKeys();
      return;
    }
    event->ignore();
    return;
  }
  int key = plat::KeyTable::VirtualKey(event->key(), event->modifiers());
  if (key != 0) form_->FormKeyDown(key, ShiftOf(event->modifiers()));
  // A key held with Alt types no character.
  char ch = (event->modifiers() & Qt::AltModifier) ? 0 : CharOf(event);
  if (ch != 0) form_->FormKeyPress(ch);
  if (f10 && event->modifiers() == Qt::ShiftModifier) PopupFromKeys();
  if (f10 && event->modifiers() == Qt::NoModifier) MenuFromKeys();
  event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The menu key, with the keys on the frame or its surround.
  if ((watched == surface_ || watched == holder_) && event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    PopupFromKeys();
    return true;
  }
  // The surround's own events only: those that the frame passes up to it
  // were seen on the frame.
  const bool surround =
      watched == holder_ && (event->type() == QEvent::MouseMove ||
                             event->type() == QEvent::MouseButtonPress ||
                             event->type() == QEvent::MouseButtonDblClick ||
                             event->type() == QEvent::MouseButtonRelease) &&
      !surface_->geometry().contains(static_cast<QMouseEvent*>(event)->position().toPoint());
  if (watched == surface_ || surround) {
    // Positions in the frame's coordinates: above and left of the frame
    // they are negative.
    const auto at = [this, watched](const QMouseEvent* e) {
      const QPoint p = e->position().toPoint();
      return watched == surface_ ? p : surface_->mapFrom(holder_, p);
    };
    if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = at(e);
      form_->FormMouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
    } else if (event->type() == QEvent::MouseButtonPress ||
               event->type() == QEvent::MouseButtonDblClick) {
      auto* e = static_cast<QMouseEvent*>(event);
      // The game knows three buttons: a back or forward button is none of
      // them.
      if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton &&
          e->button() != Qt::MiddleButton)
        return QMainWindow::eventFilter(watched, event);
      MouseButton button = MouseButton::Left;
      if (e->button() == Qt::RightButton) button = MouseButton::Right;
      if (e->button() == Qt::MiddleButton) button = MouseButton::Middle;
      unsigned shift = ShiftOf(e->modifiers(), e->buttons());
      if (event->type() == QEvent::MouseButtonDblClick) shift |= ssDouble;
      const QPoint p = at(e);
      form_->FormMouseDown(button, shift, p.x(), p.y());
    } else if (event->type() == QEvent::MouseButtonRelease) {
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) form_->FormClick();
    }
  } else if (watched == edit_ && event->type() == QEvent::ShortcutOverride) {
    // The window's shortcuts win over the answer box's own key bindings
    // (Ctrl+Insert copies, Ctrl+A selects all, Ctrl+E goes to the end).
    const QKeySequence seq(static_cast<QKeyEvent*>(event)->keyCombination());
    for (QAction* a : actions()) {
      if (a->isEnabled() && !a->shortcut().isEmpty() &&
          a->shortcut().matches(seq) == QKeySequence::ExactMatch) {
        event->ignore();
        return true;
      }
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
    char ch = (e->modifiers() & Qt::AltModifier) ? 0 : CharOf(e);
    if (ch != 0) {
      form_->EditKeyPress(ch);
      if (ch == 0) return true;
    }
    // A character with Alt is a menu's key, never typed into the answer:
    // also in full screen, where the menu bar is away.
    const Qt::KeyboardModifiers mods = e->modifiers();
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !e->text().isEmpty() &&
        e->text().at(0).isPrint())
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::PointerOnFrame(int& x, int& y) {
  if (terminating_ || destroyed_ || !isVisible()) return false;
  const QPoint global = QCursor::pos();
  // Only the frame and the black around it: not the answer box, the menu
  // bar or a window in front.
  QWidget* under = QApplication::widgetAt(global);
  if (under != surface_ && under != holder_) return false;
  const QPoint p = surface_->mapFromGlobal(global);
  x = p.x();
  y = p.y();
  return true;
}

void MainWindow::PointerRests() {
  int x = 0, y = 0;
  if (!PointerOnFrame(x, y)) return;
  form_->FormMouseMove(ShiftOf(QApplication::keyboardModifiers(), QApplication::mouseButtons()),
                       x, y);
  // A choice or region it now points at is painted by the next burst.
  if (idle_) idle_->Wake();
}

void MainWindow::PlaceInputMethod() {
  // Qt tells the input method where a control stands when it gets the keys
  // or moves itself, not when the frame around it moves in the window.
  if (!edit_->hasFocus()) return;
  const QPoint at = edit_->mapTo(edit_->window(), QPoint(0, 0));
  QInputMethod* im = QGuiApplication::inputMethod();
  im->setInputItemTransform(QTransform::fromTranslate(at.x(), at.y()));
  im->setInputItemRectangle(edit_->rect());
  im->update(Qt::ImCursorRectangle | Qt::ImInputItemClipRectangle);
}

void MainWindow::WatchWindows(QObject* watched, QEvent* event) {
  // The window's size can come after the menu bar (a window manager that
  // answers late, a screen's mode changed).
  if (event->type() == QEvent::Resize && watched == this) KeepFrameInPlace();
  // A menu went, or the frame moved under the pointer (full screen on or
  // off, the window moved).
  if (event->type() == QEvent::Move && (watched == surface_ || watched == holder_))
    PlaceInputMethod();
  if ((event->type() == QEvent::Hide && qobject_cast<QMenu*>(watched)) ||
      (event->type() == QEvent::Move && (watched == surface_ || watched == this))) {
    QTimer::singleShot(0, this, &MainWindow::PointerRests);
    return;
  }
  if (event->type() == QEvent::WindowActivate && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow()) {
    keysWindow_ = static_cast<QWidget*>(watched);
  } else if (event->type() == QEvent::Hide && !event->spontaneous()) {
    // A dialog or box that had the keys closes: they go back to the window
    // in front. It has lost the activation by the time it hears of its
    // hiding, so what counts is that it was the last window to get it.
    auto* w = qobject_cast<QDialog*>(watched);
    if (w && w->isWindow() && w == keysWindow_)
      QTimer::singleShot(0, this, &MainWindow::FocusFront);
  }
}

void MainWindow::moveEvent(QMoveEvent* event) {
  // Where the window stands in its own size, not in a full screen that the
  // desktop has just given it.
  if (!isFullScreen() && minimumSize() == maximumSize() && size() == minimumSize())
    windowed_ = saveGeometry();
  QMainWindow::moveEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    // Full screen turned on or off by the desktop's own key or window menu.
    // A switch of the game's own may pass through a state the window
    // manager has not caught up with yet, so only a settled state counts.
    if (stateSettled_) stateSettled_->start();
  }
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    form_->FormActivate();
    QTimer::singleShot(0, this, &MainWindow::PointerRests);
  }
  QMainWindow::changeEvent(event);
}
