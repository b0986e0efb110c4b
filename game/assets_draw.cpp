/*
 * Draws pictures into a canvas in memory and writes pictures and sampled sound to disk. Shapes
 * become lists of points, PolygonShaded turns these into coverage per pixel, and Over blends the
 * colour in by that coverage. Text takes a similar path through a coverage mask, for which
 * RenderText selects a face in the shared glyph source. The noise functions depend on nothing but
 * their arguments, so equal seeds give equal pictures. BMP and WAV files are built whole in a byte
 * vector, while PNG and Ogg data go through their libraries into an open file; the writers report
 * failure as false.
 */
#include "game/assets_draw.h"

#include <png.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace assets {

// t is not limited: 0 gives a, 1 gives b, and values outside that range run past the two colours.
Col Mix(Col a, Col b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Col Scale(Col c, double k) { return {c.r * k, c.g * k, c.b * k}; }
// Sums may pass 255 on the way; Byte limits them when a pixel is stored.
Col Add(Col a, Col b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// An S-shaped step from 0 at e0 to 1 at e1: Smooth(0, 10, 2.5) has t = 0.25 and gives about 0.156.
// With e0 above e1 the curve falls instead. The two edges must differ, as their distance is the
// divisor.
double Smooth(double e0, double e1, double x) {
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

namespace {

// Limits before rounding, so the narrowing cast cannot wrap around.
uint8_t Byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

// The casts to unsigned make negative coordinates wrap in a defined way. The shifts and the
// multiplication then spread the high bits into the low ones.
uint32_t HashInt(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

}  // namespace

// Divides by the largest 32-bit value, so 0 and 1 are both possible results.
double Hash01(int x, int y, uint32_t seed) { return HashInt(x, y, seed) / 4294967295.0; }

// Blends the hash values of the four surrounding grid points, so at whole coordinates the result
// is exactly the hash of that point.
double Noise(double x, double y, uint32_t seed) {
  // floor, and not a plain cast, keeps the fraction within 0 to 1 left of zero: -0.25 lies in cell
  // -1 with fraction 0.75.
  const int xi = int(std::floor(x)), yi = int(std::floor(y));
  const double fx = x - xi, fy = y - yi;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Hash01(xi, yi, seed), b = Hash01(xi + 1, yi, seed);
  const double c = Hash01(xi, yi + 1, seed), d = Hash01(xi + 1, yi + 1, seed);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Adds octaves of halving strength and divides by their total, 0.875 for three octaves, which
// keeps the result within 0 to 1. It needs at least one octave, or the total is 0.
double Fbm(double x, double y, int octaves, uint32_t seed) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    // Another seed for each octave, so that the layers do not repeat one pattern at different
    // sizes.
    sum += Noise(x, y, seed + uint32_t(i) * 101) * amp;
    norm += amp;
    x *= 2.03;
    y *= 2.03;
    amp *= 0.5;
  }
  return sum / norm;
}

Canvas::Canvas(int width, int height, Rgba fill)
    : w(width), h(height), px(size_t(width) * height, fill) {}

// Does no range test, so the caller must stay inside the canvas. The alpha value is dropped.
Col Canvas::ColorAt(int x, int y) const {
  const Rgba p = px[size_t(y) * w + x];
  return {double(p.r), double(p.g), double(p.b)};
}

// Source-over blending for colours not multiplied by their alpha. Red at 0.5 over a clear pixel
// stores 255, 0, 0 with alpha 128; over an opaque pixel it stores the mean of both colours with
// alpha 255. Points outside are ignored, so callers need not clip.
void Canvas::Over(int x, int y, Col c, double a) {
  if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
  a = std::min(a, 1.0);
  Rgba& p = At(x, y);
  const double da = p.a / 255.0;
  const double oa = a + da * (1 - a);
  if (oa <= 0) return;
  // Colours of a clear pixel do not bleed into the result.
  const auto ch = [&](double s, double d) { return (s * a + d * da * (1 - a)) / oa; };
  p = {Byte(ch(c.r, p.r)), Byte(ch(c.g, p.g)), Byte(ch(c.b, p.b)), Byte(oa * 255)};
}

// Moves the colour towards c but keeps the pixel's alpha, so a glow over a clear pixel stays
// invisible.
void Canvas::Glow(int x, int y, Col c, double a) {
  if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
  Rgba& p = At(x, y);
  const auto ch = [&](double s, double d) { return d + (s - d) * std::min(a, 1.0); };
  p = {Byte(ch(c.r, p.r)), Byte(ch(c.g, p.g)), Byte(ch(c.b, p.b)), p.a};
}

void Canvas::Paint(const std::function<Col(int, int)>& f) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Col c = f(x, y);
      At(x, y) = {Byte(c.r), Byte(c.g), Byte(c.b), 255};
    }
}

// Finds the coverage of each pixel and hands it to plot, which does the drawing. The last point is
// joined to the first, so the outline need not repeat it. Where an outline crosses itself, doubly
// enclosed areas stay empty.
void Canvas::PolygonShaded(const std::vector<Pt>& pts,
                           const std::function<void(int, int, double)>& plot) const {
  if (pts.size() < 3) return;
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const Pt& p : pts) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(w - 1, int(std::ceil(maxX)));
  const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(h - 1, int(std::ceil(maxY)));
  if (x0 > x1 || y0 > y1) return;
  std::vector<double> cov(size_t(x1 - x0 + 1));
  std::vector<double> xs;
  for (int y = y0; y <= y1; ++y) {
    std::fill(cov.begin(), cov.end(), 0.0);
    for (int k = 0; k < 4; ++k) {
      // Four sample lines per pixel row, at 0.125, 0.375, 0.625 and 0.875 below its top edge.
      const double sy = y + (k + 0.5) / 4;
      xs.clear();
      for (size_t i = 0; i < pts.size(); ++i) {
        const Pt& p = pts[i];
        const Pt& q = pts[(i + 1) % pts.size()];
        // One end of the edge counts and the other does not. A corner lying on a sample line thus
        // keeps the crossings paired, and a level edge never matches, so the division below has no
        // zero divisor.
        if ((p.y <= sy && sy < q.y) || (q.y <= sy && sy < p.y))
          xs.push_back(p.x + (sy - p.y) * (q.x - p.x) / (q.y - p.y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double a = std::max(xs[i], double(x0)), b = std::min(xs[i + 1], double(x1 + 1));
        for (int x = int(std::floor(a)); x < b; ++x) {
          // The exact width of the span inside this pixel. A span from 2.25 to 4.5 gives 0.75, 1
          // and 0.5 for pixels 2, 3 and 4, and a quarter of each is added per sample line.
          const double over = std::min(b, x + 1.0) - std::max(a, double(x));
          if (over > 0) cov[size_t(x - x0)] += over / 4;
        }
      }
    }
    for (int x = x0; x <= x1; ++x)
      if (cov[size_t(x - x0)] > 0) plot(x, y, std::min(1.0, cov[size_t(x - x0)]));
  }
}

void Canvas::Polygon(const std::vector<Pt>& pts, Col c, double a) {
  PolygonShaded(pts, [&](int x, int y, double k) { Over(x, y, c, k * a); });
}

// The points are evenly spaced in angle, without a repeated end point, since the polygon code
// closes the outline.
std::vector<Pt> EllipsePoints(double cx, double cy, double rx, double ry, int n) {
  std::vector<Pt> pts;
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    pts.push_back({cx + std::cos(t) * rx, cy + std::sin(t) * ry});
  }
  return pts;
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, Col c, double a) {
  // Larger ellipses get more corners within limits: a radius of 10 gives 24 points, 100 gives 100
  // and 500 gives 160.
  Polygon(EllipsePoints(cx, cy, rx, ry, std::clamp(int(std::max(rx, ry)), 24, 160)), c, a);
}

void Canvas::Rect(double x0, double y0, double x1, double y1, Col c, double a) {
  Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c, a);
}

// Four quarter arcs of nine points each, clockwise on screen from the top right corner; the
// straight sides arise where one arc is joined to the next. r should be at most half the shorter
// side, or the arcs overlap.
std::vector<Pt> RoundRectPoints(double x0, double y0, double x1, double y1, double r) {
  std::vector<Pt> pts;
  const Pt centres[4] = {{x1 - r, y0 + r}, {x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i <= 8; ++i) {
      const double t = (k - 1 + i / 8.0) * M_PI / 2;
      pts.push_back({centres[k].x + std::cos(t) * r, centres[k].y + std::sin(t) * r});
    }
  return pts;
}

void Canvas::RoundRect(double x0, double y0, double x1, double y1, double r, Col c, double a) {
  Polygon(RoundRectPoints(x0, y0, x1, y1, r), c, a);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, Col c, double a) {
  const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  if (len <= 0) return;
  // Half the width at a right angle to the line. From (0, 0) to (10, 0) with width 4 the offset is
  // (0, 2), and the bar reaches from y = -2 to 2, with flat ends at the two points.
  const double nx = -dy / len * width / 2, ny = dx / len * width / 2;
  Polygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c,
          a);
}

void Canvas::SoftGlow(double cx, double cy, double r, Col c, double a) {
  const int x0 = std::max(0, int(cx - r)), x1 = std::min(w - 1, int(cx + r));
  const int y0 = std::max(0, int(cy - r)), y1 = std::min(h - 1, int(cy + r));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
      // The strength falls with the square of the remaining distance: halfway out it is a quarter
      // of a, and at r it is 0.
      if (d < 1) Glow(x, y, c, a * (1 - d) * (1 - d));
    }
}

namespace {

// Coverage of a line of text, one weight per pixel of a box that starts at
// (left, top) in the canvas.
struct TextMask {
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<double> cov;
  // The pen advance of the line, not the width w of the box, which has margins and spare columns.
  double width = 0;
};

// Renders the glyphs at four times the size and gathers each block of 4 by 4 dots into one pixel.
// If the face cannot be selected, the mask is empty and its width 0, so callers draw nothing.
TextMask RenderText(const std::string& utf8, double x, double top, int size, bool mincho,
                    int margin) {
  TextMask m;
  plat::GlyphSource& glyphs = plat::GlyphSource::Instance();
  const std::string face = plat::Utf8ToSjis(mincho ? "ＭＳ Ｐ明朝" : "ＭＳ Ｐゴシック");
  if (!glyphs.Select(face, -size * 4)) return m;
  const std::string sjis = plat::Utf8ToSjis(utf8);
  // A first pass measures the line, because the mask must have its size before any dot is entered.
  int advance4 = 0;
  for (size_t i = 0; i < sjis.size();) {
    // A lead byte takes the next byte with it; one at the very end of the text is treated as a
    // single character. The second pass must split in the same way.
    const size_t n = plat::IsSjisLead(uint8_t(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    advance4 += glyphs.Advance(std::string_view(sjis).substr(i, n));
    i += n;
  }
  const int cell4 = glyphs.GetMetrics().height;
  m.width = advance4 / 4.0;
  m.left = int(std::floor(x)) - margin;
  m.top = int(std::floor(top)) - margin;
  // The spare columns leave room for glyphs that reach past their advance; dots beyond them are
  // cut off by the range test below.
  m.w = int(std::ceil(m.width)) + 2 * margin + 4;
  m.h = (cell4 + 3) / 4 + 2 * margin + 2;
  m.cov.assign(size_t(m.w) * m.h, 0.0);
  // Keeps the fraction of the position in quarter pixels: with x = 10.5 and no margin, left is 10
  // and the text starts 2 fine dots in.
  const int ox4 = int(std::lround((x - m.left) * 4)), oy4 = int(std::lround((top - m.top) * 4));
  int pen4 = 0;
  for (size_t i = 0; i < sjis.size();) {
    const size_t n = plat::IsSjisLead(uint8_t(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    const std::string_view c = std::string_view(sjis).substr(i, n);
    const int adv = glyphs.Advance(c);
    const plat::Glyph& g = glyphs.Render(c);
    for (int gy = 0; gy < g.height; ++gy)
      for (int gx = 0; gx < g.width; ++gx) {
        if (!g.Ink(gx, gy)) continue;
        const int X = (ox4 + pen4 + gx) / 4, Y = (oy4 + gy) / 4;
        // Sixteen dots make a full pixel. Overlapping glyphs can pass 1, which is why the callers
        // limit the value.
        if (X >= 0 && Y >= 0 && X < m.w && Y < m.h) m.cov[size_t(Y) * m.w + X] += 1.0 / 16;
      }
    pen4 += adv;
    i += n;
  }
  return m;
}

}  // namespace

double Canvas::TextWidth(const std::string& utf8, int size, bool mincho) {
  return RenderText(utf8, 0, 0, size, mincho, 0).width;
}

// Returns the advance, so a caller can go on with more text at x plus the result.
double Canvas::Text(const std::string& utf8, double x, double top, int size, Col c, double a,
                    bool mincho) {
  const TextMask m = RenderText(utf8, x, top, size, mincho, 0);
  for (int y = 0; y < m.h; ++y)
    for (int xx = 0; xx < m.w; ++xx) {
      const double k = m.cov[size_t(y) * m.w + xx];
      if (k > 0) Over(m.left + xx, m.top + y, c, std::min(1.0, k) * a);
    }
  return m.width;
}

void Canvas::GlowText(const std::string& utf8, double x, double top, int size, Col c,
                      Col haloCol, double halo, bool mincho) {
  const int r = std::max(1, int(std::ceil(halo)));
  // Each of the two blur passes spreads ink by up to r pixels, so the box needs a margin of 2r: a
  // halo of 3 needs 6.
  TextMask m = RenderText(utf8, x, top, size, mincho, r * 2);
  // Two box blurs of radius r, each across then down, make a soft halo.
  std::vector<double> blur = m.cov, tmp(blur.size());
  const auto boxBlur = [&](const std::vector<double>& from, std::vector<double>& to, int dx,
                           int dy) {
    for (int y = 0; y < m.h; ++y)
      for (int xx = 0; xx < m.w; ++xx) {
        double sum = 0;
        for (int d = -r; d <= r; ++d) {
          // At the border the edge pixel is repeated, so the divisor stays the same everywhere.
          const int sx = std::clamp(xx + d * dx, 0, m.w - 1), sy = std::clamp(y + d * dy, 0, m.h - 1);
          sum += from[size_t(sy) * m.w + sx];
        }
        to[size_t(y) * m.w + xx] = sum / (2 * r + 1);
      }
  };
  for (int pass = 0; pass < 2; ++pass) {
    // The down step writes back into blur, so the second pass works on the result of the first.
    boxBlur(blur, tmp, 1, 0);
    boxBlur(tmp, blur, 0, 1);
  }
  for (int y = 0; y < m.h; ++y)
    for (int xx = 0; xx < m.w; ++xx) {
      // The blur thins out the ink; the gain brings the halo back up, with 1 as the limit.
      const double g = std::min(1.0, blur[size_t(y) * m.w + xx] * 2.2);
      // The halo goes on before the text of the same pixel, so the letters stay on top.
      if (g > 0) Glow(m.left + xx, m.top + y, haloCol, g * 0.8);
      const double k = m.cov[size_t(y) * m.w + xx];
      if (k > 0) Over(m.left + xx, m.top + y, c, std::min(1.0, k));
    }
}

bool Canvas::WritePng(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point. png, info and f are not changed after it,
  // so they can still be released here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The rows go to libpng straight from px, which relies on Rgba being four bytes in the order
  // red, green, blue, alpha.
  for (int y = 0; y < h; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(&px[size_t(y) * w]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing writes out the last buffered bytes, so its result is part of the success.
  return std::fclose(f) == 0;
}

namespace {

// Low byte first, the byte order of both BMP and WAV; bits above 16 are dropped.
void Le16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
void Le32(std::vector<uint8_t>& v, uint32_t x) {
  Le16(v, x & 0xFFFF);
  Le16(v, x >> 16);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& v) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
  // The file is closed first, so a short write does not leave it open.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

namespace {

// A BMP file of `bits` per pixel with `palette` colours, its rows (bottom
// first, each padded to 4 bytes) from row(y, out).
bool WriteBmp(const std::string& path, int w, int h, int bits, const std::vector<Rgba>& palette,
              const std::function<void(int, std::vector<uint8_t>&)>& row) {
  // Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and become 16.
  const uint32_t stride = uint32_t(w * bits / 8 + 3) & ~3u, image = stride * uint32_t(h);
  // The pixels start after the two headers and four bytes per palette colour: at 1078 with 256
  // colours, at 54 with none.
  const uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
  std::vector<uint8_t> bmp = {'B', 'M'};
  Le32(bmp, offset + image);
  Le32(bmp, 0);
  Le32(bmp, offset);
  Le32(bmp, 40);
  Le32(bmp, uint32_t(w));
  Le32(bmp, uint32_t(h));
  Le16(bmp, 1);
  Le16(bmp, uint32_t(bits));
  for (uint32_t v : {0u, image, 2835u, 2835u, uint32_t(palette.size()), 0u}) Le32(bmp, v);
  for (const Rgba& c : palette) bmp.insert(bmp.end(), {c.b, c.g, c.r, 0});
  for (int y = h - 1; y >= 0; --y) {
    const size_t start = bmp.size();
    row(y, bmp);
    // Pads by what the callback really appended; it must not add more than stride bytes, or the
    // unsigned difference wraps.
    bmp.insert(bmp.end(), stride - (bmp.size() - start), 0);
  }
  return WriteBytes(path, bmp);
}

}  // namespace

bool WriteBmp8(const std::string& path, int w, int h, const std::function<uint8_t(int, int)>& index,
               const std::function<Rgba(int)>& palette) {
  std::vector<Rgba> colours;
  // The table always has 256 entries, so whatever byte index returns has a colour.
  for (int i = 0; i < 256; ++i) colours.push_back(palette(i));
  return WriteBmp(path, w, h, 8, colours, [&](int y, std::vector<uint8_t>& out) {
    for (int x = 0; x < w; ++x) out.push_back(index(x, y));
  });
}

bool WriteBmp24(const std::string& path, int w, int h,
                const std::function<Rgba(int, int)>& colour) {
  return WriteBmp(path, w, h, 24, {}, [&](int y, std::vector<uint8_t>& out) {
    for (int x = 0; x < w; ++x) {
      const Rgba c = colour(x, y);
      out.insert(out.end(), {c.b, c.g, c.r});
    }
  });
}

bool WriteWav(const std::string& path, const std::vector<float>& samples, uint32_t rate) {
  const uint32_t n = uint32_t(samples.size());
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  // The RIFF size leaves out its own first 8 bytes. For 1000 samples the data takes 2000 bytes,
  // this field holds 2036 and the file is 2044 bytes long.
  Le32(v, 36 + n * 2);
  for (char c : std::string("WAVEfmt ")) v.push_back(uint8_t(c));
  Le32(v, 16);
  Le16(v, 1);  // PCM
  Le16(v, 1);  // mono
  Le32(v, rate);
  Le32(v, rate * 2);
  Le16(v, 2);
  Le16(v, 16);
  for (char c : std::string("data")) v.push_back(uint8_t(c));
  Le32(v, n * 2);
  // Samples are limited to -1 to 1 before scaling, so loud input is clipped instead of wrapping
  // around in 16 bits: 0.5 becomes 16000 and 1.7 becomes 32000.
  for (float s : samples)
    Le16(v, uint16_t(int16_t(std::lround(std::clamp(double(s), -1.0, 1.0) * 32000))));
  return WriteBytes(path, v);
}

bool WriteOgg(const std::string& path, const std::vector<float>& left,
              const std::vector<float>& right) {
  return WriteOggChannels(path, {left, right});
}

bool WriteOggChannels(const std::string& path, const std::vector<std::vector<float>>& channels) {
  // Tested before the file is opened; the length below is taken from channels[0].
  if (channels.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  // The rate is fixed at 44100, so the samples must already have it. On failure nothing but vi has
  // been set up and needs clearing.
  if (vorbis_encode_init_vbr(&vi, long(channels.size()), 44100, 0.1f) != 0) {
    vorbis_info_clear(&vi);
    std::fclose(f);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x7E55A);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  // The decoder needs these three packets first and in this order. The flush below closes their
  // pages, so that the sound starts on a new one.
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page og;
  bool ok = true;
  const auto writePage = [&] {
    // After a failed write ok stays false and further writes are skipped, while the encoder still
    // runs to its end.
    ok = ok && std::fwrite(og.header, 1, og.header_len, f) == size_t(og.header_len) &&
         std::fwrite(og.body, 1, og.body_len, f) == size_t(og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) writePage();
  // The shortest channel sets the length, so no channel is read past its end.
  size_t frames = channels[0].size();
  for (const auto& c : channels) frames = std::min(frames, c.size());
  const long total = long(frames);
  long done = 0;
  bool eos = false;
  while (!eos) {
    // Feeds up to 1024 frames per turn: 2500 frames go in as 1024, 1024 and 452, and the next turn
    // finds 0 left.
    const long n = std::min(1024L, total - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (size_t c = 0; c < channels.size(); ++c)
        for (long i = 0; i < n; ++i) buf[c][i] = channels[c][size_t(done + i)];
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    } else {
      // Zero frames tell the encoder that the input is over. It then marks its last packet, and
      // the page carrying that mark ends the outer loop. Empty input comes straight here.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          writePage();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  // Released in reverse order of setup, as the block depends on vd and vd on vi.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return std::fclose(f) == 0 && ok;
}

}  // namespace assets
