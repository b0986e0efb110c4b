#include "platform/qt/game_surface.h"

#include <cstring>

#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace plat {

GameSurface::GameSurface(std::function<FrameView()> frame, QWidget* parent)
    : QWidget(parent), frame_(std::move(frame)) {
  setFixedSize(800, 600);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void GameSurface::PaintNow(const std::vector<QRect>& areas) {
  if (areas.empty()) return;
  QRegion region;
  for (const QRect& r : areas) region += r;
  repaint(region);
}

void GameSurface::paintEvent(QPaintEvent* event) {
  const FrameView f = frame_ ? frame_() : FrameView{};
  const QRect frameRect = f.bits ? QRect(0, 0, f.width, f.height) : QRect();
  const uchar* bits = reinterpret_cast<const uchar*>(f.bits);
  // The window's pixels, when they are plain 32-bit rows that the frame's
  // rows can be copied into as they are.
  QImage* store = nullptr;
  QPoint at;
  if (QBackingStore* bs = backingStore()) {
    QPaintDevice* device = bs->paintDevice();
    if (device && device->devType() == QInternal::Image) {
      auto* image = static_cast<QImage*>(device);
      if ((image->format() == QImage::Format_RGB32 ||
           image->format() == QImage::Format_ARGB32_Premultiplied) &&
          image->devicePixelRatio() == 1.0) {
        store = image;
        at = mapTo(window(), QPoint(0, 0));
      }
    }
  }
  QPainter p;
  for (const QRect& r : event->region()) {
    const QRect inside = r & frameRect;
    const QRect target = inside.translated(at);
    if (!inside.isEmpty() && store && store->rect().contains(target)) {
      const size_t bytes = size_t(inside.width()) * 4;
      for (int y = 0; y < inside.height(); ++y)
        std::memcpy(store->scanLine(target.top() + y) + size_t(target.left()) * 4,
                    bits + size_t(inside.top() + y) * size_t(f.stride) + size_t(inside.left()) * 4,
                    bytes);
    } else if (!inside.isEmpty()) {
      if (!p.isActive()) p.begin(this);
      const QImage part(bits + size_t(inside.top()) * size_t(f.stride) + size_t(inside.left()) * 4,
                        inside.width(), inside.height(), f.stride, QImage::Format_RGB32);
      p.drawImage(inside.topLeft(), part);
    }
    if (inside != r) {
      if (!p.isActive()) p.begin(this);
      p.fillRect(QRegion(r).subtracted(frameRect).boundingRect(), Qt::black);
    }
  }
}

}  // namespace plat
