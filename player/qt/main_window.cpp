#include "player/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>

#include "engine/u_xbook.h"
#include "platform/qt/cursors.h"
#include "platform/qt/message_box.h"
#include "platform/sjis.h"
#include "player/qt/forms.h"

namespace {

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }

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
  edit_ = new QLineEdit(surface_);
  edit_->setGeometry(200, 384, 400, 24);
  edit_->setEnabled(false);
  edit_->hide();
  BuildMenus();
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  form_ = std::make_unique<TMainForm>(*this, *this);
  form_->StartFolder = appDir;
  form_->FormCreate();
  idle_ = std::make_unique<plat::IdleDriver>([this]() { form_->AppIdle(); });
  idle_->Start();
  signals_ = std::make_unique<plat::TerminationSignals>([this]() { close(); });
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
  QAction* quit = game->addAction(QString::fromUtf8("終了(&X)"));
  connect(quit, &QAction::triggered, this, &QWidget::close);
  QMenu* help = menuBar()->addMenu(QString::fromUtf8("ヘルプ(&H)"));
  QAction* about = help->addAction(QString::fromUtf8("freeKorvane について(&A)"));
  about->setEnabled(false);
  actions_[Action::About] = about;
  QAction* source = help->addAction(QString::fromUtf8("ソースを開く(&O)"));
  source->setVisible(false);
  actions_[Action::OpenSource] = source;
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

void MainWindow::SetCursor(int cursor) { surface_->setCursor(plat::ScreenCursor(cursor)); }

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

bool MainWindow::KeyDown(int) { return false; }

void MainWindow::CursorOffset(int& dx, int& dy) {
  const QPoint p = QCursor::pos() - frameGeometry().topLeft();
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

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) form_->FormActivate();
  QMainWindow::changeEvent(event);
}
