#include "platform/qt/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace plat {

QImage AppIconImage(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything is laid out on a 64-unit grid.
  p.scale(size / 64.0, size / 64.0);

  // The tile: a rounded square from indigo to plum.
  QLinearGradient tile(0, 0, 0, 64);
  tile.setColorAt(0, QColor(58, 52, 140));
  tile.setColorAt(1, QColor(118, 46, 112));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

  // The open book: two pages curving down to the spine.
  const QColor ink(40, 30, 70);
  auto page = [&](bool left) {
    const double s = left ? -1 : 1;
    QPainterPath path;
    path.moveTo(32, 31);
    path.cubicTo(32 + s * 7, 27, 32 + s * 16, 27, 32 + s * 24, 30);
    path.lineTo(32 + s * 24, 52);
    path.cubicTo(32 + s * 16, 49, 32 + s * 7, 49, 32, 53);
    path.closeSubpath();
    return path;
  };
  p.setPen(QPen(ink, 1.6));
  p.setBrush(QColor(252, 247, 232));
  p.drawPath(page(true));
  p.drawPath(page(false));
  // Lines of text on the pages.
  p.setPen(QPen(QColor(150, 140, 170), 1.4, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 3; ++i) {
    const double y = 36.5 + i * 4.5;
    p.drawLine(QPointF(13, y), QPointF(27, y - 1.2));
    p.drawLine(QPointF(37, y - 1.2), QPointF(51, y));
  }

  // The speech bubble above the book, with three dots.
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(17, 7, 30, 16), 7, 7);
  QPainterPath tail;
  tail.moveTo(27, 22);
  tail.lineTo(24, 28);
  tail.lineTo(33, 22);
  tail.closeSubpath();
  bubble = bubble.united(tail);
  p.setPen(QPen(ink, 1.4));
  p.setBrush(QColor(255, 214, 102));
  p.drawPath(bubble);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(25 + i * 7, 15), 2.1, 2.1);
  return img;
}

// Window icons up to 128 pixels: every size is kept in the program and sent
// to the window system with each window; larger ones come from the icon
// file.
QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128})
    icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
  return icon;
}

}  // namespace plat
