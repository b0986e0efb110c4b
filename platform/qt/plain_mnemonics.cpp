/*
 * Sees key events before their widgets do, through an event filter installed on the whole
 * application. When the receiver is a button and the press is a bare letter or digit, the filter
 * looks through that button's window for a matching mnemonic, focuses and clicks the first hit,
 * and swallows the key.
 */
#include "platform/qt/plain_mnemonics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace plat {

namespace {

// The letter after a single '&' in a button's text ("&&" is a plain '&').
QChar Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return text[i + 1].toUpper();
    // Steps over the second '&' of a pair, so "A&&B&C" gives C, not B.
    ++i;
  }
  return QChar();
}

class PlainMnemonics : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    // A key press goes first to the widget with the keys.
    auto* focus = qobject_cast<QAbstractButton*>(watched);
    if (!focus) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))
      return false;
    const QString text = key->text();
    if (text.size() != 1 || !text[0].isLetterOrNumber()) return false;
    const QChar letter = text[0].toUpper();
    QWidget* window = focus->window();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
      // findChildren also reaches into child dialogs, which are windows of their own.
      if (b->window() != window || !b->isVisible() || !b->isEnabled()) continue;
      if (Mnemonic(b->text()) != letter) continue;
      b->setFocus(Qt::ShortcutFocusReason);
      b->click();
      return true;
    }
    return false;
  }
};

}  // namespace

void UsePlainMnemonics(QApplication& app) { app.installEventFilter(new PlainMnemonics(&app)); }

}  // namespace plat
