// Pixel routines, image and text loaders, data file lookup.
#include "graphics/pemlib2002.h"
#include "support/bmp_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- helpers --------------------------------------------------------------

// A picture whose pixel (x, y) is (x, y, seed) so its origin can be told.
TBitmap CoordPicture(int w, int h, uint8_t seed) {
  // The coordinates are cut to a byte, so columns 0 and 256 hold the same blue value in a picture
  // wider than 256 pixels. The seed in the third byte tells these pixels from a plain fill.
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.Row(y) + x * 3;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = seed;
    }
  return b;
}

// Fills the whole stride of each row, any padding included, so that two pictures made this way
// also compare equal in SamePixels. A bitmap without a pixel buffer is returned as it is.
TBitmap Filled(int w, int h, uint8_t v, TPixelFormat pf = pf24bit) {
  TBitmap b(w, h, pf);
  if (b.Bits()) std::memset(b.Bits(), v, b.Stride() * size_t(h));
  return b;
}

// b + floor((a - b) * m / 256), computed without shifts.
int RefBlend(int a, int b, int m) {
  // The division must round down, not towards zero. With a = 0, b = 255, m = 1 the quotient is
  // -255 / 256, which floors to -1 and gives 254; an integer division would give 0 and leave 255.
  return b + int(std::floor(double((a - b) * m) / 256.0));
}

// Size and format are compared first because the byte count for the comparison comes from `a`
// alone. Whole strides are compared, so padding bytes count too if the rows have any.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
    return false;
  return std::memcmp(a.Bits(), b.Bits(), a.Stride() * size_t(a.Height())) == 0;
}

// A directory that lives as long as the object and is named after the process id, so test
// processes running side by side do not meet. Two objects alive in one process would share the
// directory, and the first one destroyed would delete it for both.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() / ("pemlib_test_" + std::to_string(getpid()));
    // A process that ended early may have left a directory under the same id; its files would make
    // lookups succeed that should fail.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string Write(const std::string& name, const std::string& data) const {
    // The stream is a temporary, destroyed at the end of this statement, so the data is flushed
    // and closed before the path is returned to a loader. Binary mode keeps bytes such as 0D 0A
    // unchanged, and an older file of the same name is replaced.
    std::ofstream(File(name), std::ios::binary) << data;
    return File(name);
  }

 private:
  fs::path path_;
};

// XOR with the same key undoes itself, so one function serves for scrambling and for the expected
// text. Key 0 changes nothing.
std::string Xored(std::string s, uint8_t key) {
  for (char& c : s) c = char(uint8_t(c) ^ key);
  return s;
}

// ---- image writers for the fixtures ------------------------------------

struct PngSpec {
  const char* name;
  int colourType;
  int depth;
  // Adds a transparency chunk: one alpha per entry for palette pictures, value 0 transparent for
  // plain grey ones. MakePng ignores the flag for the other types, yet the loading test expects a
  // mask whenever it is set, so a table row must not combine it with RGB.
  bool trns;
  bool interlace;
};

// libpng hands the file over in pieces and calls this for each one; the io pointer is the string
// given to png_set_write_fn, which grows piece by piece.
void PngWriteFn(png_structp png, png_bytep data, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
// An empty function is passed rather than null, because libpng would then use its default flush,
// which treats the io pointer as a FILE, and here it is a string.
void PngFlushFn(png_structp) {}

// Pixel (x, y) of the test image: RGBA.
void TestColour(int x, int y, int& r, int& g, int& b, int& a) {
  // Every channel has its own factors, so swapped channels or swapped axes show up in a
  // comparison. Pixel (1, 0) is r 37, g 5, b 53, a 29.
  r = (x * 37 + y * 11) & 255;
  g = (x * 5 + y * 71) & 255;
  b = (x * 13 + y * 3 + 40) & 255;
  a = (x * 29 + y * 17) & 255;
}

// Writes a w x h PNG of the given type. Expected BGR and alpha go to
// `bgr` / `alpha` (alpha 255 where the file carries none).
std::string MakePng(const PngSpec& s, int w, int h, std::vector<uint8_t>& bgr, std::vector<uint8_t>& alpha) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports an error by jumping back to this point. The
  // caller then gets an empty string, which the loading test refuses before it uses the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWriteFn, PngFlushFn);
  png_set_IHDR(png, info, w, h, s.depth, s.colourType,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const int ct = s.colourType;
  // Largest sample value of the depth: 1 for one bit, 15 for four, 255 for eight, 65535 for
  // sixteen.
  const int maxv = (1 << s.depth) - 1;
  png_color palette[16];
  png_byte trnsTable[16];
  if (ct == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 16; ++i) {
      // Entry 3, for example, is red 48, green 207, blue 21 with alpha 51. The alphas run in steps
      // of 17 from 0 for entry 0 to 255 for entry 15, so both ends of the range occur.
      palette[i] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 7)};
      trnsTable[i] = png_byte(i * 17);
    }
    png_set_PLTE(png, info, palette, 16);
    if (s.trns) png_set_tRNS(png, info, trnsTable, 16, nullptr);
  }
  png_color_16 trnsColour{};
  if (s.trns && ct == PNG_COLOR_TYPE_GRAY) {
    trnsColour.gray = 0;  // value 0 is transparent
    png_set_tRNS(png, info, nullptr, 0, &trnsColour);
  }
  png_write_info(png, info);
  // PNG stores 16-bit samples high byte first; the swap makes libpng turn the rows round while
  // writing. It has no meaning for the smaller depths.
  if (s.depth == 16) png_set_swap(png);  // rows below are little-endian 16-bit
  // Gives 7 for an interlaced picture and 1 otherwise. It has to be called before the first row is
  // written, as it also makes libpng pick each pass's pixels out of full rows.
  int passes = png_set_interlace_handling(png);
  const int bytesPerSample = s.depth == 16 ? 2 : 1;
  const int channels = ct == PNG_COLOR_TYPE_RGB ? 3 : ct == PNG_COLOR_TYPE_RGBA ? 4
                     : ct == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Rows have room for at least one byte per sample, so depths below 8 fill only the front of a
  // row. They start at zero, which leaves the unused bits of a last, partly filled byte at 0.
  std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(size_t(w) * channels * bytesPerSample + 8));
  bgr.assign(size_t(w) * h * 3, 0);
  // Opaque unless a branch below stores another alpha, as the RGB pictures and those without a
  // transparency chunk need.
  alpha.assign(size_t(w) * h, 255);
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t>& row = rows[y];
    for (int x = 0; x < w; ++x) {
      int r, g, b, a;
      TestColour(x, y, r, g, b, a);
      uint8_t* e = &bgr[(size_t(y) * w + x) * 3];
      uint8_t* ea = &alpha[size_t(y) * w + x];
      auto put = [&](int ch, int v8) {  // v8: 0..255 sample
        if (bytesPerSample == 2) {
          // Multiplying by 257 repeats the byte in both halves: 0x12 becomes 0x1212. Taking the
          // upper byte of the sample therefore gives back exactly the 8-bit value stored as
          // expected.
          int v16 = v8 * 257;
          row[(x * channels + ch) * 2] = uint8_t(v16 & 255);
          row[(x * channels + ch) * 2 + 1] = uint8_t(v16 >> 8);
        } else {
          row[x * channels + ch] = uint8_t(v8);
        }
      };
      if (ct == PNG_COLOR_TYPE_PALETTE) {
        // Stays within the 16 palette entries for every pixel. The factor 3 for y shifts the
        // pattern from row to row, so rows in the wrong order are noticed.
        int idx = (x + y * 3) % 16;
        if (s.depth < 8) {
          int perByte = 8 / s.depth;
          idx &= maxv;
          // The leftmost pixel sits in the highest bits of its byte. At depth 4, x = 0 is shifted
          // by 4 and x = 1 by 0, so indexes 1 and 2 pack to 0x12.
          int shift = 8 - s.depth * (x % perByte + 1);
          if (x % perByte == 0) row[x / perByte] = 0;
          row[x / perByte] |= uint8_t(idx << shift);
        } else {
          row[x] = uint8_t(idx);
        }
        // A palette entry is stored red first in the file, whereas the expected pixels are in the
        // bitmap's order of blue, green, red.
        e[0] = palette[idx].blue;
        e[1] = palette[idx].green;
        e[2] = palette[idx].red;
        if (s.trns) *ea = trnsTable[idx];
      } else if (ct == PNG_COLOR_TYPE_GRAY || ct == PNG_COLOR_TYPE_GRAY_ALPHA) {
        int v = (x * 3 + y * 7) & maxv;
        if (s.depth < 8) {
          int perByte = 8 / s.depth;
          int shift = 8 - s.depth * (x % perByte + 1);
          if (x % perByte == 0) row[x / perByte] = 0;
          row[x / perByte] |= uint8_t(v << shift);
          // Widens the packed value to the full byte range: at depth 4 the value 5 becomes 5 * 255
          // / 15 = 85, at depth 1 the value 1 becomes 255. The narrow value is already in the row
          // by now; only the expected colour uses the wide one.
          v = v * 255 / maxv;
        } else {
          // Only matters at depth 16, where the mask above lets more than a byte through, while
          // `put` takes samples from 0 to 255.
          v &= 255;
          put(0, v);
        }
        // With a transparency chunk the value 0 must come out transparent. In the 13x7 test
        // picture that is pixel (0, 0) alone, since x * 3 + y * 7 reaches at most 78 and never
        // wraps back to 0.
        e[0] = e[1] = e[2] = uint8_t(v);
        if (ct == PNG_COLOR_TYPE_GRAY_ALPHA) {
          put(1, a);
          *ea = uint8_t(a);
        } else if (s.trns) {
          *ea = v == 0 ? 0 : 255;
        }
      } else {
        put(0, r);
        put(1, g);
        put(2, b);
        e[0] = uint8_t(b);
        e[1] = uint8_t(g);
        e[2] = uint8_t(r);
        if (ct == PNG_COLOR_TYPE_RGBA) {
          put(3, a);
          *ea = uint8_t(a);
        }
      }
    }
  }
  // Each pass is given every row in full, so an interlaced picture goes through this loop seven
  // times with the same data.
  for (int p = 0; p < passes; ++p)
    for (int y = 0; y < h; ++y) png_write_row(png, rows[y].data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// For tests that need just some valid file: the expected pixels are dropped. The type has an alpha
// channel, so the loaders that want a mask accept it as well as the plain ones.
std::string SimplePng(int w, int h) {
  std::vector<uint8_t> bgr, alpha;
  return MakePng({"rgba", PNG_COLOR_TYPE_RGBA, 8, false, false}, w, h, bgr, alpha);
}

// Writes low byte first whatever the machine's own order, as BMP fields need. The string must
// already reach past at + 1, because indexing does not extend it.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 255);
  s[at + 1] = char(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 255);
}

// BMP with a 40-byte header; bpp 8 (palette index = (x + y) % 7) or 24.
std::string MakeBmp(int w, int h, int bpp, bool topDown = false) {
  // Rows are rounded up to whole 32-bit words. Five pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes of which the last is padding.
  const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  const size_t pal = bpp == 8 ? 256 * 4 : 0;
  // The pixels follow the 14-byte file header, the 40-byte info header and the palette: offset 54
  // for 24 bits, 54 + 1024 = 1078 for 8 bits.
  const size_t off = 14 + 40 + pal;
  std::string s(off + stride * h, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 2, uint32_t(s.size()));
  Put32(s, 10, uint32_t(off));
  Put32(s, 14, 40);
  Put32(s, 18, uint32_t(w));
  // A negative height marks a file that stores its top row first. The compression field at 30 is
  // left at zero, meaning plain pixels.
  Put32(s, 22, uint32_t(topDown ? -h : h));
  Put16(s, 26, 1);
  Put16(s, 28, uint16_t(bpp));
  // Palette entries are blue, green, red and an unused zero byte. Entry 6 is 6, 12, 249, which is
  // the colour the format test looks up.
  for (int i = 0; i < (bpp == 8 ? 256 : 0); ++i) {
    s[54 + i * 4] = char(i);
    s[54 + i * 4 + 1] = char(i * 2);
    s[54 + i * 4 + 2] = char(255 - i);
  }
  for (int y = 0; y < h; ++y) {
    // In the usual order the bottom row comes first: of three rows, row 0 is stored as the last
    // one. Both orders describe the same picture, which the row order test relies on.
    size_t row = off + stride * size_t(topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      if (bpp == 8) {
        s[row + x] = char((x + y) % 7);
      } else {
        s[row + x * 3] = char(x);
        s[row + x * 3 + 1] = char(y);
        s[row + x * 3 + 2] = char(x ^ y);
      }
    }
  }
  return s;
}

// ---- blend rule ---------------------------------------------------------

struct BlendCase {
  // The expected values are written out by hand, so they check RefBlend's rule independently. A
  // weight above 256 counts as 256: for 77, 33, 300 the bare formula would give 33 + 51 = 84, but
  // the table wants the target's 77.
  int a, b, m, expected;
};

// a: the byte the weight pulls towards; b: the other one.
const BlendCase kBlendCases[] = {
    {0, 255, 255, 0},    {255, 0, 255, 254},  {200, 100, 0, 100},  {10, 11, 1, 10},
    {11, 10, 1, 10},     {0, 1, 128, 0},      {1, 0, 128, 0},      {0, 255, 1, 254},
    {255, 0, 1, 0},      {100, 200, 128, 150}, {0, 255, 256, 0},   {77, 33, 256, 77},
    {77, 33, 300, 77},   {0, 3, 255, 0},      {254, 255, 255, 254},
};

// Each of the four blending routines on a 4x3 picture, with the a, b and m
// of the case in every pixel; returns the byte written at (1, 1).
using BlendRunner = std::function<int(int a, int b, int m)>;

struct NamedRunner {
  const char* name;
  BlendRunner run;
  bool weightOnly;  // weight is 16-bit; masks hold at most 255
};

std::vector<NamedRunner> Runners() {
  return {
      {"Blend24", [](int a, int b, int m) {
         // The output starts at 9, a value that no row of kBlendCases expects, so a routine that
         // writes nothing cannot pass by accident.
         TBitmap dst = Filled(4, 3, 9), target = Filled(4, 3, uint8_t(a)), src = Filled(4, 3, uint8_t(b));
         Blend24(0, 0, dst, target, src, uint16_t(m));
         // Byte 3 of row 1 is the blue byte of pixel (1, 1).
         return int(dst.Row(1)[3]);
       }, true},
      {"DrawMasked24", [](int a, int b, int m) {
         // This routine blends into its destination, so the destination itself supplies `a` and
         // there is no separate background.
         TBitmap dst = Filled(4, 3, uint8_t(a)), img = Filled(4, 3, uint8_t(b));
         TBitmap mask = Filled(4, 3, uint8_t(m), pf8bit);
         DrawMasked24(0, 0, dst, img, mask);
         return int(dst.Row(1)[3]);
       }, false},
      {"ComposeMasked24", [](int a, int b, int m) {
         TBitmap dst = Filled(4, 3, 9), bg = Filled(4, 3, uint8_t(a)), img = Filled(4, 3, uint8_t(b));
         TBitmap mask = Filled(4, 3, uint8_t(m), pf8bit);
         ComposeMasked24(0, 0, dst, bg, img, mask);
         return int(dst.Row(1)[3]);
       }, false},
      {"BlendMasked24", [](int a, int b, int m) {
         TBitmap dst = Filled(4, 3, 9), bg = Filled(4, 3, uint8_t(a)), img = Filled(4, 3, uint8_t(b));
         TBitmap mask = Filled(4, 3, uint8_t(m), pf8bit);
         // The right and bottom edges of the rectangle belong to it, so 3 and 2 cover the whole
         // 4x3 picture.
         BlendMasked24(0, 0, TRect{0, 0, 3, 2}, dst, bg, img, mask);
         return int(dst.Row(1)[3]);
       }, false},
  };
}

TEST(PemlibBlend, CaseTable) {
  for (const NamedRunner& r : Runners()) {
    for (const BlendCase& c : kBlendCases) {
      // A mask byte cannot hold these weights: 256 would wrap to 0 and 300 to 44, and the case
      // would test something else.
      if (c.m > 255 && !r.weightOnly) continue;
      if (c.m == 0 && r.weightOnly) continue;  // weight 0 writes nothing (own test)
      EXPECT_EQ(r.run(c.a, c.b, c.m), c.expected)
          << r.name << " a=" << c.a << " b=" << c.b << " m=" << c.m;
    }
  }
}

// Every (a, b) pair for a set of weights, across a row long enough for the
// vector loops and with an odd width for their tails.
TEST(PemlibBlend, AllBytePairsMatchTheRule) {
  // Columns 0 to 255 run the target through all byte values in every channel and the 256 rows do
  // the same for the source, which yields every pair. The extra column makes a row 771 bytes long,
  // no multiple of a vector's width.
  const int w = 257, h = 256;
  TBitmap target(w, h), source(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        // Adding the channel number gives the three bytes of a pixel different targets, so a
        // routine that mixes up channels is caught.
        target.Row(y)[x * 3 + c] = uint8_t(x + c);
        source.Row(y)[x * 3 + c] = uint8_t(y);
      }
  for (int m : {1, 2, 127, 128, 129, 200, 255, 256}) {
    TBitmap dst = Filled(w, h, 0);
    Blend24(0, 0, dst, target, source, uint16_t(m));
    TBitmap mask = Filled(w, h, uint8_t(std::min(m, 255)), pf8bit);
    // DrawMasked24 overwrites its first layer, so it works on a copy and `target` stays intact for
    // the reference values below.
    TBitmap dst2 = target;
    DrawMasked24(0, 0, dst2, source, mask);
    // Limits the output when a routine is broken. The count is looked at between rows, so the row
    // with the fifth failure is still checked to its end. It starts afresh for every weight.
    int bad = 0;
    for (int y = 0; y < h && bad < 5; ++y)
      for (int i = 0; i < w * 3; ++i) {
        int a = target.Row(y)[i], b = source.Row(y)[i];
        if (dst.Row(y)[i] != RefBlend(a, b, m)) {
          ADD_FAILURE() << "Blend24 m=" << m << " a=" << a << " b=" << b << " got " << int(dst.Row(y)[i]);
          ++bad;
        }
        if (dst2.Row(y)[i] != RefBlend(a, b, std::min(m, 255))) {
          ADD_FAILURE() << "DrawMasked24 m=" << m << " a=" << a << " b=" << b;
          ++bad;
        }
      }
  }
}

TEST(PemlibBlend, MaskBytesArePerPixel) {
  // Different mask values next to each other, through the vector path.
  const int w = 40;
  TBitmap dst = Filled(w, 2, 200), img = Filled(w, 2, 100);
  TBitmap mask(w, 2, pf8bit);
  // The last column gets 39 * 6 = 234, so no mask value wraps. Column 0 shows the image's 100 and
  // column 39 gives 100 + 91 = 191, so a mask byte applied to the wrong pixel changes the result.
  for (int x = 0; x < w; ++x) mask.Row(0)[x] = mask.Row(1)[x] = uint8_t(x * 6);
  DrawMasked24(0, 0, dst, img, mask);
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.Row(1)[x * 3 + c], RefBlend(200, 100, x * 6)) << x;
}

// A crossfade between pictures that differ only in some rows: per row the
// output, target and source are either equal or not. The result must be
// the plain per-byte blend everywhere, and only rows whose output changes
// are reported as written.
TEST(PemlibBlend, RowsAlreadyHoldingTheBlendAreLeftAndNotMarked) {
  // Rows 0, 1, 6 and 7 hold 50 in all three pictures in every case, so each run also has rows that
  // must stay unmarked.
  struct Case {
    const char* what;
    int target, source, out;  // fill of rows 2..5; other rows all 50
    int lastByte;             // if >= 0, the last byte of row 3's target
    uint16_t m;
  };
  // The weight 1 case has different pictures but an unchanged output: 50 + floor(150 / 256) is 50
  // again. In the last case a single byte differs, and it becomes 50 + floor(-43 * 128 / 256) =
  // 28.
  const Case cases[] = {
      {"all equal", 50, 50, 50, -1, 128},
      {"pictures differ", 200, 50, 50, -1, 1},
      {"pictures differ, full weight", 200, 50, 50, -1, 256},
      {"pictures equal, output covered", 90, 90, 50, -1, 255},
      {"only the last byte differs", 50, 50, 50, 7, 128},
  };
  const int w = 41, h = 8;  // odd width: the vector loops' tails
  for (const Case& c : cases) {
    TBitmap target = Filled(w, h, 50), source = Filled(w, h, 50), dst = Filled(w, h, 50);
    for (int y = 2; y <= 5; ++y) {
      std::memset(target.Row(y), c.target, size_t(w) * 3);
      std::memset(source.Row(y), c.source, size_t(w) * 3);
      std::memset(dst.Row(y), c.out, size_t(w) * 3);
    }
    // Byte 122 is the very last of the row and lies in the vector loop's tail; a comparison that
    // stops short would take the row for equal.
    if (c.lastByte >= 0) target.Row(3)[w * 3 - 1] = uint8_t(c.lastByte);
    const TBitmap before = dst;
    // Tracking starts after the rows have been filled and is cleared at once, so the marks read
    // below come from Blend24 and not from the preparation.
    dst.TrackDamage();
    dst.ClearDamage();
    Blend24(0, 0, dst, target, source, c.m);
    for (int y = 0; y < h; ++y) {
      bool changed = false;
      for (int i = 0; i < w * 3; ++i) {
        const int want = RefBlend(target.Row(y)[i], source.Row(y)[i], c.m);
        // The const view keeps this a plain read while damage is being tracked.
        ASSERT_EQ(static_cast<const TBitmap&>(dst).Row(y)[i], want) << c.what << " row " << y;
        changed |= before.Row(y)[i] != want;
      }
      const TBitmap::TDamage& d = *dst.Damage();
      // A row's damage is a span of columns; a left end beyond the right end means that nothing
      // was marked.
      const bool marked = d.Left[size_t(y)] <= d.Right[size_t(y)];
      if (changed) {
        EXPECT_TRUE(marked) << c.what << " row " << y;
      }
      // Only rows equal in all three pictures have to stay unmarked. A row whose pictures differ
      // but whose result happens to equal the old output, as in the weight 1 case, may be marked
      // or not.
      const bool inputsEqual = std::memcmp(target.Row(y), source.Row(y), size_t(w) * 3) == 0 &&
                               std::memcmp(before.Row(y), source.Row(y), size_t(w) * 3) == 0;
      if (inputsEqual) {
        EXPECT_FALSE(marked) << c.what << " row " << y;
      }
    }
  }
}

// The output may be the source itself (a picture faded over in place).
TEST(PemlibBlend, InPlaceBlendSkippingEqualRowsMatchesTheRule) {
  const int w = 33, h = 6;
  TBitmap target = Filled(w, h, 10), frame = Filled(w, h, 10);
  // The two changed rows blend in opposite directions. Row 1 rises from 10 to 10 + 69 = 79, row 4
  // falls from 99 to 99 - 27 = 72, and the other rows are equal and can be skipped.
  std::memset(target.Row(1), 240, size_t(w) * 3);
  std::memset(frame.Row(4), 99, size_t(w) * 3);
  // The blend overwrites its own source, so the reference values need the source as it was before.
  const TBitmap before = frame;
  Blend24(0, 0, frame, target, frame, 77);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * 3; ++i)
      ASSERT_EQ(static_cast<const TBitmap&>(frame).Row(y)[i],
                RefBlend(target.Row(y)[i], before.Row(y)[i], 77))
          << y;
}

TEST(PemlibBlend, WeightZeroWritesNothing) {
  TBitmap dst = Filled(10, 10, 7), target = Filled(10, 10, 200), src = Filled(10, 10, 100);
  // By the plain rule weight 0 would write the source's 100. The routine leaves the output alone
  // instead, so the 7 must survive.
  Blend24(0, 0, dst, target, src, 0);
  EXPECT_TRUE(SamePixels(dst, Filled(10, 10, 7)));
}

TEST(PemlibBlend, MaskFullKeepsDestinationOrOneBelow) {
  TBitmap dst = Filled(2, 2, 100);
  TBitmap img(2, 2);
  std::memset(img.Row(0), 150, 6);  // image byte greater: dst kept
  std::memset(img.Row(1), 50, 6);   // image byte smaller: dst - 1
  TBitmap mask = Filled(2, 2, 255, pf8bit);
  // Mask 255 is one short of full weight, and rounding down decides the outcome. For 150 it is 150
  // + floor(-49.8) = 100, for 50 it is 50 + floor(49.8) = 99.
  DrawMasked24(0, 0, dst, img, mask);
  EXPECT_EQ(dst.Row(0)[0], 100);
  EXPECT_EQ(dst.Row(1)[0], 99);
}

// ---- clipping -----------------------------------------------------------

struct ClipCase {
  const char* what;
  // Where the top-left of the source part goes in the destination. Cutting at the destination's
  // left or top edge moves the source start along: at -10, -10 the first pixel drawn is source
  // (10, 10).
  int x, y;
  bool useRect;
  // Inclusive on all sides and first cut to the source. What is left still starts at x, y: columns
  // -3 to 4 drawn at x = 3 become source columns 0 to 4 in destination columns 3 to 7, with no gap
  // for the missing three.
  TRect rect;
  // An area that is only one column wide or one row high after clipping is not drawn at all. A
  // 20-pixel picture at x = 39 of 40 therefore leaves the destination unchanged, while at x = 38
  // it draws two columns.
  bool drawn;
  TRect area;  // destination area written (inclusive)
  int sx, sy;  // source pixel of area's top-left
};

// 20x20 source into a 40x30 destination.
const ClipCase kClipCases[] = {
    {"inside", 5, 4, false, {}, true, {5, 4, 24, 23}, 0, 0},
    {"negative position", -10, -10, false, {}, true, {0, 0, 9, 9}, 10, 10},
    {"last column", 39, 0, false, {}, false, {}, 0, 0},
    {"last row", 0, 29, false, {}, false, {}, 0, 0},
    {"two last columns", 38, 0, false, {}, true, {38, 0, 39, 19}, 0, 0},
    {"only first column left", -19, 0, false, {}, false, {}, 0, 0},
    {"two first columns left", -18, -18, false, {}, true, {0, 0, 1, 1}, 18, 18},
    {"beyond right", 40, 0, false, {}, false, {}, 0, 0},
    {"beyond bottom", 0, 30, false, {}, false, {}, 0, 0},
    {"far away", -100000, 2000000000, false, {}, false, {}, 0, 0},
    {"rect one column", 0, 0, true, {5, 0, 5, 19}, false, {}, 0, 0},
    {"rect two columns", 0, 0, true, {5, 0, 6, 19}, true, {0, 0, 1, 19}, 5, 0},
    {"rect one row", 0, 0, true, {0, 7, 19, 7}, false, {}, 0, 0},
    {"rect inverted", 0, 0, true, {9, 0, 2, 19}, false, {}, 0, 0},
    {"rect cut left", 3, 0, true, {-3, 0, 4, 19}, true, {3, 0, 7, 19}, 0, 0},
    {"rect cut top", 0, 2, true, {0, -5, 19, 3}, true, {0, 2, 19, 5}, 0, 0},
    {"rect cut right", 0, 0, true, {15, 0, 25, 19}, true, {0, 0, 4, 19}, 15, 0},
    {"rect cut bottom", 0, 0, true, {0, 17, 19, 30}, true, {0, 0, 19, 2}, 0, 17},
    {"rect outside source", 0, 0, true, {20, 0, 30, 19}, false, {}, 0, 0},
    {"rect part at negative pos", -2, -1, true, {4, 4, 9, 8}, true, {0, 0, 3, 3}, 6, 5},
};

// The routines, each set up so that a drawn pixel is recognisable: copies
// write the source, blends use mask 0 / weight 256 to write the image or
// the target.
enum class Kind { Copy, Keyed, Draw, DrawMasked, Compose, BlendMasked, Blend };

// Runs one routine on one case and then checks the whole destination, so stray writes outside the
// area are found as well. It returns nothing because the ASSERT macros need a void function.
void RunClip(Kind k, const ClipCase& c) {
  SCOPED_TRACE(c.what);
  const TBitmap src = CoordPicture(20, 20, 77);
  const TBitmap mask0 = Filled(20, 20, 0, pf8bit);
  // Destination 3, background 5 and source seed 77 all differ, so a wrong pixel shows which layer
  // it came from.
  TBitmap dst = Filled(40, 30, 3);
  const TBitmap bg = Filled(40, 30, 5);
  const TRect whole{0, 0, 19, 19};
  const TRect& r = c.useRect ? c.rect : whole;
  switch (k) {
    case Kind::Copy: CopyRect24(c.x, c.y, r, dst, src); break;
    case Kind::Keyed: CopyRectKeyed24(c.x, c.y, r, dst, src); break;
    // Routines that take no rectangle skip the cases that need one; their remaining cases draw the
    // whole source.
    case Kind::Draw: if (c.useRect) return; DrawBitmap24(c.x, c.y, dst, src); break;
    case Kind::DrawMasked: if (c.useRect) return; DrawMasked24(c.x, c.y, dst, src, mask0); break;
    case Kind::Compose: if (c.useRect) return; ComposeMasked24(c.x, c.y, dst, bg, src, mask0); break;
    case Kind::BlendMasked: BlendMasked24(c.x, c.y, r, dst, bg, src, mask0); break;
    case Kind::Blend: {
      if (c.useRect) return;
      // weight 256 gives the target; the source only places the area.
      TBitmap target = Filled(40, 30, 9);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) target.Row(y)[x * 3] = uint8_t(x), target.Row(y)[x * 3 + 1] = uint8_t(y);
      // At full weight the output takes the target's pixel at the same place, not a pixel shifted
      // by the drawing position. Hence the expected values are destination coordinates, and this
      // branch has its own check.
      Blend24(c.x, c.y, dst, target, src, 256);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          bool in = c.drawn && x >= c.area.Left && x <= c.area.Right && y >= c.area.Top && y <= c.area.Bottom;
          const uint8_t* p = dst.Row(y) + x * 3;
          if (in) ASSERT_TRUE(p[0] == x && p[1] == y && p[2] == 9) << x << "," << y;
          else ASSERT_TRUE(p[0] == 3 && p[1] == 3 && p[2] == 3) << x << "," << y;
        }
      return;
    }
  }
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      bool in = c.drawn && x >= c.area.Left && x <= c.area.Right && y >= c.area.Top && y <= c.area.Bottom;
      const uint8_t* p = dst.Row(y) + x * 3;
      bool keyPixel = false;
      if (in) {
        // Maps a destination pixel back to its source pixel. In the last case destination (0, 0)
        // comes from source (6, 5), because two columns and one row of the rectangle fall outside.
        int sx = x - c.area.Left + c.sx, sy = y - c.area.Top + c.sy;
        // The keyed copy takes its key from source pixel (0, 0). All pixels of this 20x20 picture
        // differ, so that one alone is skipped, and it then has to pass the check for untouched
        // pixels below.
        keyPixel = k == Kind::Keyed && sx == 0 && sy == 0;
        if (!keyPixel) {
          ASSERT_TRUE(p[0] == sx && p[1] == sy && p[2] == 77) << x << "," << y << " got " << int(p[0]) << "," << int(p[1]);
          continue;
        }
      }
      uint8_t untouched = 3;
      ASSERT_TRUE(p[0] == untouched && p[1] == untouched && p[2] == untouched) << x << "," << y;
    }
}

TEST(PemlibClip, EveryRoutineEveryEdge) {
  for (Kind k : {Kind::Copy, Kind::Keyed, Kind::Draw, Kind::DrawMasked, Kind::Compose, Kind::BlendMasked,
                 Kind::Blend}) {
    SCOPED_TRACE(int(k));
    for (const ClipCase& c : kClipCases) RunClip(k, c);
  }
}

TEST(PemlibClip, FullScreenEdgeCases) {
  TBitmap dst = Filled(800, 600, 1);
  TBitmap src = CoordPicture(20, 20, 2);
  DrawBitmap24(-10, -10, dst, src);
  // Destination (0, 0) shows source (10, 10), and (9, 9) the source's last pixel, (19, 19). Row 10
  // is the first one below the picture.
  EXPECT_EQ(dst.Row(0)[0], 10);
  EXPECT_EQ(dst.Row(9)[9 * 3 + 1], 19);
  EXPECT_EQ(dst.Row(10)[0], 1);
  TBitmap before = dst;
  // Each of these calls leaves a single column or row on the screen, which is not drawn.
  DrawBitmap24(799, 0, dst, src);
  DrawBitmap24(0, 599, dst, src);
  EXPECT_TRUE(SamePixels(dst, before));
}

// Gauge bars: srcRect columns 80..80+step; step 0 draws nothing, step v
// draws v + 1 columns.
TEST(PemlibClip, GaugeColumns) {
  TBitmap fill = CoordPicture(312, 48, 4);
  fill.Row(0)[0] = 250;  // key colour not used elsewhere
  for (int step : {0, 1, 5}) {
    TBitmap gauge = Filled(312, 48, 0);
    CopyRect24(80, 0, TRect{80, 0, 80 + step, 23}, gauge, fill);
    int cols = 0;
    // The gauge starts at zero, so a third byte of 4, the seed of the fill picture, marks a copied
    // column.
    for (int x = 0; x < 312; ++x) cols += gauge.Row(0)[x * 3 + 2] == 4;
    EXPECT_EQ(cols, step == 0 ? 0 : step + 1) << step;
  }
}

TEST(PemlibKeyed, SkipsPixelsEqualToSourceOrigin) {
  TBitmap src = Filled(30, 10, 50);
  uint8_t* k = src.Row(0);
  k[0] = 1, k[1] = 2, k[2] = 3;
  // Key-coloured pixel far from (0, 0), inside the rectangle.
  std::memcpy(src.Row(7) + 25 * 3, k, 3);
  // A pixel equal in two bytes only is copied.
  src.Row(7)[26 * 3] = 1, src.Row(7)[26 * 3 + 1] = 2;
  TBitmap dst = Filled(30, 10, 9);
  // Source (20, 5) lands at (0, 0), so source (25, 7) is found at (5, 2). The key comes from the
  // source's own corner even though the rectangle does not include it.
  CopyRectKeyed24(0, 0, TRect{20, 5, 29, 9}, dst, src);
  EXPECT_EQ(dst.Row(2)[5 * 3], 9);       // source (25, 7): skipped
  EXPECT_EQ(dst.Row(2)[6 * 3], 1);       // source (26, 7): copied
  EXPECT_EQ(dst.Row(2)[6 * 3 + 2], 50);
  EXPECT_EQ(dst.Row(0)[0], 50);

  // Every pixel equals the corner pixel here, so the whole picture counts as transparent.
  TBitmap plain = Filled(30, 10, 50);
  TBitmap dst2 = Filled(30, 10, 9);
  CopyRectKeyed24(0, 0, TRect{0, 0, 29, 9}, dst2, plain);
  EXPECT_TRUE(SamePixels(dst2, Filled(30, 10, 9)));

  TBitmap empty;  // no pixel to take the key from
  CopyRectKeyed24(0, 0, TRect{0, 0, 29, 9}, dst2, empty);
  EXPECT_TRUE(SamePixels(dst2, Filled(30, 10, 9)));
}

TEST(PemlibMask, GetMaskPixel) {
  // Pixel (1, 1) is never written but expected to be 0, so the test also relies on a new bitmap
  // starting out zeroed. Positions outside the mask read as 0 too.
  TBitmap m(5, 4, pf8bit);
  m.Row(3)[4] = 200;
  m.Row(0)[0] = 7;
  struct { int x, y, want; } cases[] = {{4, 3, 200}, {0, 0, 7}, {5, 0, 0}, {0, -1, 0},
                                        {-1, 0, 0}, {0, 4, 0}, {1, 1, 0}};
  for (auto c : cases) EXPECT_EQ(GetMaskPixel(m, c.x, c.y), c.want) << c.x << "," << c.y;
  EXPECT_EQ(GetMaskPixel(TBitmap(), 0, 0), 0);
}

// Layers and masks smaller than the picture: only the part all of them
// cover is drawn, nothing outside is read or written.
TEST(PemlibBounds, SmallerLayersAndMasks) {
  TBitmap img = Filled(20, 20, 100);
  TBitmap smallMask = Filled(10, 6, 0, pf8bit);
  TBitmap dst = Filled(40, 30, 3);
  // At (2, 2) the 10x6 mask reaches columns 2 to 11 and rows 2 to 7. The checks sit on both sides
  // of that border: mask 0 shows the image's 100 inside, the old 3 stays outside.
  DrawMasked24(2, 2, dst, img, smallMask);
  EXPECT_EQ(dst.Row(2)[2 * 3], 100);
  EXPECT_EQ(dst.Row(7)[11 * 3], 100);
  EXPECT_EQ(dst.Row(8)[2 * 3], 3);
  EXPECT_EQ(dst.Row(2)[12 * 3], 3);

  // ComposeMasked24: dst smaller than bg.
  TBitmap bg = Filled(40, 30, 5), smallDst = Filled(8, 8, 3), mask0 = Filled(20, 20, 0, pf8bit);
  ComposeMasked24(0, 0, smallDst, bg, img, mask0);
  EXPECT_EQ(smallDst.Row(7)[7 * 3], 100);

  // BlendMasked24: bg smaller than dst.
  TBitmap smallBg = Filled(6, 6, 5), dst2 = Filled(40, 30, 3), mask255 = Filled(20, 20, 255, pf8bit);
  // Only the 6x6 background limits the area here. Inside it the result is 100 + floor(-95 * 255 /
  // 256) = 5, which differs from the 3 that must remain in row 6.
  BlendMasked24(0, 0, TRect{0, 0, 19, 19}, dst2, smallBg, img, mask255);
  EXPECT_EQ(dst2.Row(5)[5 * 3], RefBlend(5, 100, 255));
  EXPECT_EQ(dst2.Row(6)[0], 3);

  // Blend24: dst and source smaller than target.
  TBitmap target = Filled(40, 30, 200), small = Filled(5, 5, 3), src = Filled(30, 30, 0);
  // The 5x5 output is the smallest of the three, and half weight between 200 and 0 gives 100 in
  // its last pixel.
  Blend24(0, 0, small, target, src, 128);
  EXPECT_EQ(small.Row(4)[4 * 3], 100);

  // Bitmaps of the wrong format are left alone.
  TBitmap eight = Filled(20, 20, 1, pf8bit);
  DrawBitmap24(0, 0, eight, img);
  EXPECT_EQ(eight.Row(19)[19], 1);
}

TEST(PemlibBounds, CopyBitmap24CopiesCommonPart) {
  TBitmap src = CoordPicture(30, 10, 6);
  TBitmap wide = Filled(50, 20, 1);
  CopyBitmap24(wide, src);
  // Column 29 and row 9 are the last ones of the source; their neighbours at column 30 and row 10
  // must keep the fill.
  EXPECT_EQ(wide.Row(9)[29 * 3], 29);
  EXPECT_EQ(wide.Row(9)[30 * 3], 1);
  EXPECT_EQ(wide.Row(10)[0], 1);
  TBitmap narrow = Filled(10, 5, 1);
  CopyBitmap24(narrow, src);
  EXPECT_EQ(narrow.Row(4)[9 * 3], 9);
  EXPECT_EQ(narrow.Row(4)[9 * 3 + 1], 4);
  TBitmap same = Filled(30, 10, 0);
  CopyBitmap24(same, src);
  EXPECT_TRUE(SamePixels(same, src));
}

// ---- PNG loading ----------------------------------------------------------

const PngSpec kPngSpecs[] = {
    {"gray1", PNG_COLOR_TYPE_GRAY, 1, false, false},
    {"gray4", PNG_COLOR_TYPE_GRAY, 4, false, false},
    {"gray8", PNG_COLOR_TYPE_GRAY, 8, false, false},
    {"gray8 tRNS", PNG_COLOR_TYPE_GRAY, 8, true, false},
    {"gray16", PNG_COLOR_TYPE_GRAY, 16, false, false},
    {"gray+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
    {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false},
    {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
    {"rgba", PNG_COLOR_TYPE_RGBA, 8, false, false},
    {"rgba16", PNG_COLOR_TYPE_RGBA, 16, false, false},
    {"rgba interlaced", PNG_COLOR_TYPE_RGBA, 8, false, true},
    {"palette", PNG_COLOR_TYPE_PALETTE, 8, false, false},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
    {"palette tRNS", PNG_COLOR_TYPE_PALETTE, 8, true, false},
};

TEST(PemlibPng, EveryColourTypeToBgrAndMask) {
  TempDir dir;
  const int w = 13, h = 7;
  for (const PngSpec& s : kPngSpecs) {
    SCOPED_TRACE(s.name);
    std::vector<uint8_t> bgr, alpha;
    std::string file = MakePng(s, w, h, bgr, alpha);
    ASSERT_FALSE(file.empty());
    std::string path = dir.Write("pic.png", file);
    // The mask bit is part of the two colour types with an alpha channel; a transparency chunk
    // counts as alpha too.
    const bool withAlpha = s.colourType & PNG_COLOR_MASK_ALPHA || s.trns;

    TBitmap bmp;
    ASSERT_TRUE(LoadPngFile(path, bmp));
    ASSERT_EQ(bmp.PixelFormat(), pf24bit);
    ASSERT_EQ(bmp.Width(), w);
    ASSERT_EQ(bmp.Height(), h);
    // The expected pixels have no gaps between rows, so one comparison over the whole buffer needs
    // a bitmap whose rows are packed as well, 39 bytes for 13 pixels.
    EXPECT_EQ(std::memcmp(bmp.Bits(), bgr.data(), bgr.size()), 0);

    // The odd sizes and fills serve both outcomes: a successful load has to replace them, and a
    // picture without alpha has to leave both bitmaps as they are.
    TBitmap pic = Filled(3, 3, 42), mask = Filled(2, 2, 43, pf8bit);
    const TBitmap picBefore = pic, maskBefore = mask;
    EXPECT_EQ(LoadPngAlphaFile(path, pic, mask), withAlpha);
    if (withAlpha) {
      EXPECT_EQ(std::memcmp(pic.Bits(), bgr.data(), bgr.size()), 0);
      ASSERT_EQ(mask.PixelFormat(), pf8bit);
      ASSERT_EQ(mask.Width(), w);
      // The mask is the alpha turned round: opaque 255 becomes 0, which lets the masked drawing
      // show the picture, and transparent 0 becomes 255, which keeps the background.
      for (int i = 0; i < w * h; ++i) ASSERT_EQ(mask.Bits()[i], 255 - alpha[i]) << i;
    } else {
      EXPECT_TRUE(SamePixels(pic, picBefore));
      EXPECT_TRUE(SamePixels(mask, maskBefore));
    }
  }
}

TEST(PemlibFiles, ScrambledAndPlainGiveSamePixels) {
  TempDir dir;
  std::string png = SimplePng(17, 9);
  std::string plain = dir.Write("a.png", png), xored = dir.Write("a.pnx", Xored(png, ScrambleKey));
  TBitmap p1, p2, m1, m2, q1, q2;
  ASSERT_TRUE(LoadPngFile(plain, p1));
  ASSERT_TRUE(LoadXorPngFile(xored, p2, ScrambleKey));
  EXPECT_TRUE(SamePixels(p1, p2));
  ASSERT_TRUE(LoadPngAlphaFile(plain, q1, m1));
  ASSERT_TRUE(LoadXorPngAlphaFile(xored, q2, m2, ScrambleKey));
  EXPECT_TRUE(SamePixels(q1, q2));
  EXPECT_TRUE(SamePixels(m1, m2));
  // Key 0 leaves the scrambled bytes as they are, so the file no longer begins with a PNG
  // signature.
  EXPECT_FALSE(LoadXorPngFile(xored, p2, 0));  // still scrambled
  EXPECT_FALSE(LoadXorPngFile(dir.File("missing.pnx"), p2, ScrambleKey));

  for (int bpp : {8, 24}) {
    std::string bmp = MakeBmp(5, 3, bpp);
    std::string bp = dir.Write("m.bmp", bmp), bx = dir.Write("m.bmx", Xored(bmp, ScrambleKey));
    TBitmap b1, b2;
    ASSERT_TRUE(LoadGraphicFile(bp, b1));
    ASSERT_TRUE(LoadXorGraphicFile(bx, b2, ScrambleKey));
    EXPECT_TRUE(SamePixels(b1, b2));
  }
  TBitmap b;
  EXPECT_FALSE(LoadGraphicFile(dir.File("missing.bmp"), b));
  EXPECT_FALSE(LoadXorGraphicFile(dir.File("missing.bmx"), b, ScrambleKey));
}

bool LoadsBmp(const std::string& s, TBitmap& bmp) {
  return LoadBmpFromMemory(reinterpret_cast<const uint8_t*>(s.data()), s.size(), bmp);
}

// One row of a table of BMP files, read over a 2x2 picture: a file that
// should load must, and one that should not must leave the picture as it was.
// True when it loaded, for the row's pixels to be checked.
bool LoadsTableCase(const std::string& file, bool loads, TBitmap& b) {
  b = Filled(2, 2, 11);
  const bool loaded = LoadsBmp(file, b);
  // EXPECT is used because the ASSERT macros cannot be used in a function that returns a value.
  // The caller learns of a mismatch through the return value.
  EXPECT_EQ(loaded, loads);
  if (!loads) {
    EXPECT_TRUE(SamePixels(b, Filled(2, 2, 11)));
  }
  // False also for a file that loaded against expectation: its row has an empty list of pixels,
  // and the caller would index into it.
  return loaded && loads;
}

TEST(PemlibBmp, FormatsAndRowOrder) {
  TBitmap b8, b24, b24td;
  ASSERT_TRUE(LoadsBmp(MakeBmp(5, 3, 8), b8));
  EXPECT_EQ(b8.PixelFormat(), pf8bit);
  // Rows are counted from the top although the file stores the bottom one first: (4 + 2) % 7 is
  // index 6.
  EXPECT_EQ(b8.Row(2)[4], (4 + 2) % 7);
  // The bitmap keeps three bytes for a palette entry where the file has four, so red of entry 6 is
  // at 6 * 3 + 2.
  EXPECT_EQ(b8.Palette()[6 * 3 + 2], 255 - 6);
  std::string s24 = MakeBmp(5, 3, 24), s24td = MakeBmp(5, 3, 24, true);
  ASSERT_TRUE(LoadsBmp(s24, b24));
  ASSERT_TRUE(LoadsBmp(s24td, b24td));
  EXPECT_EQ(b24.PixelFormat(), pf24bit);
  EXPECT_EQ(b24.Row(2)[4 * 3 + 1], 2);
  EXPECT_EQ(b24.Row(1)[3 * 3 + 2], 3 ^ 1);
  EXPECT_TRUE(SamePixels(b24, b24td));
  b8.SetPixelFormat(pf24bit);  // through the palette
  EXPECT_EQ(b8.Row(2)[4 * 3 + 1], 6 * 2);
}

// Palette pictures of fewer than 8 bits and run-length coded ones load as
// the class library loads them: 8-bit ones keep their indexes, the others
// become their colours; a code cut short or of the wrong kind is refused.
TEST(PemlibBmp, PalettePicturesPlainAndRunLengthCoded) {
  using testing_support::PaletteBmpBytes;
  // The codes for the end of a row and the end of the picture. Both contain zero bytes, so the
  // length must be given or the string would be cut at the first one.
  const std::string eol("\0\0", 2), eob("\0\1", 2);
  auto topDown = [](std::string s) {
    // Negates the height field, which turns the file into one stored top row first. Only the
    // lowest byte of the old height is read, so this works for heights below 256.
    Put32(s, 22, uint32_t(-int32_t(uint8_t(s[22]))));
    return s;
  };
  // Codes fill the picture from the bottom row up. In the first case 3 5 is a run of three fives
  // and 0 3 7 8 9 0 copies three indexes plus a pad byte. On the next row 2 4 writes two fours, 0
  // 2 2 1 jumps two right and one up, and 2 6 writes two sixes in the top row. Pixels passed over
  // stay 0.
  const struct {
    const char* name;
    std::string file;
    std::vector<std::vector<int>> indexes;  // top row first; empty: refused
  } cases[] = {
      {"8-bit code: a run, a copied run with its pad byte, a jump, the rows' ends",
       PaletteBmpBytes(6, 3, 8, 1, 16,
                       std::string("\3\5\0\3\7\x08\x09\0", 8) + eol +
                           std::string("\2\4\0\2\2\1\2\6", 8) + eol + eob),
       {{0, 0, 0, 0, 6, 6}, {4, 4, 0, 0, 0, 0}, {5, 5, 5, 7, 8, 9}}},
      {"8-bit code: a run past the right edge is cut, the picture ends early",
       PaletteBmpBytes(4, 2, 8, 1, 16, std::string("\6\3", 2) + eol + eob),
       {{0, 0, 0, 0}, {3, 3, 3, 3}}},
      {"4-bit code: a run of two indexes and a copied run",
       PaletteBmpBytes(5, 2, 4, 2, 16,
                       std::string("\5\x12", 2) + eol + std::string("\0\3\x34\x50\2\x77", 6) + eol +
                           eob),
       {{3, 4, 5, 7, 7}, {1, 2, 1, 2, 1}}},
      {"4 bits plain", PaletteBmpBytes(3, 2, 4, 0, 16, std::string("\x12\x30\0\0\xF0\x0A\0\0", 8)),
       {{15, 0, 0}, {1, 2, 3}}},
      {"1 bit plain", PaletteBmpBytes(10, 1, 1, 0, 2, std::string("\xB0\x40\0\0", 4)),
       {{1, 0, 1, 1, 0, 0, 0, 0, 0, 1}}},
      {"8-bit code cut before its last row", PaletteBmpBytes(2, 2, 8, 1, 16, "\2\1" + eol), {}},
      {"8-bit code whose copied run is cut short",
       PaletteBmpBytes(4, 1, 8, 1, 16, std::string("\0\5\1\2", 4)), {}},
      {"8-bit code stored top row first",
       topDown(PaletteBmpBytes(4, 2, 8, 1, 16, std::string("\4\1", 2) + eol + eob)), {}},
      {"the 8-bit code on a 4-bit picture",
       PaletteBmpBytes(4, 1, 4, 1, 16, std::string("\4\1", 2) + eol + eob), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    if (!LoadsTableCase(c.file, !c.indexes.empty(), b)) continue;
    // Byte 28 is the low byte of the bits per pixel field, and it decides whether indexes or
    // colours are to be expected.
    const bool eightBit = uint8_t(c.file[28]) == 8;
    ASSERT_EQ(b.PixelFormat(), eightBit ? pf8bit : pf24bit);
    ASSERT_EQ(b.Height(), int(c.indexes.size()));
    ASSERT_EQ(b.Width(), int(c.indexes[0].size()));
    for (int y = 0; y < b.Height(); ++y) {
      for (int x = 0; x < b.Width(); ++x) {
        const int i = c.indexes[size_t(y)][size_t(x)];
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
        if (eightBit) {
          EXPECT_EQ(b.Row(y)[x], i);
        } else {
          EXPECT_EQ(b.Row(y)[x * 3], testing_support::PaletteBlue(i));
          EXPECT_EQ(b.Row(y)[x * 3 + 1], testing_support::PaletteGreen(i));
          EXPECT_EQ(b.Row(y)[x * 3 + 2], testing_support::PaletteRed(i));
        }
      }
    }
  }
}

// 32-bit pictures that give their colours by masks (as image editors write
// pictures with alpha) load in those colours, after a 40-byte header or in
// a larger one; masks on another depth are refused.
TEST(PemlibBmp, ColourMasksOf32BitPictures) {
  // A 2x1 picture; `header` bytes of info header, masks at 54.
  auto masked = [](uint32_t header, uint16_t bits, uint32_t r, uint32_t g, uint32_t b,
                   std::vector<uint32_t> pixels) {
    // The masks sit at 54 in either layout. After a 40-byte header they are 12 extra bytes, so
    // pixels start at 14 + 52 = 66; a 124-byte header already contains them, and pixels start at
    // 138.
    const uint32_t off = 14 + std::max<uint32_t>(header, 52);
    std::string s(off, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 10, off);
    Put32(s, 14, header);
    Put32(s, 18, 2);
    Put32(s, 22, 1);
    Put16(s, 26, 1);
    Put16(s, 28, bits);
    // Compression 3 says that the colours are given by masks.
    Put32(s, 30, 3);
    Put32(s, 54, r);
    Put32(s, 58, g);
    Put32(s, 62, b);
    for (uint32_t v : pixels) s += std::string(reinterpret_cast<const char*>(&v), 4);
    return s;
  };
  // The alpha byte 0x80 of the first picture is ignored. Of ten bits the upper eight remain, so a
  // blue of 1 becomes 0. Five bits are spread over the whole range: 31 becomes 255, and 16 becomes
  // 0x84.
  const struct {
    const char* name;
    std::string file;
    std::vector<uint8_t> bgr;  // both pixels; empty: refused
  } cases[] = {
      {"A8R8G8B8 in a 124-byte header",
       masked(124, 32, 0xFF0000, 0xFF00, 0xFF, {0x80102030u, 0xFFFFFFFFu}),
       {0x30, 0x20, 0x10, 255, 255, 255}},
      {"red in the low byte after a 40-byte header",
       masked(40, 32, 0xFF, 0xFF00, 0xFF0000, {0x00102030u, 0x000000FFu}),
       {0x10, 0x20, 0x30, 0, 0, 255}},
      {"ten bits a colour keep their upper eight",
       masked(40, 32, 0x3FF00000, 0xFFC00, 0x3FF, {0x3FF00000u, 0x000FFC01u}),
       {0, 0, 255, 0, 255, 0}},
      {"five bits a colour are widened",
       masked(40, 32, 0x7C00, 0x3E0, 0x1F, {0x7C00u, 0x0010u}),
       {0, 0, 255, 0x84, 0, 0}},
      {"masks on a 24-bit picture", masked(40, 24, 0xFF0000, 0xFF00, 0xFF, {0, 0}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    if (!LoadsTableCase(c.file, !c.bgr.empty(), b)) continue;
    ASSERT_EQ(b.PixelFormat(), pf24bit);
    ASSERT_EQ(b.Width(), 2);
    EXPECT_EQ(std::vector<uint8_t>(b.Row(0), b.Row(0) + 6), c.bgr);
  }
}

// 16-bit pictures load in their colours: 5-5-5 without masks, 5-6-5 or
// 5-5-5 with masks, rows padded to four bytes, either row order.
TEST(PemlibBmp, SixteenBitPictures) {
  // A w x 2 picture, top row first in `rows`; masks after a 40-byte header
  // when `compression` is 3.
  auto file = [](int w, uint32_t compression, std::vector<uint32_t> masks,
                 std::vector<std::vector<uint16_t>> rows, bool topDown) {
    const uint32_t off = 14 + 40 + uint32_t(masks.size()) * 4;
    std::string s(off, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 10, off);
    Put32(s, 14, 40);
    Put32(s, 18, uint32_t(w));
    Put32(s, 22, topDown ? uint32_t(-int32_t(rows.size())) : uint32_t(rows.size()));
    Put16(s, 26, 1);
    Put16(s, 28, 16);
    Put32(s, 30, compression);
    for (size_t i = 0; i < masks.size(); ++i) Put32(s, 54 + i * 4, masks[i]);
    // The list is given top row first, but a file with a positive height stores the bottom row
    // first. `rows` is a copy, so the caller's data keeps its order.
    if (!topDown) std::reverse(rows.begin(), rows.end());
    for (const auto& row : rows) {
      for (uint16_t v : row) s += std::string{char(v & 255), char(v >> 8)};
      // An odd width leaves a row two bytes short of a multiple of four: one pixel takes 2 + 2
      // bytes, three pixels take 6 + 2.
      s.append(size_t(w % 2 * 2), '\0');
    }
    return s;
  };
  // The 5-6-5 layout gives green six bits, so 0x0400 is 32 of 63 and widens to 0x82, while the
  // middle value 16 of a five-bit colour gives 0x84. Without masks the top bit is ignored: 0x801F
  // is pure blue.
  const std::vector<uint32_t> m565{0xF800, 0x7E0, 0x1F}, m555{0x7C00, 0x3E0, 0x1F};
  const struct {
    const char* name;
    std::string file;
    std::vector<std::vector<uint8_t>> bgr;  // top row first; empty: refused
  } cases[] = {
      {"5-5-5 without masks, one pixel a row and its pad",
       file(1, 0, {}, {{0x7C00}, {0x801F}}, false), {{0, 0, 255}, {255, 0, 0}}},
      {"5-5-5 without masks stored top row first",
       file(3, 0, {}, {{0x03E0, 0x0010, 0x4210}, {0x7FFF, 0, 0x0421}}, true),
       {{0, 255, 0, 0x84, 0, 0, 0x84, 0x84, 0x84}, {255, 255, 255, 0, 0, 0, 8, 8, 8}}},
      {"5-6-5 by masks", file(2, 3, m565, {{0xF800, 0x07E0}, {0x001F, 0x0400}}, false),
       {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 0, 0x82, 0}}},
      {"5-5-5 by masks", file(2, 3, m555, {{0x7C00, 0x03E0}, {0x001F, 0x7FFF}}, false),
       {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}}},
      {"the pixels cut short", file(2, 0, {}, {{0, 0}, {0, 0}}, false).substr(0, 14 + 40 + 6), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    if (!LoadsTableCase(c.file, !c.bgr.empty(), b)) continue;
    ASSERT_EQ(b.PixelFormat(), pf24bit);
    ASSERT_EQ(b.Height(), int(c.bgr.size()));
    ASSERT_EQ(b.Width() * 3, int(c.bgr[0].size()));
    for (int y = 0; y < b.Height(); ++y)
      EXPECT_EQ(std::vector<uint8_t>(b.Row(y), b.Row(y) + b.Width() * 3), c.bgr[size_t(y)]) << "row " << y;
  }
}

// ---- broken files ---------------------------------------------------------

uint32_t Crc(const std::string& s, size_t from, size_t n) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data() + from), uInt(n)));
}

// PNG stores its numbers high byte first, the reverse of Put32. The string must already be long
// enough.
void PutBE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (24 - 8 * i)) & 255);
}

// Recomputes every chunk CRC so that changes reach the decoder.
void FixCrcs(std::string& s) {
  // Chunks begin after the 8-byte signature. Each one is a 4-byte length, a 4-byte type, the data
  // and a 4-byte CRC, so it takes 12 bytes plus its length.
  size_t p = 8;
  while (p + 12 <= s.size()) {
    uint32_t len = uint32_t(uint8_t(s[p])) << 24 | uint32_t(uint8_t(s[p + 1])) << 16 |
                   uint32_t(uint8_t(s[p + 2])) << 8 | uint8_t(s[p + 3]);
    // A damaged length may point past the end of the string; the walk stops there and leaves the
    // rest as it is. The loop condition keeps the subtraction from wrapping below zero.
    if (len > s.size() - p - 12) break;
    // The CRC covers type and data but not the length. For the first chunk, at 8 with 13 data
    // bytes, it is taken over 17 bytes from 12 on and stored at 29.
    PutBE32(s, p + 8 + len, Crc(s, p + 4, len + 4));
    p += 12 + len;
  }
}

std::string PngWithSize(uint32_t w, uint32_t h) {
  std::string s = SimplePng(4, 4);
  // Width and height are the first two fields of the first chunk's data, at 16 and 20. The pixel
  // data remains that of a 4x4 picture, and without new CRCs the decoder would stop at the
  // checksum instead of the size.
  PutBE32(s, 16, w);
  PutBE32(s, 20, h);
  FixCrcs(s);
  return s;
}

bool LoadsPng(const std::string& s, TBitmap& bmp) {
  TBitmap mask;
  // Both ways of loading run on each input, without and with a mask. A picture without alpha may
  // load the first way and be refused the second, so either success counts.
  bool a = LoadPngFromMemory(reinterpret_cast<const uint8_t*>(s.data()), s.size(), bmp, nullptr);
  bool b = LoadPngFromMemory(reinterpret_cast<const uint8_t*>(s.data()), s.size(), bmp, &mask);
  if (b) {
    EXPECT_TRUE(mask.Width() == bmp.Width() && mask.Height() == bmp.Height());
  }
  return a || b;
}

TEST(PemlibBroken, CorpusFailsCleanly) {
  const std::string png = SimplePng(16, 16), bmp = MakeBmp(16, 16, 24);
  // The size cases sit right at the limit: 8193 is refused for its size, while 8192 is allowed and
  // fails because the data runs out. Cutting 20 bytes removes the 12-byte end chunk, the CRC
  // before it and the last four data bytes.
  std::vector<std::pair<const char*, std::string>> pngs = {
      {"empty", ""},
      {"signature only", png.substr(0, 8)},
      {"bad signature", "\x89PNX" + png.substr(4)},
      {"cut in IHDR", png.substr(0, 20)},
      {"cut in IDAT", png.substr(0, png.size() / 2)},
      {"no IEND, cut data", png.substr(0, png.size() - 20)},
      {"huge dims", PngWithSize(100000, 100000)},
      {"width over cap", PngWithSize(8193, 1)},
      {"height over cap", PngWithSize(1, 8193)},
      {"max dims, no data", PngWithSize(8192, 8192)},
      {"zero width", PngWithSize(0, 4)},
      {"negative-looking width", PngWithSize(0x80000000u, 4)},
  };
  for (auto& [what, data] : pngs) {
    // The picture is filled beforehand so that a failed load can be seen to leave its size, format
    // and pixels alone.
    TBitmap b = Filled(2, 2, 11);
    EXPECT_FALSE(LoadsPng(data, b)) << what;
    EXPECT_TRUE(SamePixels(b, Filled(2, 2, 11))) << what;
  }
  // Both helpers change one header field of a valid 24-bit file, so each case has one thing wrong.
  // The offsets are 10 for the pixel offset, 14 header size, 18 width, 22 height, 26 planes, 28
  // bits per pixel and 30 compression.
  auto bmpWith = [&](size_t at, uint32_t v) { std::string s = bmp; Put32(s, at, v); return s; };
  auto bmp16With = [&](size_t at, uint16_t v) { std::string s = bmp; Put16(s, at, v); return s; };
  std::vector<std::pair<const char*, std::string>> bmps = {
      {"empty", ""},
      {"header only", bmp.substr(0, 14)},
      {"bad magic", "XM" + bmp.substr(2)},
      {"cut pixels", bmp.substr(0, bmp.size() - 1)},
      {"huge width", bmpWith(18, 100000)},
      {"huge height", bmpWith(22, 0x7FFFFFFF)},
      {"most negative height", bmpWith(22, 0x80000000u)},
      {"negative width", bmpWith(18, uint32_t(-5))},
      {"zero height", bmpWith(22, 0)},
      {"max dims, no data", [&] { std::string s = bmpWith(18, 8192); Put32(s, 22, 8192); return s; }()},
      {"bpp 15", bmp16With(28, 15)},
      {"bpp 0", bmp16With(28, 0)},
      {"RLE", bmpWith(30, 1)},
      {"header size 7", bmpWith(14, 7)},
      {"header size huge", bmpWith(14, 0xFFFFFFF0u)},
      {"data offset past end", bmpWith(10, 0xFFFFFFF0u)},
      {"planes 0", bmp16With(26, 0)},
  };
  for (auto& [what, data] : bmps) {
    TBitmap b = Filled(2, 2, 11);
    EXPECT_FALSE(LoadsBmp(data, b)) << what;
    EXPECT_TRUE(SamePixels(b, Filled(2, 2, 11))) << what;
  }
  TempDir dir;
  TBitmap b;
  EXPECT_FALSE(LoadPngFile(dir.Write("big.png", PngWithSize(100000, 100000)), b));
  // Forty bytes end inside the headers, which take 54.
  EXPECT_FALSE(LoadGraphicFile(dir.Write("cut.bmp", bmp.substr(0, 40)), b));
}

TEST(PemlibBroken, MutationsNeverCrash) {
  std::vector<uint8_t> bgr, alpha;
  const std::string pngs[] = {
      SimplePng(24, 16),
      MakePng({"pal", PNG_COLOR_TYPE_PALETTE, 8, true, false}, 20, 9, bgr, alpha),
      MakePng({"int", PNG_COLOR_TYPE_RGB, 8, false, true}, 19, 11, bgr, alpha),
  };
  const std::string bmps[] = {MakeBmp(19, 7, 24), MakeBmp(19, 7, 8), MakeBmp(6, 5, 24, true)};
  // The fixed start value makes every run produce the same inputs, so a failing round can be
  // repeated.
  uint32_t seed = 12345;
  // The low eight bits are dropped because in a generator of this kind they repeat after few
  // steps, and the small remainders taken below would show it.
  auto next = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
  int pngLoads = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    const std::string& base = pngs[iter % 3];
    std::string s = base;
    int edits = 1 + next() % 4;
    for (int e = 0; e < edits; ++e) {
      size_t at = next() % s.size();
      switch (next() % 3) {
        case 0: s[at] = char(next()); break;
        case 1: s[at] = char(uint8_t(s[at]) ^ (1u << (next() % 8))); break;
        // Cutting to at + 1 leaves at least one byte, so the next edit can still take a remainder
        // by the length.
        case 2: s.resize(at + 1); break;
      }
    }
    // Half of the inputs get valid checksums so that their changes get past the CRC test. As the
    // base picture changes every round and this every second one, each base is tried both ways.
    if (iter % 2) FixCrcs(s);
    TBitmap b;
    if (LoadsPng(s, b)) {
      ++pngLoads;
      ASSERT_TRUE(b.Width() > 0 && b.Width() <= MaxImageSide && b.Height() <= MaxImageSide);
    }
  }
  for (int iter = 0; iter < 3000; ++iter) {
    std::string s = bmps[iter % 3];
    int edits = 1 + next() % 3;
    for (int e = 0; e < edits; ++e) {
      // Mostly the headers, where sizes live.
      size_t at = next() % 3 ? next() % std::min<size_t>(s.size(), 64) : next() % s.size();
      // About one edit in five shortens the file instead of changing a byte; again at least one
      // byte is left.
      if (next() % 5 == 0) s.resize(at + 1);
      else s[at] = char(next());
    }
    TBitmap b;
    if (LoadsBmp(s, b)) {
      ASSERT_TRUE(b.Width() > 0 && b.Width() <= MaxImageSide && b.Height() <= MaxImageSide);
    }
  }
  EXPECT_GT(pngLoads, 0);  // the loop does reach successful decodes
}

// ---- text files -----------------------------------------------------------

TEST(PemlibText, Variants) {
  TempDir dir;
  // "あいうABC" in UTF-16LE with FF FE, and in Shift-JIS.
  const std::string utf16("\xFF\xFE\x42\x30\x44\x30\x46\x30" "A\0B\0C\0", 14);
  // The literal is split because A, B and C are hex digits and would otherwise be read as part of
  // the escape before them.
  const std::string sjis = "\x82\xa0\x82\xa2\x82\xa4" "ABC";
  // The wanted text is Shift-JIS in every case: files that begin with FF FE are converted, others
  // are passed on byte for byte after the key has been applied. Text ends at the first zero
  // character in both forms, and a lone last byte after the UTF-16 pairs still gives its
  // character.
  struct Case {
    const char* what;
    std::string content;
    uint8_t key;
    std::string want;
  } cases[] = {
      {"utf16", utf16, 0, sjis},
      {"utf16 scrambled", Xored(utf16, ScrambleKey), ScrambleKey, sjis},
      {"utf16 stops at zero char", utf16.substr(0, 8) + std::string("\0\0X\0", 4), 0, "\x82\xa0\x82\xa2\x82\xa4"},
      {"utf16 odd length", utf16 + "D", 0, sjis + "D"},
      {"marker only", "\xFF\xFE", 0, ""},
      {"empty", "", 0, ""},
      {"empty with key", "", ScrambleKey, ""},
      {"zero inside", std::string("abc\0def", 7), 0, "abc"},
      {"plain sjis", sjis + "\r\nx", 0, sjis + "\r\nx"},
      {"scrambled", Xored("line1\r\nline2", ScrambleKey), ScrambleKey, "line1\r\nline2"},
      {"scrambled read with key 0", Xored("ab", ScrambleKey), 0, Xored("ab", ScrambleKey)},
  };
  for (const Case& c : cases) {
    std::string path = dir.Write("t.txt", c.content);
    // Old content shows whether the loader replaces the text or adds to it, also for empty files.
    std::string text = "old";
    LoadXorTextFile(path, c.key, text);
    EXPECT_EQ(text, c.want) << c.what;
  }
  std::string text = "old";
  // A missing file is reported by an exception, unlike in the picture loaders, which return false.
  // The text has been emptied all the same.
  EXPECT_THROW(LoadXorTextFile(dir.File("missing.ybk"), 0, text), EFOpenError);
  EXPECT_EQ(text, "");
  EXPECT_STREQ(MsgOutOfMemory, "\x83\x81\x83\x82\x83\x8a\x82\xf0\x8a\x6d\x95\xdb\x8f\x6f\x97\x88"
                               "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x2e");
}

// ---- data file lookup -----------------------------------------------------

TEST(PemlibLookup, ExtensionDetection) {
  // Only a dot after the last separator counts, and both kinds of slash separate. A dot in a
  // directory name is therefore no extension, while a dot at the very end of the name is one.
  struct { const char* name; bool ext; } cases[] = {
      {"Start", false}, {"Start.ybk", true}, {"C:\\data\\Start", false}, {"C:\\da.ta\\Start", false},
      {"C:\\data\\Start.ybx", true}, {"dir/a.b/c", false}, {"a.", true},
      // 表 ends in byte 5C, which is no separator
      {"name.ex\x95\x5c", true}, {"dir\\\x95\x5c", false},
  };
  for (auto c : cases) EXPECT_EQ(HasFileExtension(c.name), c.ext) << c.name;
}

TEST(PemlibLookup, PlainFirstThenScrambled) {
  TempDir dir;
  // Only the presence of the files matters here; their contents are not read.
  dir.Write("both.ybk", "p");
  dir.Write("both.ybx", "x");
  dir.Write("onlyx.ybx", "x");
  dir.Write("onlyp.ybk", "p");
  // When nothing is found the name comes back as it was given, without an extension added, and not
  // marked as scrambled.
  struct { const char* name; bool ok; const char* found; bool scrambled; } cases[] = {
      {"both", true, "both.ybk", false},
      {"onlyx", true, "onlyx.ybx", true},
      {"onlyp", true, "onlyp.ybk", false},
      {"both.ybx", true, "both.ybx", false},  // named with extension: read unchanged
      {"none", false, "none", false},
      {"none.ybk", false, "none.ybk", false},
  };
  for (auto c : cases) {
    std::string found;
    // Starts as true so that the lookup has to set it itself, also when it finds nothing.
    bool scrambled = true;
    EXPECT_EQ(FindDataFile(dir.File(c.name), ".ybk", ".ybx", found, scrambled), c.ok) << c.name;
    EXPECT_EQ(found, dir.File(c.found)) << c.name;
    EXPECT_EQ(scrambled, c.scrambled) << c.name;
  }
}

}  // namespace
