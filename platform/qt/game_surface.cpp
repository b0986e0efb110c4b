#include "platform/qt/game_surface.h"

#include <QImage>
#include <QPainter>

namespace plat {

GameSurface::GameSurface(std::function<FrameView()> frame, QWidget* parent)
    : QWidget(parent), frame_(std::move(frame)) {
  setFixedSize(800, 600);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void GameSurface::PaintNow() { repaint(); }

void GameSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const FrameView f = frame_ ? frame_() : FrameView{};
  if (!f.bits || f.width <= 0 || f.height <= 0) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  const QImage img(f.bits, f.width, f.height, f.stride, QImage::Format_BGR888);
  p.drawImage(0, 0, img);
}

}  // namespace plat
