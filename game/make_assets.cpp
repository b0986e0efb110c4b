// Draws the demo game's pictures and sounds into an install folder.
#include <png.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

bool WritePng(const std::string& path, int w, int h, const std::vector<Rgba>& px) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(&px[size_t(y) * w]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

void Put(std::vector<Rgba>& px, int w, int x, int y, Rgba c) { px[size_t(y) * w + x] = c; }

// The status icon sheet: 8 columns of 25-pixel cells, 5 rows.
bool IconSheet(const std::string& dir) {
  const int s = 25, w = s * 8, h = s * 5;
  std::vector<Rgba> px(size_t(w) * h, Rgba{0, 0, 0, 0});
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 8; ++col) {
      const double phase = col / 8.0 * 2 * M_PI;
      const uint8_t r = row == 0 ? 255 : row == 1 ? 120 : 200;
      const uint8_t g = row == 2 ? 220 : 180;
      const uint8_t b = row >= 3 ? 255 : 60;
      const double cx = s / 2.0 + std::cos(phase) * 4, cy = s / 2.0 + std::sin(phase) * 4;
      for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
          const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
          const double a = std::clamp(6.5 - d, 0.0, 1.0);
          if (a > 0) Put(px, w, col * s + x, row * s + y, Rgba{r, g, b, uint8_t(a * 255)});
        }
    }
  return WritePng(dir + "/system/sysicon.png", w, h, px);
}

// The selection bar: a soft rounded band.
bool SelectBar(const std::string& dir) {
  // The bar is drawn 30 rows above its choice line, over a 91-row band; the
  // visible band sits behind the line's text (x from 200, about 30 rows).
  const int w = 800, h = 91;
  const int left = 170, right = 660, top = 26, bottom = 63;
  std::vector<Rgba> px(size_t(w) * h, Rgba{0, 0, 0, 0});
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const double edge = std::min({x - left + 1.0, right - x + 1.0, y - top + 1.0,
                                    bottom - y + 1.0});
      const uint8_t a = uint8_t(std::clamp(edge / 6.0, 0.0, 1.0) * 110);
      Put(px, w, x, y, Rgba{60, 110, uint8_t(170 + (y - top) * 2), a});
    }
  return WritePng(dir + "/system/select.png", w, h, px);
}

// The title picture shown before the first scene.
bool TitlePicture(const std::string& dir) {
  const int w = 800, h = 600;
  std::vector<Rgba> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double t = double(y) / h;
      const double ring = std::sin(std::hypot(x - 400.0, y - 300.0) / 18.0) * 0.5 + 0.5;
      Put(px, w, x, y,
          Rgba{uint8_t(30 + 60 * t), uint8_t(40 + 50 * ring * (1 - t)), uint8_t(90 + 120 * t),
               255});
    }
  return WritePng(dir + "/system/freekorvane.png", w, h, px);
}

// Scene backgrounds: an evening sky with soft clouds and a room with a
// window, both 800x600 and opaque.
bool Backgrounds(const std::string& dir) {
  const int w = 800, h = 600;
  std::vector<Rgba> sky(size_t(w) * h), room(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double t = double(y) / h;
      const double cloud =
          std::clamp(std::sin(x / 70.0 + std::sin(y / 40.0)) * std::cos(y / 55.0) - 0.3, 0.0, 1.0);
      Put(sky, w, x, y,
          Rgba{uint8_t(60 + 150 * t + 40 * cloud), uint8_t(90 + 60 * t + 60 * cloud),
               uint8_t(200 - 80 * t + 40 * cloud), 255});
      const bool floor = y > 420;
      const bool pane = x > 480 && x < 720 && y > 80 && y < 300;
      const bool frame = x > 470 && x < 730 && y > 70 && y < 310 && !pane;
      Rgba c = floor ? Rgba{uint8_t(120 - (y - 420) / 4), 80, 50, 255}
                     : Rgba{uint8_t(200 - y / 8), uint8_t(185 - y / 8), 150, 255};
      if (frame) c = Rgba{90, 60, 40, 255};
      if (pane) c = Rgba{150, 190, 230, 255};
      Put(room, w, x, y, c);
    }
  return WritePng(dir + "/emotion/bg_sky.png", w, h, sky) &&
         WritePng(dir + "/emotion/bg_room.png", w, h, room);
}

// A standing figure with soft alpha edges, drawn through its alpha.
bool Figure(const std::string& dir) {
  const int w = 200, h = 400;
  std::vector<Rgba> px(size_t(w) * h, Rgba{0, 0, 0, 0});
  auto cover = [](double d) { return std::clamp(1.5 - d, 0.0, 1.0); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double head = std::hypot(x - 100.0, y - 60.0) - 45.0;
      const double half = 30.0 + (y - 110.0) * 0.18;
      const double body = y >= 110 ? std::abs(x - 100.0) - half : 1e9;
      const double a = std::max(cover(head), y < 395 ? cover(body) : 0.0);
      if (a <= 0) continue;
      const Rgba c = head < 0.5 ? Rgba{240, 205, 180, 0} : Rgba{70, 90, 160, 0};
      Put(px, w, x, y, Rgba{c.r, c.g, c.b, uint8_t(a * 255)});
    }
  return WritePng(dir + "/emotion/figure.png", w, h, px);
}

// The rule picture of the wipe: a grey ramp from the upper left (dark,
// changes first) to the lower right, broken by a fine ripple.
bool RulePicture(const std::string& dir) {
  const int w = 800, h = 600;
  std::vector<Rgba> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double ramp = (x + y) / double(w + h);
      const double v = std::clamp(ramp * 235 + std::sin(x / 9.0) * std::sin(y / 9.0) * 20, 0.0, 255.0);
      Put(px, w, x, y, Rgba{uint8_t(v), uint8_t(v), uint8_t(v), 255});
    }
  return WritePng(dir + "/emotion/rule_wipe.png", w, h, px);
}

// The message window: a translucent rounded panel in the lower part of the
// screen, clear everywhere else.
bool MessageWindow(const std::string& dir) {
  const int w = 800, h = 600;
  const int left = 20, top = 400, right = 779, bottom = 584, radius = 14;
  std::vector<Rgba> px(size_t(w) * h, Rgba{0, 0, 0, 0});
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const int dx = std::max({left + radius - x, x - (right - radius), 0});
      const int dy = std::max({top + radius - y, y - (bottom - radius), 0});
      const double d = std::hypot(double(dx), double(dy));
      if (d > radius) continue;
      const bool rim = d > radius - 2 || (dx == 0 && dy == 0 &&
                                          (x - left < 2 || right - x < 2 || y - top < 2 ||
                                           bottom - y < 2));
      const double t = double(y - top) / (bottom - top);
      if (rim) {
        Put(px, w, x, y, Rgba{200, 210, 240, 230});
      } else {
        Put(px, w, x, y, Rgba{uint8_t(16 + 10 * t), uint8_t(24 + 12 * t), uint8_t(60 + 30 * t), 185});
      }
    }
  return WritePng(dir + "/emotion/msgwin.png", w, h, px);
}

void Le16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
void Le32(std::vector<uint8_t>& v, uint32_t x) {
  Le16(v, x & 0xFFFF);
  Le16(v, x >> 16);
}

// A short tone as 16-bit mono PCM.
bool Tone(const std::string& path, double freq, double seconds) {
  const uint32_t rate = 22050;
  const uint32_t n = uint32_t(rate * seconds);
  std::vector<uint8_t> v;
  const char* riff = "RIFF";
  v.insert(v.end(), riff, riff + 4);
  Le32(v, 36 + n * 2);
  const char* wavefmt = "WAVEfmt ";
  v.insert(v.end(), wavefmt, wavefmt + 8);
  Le32(v, 16);
  Le16(v, 1);
  Le16(v, 1);
  Le32(v, rate);
  Le32(v, rate * 2);
  Le16(v, 2);
  Le16(v, 16);
  const char* data = "data";
  v.insert(v.end(), data, data + 4);
  Le32(v, n * 2);
  for (uint32_t i = 0; i < n; ++i) {
    const double env = std::min(1.0, (n - i) / (rate * 0.05));
    const int16_t s = int16_t(std::sin(2 * M_PI * freq * i / rate) * 9000 * env);
    Le16(v, uint16_t(s));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(v.data(), 1, v.size(), f) == v.size();
  std::fclose(f);
  return ok;
}

// Encodes `seconds` of 44100 Hz stereo from sample(frame, channel) in -1..1
// as Ogg Vorbis.
template <typename Sample>
bool WriteOgg(const std::string& path, double seconds, Sample sample) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, 44100, 0.1f) != 0) {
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
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page og;
  bool ok = true;
  const auto writePage = [&] {
    ok = ok && std::fwrite(og.header, 1, og.header_len, f) == size_t(og.header_len) &&
         std::fwrite(og.body, 1, og.body_len, f) == size_t(og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) writePage();
  const long total = long(seconds * 44100);
  long done = 0;
  bool eos = false;
  while (!eos) {
    const long n = std::min(1024L, total - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (long i = 0; i < n; ++i) {
        buf[0][i] = float(sample(done + i, 0));
        buf[1][i] = float(sample(done + i, 1));
      }
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    } else {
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
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return std::fclose(f) == 0 && ok;
}

// A short loop of soft arpeggiated notes, slightly apart on the two sides.
double Arpeggio(long frame, int channel) {
  static const double notes[8] = {261.63, 329.63, 392.0, 523.25, 392.0, 329.63, 293.66, 349.23};
  const long noteLen = 44100 / 2;
  const long k = frame / noteLen;
  const double t = double(frame % noteLen) / 44100;
  const double env = std::exp(-t * 4) * std::min(1.0, t * 200);
  const double freq = notes[k % 8] * (channel ? 1.003 : 1.0);
  return 0.25 * env * std::sin(2 * M_PI * freq * t);
}

// The choice panel: a translucent band behind the choice lines.
bool SelectPanel(const std::string& dir) {
  const int w = 800, h = 600;
  std::vector<Rgba> px(size_t(w) * h, Rgba{0, 0, 0, 0});
  for (int y = 80; y < 420; ++y)
    for (int x = 0; x < w; ++x) {
      const double edge = std::min({double(y - 80), double(419 - y), 24.0}) / 24.0;
      Put(px, w, x, y, Rgba{10, 20, uint8_t(50 + y / 8), uint8_t(170 * edge)});
    }
  return WritePng(dir + "/emotion/select_panel.png", w, h, px);
}

// Region of a map pixel: 1 the hill, 2 the lake, 3 the forest, 0 none.
uint8_t MapRegion(int x, int y) {
  if (std::hypot((x - 190) / 110.0, (y - 300) / 150.0) < 1) return 1;
  if (std::hypot((x - 420) / 90.0, (y - 320) / 70.0) < 1) return 2;
  if (x >= 560 && x < 740 && y >= 140 && y < 460) return 3;
  return 0;
}

// The map picture in its normal and its highlighted look, and the 8-bit
// region map whose palette indices are the region numbers.
bool MapPictures(const std::string& dir) {
  const int w = 800, h = 600;
  const Rgba base[4] = {{110, 150, 90, 255}, {150, 120, 70, 255}, {60, 110, 170, 255},
                        {40, 100, 50, 255}};
  std::vector<Rgba> normal(size_t(w) * h), lit(size_t(w) * h);
  std::vector<uint8_t> bmp;
  const int stride = (w + 3) / 4 * 4;
  const uint32_t offset = 14 + 40 + 256 * 4, image = uint32_t(stride * h);
  bmp.push_back('B');
  bmp.push_back('M');
  Le32(bmp, offset + image);
  Le32(bmp, 0);
  Le32(bmp, offset);
  Le32(bmp, 40);
  Le32(bmp, w);
  Le32(bmp, h);
  Le16(bmp, 1);
  Le16(bmp, 8);
  Le32(bmp, 0);
  Le32(bmp, image);
  Le32(bmp, 2835);
  Le32(bmp, 2835);
  Le32(bmp, 256);
  Le32(bmp, 0);
  for (int i = 0; i < 256; ++i) {
    const Rgba c = base[i < 4 ? i : 0];
    bmp.insert(bmp.end(), {c.b, c.g, c.r, 0});
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = MapRegion(x, y);
      const double shade = 0.85 + 0.15 * std::sin(x / 23.0) * std::cos(y / 31.0);
      const Rgba c = base[r];
      Put(normal, w, x, y,
          Rgba{uint8_t(c.r * shade), uint8_t(c.g * shade), uint8_t(c.b * shade), 255});
      Put(lit, w, x, y,
          r ? Rgba{uint8_t(std::min(255.0, c.r * 1.5 + 40)), uint8_t(std::min(255.0, c.g * 1.5 + 40)),
                   uint8_t(std::min(255.0, c.b * 1.3 + 40)), 255}
            : normal[size_t(y) * w + x]);
    }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) bmp.push_back(MapRegion(x, y));
    bmp.insert(bmp.end(), size_t(stride - w), 0);
  }
  FILE* f = std::fopen((dir + "/emotion/region_map.bmp").c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
  std::fclose(f);
  return ok && WritePng(dir + "/emotion/map_base.png", w, h, normal) &&
         WritePng(dir + "/emotion/map_lit.png", w, h, lit);
}

// A 24-bit BMP file, bottom row first; colour(x, y) gives each pixel.
template <class Colour>
bool WriteBmp24(const std::string& path, int w, int h, Colour colour) {
  const uint32_t stride = uint32_t(w * 3 + 3) & ~3u, image = stride * uint32_t(h);
  std::vector<uint8_t> bmp = {'B', 'M'};
  Le32(bmp, 54 + image);
  Le32(bmp, 0);
  Le32(bmp, 54);
  Le32(bmp, 40);
  Le32(bmp, uint32_t(w));
  Le32(bmp, uint32_t(h));
  Le16(bmp, 1);
  Le16(bmp, 24);
  for (uint32_t v : {0u, image, 2835u, 2835u, 0u, 0u}) Le32(bmp, v);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const Rgba c = colour(x, y);
      bmp.insert(bmp.end(), {c.b, c.g, c.r});
    }
    bmp.insert(bmp.end(), stride - uint32_t(w) * 3, 0);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
  return std::fclose(f) == 0 && ok;
}

// The card composer's pictures: the slot frame (keyed on its top-left
// colour), the empty and the three filled slots, the gauge trough and its
// keyed bars, the detail panel's and the window's backgrounds.
bool CardPictures(const std::string& dir) {
  const std::string sys = dir + "/system/";
  const Rgba key{255, 0, 255, 255};
  // The composer keys on the top-left pixel: the frame's corners are cut
  // so that pixel is the key colour of the inside.
  auto frame = [&](int x, int y) {
    const int d = std::min({x, y, 47 - x, 47 - y});
    const int corner = std::min({x + y, 47 - x + y, x + 47 - y, 94 - x - y});
    return d < 3 && corner >= 3 ? Rgba{255, 96, 32, 255} : key;
  };
  auto card = [](Rgba face) {
    return [face](int x, int y) {
      const int d = std::min({x, y, 47 - x, 47 - y});
      if (d < 5) return Rgba{255, 250, 244, 255};
      if (d < 7) return Rgba{90, 70, 50, 255};
      const int shade = (x + y) % 12 < 6 ? 0 : 18;
      return Rgba{uint8_t(face.r - shade), uint8_t(face.g - shade), uint8_t(face.b - shade), 255};
    };
  };
  auto empty = [](int x, int y) {
    const int d = std::min({x, y, 47 - x, 47 - y});
    if (d < 5) return Rgba{255, 250, 244, 255};
    if (d < 6 && (x + y) % 4 < 2) return Rgba{150, 150, 150, 255};
    return Rgba{236, 232, 226, 255};
  };
  auto trough = [](int x, int y) {
    const int row = y % 24;
    if (x >= 80 && x <= 281 && row >= 5 && row <= 18) return Rgba{60, 52, 48, 255};
    if (x >= 8 && x <= 70 && row >= 7 && row <= 16)  // the bar's tab
      return y < 24 ? Rgba{220, 120, 110, 255} : Rgba{110, 140, 220, 255};
    return Rgba{255, 250, 244, 255};
  };
  auto bars = [](int x, int y) {
    const int row = y % 24;
    if (x < 80 || x > 280 || row < 6 || row > 17) return Rgba{0, 0, 0, 255};
    const uint8_t t = uint8_t(80 + (x - 80) * 175 / 200);
    return y < 24 ? Rgba{255, uint8_t(255 - t), 64, 255} : Rgba{64, uint8_t(255 - t / 2), 255, 255};
  };
  auto panel = [](int x, int y) {
    return Rgba{uint8_t(250 - y / 20), uint8_t(246 - y / 16), uint8_t(232 - x / 40), 255};
  };
  auto window = [](int x, int y) {
    const bool stripe = ((x + y) / 8) % 2 == 0;
    return Rgba{uint8_t(stripe ? 252 : 246), uint8_t(stripe ? 244 : 238),
                uint8_t(stripe ? 232 : 226), 255};
  };
  return WriteBmp24(sys + "Card0.bmp", 48, 48, frame) &&
         WriteBmp24(sys + "Card1.bmp", 48, 48, empty) &&
         WriteBmp24(sys + "Card2.bmp", 48, 48, card({232, 184, 64, 255})) &&
         WriteBmp24(sys + "Card3.bmp", 48, 48, card({96, 160, 224, 255})) &&
         WriteBmp24(sys + "Card4.bmp", 48, 48, card({104, 192, 120, 255})) &&
         WriteBmp24(sys + "gauge0.bmp", 312, 48, trough) &&
         WriteBmp24(sys + "gauge1.bmp", 312, 48, bars) &&
         WriteBmp24(sys + "CardBG.bmp", 426, 200, panel) &&
         WriteBmp24(sys + "CardWinBG.bmp", 640, 480, window);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets INSTALL_FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = IconSheet(dir) && SelectBar(dir) && TitlePicture(dir) && Backgrounds(dir) &&
            Figure(dir) && RulePicture(dir) && MessageWindow(dir) && SelectPanel(dir) &&
            MapPictures(dir) && CardPictures(dir);
  const double freqs[6] = {330, 660, 520, 440, 880, 590};
  for (int i = 0; i < 6; ++i)
    ok = ok && Tone(dir + "/system/0" + std::to_string(i) + ".wav", freqs[i], 0.12);
  // The music tracks' resting file, and the demo's music.
  ok = ok && WriteOgg(dir + "/system/nil.ogg", 0.5, [](long, int) { return 0.0; });
  ok = ok && WriteOgg(dir + "/emotion/music.ogg", 4.0, Arpeggio);
  if (!ok) {
    std::fprintf(stderr, "make_assets: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
