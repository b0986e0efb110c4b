// The widget that shows the composed 800x600 frame.
#pragma once
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace plat {

// A frame in the window system's own pixel format: 32-bit pixels
// 0xffRRGGBB, so that painting it converts nothing.
struct FrameView {
  const uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
};

class GameSurface : public QWidget {
  Q_OBJECT
 public:
  explicit GameSurface(std::function<FrameView()> frame, QWidget* parent = nullptr);
  // Sends these areas of the current frame to the window now; nothing
  // when there are none.
  void PaintNow(const std::vector<QRect>& areas);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<FrameView()> frame_;
};

}  // namespace plat
