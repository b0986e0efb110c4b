#include "platform/qt/menu_bar.h"

#include <QApplication>
#include <QEvent>
#include <QStyleOptionMenuItem>

namespace plat {

GameMenuBar::GameMenuBar(QWidget* parent) : QMenuBar(parent) {}

bool GameMenuBar::KeysLeftBehind() const {
  return hasFocus() && !activeAction() && !QApplication::activePopupWidget();
}

bool GameMenuBar::event(QEvent* event) {
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
  // A key that finds the walk over goes on to the window.
  if (key && KeysLeftBehind()) {
    clearFocus();
    event->ignore();
    return false;
  }
  const bool handled = QMenuBar::event(event);
  // Escape or Alt ended the walk.
  if (key && KeysLeftBehind()) clearFocus();
  return handled;
}

void GameMenuBar::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
  QMenuBar::initStyleOption(option, action);
  // Styles draw a title as chosen only while its menu is down.
  if ((option->state & QStyle::State_Selected) && hasFocus()) option->state |= QStyle::State_Sunken;
}

}  // namespace plat
