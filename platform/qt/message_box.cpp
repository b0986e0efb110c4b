#include "platform/qt/message_box.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>

#include "platform/paths.h"
#include "platform/sjis.h"

namespace plat {
namespace {

// Room kept for the window manager's frame around a box not yet shown.
constexpr int kFrameAllowance = 48;
// Room a title bar takes beside its caption: icon, buttons and margins.
constexpr int kTitleBarAllowance = 110;

// A message box that stands in the middle of the screen once its size is
// known; a text too tall for the screen scrolls inside the box.
class CentredBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* e) override {
    QMessageBox::showEvent(e);
    FitToScreen();
    CenterOnScreen(this);
  }

  bool event(QEvent* e) override {
    // QMessageBox sizes itself from its text again on a layout request; a
    // scrolled text keeps the size given below.
    if (scroll_ && e->type() == QEvent::LayoutRequest) return QDialog::event(e);
    return QMessageBox::event(e);
  }

 private:
  void FitToScreen() {
    QScreen* screen = ScreenFor(this);
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (scroll_ || !screen || !grid || !label) return;
    const QRect area = screen->availableGeometry();
    const int frameHeight = std::max(frameGeometry().height() - height(), kFrameAllowance);
    const int frameWidth = std::max(frameGeometry().width() - width(), kFrameAllowance / 4);
    // A word longer than a line (a long file name) keeps the label as wide
    // as the word, whatever room the box gives it.
    QSize need = label->size();
    if (label->minimumSizeHint().width() > need.width()) {
      need.setWidth(label->minimumSizeHint().width());
      const int h = label->heightForWidth(need.width());
      if (h > 0) need.setHeight(h);
    }
    const int boxWidth = width() + need.width() - label->width();
    const int boxHeight = height() + need.height() - label->height();
    const int index = grid->indexOf(label);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool wide = boxWidth + frameWidth > area.width();
    const int tall = boxHeight + frameHeight + (wide ? bar : 0) - area.height();
    if ((!wide && tall <= 0) || index < 0) return;
    // The text scrolls inside a view that leaves the box within the screen.
    const int minWidth = fontMetrics().averageCharWidth() * 20;
    const int viewWidth = wide ? std::max(need.width() - (boxWidth + frameWidth - area.width()) -
                                              (tall > 0 ? bar : 0),
                                          minWidth)
                               : need.width();
    const int viewHeight =
        tall > 0 ? std::max(need.height() - tall, fontMetrics().height() * 3) : need.height();
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(tall > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(label);
    const QSize view(viewWidth + (tall > 0 ? bar : 0), viewHeight + (wide ? bar : 0));
    scroll_->setFixedSize(view);
    grid->addWidget(scroll_, row, column, rows, columns);
    scroll_->show();
    setFixedSize(boxWidth - need.width() + view.width(), boxHeight - need.height() + view.height());
  }

  QScrollArea* scroll_ = nullptr;
};

}  // namespace

std::string MessageTextToUtf8(const std::string& sjis) {
  std::string s = SjisToShownUtf8(sjis);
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

QScreen* ScreenFor(const QWidget* window) {
  // A dialog stands on its owner's screen, wherever it stood before.
  QScreen* screen = nullptr;
  if (const QWidget* owner = window->parentWidget()) screen = owner->window()->screen();
  if (!screen) screen = window->screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

QMargins FrameMargins(const QWidget* window) {
  auto of = [](const QWidget* w) {
    const QRect frame = w->frameGeometry();
    const QRect client = w->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
  };
  // The last frame seen stands in while no window shows one (the owner in
  // full screen).
  static QMargins lastSeen;
  QMargins margins = of(window);
  if (margins.isNull()) {
    if (const QWidget* owner = window->parentWidget()) margins = of(owner->window());
  }
  if (margins.isNull()) return lastSeen;
  lastSeen = margins;
  return margins;
}

void CenterOnScreen(QWidget* window) {
  QScreen* screen = ScreenFor(window);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window->geometry().marginsAdded(FrameMargins(window));
  // A window larger than the area keeps its title bar and left edge in it,
  // where it can be grabbed, and lets its right and lower parts go off.
  MoveFrameTo(window, QPoint(std::max(area.x(), area.x() + (area.width() - frame.width()) / 2),
                             std::max(area.y(), area.y() + (area.height() - frame.height()) / 2)));
}

void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft) {
  // A window made but not yet shown in a frame moves its client area; one
  // not yet made, or framed already, its frame.
  const QRect frame = window->frameGeometry();
  if (window->testAttribute(Qt::WA_WState_Created) && frame == window->geometry()) {
    const QMargins margins = FrameMargins(window);
    window->move(frameTopLeft + QPoint(margins.left(), margins.top()));
  } else {
    window->move(frameTopLeft);
  }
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
  // The title bar shows the whole caption beside the window manager's icon
  // and buttons, however short the text; never wider than the screen.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    QFont bold = box.font();
    bold.setBold(true);
    int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarAllowance;
    if (QScreen* screen = ScreenFor(&box))
      width = std::min(width, screen->availableGeometry().width() - kFrameAllowance / 2);
    grid->addItem(new QSpacerItem(width, 0), grid->rowCount(), 0, 1, grid->columnCount());
  }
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
