#include "platform/qt/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "platform/sjis.h"

namespace plat {
namespace {

// A message box that stands in the middle of the screen once its size is known.
class CentredBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* e) override {
    QMessageBox::showEvent(e);
    CenterOnScreen(this);
  }
};

}  // namespace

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

void CenterOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window->frameGeometry();
  window->move(area.x() + (area.width() - frame.width()) / 2,
               area.y() + (area.height() - frame.height()) / 2);
}

bool ShowBox(QWidget* parent, BoxIcon icon, const std::string& text, BoxButtons buttons,
             const std::string& caption, bool defaultNo) {
  CentredBox box(parent);
  switch (icon) {
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  box.setWindowTitle(caption.empty() ? QApplication::applicationName()
                                     : QString::fromStdString(SjisToUtf8(caption)));
  box.setText(QString::fromStdString(MessageTextToUtf8(text)));
  QMessageBox::StandardButton yes = QMessageBox::Ok, no = QMessageBox::NoButton;
  switch (buttons) {
    case BoxButtons::Ok: break;
    case BoxButtons::YesNo: yes = QMessageBox::Yes; no = QMessageBox::No; break;
    case BoxButtons::OkCancel: no = QMessageBox::Cancel; break;
  }
  box.setStandardButtons(no == QMessageBox::NoButton ? yes : yes | no);
  box.setDefaultButton(defaultNo && no != QMessageBox::NoButton ? no : yes);
  if (QAbstractButton* b = box.button(QMessageBox::Ok)) b->setText(QStringLiteral("OK"));
  if (QAbstractButton* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("はい(&Y)"));
  if (QAbstractButton* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("いいえ(&N)"));
  if (QAbstractButton* b = box.button(QMessageBox::Cancel)) b->setText(QStringLiteral("キャンセル"));
  const int r = box.exec();
  return r == QMessageBox::Yes || r == QMessageBox::Ok;
}

bool ShowMessageBox(QWidget* parent, BoxIcon icon, const std::string& text, bool yesNo,
                    const std::string& caption) {
  return ShowBox(parent, icon, text, yesNo ? BoxButtons::YesNo : BoxButtons::Ok, caption);
}

}  // namespace plat
