/*
 * Paints two 32x32 pointers and hands out copies by number. The first call, whatever its number,
 * paints both and keeps them in statics, so a QGuiApplication must already exist, as QPixmap needs
 * one.
 */
#include "platform/qt/cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace plat {

namespace {

// The normal pointer: a white arrow with a dark outline.
QCursor MakeNomal() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath arrow;
  arrow.moveTo(1, 1);
  arrow.lineTo(1, 20);
  arrow.lineTo(6, 15);
  arrow.lineTo(10, 23);
  arrow.lineTo(13, 22);
  arrow.lineTo(9, 14);
  arrow.lineTo(16, 14);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(30, 30, 60), 1.2));
  p.setBrush(QColor(250, 248, 240));
  p.drawPath(arrow);
  // The hot spot is the arrow's tip, the path's first point (1, 1); moving one without the other
  // makes clicks land beside the tip.
  return QCursor(pm, 1, 1);
}

// The map pointer: a cross-hair ring whose centre is the hot spot.
QCursor MakeMap() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 20, 20), 3));
  p.drawEllipse(QPointF(16, 16), 9, 9);
  p.drawLine(16, 2, 16, 11);
  p.drawLine(16, 21, 16, 30);
  p.drawLine(2, 16, 11, 16);
  p.drawLine(21, 16, 30, 16);
  // The same strokes again, 1.5 wide over 3 wide, leave 0.75 of dark edge on either side.
  p.setPen(QPen(QColor(255, 220, 120), 1.5));
  p.drawEllipse(QPointF(16, 16), 9, 9);
  p.drawLine(16, 2, 16, 11);
  p.drawLine(16, 21, 16, 30);
  p.drawLine(2, 16, 11, 16);
  p.drawLine(21, 16, 30, 16);
  return QCursor(pm, 16, 16);
}

}  // namespace

QCursor ScreenCursor(int number) {
  static const QCursor nomal = MakeNomal();
  static const QCursor map = MakeMap();
  if (number == 1) return nomal;
  if (number == 2) return map;
  return QCursor(Qt::BlankCursor);
}

}  // namespace plat
