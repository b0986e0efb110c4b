/*
 * Resizes 24-bit pictures by area averaging and turns them into palette pictures by median cut.
 * The resampler works out the weights for each axis once, then runs a row pass and a column pass
 * over a buffer of doubles, so rounding to bytes happens once, at the end. The colour reduction
 * counts pixels in coarse colour cells, splits the cells into boxes, averages each box into a
 * palette entry and maps the pixels through a table from cell to box. The two share no state and
 * leave their source unchanged.
 */
#include "graphics/bitmap_utils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Weights of the source pixels that one target cell covers along an axis.
struct Span {
  int first = 0;
  std::vector<double> weights;
};

// Target cell d covers the source stretch from d * scale to (d + 1) * scale, and each source pixel
// weighs as much as it overlaps that stretch. From 5 pixels to 2 the scale is 2.5: cell 0 overlaps
// 1, 1 and 0.5 pixels, which become 0.4, 0.4 and 0.2.
std::vector<Span> Spans(int srcLen, int dstLen) {
  std::vector<Span> spans(static_cast<size_t>(dstLen));
  const double scale = double(srcLen) / dstLen;
  for (int d = 0; d < dstLen; ++d) {
    const double a = d * scale;
    const double b = (d + 1) * scale;
    Span& s = spans[d];
    s.first = std::min(int(a), srcLen - 1);
    // The tiny subtraction keeps out a pixel that merely touches the end: from 4 to 2, cell 0 ends
    // at 2.0 and its last pixel is 1, not 2.
    const int last = std::min(srcLen - 1, std::max(s.first, int(b - 1e-9)));
    for (int i = s.first; i <= last; ++i) {
      const double w = std::min(b, double(i + 1)) - std::max(a, double(i));
      s.weights.push_back(w > 0 ? w : 0);
    }
    double sum = 0;
    for (double w : s.weights) sum += w;
    // If rounding leaves no overlap at all, the first pixel stands for the cell, which also avoids
    // a division by zero below.
    if (sum <= 0) {
      s.weights.assign(1, 1.0);
      sum = 1;
    }
    for (double& w : s.weights) w /= sum;
  }
  return spans;
}

}  // namespace

TBitmap ResampleArea(const TBitmap& src, int width, int height) {
  if (src.Empty() || width <= 0 || height <= 0 || src.PixelFormat() != pf24bit) return TBitmap();
  const std::vector<Span> xs = Spans(src.Width(), width);
  const std::vector<Span> ys = Spans(src.Height(), height);
  // Horizontal pass into a float picture, then the vertical pass.
  std::vector<double> mid(size_t(width) * src.Height() * 3);
  for (int y = 0; y < src.Height(); ++y) {
    const uint8_t* row = src.Row(y);
    double* out = &mid[size_t(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      double acc[3] = {0, 0, 0};
      const Span& s = xs[x];
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const uint8_t* p = row + size_t(s.first + int(k)) * 3;
        for (int c = 0; c < 3; ++c) acc[c] += p[c] * s.weights[k];
      }
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = acc[c];
    }
  }
  TBitmap dst(width, height, pf24bit);
  for (int y = 0; y < height; ++y) {
    const Span& s = ys[y];
    uint8_t* out = dst.Row(y);
    for (int x = 0; x < width; ++x) {
      double acc[3] = {0, 0, 0};
      for (size_t k = 0; k < s.weights.size(); ++k) {
        const double* p = &mid[(size_t(s.first + int(k)) * width + x) * 3];
        for (int c = 0; c < 3; ++c) acc[c] += p[c] * s.weights[k];
      }
      // Adding 0.5 before the cut to a byte rounds to nearest; the clamp catches sums that drift
      // just outside 0..255.
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = uint8_t(std::clamp(acc[c] + 0.5, 0.0, 255.0));
    }
  }
  return dst;
}

namespace {

// Colours are counted in cells of 5 bits per channel.
constexpr int kBits = 5;
constexpr int kCells = 1 << (3 * kBits);

int CellOf(const uint8_t* bgr) {
  return ((bgr[2] >> (8 - kBits)) << (2 * kBits)) | ((bgr[1] >> (8 - kBits)) << kBits) |
         (bgr[0] >> (8 - kBits));
}
int Channel(int cell, int c) {  // c: 0 red, 1 green, 2 blue
  return (cell >> ((2 - c) * kBits)) & ((1 << kBits) - 1);
}

struct Box {
  std::vector<int> cells;  // used cells
  long long count = 0;
};

}  // namespace

// Colours that share a cell cannot be told apart here, so even a picture with few colours may lose
// slight differences.
TBitmap ReduceMedianCut(const TBitmap& src, int colours) {
  if (src.PixelFormat() != pf24bit || src.Empty()) return src;
  colours = std::clamp(colours, 1, 256);
  std::vector<long long> hist(kCells, 0);
  // The full 8-bit values are summed in red, green, blue order, so palette entries are true means
  // and not cell centres.
  std::vector<std::array<long long, 3>> sums(kCells, {0, 0, 0});
  for (int y = 0; y < src.Height(); ++y) {
    const uint8_t* row = src.Row(y);
    for (int x = 0; x < src.Width(); ++x) {
      const uint8_t* p = row + x * 3;
      const int cell = CellOf(p);
      ++hist[cell];
      sums[cell][0] += p[2];
      sums[cell][1] += p[1];
      sums[cell][2] += p[0];
    }
  }
  std::vector<Box> boxes(1);
  for (int cell = 0; cell < kCells; ++cell) {
    if (hist[cell] == 0) continue;
    boxes[0].cells.push_back(cell);
    boxes[0].count += hist[cell];
  }
  // Split the box with the most pixels (among those with more than one
  // colour cell) along its longest channel at the pixel median.
  while (int(boxes.size()) < colours) {
    int pick = -1;
    for (int i = 0; i < int(boxes.size()); ++i) {
      if (boxes[i].cells.size() < 2) continue;
      if (pick < 0 || boxes[i].count > boxes[pick].count) pick = i;
    }
    // No box has two cells left, so the picture uses fewer cells than colours allowed and the rest
    // of the palette stays black.
    if (pick < 0) break;
    Box& b = boxes[pick];
    int axis = 0, extent = -1;
    for (int c = 0; c < 3; ++c) {
      int lo = 1 << kBits, hi = -1;
      for (int cell : b.cells) {
        lo = std::min(lo, Channel(cell, c));
        hi = std::max(hi, Channel(cell, c));
      }
      if (hi - lo > extent) {
        extent = hi - lo;
        axis = c;
      }
    }
    // Ties fall back to the cell number, which makes the order, and so the palette, repeatable.
    std::sort(b.cells.begin(), b.cells.end(), [axis](int a, int c) {
      return Channel(a, axis) != Channel(c, axis) ? Channel(a, axis) < Channel(c, axis) : a < c;
    });
    long long half = 0;
    size_t cut = 1;
    // The loop stops before the last cell, so both halves keep at least one. With counts 10, 5, 5
    // the first cell already reaches half of 20 and the cut is 1.
    for (size_t i = 0; i + 1 < b.cells.size(); ++i) {
      half += hist[b.cells[i]];
      cut = i + 1;
      if (half * 2 >= b.count) break;
    }
    Box upper;
    upper.cells.assign(b.cells.begin() + long(cut), b.cells.end());
    b.cells.resize(cut);
    for (int cell : upper.cells) upper.count += hist[cell];
    b.count -= upper.count;
    boxes.push_back(std::move(upper));
  }
  TBitmap dst(src.Width(), src.Height(), pf8bit);
  uint8_t* pal = dst.Palette();
  std::memset(pal, 0, 256 * 3);
  std::vector<uint8_t> index(kCells, 0);
  for (size_t i = 0; i < boxes.size(); ++i) {
    long long acc[3] = {0, 0, 0};
    for (int cell : boxes[i].cells) {
      index[cell] = uint8_t(i);
      for (int c = 0; c < 3; ++c) acc[c] += sums[cell][c];
    }
    const long long n = std::max(1LL, boxes[i].count);
    // Adding n / 2 rounds the mean: a sum of 11 over 4 pixels gives 3.
    pal[i * 3 + 2] = uint8_t((acc[0] + n / 2) / n);
    pal[i * 3 + 1] = uint8_t((acc[1] + n / 2) / n);
    pal[i * 3] = uint8_t((acc[2] + n / 2) / n);
  }
  for (int y = 0; y < src.Height(); ++y) {
    const uint8_t* row = src.Row(y);
    uint8_t* out = dst.Row(y);
    for (int x = 0; x < src.Width(); ++x) out[x] = index[CellOf(row + x * 3)];
  }
  return dst;
}
