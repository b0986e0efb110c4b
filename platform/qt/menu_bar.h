// The menu bar of a game window, walked from the keyboard as in the system
// the games come from.
#pragma once
#include <QMenuBar>

namespace plat {

// While the bar has the keys (Alt pressed and released alone, or a title's
// menu closed with Escape) its current title is drawn as chosen. When the
// walk ends with no control to hand the keys back to, the window gets them:
// plain letters no longer open the titles' menus.
class GameMenuBar : public QMenuBar {
 public:
  explicit GameMenuBar(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

 private:
  // The bar has the keys but no current title: the walk is over.
  bool KeysLeftBehind() const;
};

}  // namespace plat
