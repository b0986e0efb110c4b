// The widget that shows the composed 800x600 frame.
#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>

namespace plat {

// A frame of 24-bit pixels in blue, green, red byte order.
struct FrameView {
  const uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

class GameSurface : public QWidget {
  Q_OBJECT
 public:
  explicit GameSurface(std::function<FrameView()> frame, QWidget* parent = nullptr);
  // Paints the current frame now.
  void PaintNow();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<FrameView()> frame_;
};

}  // namespace plat
