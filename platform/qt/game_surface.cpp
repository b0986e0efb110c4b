#include "platform/qt/game_surface.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "platform/shared_mapping.h"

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
  // Once the server has read the last write, Qt's wait is skipped: Qt
  // waits for the server before every paint over pixels it has sent
  // through shared memory. Without shared memory Qt sends only the pixels
  // a paint was begun over, so the paint is always begun over them.
  const bool read = ServerHasReadLastWrite() && PlainRgbVisual() && SharedWithServer();
  bs->beginPaint(read ? QRegion() : QRegion(bound.translated(at)));
  QImage* image = DirectPixels(bs);
  if (!image || !image->rect().contains(QRect(at, size()))) {
    bs->endPaint();
    return false;
  }
  const std::vector<QRect> changed = write(PixelAt(*image, at), size_t(image->bytesPerLine()));
  bs->endPaint();
  QRegion region;
  for (const QRect& r : changed) region += r.translated(at);
  if (!region.isEmpty()) {
    bs->flush(region, win);
    AfterWrite();
  }
  return true;
}

bool GameSurface::ServerHasReadLastWrite() {
  if (!x11_ || !fenceArmed_) return false;
  auto* c = static_cast<xcb_connection_t*>(x11_);
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  const int got = xcb_poll_for_reply(c, fence_, &reply, &error);
  std::free(reply);
  std::free(error);
  if (!got) xcb_discard_reply(c, fence_);
  fenceArmed_ = false;
  return got != 0;
}

void GameSurface::AfterWrite() {
  if (!x11_) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    x11_ = x11 ? x11->connection() : nullptr;
    if (!x11_) return;
  }
  auto* c = static_cast<xcb_connection_t*>(x11_);
  fence_ = xcb_get_input_focus(c).sequence;
  fenceArmed_ = true;
  xcb_flush(c);
}

// Qt swaps red and blue itself in the pixels a paint writes when the
// window's visual keeps them the other way round; the skipped wait also
// skips that, so it is only done on plain 0xRRGGBB visuals.
bool GameSurface::PlainRgbVisual() {
  const unsigned long id = window()->winId();
  if (id == visualWindow_) return plainVisual_;
  visualWindow_ = id;
  plainVisual_ = false;
  auto* c = static_cast<xcb_connection_t*>(x11_);
  xcb_get_window_attributes_reply_t* attrs =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(id)), nullptr);
  if (!attrs) return false;
  const xcb_visualid_t visual = attrs->visual;
  std::free(attrs);
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem;
       xcb_screen_next(&screens))
    for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
         xcb_depth_next(&depths))
      for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual)
          plainVisual_ = v.data->red_mask == 0xff0000u && v.data->green_mask == 0xff00u &&
                         v.data->blue_mask == 0xffu;
  return plainVisual_;
}

bool GameSurface::SharedWithServer() {
  const QImage* image = DirectPixels(backingStore());
  if (!image) return false;
  const void* bits = image->constBits();
  const size_t bytes = size_t(image->sizeInBytes());
  if (bits != sharedBits_ || bytes != sharedBytes_) {
    sharedBits_ = bits;
    sharedBytes_ = bytes;
    shared_ = InSharedMapping(bits, bytes);
  }
  return shared_;
}

void GameSurface::paintEvent(QPaintEvent* event) {
  // Qt sends this paint itself; the next write waits for the server again.
  if (fenceArmed_) xcb_discard_reply(static_cast<xcb_connection_t*>(x11_), fence_);
  fenceArmed_ = false;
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
