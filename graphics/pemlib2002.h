// Pemlib2002: picture type, pixel routines and the image and text loaders
// shared by the player, the script engine and the card composer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Key of the scrambled data files (.ybx .xbx .kwx .pnx .bmx). The main
// window's record holds a copy; the routines take the key as an argument.
constexpr uint8_t ScrambleKey = 0x5A;

// Largest width and height any loader accepts.
constexpr int MaxImageSide = 8192;

enum TPixelFormat : uint8_t { pf8bit = 8, pf24bit = 24 };

// A picture: rows of Width() pixels, top row first, each row packed
// (3 bytes per pixel, blue green red, for pf24bit; 1 byte for pf8bit).
// An 8-bit bitmap keeps a palette (blue, green, red per entry) that the
// pixel routines ignore; it only matters when converting to 24 bits.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, TPixelFormat pf = pf24bit);
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  // Damage tracking belongs to the object, not to its pixels: a new bitmap
  // made from another does not track, and a tracking bitmap that is
  // assigned to keeps tracking and counts as written all over.
  TBitmap(TBitmap&& other) noexcept;
  TBitmap& operator=(TBitmap&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  TPixelFormat PixelFormat() const { return format_; }
  int BytesPerPixel() const { return format_ == pf24bit ? 3 : 1; }
  size_t Stride() const { return size_t(width_) * BytesPerPixel(); }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  // Row y, 0 <= y < Height(). Not checked. Writable access to a row counts
  // the whole row as written, to Bits() the whole picture.
  uint8_t* Row(int y) {
    if (damage_) MarkDirty(0, y, width_ - 1, y);
    return data_.get() + size_t(y) * Stride();
  }
  const uint8_t* Row(int y) const { return data_.get() + size_t(y) * Stride(); }
  uint8_t* Bits() {
    if (damage_) MarkDirty(0, 0, width_ - 1, height_ - 1);
    return data_.get();
  }
  const uint8_t* Bits() const { return data_.get(); }

  // New size, pixels cleared to 0 (negative sizes count as 0).
  void SetSize(int width, int height);
  // Changes the format keeping the picture: 8 -> 24 through the palette,
  // 24 -> 8 as grey levels (with a grey palette).
  void SetPixelFormat(TPixelFormat pf);
  void Assign(const TBitmap& other) { *this = other; }

  // 256 palette entries of 3 bytes (blue, green, red); grey by default.
  uint8_t* Palette() { return palette_; }
  const uint8_t* Palette() const { return palette_; }

  // What was written since the damage was last cleared: per row the first
  // and last column written (Left > Right for a clean row), between the
  // rows Top and Bottom (Top > Bottom when nothing was written). The pixel
  // routines mark exactly the area they write.
  struct TDamage {
    int32_t Top = 0, Bottom = -1;
    std::vector<int32_t> Left, Right;
  };
  // Starts tracking the damage; the whole picture counts as written.
  void TrackDamage();
  bool TracksDamage() const { return damage_ != nullptr; }
  // Counts the inclusive area, clipped to the picture, as written.
  void MarkDirty(int left, int top, int right, int bottom);
  const TDamage* Damage() const { return damage_.get(); }
  void ClearDamage();

 private:
  friend struct PemlibAccess;
  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = pf24bit;
  // Pixel memory: large pictures live on pages of their own, which come
  // zeroed and take no memory until they are drawn on.
  struct TPixelFree {
    size_t bytes;  // 0: from the heap
    void operator()(uint8_t* p) const;
  };
  using TPixels = std::unique_ptr<uint8_t[], TPixelFree>;
  // n bytes, zeroed when asked; null when refused.
  static TPixels AllocPixels(size_t n, bool zeroed);
  TPixels data_;
  uint8_t palette_[256 * 3] = {};
  std::unique_ptr<TDamage> damage_;
  void ResetPalette();
  void MarkAll();
};

// Intent names at call sites: a 24-bit picture and an 8-bit mask.
using TPicture24 = TBitmap;
using TMask8 = TBitmap;

// Inclusive rectangle: Right and Bottom are the last column and row.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// ---- Pixel routines ----------------------------------------------------
// Positions and the source rectangle first, then the written bitmap, then
// the bitmaps only read. An area one pixel wide or high draws nothing.
// Blend: out = b + ((a - b) * m >> 8), arithmetic shift; weights above 256
// count as 256. Every routine clips against every bitmap it touches, so
// smaller layers or masks are never read or written outside their memory.
// Pictures must be pf24bit (others are left alone); masks are read as one
// byte per pixel.

int GetMaskPixel(const TBitmap& mask, int x, int y);
void CopyBitmap24(TBitmap& dst, const TBitmap& src);
void DrawBitmap24(int x, int y, TBitmap& dst, const TBitmap& src);
void CopyRect24(int x, int y, const TRect& srcRect, TBitmap& dst, const TBitmap& src);
void CopyRectKeyed24(int x, int y, const TRect& srcRect, TBitmap& dst, const TBitmap& src);
void DrawMasked24(int x, int y, TBitmap& dst, const TBitmap& img, const TBitmap& mask);
void ComposeMasked24(int x, int y, TBitmap& dst, const TBitmap& bg, const TBitmap& img,
                     const TBitmap& mask);
void BlendMasked24(int x, int y, const TRect& srcRect, TBitmap& dst, const TBitmap& bg,
                   const TBitmap& img, const TBitmap& mask);
void Blend24(int x, int y, TBitmap& dst, const TBitmap& target, const TBitmap& source,
             uint16_t weight);

// ---- File routines -------------------------------------------------------
// Names are Shift-JIS paths. The image loaders never throw: a missing,
// malformed or oversized file gives false and leaves the bitmaps unchanged.

// BMP files: 8-bit ones, plain or run-length coded, are kept as pf8bit with
// their palette; 1- and 4-bit ones (plain or 4-bit coded) and 24/32-bit ones
// (32-bit ones also with colour masks) become pf24bit.
bool LoadGraphicFile(const std::string& name, TBitmap& graphic);
bool LoadXorGraphicFile(const std::string& name, TBitmap& graphic, uint8_t key);
// In-memory forms of the readers above (used by the file routines).
bool LoadBmpFromMemory(const uint8_t* data, size_t size, TBitmap& graphic);
// Any PNG colour type to pf24bit; with alpha, the mask (pf8bit) gets
// 255 - alpha. hasAlpha: the image had an alpha channel or a tRNS chunk.
bool LoadPngFromMemory(const uint8_t* data, size_t size, TBitmap& bmp, TBitmap* alpha,
                       bool* hasAlpha = nullptr);

bool LoadPngFile(const std::string& name, TBitmap& bmp);
bool LoadPngAlphaFile(const std::string& name, TBitmap& bmp, TBitmap& alpha);
bool LoadXorPngFile(const std::string& name, TBitmap& bmp, uint8_t key);
bool LoadXorPngAlphaFile(const std::string& name, TBitmap& bmp, TBitmap& alpha, uint8_t key);

// Raised by LoadXorTextFile when the file cannot be opened.
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Raised by LoadXorTextFile for failures after opening; what() is
// "メモリを確保出来ませんでした." in Shift-JIS.
class EPemlibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
extern const char* const MsgOutOfMemory;

// Reads the whole file into text: descrambled when key != 0; a file that
// starts with FF FE is UTF-16LE and becomes Shift-JIS. The text ends at the
// first zero character.
void LoadXorTextFile(const std::string& name, uint8_t key, std::string& text);

// ---- Data file lookup ----------------------------------------------------
// True when the last path component of the Shift-JIS name contains a dot.
bool HasFileExtension(std::string_view name);
// A name with an extension: found = name, never scrambled; true when the
// file exists. A name without: name + plainExt if that file exists, else
// name + scrambledExt (scrambled = true) if that exists; otherwise false
// with found = name.
bool FindDataFile(const std::string& name, const char* plainExt, const char* scrambledExt,
                  std::string& found, bool& scrambled);
