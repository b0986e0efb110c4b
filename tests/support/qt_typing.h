// Typing into a widget as the keyboard and input methods deliver text.
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace testing_support {

// One key event per character, carrying the character (a surrogate pair
// stays whole).
inline void TypeText(QWidget* w, const QString& text) {
  for (int i = 0; i < text.size(); ++i) {
    const int n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
    QApplication::sendEvent(w, &release);
    i += n - 1;
  }
}

}  // namespace testing_support
