// The widget that shows the composed 800x600 frame.
#pragma once
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace plat {

// Where the surface takes the frame's pixels from. Pixels are in the window
// system's own format: 32-bit 0xffRRGGBB.
struct FrameSource {
  // The frame's size; empty when there is no frame.
  std::function<QSize()> size;
  // Writes `area` of the frame (inside it) into `out`, which points at the
  // area's top-left pixel, rows `stride` bytes apart.
  std::function<void(const QRect& area, uint32_t* out, size_t stride)> fill;
};

class GameSurface : public QWidget {
  Q_OBJECT
 public:
  explicit GameSurface(FrameSource source, QWidget* parent = nullptr);

  // Lets `write` change the window's own pixels under the surface and sends
  // what it changed to the screen now. `write` gets the pixel under the
  // surface's top-left corner and the rows' stride in bytes, may write
  // inside `bound` (surface coordinates) only, and returns the areas it
  // changed. False, with nothing called, when the window has no such
  // pixels to write (not exposed, another pixel format, or child widgets
  // shown over the surface); the caller then asks for a paint.
  using PixelWriter = std::function<std::vector<QRect>(uint32_t* origin, size_t stride)>;
  bool WriteInPlace(const QRect& bound, const PixelWriter& write);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Whether the X server has read what the last write sent: its answer to
  // a request made after that write has come. Until it has, the next write
  // waits for the server as every paint of Qt's does, so that no pixels
  // change while the server still reads them.
  bool ServerHasReadLastWrite();
  void AfterWrite();
  bool PlainRgbVisual();
  // Whether the window's pixels reach the server through shared memory.
  bool SharedWithServer();

  FrameSource source_;
  void* x11_ = nullptr;  // the X connection, when there is one
  unsigned fence_ = 0;   // sequence number of the request made after the last write
  bool fenceArmed_ = false;
  unsigned long visualWindow_ = 0;  // window whose visual was looked at
  bool plainVisual_ = false;
  const void* sharedBits_ = nullptr;  // pixels whose sharing was looked at
  size_t sharedBytes_ = 0;
  bool shared_ = false;
};

}  // namespace plat
