// qmtupdate: the online updater's window around TFormDownLoad.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "platform/instance_guard.h"
#include "platform/paths.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/gui_start.h"
#include "platform/qt/message_box.h"
#include "platform/sjis.h"
#include "tools/tools_text.h"
#include "tools/update/updater.h"

namespace {

constexpr const char* kUsage =
    "Usage: qmtupdate\n"
    "\n"
    "The online updater of the installed game, started from its update/ folder.\n"
    "Reads data/UPDATE.INI beside this program ([UPDATE] TITLE, REG, URL, SCRIPT and\n"
    "PUBKEY), finds the game through the install record REG names in\n"
    "$XDG_CONFIG_HOME/korvane/registry.ini and its version in Version.ini there.\n"
    "Each press of the next button fetches from URL: version.txt (into data/),\n"
    "whose signed statement must verify under the Ed25519 public key file PUBKEY\n"
    "in data/; news.txt; then the package it names (into file/), which is opened\n"
    "only when its length and SHA-256 are those of the statement.\n";

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }

class DownloadWindow : public QDialog, public tools::IUpdateView {
 public:
  DownloadWindow()
      : form_(*this, [](const std::function<void()>& f) {
          QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
        }, plat::ProgramDir()) {
    setWindowTitle(QStringLiteral("オンラインアップデート"));
    setFixedSize(500, 351);
    auto* group = new QGroupBox(QStringLiteral("Information"));
    info_ = new QLineEdit(QStringLiteral("インストールされていません."));
    info_->setReadOnly(true);
    recvd_ = new QLabel(QStringLiteral("0"));
    total_ = new QLabel(QStringLiteral("0"));
    next_ = new QPushButton(QStringLiteral("次へ"));
    stop_ = new QPushButton(QStringLiteral("中断"));
    close_ = new QPushButton(QStringLiteral("終了"));
    dialup_ = new QCheckBox(QStringLiteral("終了時回線を切断する"));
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
    progress_->setRange(0, 100);
    progress_->setValue(0);
    auto* l = new QVBoxLayout(this);
    l->addWidget(group);
    l->addWidget(memo_, 1);
    l->addWidget(progress_);
    connect(next_, &QPushButton::clicked, this, [this] { form_.Button_DownLoadClick(); });
    connect(stop_, &QPushButton::clicked, this, [this] { form_.Button_StopClick(); });
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    form_.FormCreate();
  }

  void SetInfoBox(const std::string& t) override { info_->setText(Q(t)); }
  void MemoAdd(const std::string& line) override { memo_->appendPlainText(Q(line)); }
  void MemoClear() override { memo_->clear(); }
  void InfoMessage(const std::string& t) override {
    QApplication::beep();
    plat::ShowBox(this, plat::BoxIcon::Information, t, plat::BoxButtons::Ok);
  }
  void ErrorMessage(const std::string& t) override {
    QApplication::beep();
    plat::ShowBox(this, plat::BoxIcon::Error, t, plat::BoxButtons::Ok);
  }
  void SetNextEnabled(bool on) override { next_->setEnabled(on); }
  void SetStopEnabled(bool on) override { stop_->setEnabled(on); }
  void SetCloseEnabled(bool on) override { close_->setEnabled(on); }
  void SetDialupEnabled(bool on) override { dialup_->setEnabled(on); }
  void SetProgress(int p) override { progress_->setValue(p); }
  void SetCounts(uint64_t r, uint64_t t) override {
    recvd_->setText(QString::number(r));
    total_->setText(QString::number(t));
  }
  void CloseWindow() override { close(); }

  // Lets stopped downloads close their transfers and remove their partial
  // files (a stop takes effect at once; the wait is bounded all the same).
  void WaitForStoppedDownloads() {
    QElapsedTimer t;
    t.start();
    while (!form_.DownloadsSettled() && t.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(10);
    }
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    form_.FormClose();
    e->accept();
  }
  void reject() override {
    // Escape closes only while no download runs.
    if (close_->isEnabled()) close();
  }

 private:
  tools::TFormDownLoad form_;
  QLineEdit* info_;
  QLabel *recvd_, *total_;
  QPushButton *next_, *stop_, *close_;
  QCheckBox* dialup_;
  QPlainTextEdit* memo_;
  QProgressBar* progress_;
};

}  // namespace

int main(int argc, char** argv) {
  plat::CheckHelpAndDisplay(argc, argv, "qmtupdate", kUsage);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(plat::AppIcon());
  plat::InstanceGuard guard(tools::kInstanceName);
  if (!guard.Acquire()) {
    plat::ShowMessageBox(nullptr, plat::BoxIcon::Information,
                         tools::T("二重起動、または関連ツールが起動しています."), false);
    return 0;
  }
  QApplication::setApplicationName(QStringLiteral("オンライン アップデート"));
  DownloadWindow w;
  plat::CenterOnScreen(&w);
  w.show();
  const int rc = app.exec();
  w.WaitForStoppedDownloads();
  guard.Release();
  return rc;
}
