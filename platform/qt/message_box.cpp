#include "platform/qt/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/sjis.h"

namespace plat {

std::string MessageTextToUtf8(const std::string& sjis) {
  std::string s = SjisToUtf8(sjis);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if ((c == '\n' || c == '\r') && i + 1 < s.size() && s[i + 1] != c &&
        (s[i + 1] == '\n' || s[i + 1] == '\r')) {
      out += '\n';
      ++i;
    } else if (c == '\r') {
      out += '\n';
    } else {
      out += c;
    }
  }
  return out;
}

bool ShowMessageBox(QWidget* parent, BoxIcon icon, const std::string& text, bool yesNo,
                    const std::string& caption) {
  QMessageBox box(parent);
  switch (icon) {
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
  }
  box.setWindowTitle(caption.empty() ? QApplication::applicationName()
                                     : QString::fromStdString(SjisToUtf8(caption)));
  box.setText(QString::fromStdString(MessageTextToUtf8(text)));
  if (yesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int r = box.exec();
  return yesNo ? r == QMessageBox::Yes : true;
}

}  // namespace plat
