/*
 * Shows the updater's form: button presses go to form_, which is given the window itself, and the
 * setters below put text, counts and states into the widgets. The form gets two ways onto the GUI
 * thread, one that waits until the call has run and Post, which only queues it. FormCreate comes
 * last in the constructor, when the widgets exist. Closing passes through closeEvent to FormClose,
 * and WaitForStoppedDownloads then keeps events moving until the downloads have settled.
 */
#include "tools/update/qt/update_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include "platform/qt/message_box.h"
#include "platform/sjis.h"

namespace tools {
namespace {

// Text handed to the setters is Shift-JIS, unlike the window's own literals, so it has to pass
// through here before a widget shows it.
QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }

}  // namespace

DownloadWindow::DownloadWindow(const std::string& appDir)
    : form_(*this, [](const std::function<void()>& f) {
        // Blocks the caller until the GUI thread has run f. It is for worker threads only: called
        // on the GUI thread it would wait for itself for ever.
        QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
      }, appDir) {
  setWindowTitle(QStringLiteral("オンラインアップデート"));
  setFixedSize(500, 351);
  auto* group = new QGroupBox(QStringLiteral("Information"));
  info_ = new QLineEdit(QStringLiteral("インストールされていません."));
  info_->setReadOnly(true);
  QPalette infoColours = info_->palette();
  // Borrows the tooltip colours, so the box follows the desktop's scheme.
  infoColours.setColor(QPalette::Base, infoColours.color(QPalette::ToolTipBase));
  infoColours.setColor(QPalette::Text, infoColours.color(QPalette::ToolTipText));
  info_->setPalette(infoColours);
  recvd_ = new QLabel(QStringLiteral("0"));
  total_ = new QLabel(QStringLiteral("0"));
  next_ = new QPushButton(QStringLiteral("次へ"));
  stop_ = new QPushButton(QStringLiteral("中断"));
  close_ = new QPushButton(QStringLiteral("終了"));
  dialup_ = new QCheckBox(QStringLiteral("終了時回線を切断する"));
  // Both stay off until SetNextEnabled or SetStopEnabled turns them on.
  next_->setEnabled(false);
  stop_->setEnabled(false);
  auto* counts = new QHBoxLayout;
  counts->addWidget(recvd_);
  counts->addWidget(new QLabel(QStringLiteral("/")));
  counts->addWidget(total_);
  counts->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(next_);
  buttons->addWidget(stop_);
  buttons->addWidget(close_);
  buttons->addWidget(dialup_);
  auto* gl = new QVBoxLayout(group);
  gl->addWidget(info_);
  gl->addLayout(counts);
  gl->addLayout(buttons);
  memo_ = new QPlainTextEdit;
  memo_->setReadOnly(true);
  memo_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #008000; color: white; }"));
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  progress_ = new QProgressBar;
  // SetProgress has to stay within this range, as QProgressBar ignores values outside it.
  progress_->setRange(0, 100);
  progress_->setValue(0);
  auto* l = new QVBoxLayout(this);
  l->addWidget(group);
  l->addWidget(memo_, 1);
  l->addWidget(progress_);
  connect(next_, &QPushButton::clicked, this, [this] { form_.Button_DownLoadClick(); });
  connect(stop_, &QPushButton::clicked, this, [this] { form_.Button_StopClick(); });
  connect(close_, &QPushButton::clicked, this, [this] { close(); });
  // Unlike the blocking hook above, this returns at once. The call runs in a later turn of the
  // event loop and is dropped when the window has been destroyed by then.
  form_.Post = [window = QPointer<DownloadWindow>(this)](std::function<void()> call) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [window, call] { if (window) call(); }, Qt::QueuedConnection);
  };
  form_.FormCreate();
}

void DownloadWindow::SetInfoBox(const std::string& t) { info_->setText(Q(t)); }

void DownloadWindow::MemoAdd(const std::string& line) {
  memo_->appendPlainText(Q(line));
  ShowMemoEnd();
}

void DownloadWindow::ShowMemoEnd() {
  // Moves the caret as well as the scroll bar, so that both stand at the newest line.
  memo_->moveCursor(QTextCursor::End);
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

void DownloadWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Lines added before the window had its size.
  ShowMemoEnd();
}

void DownloadWindow::MemoClear() { memo_->clear(); }

void DownloadWindow::MemoSetLines(const std::vector<std::string>& lines) {
  QString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The break goes between lines, not after them: two lines give "a\nb" with no empty line at
    // the end.
    if (i > 0) text += QLatin1Char('\n');
    text += Q(lines[i]);
  }
  memo_->setPlainText(text);  // the caret and the view at the first line
}

void DownloadWindow::InfoMessage(const std::string& t) {
  QApplication::beep();
  plat::ShowBox(this, plat::BoxIcon::Information, t, plat::BoxButtons::Ok);
}

void DownloadWindow::ErrorMessage(const std::string& t) {
  QApplication::beep();
  plat::ShowBox(this, plat::BoxIcon::Error, t, plat::BoxButtons::Ok);
}

void DownloadWindow::SetNextEnabled(bool on) { next_->setEnabled(on); }
void DownloadWindow::SetStopEnabled(bool on) { stop_->setEnabled(on); }
void DownloadWindow::SetCloseEnabled(bool on) { close_->setEnabled(on); }
void DownloadWindow::SetDialupEnabled(bool on) { dialup_->setEnabled(on); }
void DownloadWindow::SetProgress(int p) { progress_->setValue(p); }

void DownloadWindow::SetCounts(uint64_t r, uint64_t t) {
  recvd_->setText(QString::number(r));
  total_->setText(QString::number(t));
}

void DownloadWindow::CloseWindow() { close(); }

void DownloadWindow::WaitForStoppedDownloads() {
  QElapsedTimer t;
  t.start();
  // Events must be processed here, because a worker inside the blocking hook cannot finish until
  // the GUI thread runs its call. The short sleep keeps the loop from using a whole processor.
  // After five seconds it gives up, so a hanging download cannot hold the program open.
  while (!form_.DownloadsSettled() && t.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
}

void DownloadWindow::closeEvent(QCloseEvent* e) {
  // The close button, CloseWindow and reject all reach this through close(), so the form is told
  // each time. The close is then accepted without a question.
  form_.FormClose();
  e->accept();
}

// Uses close() in place of QDialog's own reject, which would hide the dialog without a close event
// and so skip FormClose.
void DownloadWindow::reject() {
  // Escape closes only while no download runs.
  if (close_->isEnabled()) close();
}

}  // namespace tools
