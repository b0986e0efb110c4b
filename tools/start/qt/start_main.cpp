// start: the disc menu window around TDiscMenu.
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/paths.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/gui_start.h"
#include "platform/qt/message_box.h"
#include "platform/sjis.h"
#include "tools/start/disc_menu.h"
#include "tools/tools_text.h"

namespace {

constexpr const char* kUsage =
    "Usage: start\n"
    "\n"
    "The disc menu of the game \"Hollowmere\": offers to install the game (it starts\n"
    "disk/setup beside this program), or, once installed, to run or uninstall it;\n"
    "opens readme.txt and license.html beside this program, and the two web\n"
    "addresses of start.ini ([MENU] SITE and DIRECTX) with the desktop's default\n"
    "programs. It finds the installed game through the install record in\n"
    "$XDG_CONFIG_HOME/korvane/registry.ini that setup writes.\n";

class MenuWindow : public QWidget {
 public:
  MenuWindow() : menu_(plat::ProgramDir()) {
    setWindowTitle(QStringLiteral("セットアップメニュー"));
    setFixedSize(399, 263);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFA, 0xFA));
    setPalette(pal);
    menu_.ErrorBox = [this](const std::string& text) {
      QApplication::beep();
      plat::ShowBox(this, plat::BoxIcon::Error, text, plat::BoxButtons::Ok);
    };
    menu_.FormCreate();

    auto* image = new QLabel;
    image->setFixedSize(150, 220);
    QPixmap pic(QString::fromStdString(plat::NativePath(plat::ProgramDir() + "start.png")));
    if (!pic.isNull()) image->setPixmap(pic.scaled(150, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    image->setAlignment(Qt::AlignCenter);
    link_ = new QLabel(QString::fromStdString(menu_.SiteUrl));
    link_->setCursor(Qt::PointingHandCursor);
    link_->setAutoFillBackground(true);
    QPalette lp = link_->palette();
    lp.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFF));
    lp.setColor(QPalette::WindowText, Qt::darkGreen);
    link_->setPalette(lp);
    link_->setAttribute(Qt::WA_Hover);
    link_->installEventFilter(this);
    auto* left = new QVBoxLayout;
    left->addWidget(image);
    left->addWidget(link_);
    auto* bevel = new QFrame;
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);

    auto* readme = new QPushButton(QStringLiteral("お読みください(&R)"));
    auto* license = new QPushButton(QStringLiteral("ライセンス(&L)"));
    auto* install = new QPushButton(QStringLiteral("インストール(&I)"));
    auto* run = new QPushButton(QStringLiteral("実行(&R)"));
    auto* uninstall = new QPushButton(QStringLiteral("アンインストール(&U)"));
    auto* directx = new QPushButton(QStringLiteral("DirectX  ホームページ(&D)"));
    auto* closeButton = new QPushButton(QStringLiteral("閉じる(&C)"));
    install->setEnabled(menu_.InstallEnabled);
    run->setEnabled(menu_.RunEnabled);
    uninstall->setEnabled(menu_.UninstallEnabled);
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {readme, license, install, run, uninstall, directx, closeButton})
      right->addWidget(b);
    auto* l = new QHBoxLayout(this);
    l->addLayout(left);
    l->addWidget(bevel);
    l->addLayout(right);

    connect(readme, &QPushButton::clicked, this, [this] { menu_.BtnReadmeClick(); });
    connect(license, &QPushButton::clicked, this, [this] { menu_.BtnLicenseClick(); });
    connect(install, &QPushButton::clicked, this, [this] { if (menu_.Button1Click()) close(); });
    connect(run, &QPushButton::clicked, this, [this] { if (menu_.Button2Click()) close(); });
    connect(uninstall, &QPushButton::clicked, this, [this] { if (menu_.Button3Click()) close(); });
    connect(directx, &QPushButton::clicked, this, [this] {
      // The one message of the tools with CR LF line breaks.
      menu_.Button4Click(Ask(tools::T("ゲームの実行には DirectX のインストールが必要です.\r\n"
                                      "DirectX のサイトへアクセスしますか?")));
    });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == link_) {
      if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverMove) SetLinkColor(Qt::blue);
      else if (e->type() == QEvent::HoverLeave) SetLinkColor(Qt::darkGreen);
      else if (e->type() == QEvent::MouseButtonRelease)
        menu_.Label1Click(Ask(tools::T("Korvane サイトへアクセスしますか ?")));
    }
    return QWidget::eventFilter(o, e);
  }

 private:
  bool Ask(const std::string& text) {
    QApplication::beep();
    return plat::ShowBox(this, plat::BoxIcon::Question, text, plat::BoxButtons::YesNo,
                         tools::T("確認"));
  }
  void SetLinkColor(const QColor& c) {
    QPalette p = link_->palette();
    p.setColor(QPalette::WindowText, c);
    link_->setPalette(p);
  }

  tools::TDiscMenu menu_;
  QLabel* link_;
};

}  // namespace

int main(int argc, char** argv) {
  plat::CheckHelpAndDisplay(argc, argv, "start", kUsage);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(plat::AppIcon());
  QApplication::setApplicationName(QStringLiteral("Game Setup Menu"));
  MenuWindow w;
  plat::CenterOnScreen(&w);
  w.show();
  return app.exec();
}
