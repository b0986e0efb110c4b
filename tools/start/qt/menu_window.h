// The disc menu's window around TDiscMenu.
#pragma once
#include <QWidget>

#include <string>
#include <vector>

#include "tools/start/disc_menu.h"

class QLabel;
class QPushButton;

namespace tools {

class MenuWindow : public QWidget {
 public:
  // `menuDir`: the folder of the menu program.
  explicit MenuWindow(const std::string& menuDir);

  TDiscMenu& Menu() { return menu_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  bool Ask(const std::string& text);
  void SetLinkColor(const QColor& c);

  TDiscMenu menu_;
  QLabel* link_;
  std::vector<QPushButton*> buttons_;  // top to bottom
  bool linkPressed_ = false;
};

}  // namespace tools
