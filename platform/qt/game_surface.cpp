#include "platform/qt/game_surface.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>

namespace plat {

namespace {

// The window's pixels when they are plain 32-bit rows the frame can be
// written into as it is.
QImage* DirectPixels(QBackingStore* bs) {
  QPaintDevice* device = bs ? bs->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_RGB32 &&
      image->format() != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  if (image->devicePixelRatio() != 1.0) return nullptr;
  return image;
}

uint32_t* PixelAt(QImage& image, QPoint p) {
  return reinterpret_cast<uint32_t*>(image.scanLine(p.y()) + size_t(p.x()) * 4);
}

}  // namespace

GameSurface::GameSurface(FrameSource source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
  setFixedSize(800, 600);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

bool GameSurface::WriteInPlace(const QRect& bound, const PixelWriter& write) {
  if (bound.isEmpty() || !isVisible() || !updatesEnabled()) return false;
  // Children drawn over the frame are left to Qt's painting.
  for (const QObject* child : children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    if (w && w->isVisible()) return false;
  }
  QWidget* top = window();
  QWindow* win = top->windowHandle();
  QBackingStore* bs = backingStore();
  if (!win || !win->isExposed() || !bs || bs->size() != top->size()) return false;
  const QPoint at = mapTo(top, QPoint(0, 0));
  bs->beginPaint(QRegion(bound.translated(at)));
  QImage* image = DirectPixels(bs);
  if (!image || !image->rect().contains(QRect(at, size()))) {
    bs->endPaint();
    return false;
  }
  const std::vector<QRect> changed = write(PixelAt(*image, at), size_t(image->bytesPerLine()));
  bs->endPaint();
  QRegion region;
  for (const QRect& r : changed) region += r.translated(at);
  if (!region.isEmpty()) bs->flush(region, win);
  return true;
}

void GameSurface::paintEvent(QPaintEvent* event) {
  const QSize size = source_.size ? source_.size() : QSize();
  const QRect frameRect = size.isEmpty() ? QRect() : QRect(QPoint(0, 0), size);
  QImage* store = nullptr;
  QPoint at;
  if (QImage* image = DirectPixels(backingStore())) {
    store = image;
    at = mapTo(window(), QPoint(0, 0));
  }
  QPainter p;
  for (const QRect& r : event->region()) {
    const QRect inside = r & frameRect;
    if (!inside.isEmpty()) {
      const QRect target = inside.translated(at);
      if (store && store->rect().contains(target)) {
        source_.fill(inside, PixelAt(*store, target.topLeft()), size_t(store->bytesPerLine()));
      } else {
        QImage part(inside.size(), QImage::Format_RGB32);
        source_.fill(inside, PixelAt(part, QPoint(0, 0)), size_t(part.bytesPerLine()));
        if (!p.isActive()) p.begin(this);
        p.drawImage(inside.topLeft(), part);
      }
    }
    if (inside != r) {
      if (!p.isActive()) p.begin(this);
      p.fillRect(QRegion(r).subtracted(frameRect).boundingRect(), Qt::black);
    }
  }
}

}  // namespace plat
