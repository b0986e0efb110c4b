/*
 * Draws the installer's dialog and joins it to TFormSetup, which decides what happens. Button
 * clicks hand the field contents to form_, and form_ calls back through the ISetupView overrides
 * to show text, progress and questions. The install runs inside the Install click on the GUI
 * thread; the window can react during the copy because form_ calls ProcessMessages before each
 * file. Whether Cancel is enabled doubles as the sign of a running copy: closing and Escape both
 * depend on it.
 */
#include "tools/setup/qt/setup_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/message_box.h"
#include "platform/sjis.h"
#include "tools/setup/qt/browse_window.h"
#include "tools/tools_text.h"

namespace tools {
namespace {

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }
// Drops the news of characters Shift-JIS cannot hold; the Install handler therefore converts the
// folder itself to get that flag.
std::string S(const QString& s) { return plat::Utf8ToSjis(s.toStdString()); }

}  // namespace

// form_ gets *this before the widgets exist, so its constructor may do no more than keep the
// reference. Calls into the view start with Create, once this body has built everything.
SetupWindow::SetupWindow(const std::string& sourceDir, const std::string& exeName)
    : form_(*this, sourceDir, exeName) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* dirGroup = new QGroupBox(QStringLiteral("インストール先の設定"));
  dir_ = new QLineEdit;
  dir_->setAttribute(Qt::WA_InputMethodEnabled, false);
  auto* browse = new QPushButton(QStringLiteral("参照(&V)"));
  plus_ = new QCheckBox;
  plus_->setChecked(true);
  auto* dl = new QGridLayout(dirGroup);
  dl->addWidget(dir_, 0, 0);
  dl->addWidget(browse, 0, 1);
  dl->addWidget(plus_, 1, 0, 1, 2);

  auto* nameGroup = new QGroupBox(QStringLiteral("利用者名の入力"));
  name_ = new QLineEdit;
  name_->setMinimumWidth(170);
  auto* nl = new QHBoxLayout(nameGroup);
  nl->addWidget(name_);
  nl->addWidget(new QLabel(QStringLiteral("利用者名は【全角のみ】 【10 文字以内】で指定してください .")), 1);

  auto* infoGroup = new QGroupBox(QStringLiteral("インストール情報"));
  auto value = [] {
    auto* l = new QLabel;
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  required_ = value();
  free_ = value();
  after_ = value();
  copied_ = value();
  copied_->setText(QStringLiteral("   0"));
  remaining_ = value();
  current_ = new QLineEdit;
  current_->setReadOnly(true);
  current_->setMinimumWidth(200);
  auto* il = new QGridLayout(infoGroup);
  il->setHorizontalSpacing(12);
  il->addWidget(new QLabel(QStringLiteral("必要ディスク容量 :")), 0, 0);
  il->addWidget(required_, 0, 1);
  il->addWidget(new QLabel(QStringLiteral("選択ドライブ空き容量 :")), 1, 0);
  il->addWidget(free_, 1, 1);
  il->addWidget(new QLabel(QStringLiteral("インストール後の空き容量 : ")), 2, 0);
  il->addWidget(after_, 2, 1);
  il->addWidget(new QLabel(QStringLiteral("コピー済みファイル")), 0, 2);
  il->addWidget(copied_, 0, 3);
  il->addWidget(new QLabel(QStringLiteral("残りファイル")), 1, 2);
  il->addWidget(remaining_, 1, 3);
  il->addWidget(current_, 2, 2, 1, 2);
  il->setColumnStretch(2, 1);

  ok_ = new QPushButton(QStringLiteral("インストール(&I)"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("中止(&C)"));
  cancel_->setEnabled(false);
  end_ = new QPushButton(QStringLiteral("終了(&X)"));
  gauge_ = new QProgressBar;
  gauge_->setFixedSize(513, 25);
  gauge_->setTextVisible(false);
  gauge_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: #006000; }"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(end_);
  auto* l = new QVBoxLayout(this);
  l->addWidget(dirGroup);
  l->addWidget(nameGroup);
  l->addWidget(infoGroup);
  l->addLayout(buttons);
  l->addWidget(gauge_, 0, Qt::AlignHCenter);
  groups_ = {dirGroup, nameGroup};
  // At least the designed 545 x 305; more where the fonts need it.
  setFixedSize(sizeHint().expandedTo(QSize(545, 305)));

  browse_.Caption = T("インストールするフォルダを選択してください");
  browse_.Options = BrowseFlags({TBrowseOption::biDontGoBelowDomain, TBrowseOption::biReturnFSAncestors,
                                 TBrowseOption::biReturnOnlyFSDirs, TBrowseOption::biStatusText});
  UseBrowseWindow(browse_, this);

  // textEdited reports typing but not setText, so the correction below does not call this again.
  // Ten two-byte characters fill the 20 bytes; an eleventh makes 22 and is cut.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
    // At most 20 bytes of Shift-JIS.
    QString cut = t;
    while (S(cut).size() > 20) cut.chop(1);
    if (cut != t) name_->setText(cut);
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    // With the check on, a standard folder name at the end is taken off here, as ButtonSelDirClick
    // appends it again: with NAME for that name, /opt/NAME opens at \opt, and choosing that gives
    // \opt\NAME.
    browse_.Directory = BrowseStartFolder(S(dir_->text()), plus_->isChecked());
    std::optional<std::string> chosen;
    if (browse_.Execute()) chosen = browse_.Directory;
    form_.ButtonSelDirClick(chosen, plus_->isChecked());
  });
  connect(ok_, &QPushButton::clicked, this, [this] {
    bool fits = true;
    // A folder name altered by the conversion would install somewhere else, so `fits` lets
    // ButtonOkClick refuse it.
    const std::string dir = plat::Utf8ToSjis(dir_->text().toStdString(), &fits);
    form_.ButtonOkClick(dir, S(name_->text()), fits);
  });
  // Runs nested in the Install click; a Yes sets a flag that CopyFiles tests before its next file.
  connect(cancel_, &QPushButton::clicked, this, [this] { form_.ButtonCancelClick(); });
  connect(end_, &QPushButton::clicked, this, [this] { close(); });
}

bool SetupWindow::Create(const std::vector<std::string>& args) { return form_.FormCreate(args); }

QWidget* SetupWindow::Owner() { return isVisible() ? this : nullptr; }

void SetupWindow::Warn(const std::string& t) {
  QApplication::beep();
  plat::ShowBox(Owner(), plat::BoxIcon::Warning, t, plat::BoxButtons::Ok);
}

bool SetupWindow::AskWarning(const std::string& t) {
  QApplication::beep();
  return plat::ShowBox(Owner(), plat::BoxIcon::Warning, t, plat::BoxButtons::YesNo);
}

bool SetupWindow::Ask(const std::string& t) {
  QApplication::beep();
  return plat::ShowBox(Owner(), plat::BoxIcon::Question, t, plat::BoxButtons::YesNo, T("確認"));
}

void SetupWindow::ErrorBox(const std::string& t, const std::string& caption) {
  QApplication::beep();
  plat::ShowBox(Owner(), plat::BoxIcon::Error, t, plat::BoxButtons::Ok, caption);
}

bool SetupWindow::AskOkCancel(const std::string& t, const std::string& caption) {
  QApplication::beep();
  // Asked by the uninstall from within Create, when the window has not been shown, hence no owner.
  return plat::ShowBox(nullptr, plat::BoxIcon::Question, t, plat::BoxButtons::OkCancel, caption, true);
}

void SetupWindow::InfoBox(const std::string& t) {
  QApplication::beep();
  plat::ShowBox(Owner(), plat::BoxIcon::Information, t, plat::BoxButtons::Ok, " ");
}

void SetupWindow::ProcessMessages() { QApplication::processEvents(); }

void SetupWindow::SetCaptions(const std::string& window, const std::string& check) {
  setWindowTitle(Q(window));
  plus_->setText(Q(check));
}

void SetupWindow::SetSetupDir(const std::string& t) {
  dir_->setText(Q(t));
  dir_->selectAll();
  dir_->setFocus();
}

void SetupWindow::SetRequired(const std::string& t) { required_->setText(Q(t)); }
void SetupWindow::SetFree(const std::string& t) { free_->setText(Q(t)); }
void SetupWindow::SetFreeAfter(const std::string& t) { after_->setText(Q(t)); }
void SetupWindow::SetCopied(const std::string& t) { copied_->setText(Q(t)); }
void SetupWindow::SetRemaining(const std::string& t) { remaining_->setText(Q(t)); }
void SetupWindow::SetCurrentFile(const std::string& t) { current_->setText(Q(t)); }
// QProgressBar takes a range of 0 to 0 as busy, so an empty file list still gets a maximum of 1.
void SetupWindow::SetGaugeMax(int max) { gauge_->setRange(0, std::max(max, 1)); }
// With 40 files the copy ends at 39; the last step to 40 comes after the registration.
void SetupWindow::SetGauge(int pos) { gauge_->setValue(pos); }

void SetupWindow::SetInputsEnabled(bool on) {
  for (QGroupBox* g : groups_) g->setEnabled(on);
  ok_->setEnabled(on);
  end_->setEnabled(on);
  cancel_->setEnabled(!on);
  // Override cursors form a stack, so calls with false and true have to pair up.
  if (on) QApplication::restoreOverrideCursor();
  else QApplication::setOverrideCursor(Qt::WaitCursor);
}

void SetupWindow::SetCancelEnabled(bool on) { cancel_->setEnabled(on); }

void SetupWindow::CloseWindow() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // Set before close(): after a failed copy Cancel is still enabled, and closeEvent would ask
  // instead of closing.
  closing_ = true;
  close();
}

void SetupWindow::Terminate() {
  // The flags go first, so that a running CopyFiles returns without its message and without
  // re-enabling the inputs.
  form_.Terminate();
  CloseWindow();
}

void SetupWindow::closeEvent(QCloseEvent* e) {
  // Not while the copy runs: there the close button asks as Cancel does.
  if (cancel_->isEnabled() && !closing_) {
    e->ignore();
    // A Yes here stops the copy but leaves the window open for another try.
    cancel_->click();
  } else {
    // Not passed to QDialog::closeEvent: that calls reject(), which here never hides the window,
    // and so would keep it open.
    e->accept();
  }
}

void SetupWindow::reject() {
  // Escape is the Cancel button's key; it does nothing while Cancel is off.
  if (cancel_->isEnabled()) cancel_->click();
}

}  // namespace tools
