// setup: the installer's window around TFormSetup; with "/R" or "/X" the
// uninstall stages run without showing it.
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
#include <QWidget>

#include <algorithm>

#include "platform/paths.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/gui_start.h"
#include "platform/qt/message_box.h"
#include "platform/shell_ops.h"
#include "platform/sjis.h"
#include "tools/setup/browse_dialog.h"
#include "tools/setup/qt/browse_window.h"
#include "tools/setup/setup.h"
#include "tools/tools_text.h"

namespace {

constexpr const char* kUsage =
    "Usage: setup          install the game from this folder\n"
    "       setup /R       uninstall the installed game (run the installed setup)\n"
    "\n"
    "Installs the game \"Hollowmere\": copies every file named in instlist.lst\n"
    "(one path a line, beside this program) into the chosen folder, with this\n"
    "program; writes the user name into savepath.ini there, records the folder\n"
    "in $XDG_CONFIG_HOME/korvane/registry.ini and adds menu entries under\n"
    "~/.local/share/applications/Hollowmere/. \"/R\" removes the installed\n"
    "files, the menu entries and the record again; folders keep what the game\n"
    "saved there, and folders that existed before the install stay.\n"
    "\"/X <installed setup>\" is the second uninstall stage, started by \"/R\".\n";

QString Q(const std::string& sjis) { return QString::fromStdString(plat::SjisToUtf8(sjis)); }
std::string S(const QString& s) { return plat::Utf8ToSjis(s.toStdString()); }

class SetupWindow : public QWidget, public tools::ISetupView {
 public:
  SetupWindow() : form_(*this, plat::ProgramDir(), ExeName()) {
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

    browse_.Caption = tools::T("インストールするフォルダを選択してください");
    browse_.Options = tools::BrowseFlags(
        {tools::TBrowseOption::biDontGoBelowDomain, tools::TBrowseOption::biReturnFSAncestors,
         tools::TBrowseOption::biReturnOnlyFSDirs, tools::TBrowseOption::biStatusText});
    tools::UseBrowseWindow(browse_, this);

    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) {
      // At most 20 bytes of Shift-JIS.
      QString cut = t;
      while (S(cut).size() > 20) cut.chop(1);
      if (cut != t) name_->setText(cut);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
      browse_.Directory = tools::BackslashPath(S(dir_->text()));
      std::optional<std::string> chosen;
      if (browse_.Execute()) chosen = browse_.Directory;
      form_.ButtonSelDirClick(chosen, plus_->isChecked());
    });
    connect(ok_, &QPushButton::clicked, this,
            [this] { form_.ButtonOkClick(S(dir_->text()), S(name_->text())); });
    connect(cancel_, &QPushButton::clicked, this, [this] { form_.ButtonCancelClick(); });
    connect(end_, &QPushButton::clicked, this, [this] { close(); });
  }

  bool Create(const std::vector<std::string>& args) { return form_.FormCreate(args); }

  // Boxes stand in the middle of the screen; before the window is shown they
  // have no owner.
  QWidget* Owner() { return isVisible() ? this : nullptr; }
  void Warn(const std::string& t) override {
    QApplication::beep();
    plat::ShowBox(Owner(), plat::BoxIcon::Warning, t, plat::BoxButtons::Ok);
  }
  bool AskWarning(const std::string& t) override {
    QApplication::beep();
    return plat::ShowBox(Owner(), plat::BoxIcon::Warning, t, plat::BoxButtons::YesNo);
  }
  bool Ask(const std::string& t) override {
    QApplication::beep();
    return plat::ShowBox(Owner(), plat::BoxIcon::Question, t, plat::BoxButtons::YesNo,
                         tools::T("確認"));
  }
  void ErrorBox(const std::string& t, const std::string& caption) override {
    QApplication::beep();
    plat::ShowBox(Owner(), plat::BoxIcon::Error, t, plat::BoxButtons::Ok, caption);
  }
  bool AskOkCancel(const std::string& t, const std::string& caption) override {
    QApplication::beep();
    return plat::ShowBox(nullptr, plat::BoxIcon::Question, t, plat::BoxButtons::OkCancel, caption,
                         true);
  }
  void InfoBox(const std::string& t) override {
    QApplication::beep();
    plat::ShowBox(Owner(), plat::BoxIcon::Information, t, plat::BoxButtons::Ok, " ");
  }
  void ProcessMessages() override { QApplication::processEvents(); }
  void SetCaptions(const std::string& window, const std::string& check) override {
    setWindowTitle(Q(window));
    plus_->setText(Q(check));
  }
  void SetSetupDir(const std::string& t) override {
    dir_->setText(Q(t));
    dir_->selectAll();
    dir_->setFocus();
  }
  void SetRequired(const std::string& t) override { required_->setText(Q(t)); }
  void SetFree(const std::string& t) override { free_->setText(Q(t)); }
  void SetFreeAfter(const std::string& t) override { after_->setText(Q(t)); }
  void SetCopied(const std::string& t) override { copied_->setText(Q(t)); }
  void SetRemaining(const std::string& t) override { remaining_->setText(Q(t)); }
  void SetCurrentFile(const std::string& t) override { current_->setText(Q(t)); }
  void SetGaugeMax(int max) override { gauge_->setRange(0, std::max(max, 1)); }
  void SetGauge(int pos) override { gauge_->setValue(pos); }
  void SetInputsEnabled(bool on) override {
    for (QGroupBox* g : groups_) g->setEnabled(on);
    ok_->setEnabled(on);
    end_->setEnabled(on);
    cancel_->setEnabled(!on);
    if (on) QApplication::restoreOverrideCursor();
    else QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  void CloseWindow() override {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    closing_ = true;
    close();
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Not while the copy runs: Cancel stops it first.
    if (cancel_->isEnabled() && !closing_) e->ignore();
    else e->accept();
  }

 private:
  static std::string ExeName() {
    return tools::FileNamePart(plat::Utf8ToSjis(QCoreApplication::applicationFilePath().toStdString()));
  }

  tools::TFormSetup form_;
  tools::TBrowseDialog browse_;
  QLineEdit *dir_, *name_, *current_;
  QCheckBox* plus_;
  QLabel *required_, *free_, *after_, *copied_, *remaining_;
  QPushButton *ok_, *cancel_, *end_;
  QProgressBar* gauge_;
  std::vector<QGroupBox*> groups_;
  bool closing_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  plat::CheckHelpAndDisplay(argc, argv, "setup", kUsage);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(plat::AppIcon());
  QApplication::setApplicationName(QStringLiteral("セットアップ"));
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(plat::Utf8ToSjis(argv[i]));
  // Deletions scheduled by an earlier uninstall happen now.
  if (args.empty() || args[0] == "/R") plat::RunPendingDeletes();
  SetupWindow w;
  if (!w.Create(args)) return 0;
  plat::CenterOnScreen(&w);
  w.show();
  return app.exec();
}
