/*
 * Builds the fixed-size menu window and connects its widgets to a TDiscMenu. The constructor sets
 * the menu's hooks, calls FormCreate, and only then makes the widgets, which take their address
 * and enabled state from the result. A button click goes to the matching handler, and a true
 * result from install, run or uninstall closes the window. The site link is a plain label, so
 * eventFilter supplies its hover colours and its click; the same filter settles the Alt letter
 * that two buttons share.
 */
#include "tools/start/qt/menu_window.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QShortcutEvent>
#include <QVBoxLayout>

#include "platform/paths.h"
#include "platform/qt/message_box.h"
#include "tools/tools_text.h"

namespace tools {

MenuWindow::MenuWindow(const std::string& menuDir) : menu_(menuDir) {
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
  // The call is queued on the application object, so the opener's thread does not touch the
  // window. The QPointer becomes null when the window is destroyed, and it is tested only when the
  // call runs on the GUI thread.
  menu_.Post = [window = QPointer<MenuWindow>(this)](std::function<void()> call) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, [window, call] { if (window) call(); }, Qt::QueuedConnection);
  };
  // Must precede the widgets below: link_ shows SiteUrl, and three buttons copy their enabled
  // flags once, with no later refresh.
  menu_.FormCreate();

  auto* image = new QLabel;
  image->setFixedSize(150, 220);
  QPixmap pic(QString::fromStdString(plat::NativePath(FolderString(menuDir) + "start.png")));
  // A missing picture leaves the label blank at its fixed size, so the layout does not shift.
  // Scaling keeps the proportions: 300 x 220 becomes 150 x 110.
  if (!pic.isNull()) image->setPixmap(pic.scaled(150, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  image->setAlignment(Qt::AlignCenter);
  link_ = new QLabel(QString::fromStdString(menu_.SiteUrl));
  link_->setCursor(Qt::PointingHandCursor);
  link_->setAutoFillBackground(true);
  QPalette lp = link_->palette();
  lp.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFF));
  lp.setColor(QPalette::WindowText, Qt::darkGreen);
  link_->setPalette(lp);
  // Makes Qt send the hover events that eventFilter turns into link colours.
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
  // This order is both the layout from top to bottom and the priority for a shared Alt letter:
  // readme stands before run, so Alt+R presses readme.
  buttons_ = {readme, license, install, run, uninstall, directx, closeButton};
  for (QPushButton* b : buttons_) {
    b->setAutoDefault(true);  // Return presses the focused button
    // Qt delivers a shortcut event to the widget that owns the shortcut, so the filter has to sit
    // on each button to see the ambiguous ones.
    b->installEventFilter(this);
    right->addWidget(b);
  }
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
    menu_.Button4Click(Ask(T("ゲームの実行には DirectX のインストールが必要です.\r\n"
                             "DirectX のサイトへアクセスしますか?")));
  });
  connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
}

bool MenuWindow::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(e)->isAmbiguous()) {
    // Two buttons underline one letter ("お読みください(&R)", "実行(&R)"):
    // Alt with it presses the uppermost one that is on, as the plain letter
    // does, in place of moving the focus between them.
    const QKeySequence key = static_cast<QShortcutEvent*>(e)->key();
    for (QPushButton* b : buttons_) {
      // mnemonic() yields the whole key sequence, so "実行(&R)" gives Alt+R and can be compared with
      // the event's key directly.
      if (!b->isEnabled() || QKeySequence::mnemonic(b->text()) != key) continue;
      b->click();
      return true;
    }
  }
  if (o == link_) {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverMove) {
      SetLinkColor(Qt::blue);
    } else if (e->type() == QEvent::HoverLeave) {
      SetLinkColor(Qt::darkGreen);
    } else if (e->type() == QEvent::MouseButtonPress) {
      // Pressing another button clears the flag, so left down, right down, left up does not count
      // as a click.
      linkPressed_ = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
    } else if (e->type() == QEvent::MouseButtonRelease) {
      // A click: the left button pressed and released over the link.
      const auto* m = static_cast<QMouseEvent*>(e);
      // The label keeps receiving the mouse while a button is held, so a release can arrive from
      // outside it; the rectangle test lets the user drag away to cancel.
      const bool click = linkPressed_ && m->button() == Qt::LeftButton &&
                         link_->rect().contains(m->position().toPoint());
      // Cleared before Ask opens its box, so no stale press is left while the question is up.
      linkPressed_ = false;
      if (click) menu_.Label1Click(Ask(T("Korvane サイトへアクセスしますか ?")));
    }
  }
  return QWidget::eventFilter(o, e);
}

bool MenuWindow::Ask(const std::string& text) {
  QApplication::beep();
  return plat::ShowBox(this, plat::BoxIcon::Question, text, plat::BoxButtons::YesNo, T("確認"));
}

// Works on a copy of the label's palette, so the background colour set in the constructor survives
// each change of text colour.
void MenuWindow::SetLinkColor(const QColor& c) {
  QPalette p = link_->palette();
  p.setColor(QPalette::WindowText, c);
  link_->setPalette(p);
}

}  // namespace tools
