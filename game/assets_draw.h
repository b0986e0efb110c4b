// Drawing kit of the asset generator: an RGBA canvas with anti-aliased
// shapes, lettering in the game's Japanese faces, value noise, and writers
// for PNG, 8-bit and 24-bit BMP, WAV and Ogg Vorbis files.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assets {

struct Rgba {
  uint8_t r, g, b, a;
};

// A colour with components 0..255 (kept as doubles while mixing).
struct Col {
  double r = 0, g = 0, b = 0;
};

Col Mix(Col a, Col b, double t);
Col Scale(Col c, double k);
Col Add(Col a, Col b);
double Clamp01(double v);
double Smooth(double e0, double e1, double x);

struct Pt {
  double x, y;
};

// An RGBA picture. Shapes are laid over it with their coverage times an
// opacity ("over" compositing); the picture's alpha grows to cover them.
class Canvas {
 public:
  Canvas(int w, int h, Rgba fill = {0, 0, 0, 0});
  int w, h;
  std::vector<Rgba> px;

  Rgba& At(int x, int y) { return px[size_t(y) * w + x]; }
  Col ColorAt(int x, int y) const;
  // Lays colour c over one pixel with weight a (0..1).
  void Over(int x, int y, Col c, double a);
  // Adds light: brightens towards c by weight a, keeping the alpha.
  void Glow(int x, int y, Col c, double a);
  // Sets every pixel from f(x, y) (opaque).
  void Paint(const std::function<Col(int, int)>& f);

  // Anti-aliased fills: 4 sub-rows per row, exact spans along each.
  void Polygon(const std::vector<Pt>& pts, Col c, double a = 1);
  // Coverage of a polygon as weights 0..1, for callers that shade per pixel.
  void PolygonShaded(const std::vector<Pt>& pts,
                     const std::function<void(int, int, double)>& plot) const;
  void Ellipse(double cx, double cy, double rx, double ry, Col c, double a = 1);
  void Rect(double x0, double y0, double x1, double y1, Col c, double a = 1);
  void RoundRect(double x0, double y0, double x1, double y1, double r, Col c, double a = 1);
  void Line(double x0, double y0, double x1, double y1, double width, Col c, double a = 1);
  // A soft round light: weight falls from a at the centre to 0 at radius r.
  void SoftGlow(double cx, double cy, double r, Col c, double a);

  // Lettering: a UTF-8 line drawn at (x, top) with a character height of
  // `size` pixels, in the Mincho face or the Gothic face, rendered at four
  // times the size and reduced. Returns the width drawn.
  double Text(const std::string& utf8, double x, double top, int size, Col c, double a = 1,
              bool mincho = true);
  static double TextWidth(const std::string& utf8, int size, bool mincho = true);
  // The same line with a soft halo of `halo` pixels behind it.
  void GlowText(const std::string& utf8, double x, double top, int size, Col c, Col haloCol,
                double halo, bool mincho = true);

  bool WritePng(const std::string& path) const;
};

// Points of an ellipse, a regular outline for Polygon.
std::vector<Pt> EllipsePoints(double cx, double cy, double rx, double ry, int n = 96);
// Points of a rectangle with corners rounded by radius r.
std::vector<Pt> RoundRectPoints(double x0, double y0, double x1, double y1, double r);

// Smooth value noise 0..1 and its sum over octaves (fractal noise).
double Noise(double x, double y, uint32_t seed);
double Fbm(double x, double y, int octaves, uint32_t seed);
// A hash of integers to 0..1, for scattering stars and grass.
double Hash01(int x, int y, uint32_t seed);

// An 8-bit BMP whose pixel bytes are index(x, y) and whose palette is
// palette(i) (bottom row first).
bool WriteBmp8(const std::string& path, int w, int h, const std::function<uint8_t(int, int)>& index,
               const std::function<Rgba(int)>& palette);

// A 24-bit BMP whose pixel (x, y) is colour(x, y) (its alpha unused).
bool WriteBmp24(const std::string& path, int w, int h, const std::function<Rgba(int, int)>& colour);

// 16-bit mono PCM at `rate` Hz from samples in -1..1.
bool WriteWav(const std::string& path, const std::vector<float>& samples, uint32_t rate);

// Encodes stereo 44100 Hz samples (-1..1, left and right) as Ogg Vorbis.
bool WriteOgg(const std::string& path, const std::vector<float>& left,
              const std::vector<float>& right);
// The same for any number of channels, given in the Vorbis channel order.
bool WriteOggChannels(const std::string& path, const std::vector<std::vector<float>>& channels);

}  // namespace assets
