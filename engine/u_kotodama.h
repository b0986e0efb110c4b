// Message text renderer: types text into the message window.
//
// Characters are rendered at four times their size into GlyphBitmap and
// reduced by counting the inked sub-samples of every 4 x 4 block. The
// reduced coverage of each character is kept per face and size, so a
// character that was drawn once costs only the blend afterwards.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/pemlib2002.h"

class TKoto {
 public:
  TKoto();
  virtual ~TKoto();
  TKoto(const TKoto&) = delete;
  TKoto& operator=(const TKoto&) = delete;

  static constexpr int kGlyphSide = 512;
  static constexpr int kMaxCell = 128;

  TBitmap GlyphBitmap;                     // 512 x 512, 8-bit, ink 0 on 255
  int32_t Coverage[kMaxCell][kMaxCell] = {};  // inked sub-samples per pixel
  std::string MessageText;
  int32_t TextR = 0, TextG = 0, TextB = 0, TextA = 255;
  int32_t ShadowR = 33, ShadowG = 33, ShadowB = 33, ShadowA = 128;
  int32_t LinePitch = 40;
  int32_t FontHeight = -30;
  int32_t PenX = 0, PenY = 0;
  uint8_t FaceMincho = 1;
  int32_t CharIndex = 1;
  int32_t FrameCounter = 1;
  int32_t DrawnInCycle = 0;
  int32_t TypeSpeed = 60;
  int32_t TextLeft = 0, TextTop = 0, TextRight = 600, TextBottom = 400;
  int32_t IndentX = 0;
  uint8_t IndentOn = 0;
  int32_t WindowOpenTime = 800, WindowCloseTime = 500;
  int32_t CursorX = 0;
  int32_t CursorY = 0;
  int32_t SavedColor[8] = {};
  int32_t SavedLinePitch = 0, SavedFontHeight = 0;
  int32_t SavedSpeed = 0;
  uint8_t SavedFaceMincho = 0;
  uint8_t ColorTagOpen = 0, SizeTagOpen = 0, FaceTagOpen = 0, SpeedTagOpen = 0;
  uint8_t ShowAllAtOnce = 0;

  // The main window's canvas font, with which typed characters are measured.
  std::string CanvasFontName;
  int32_t CanvasFontHeight = -30;
  // The face of GlyphBitmap's font.
  std::string GlyphFontName;

  void ResetKoto();
  void HomePen();
  void ClearText();
  void NewLine();
  // A click wait that begins with the pen below the text rectangle (a line
  // break after the page's last line) shows its cursor after the page's
  // last typed character, as the page break does.
  void KeepCursorOnPage();
  // Mode 330: types at most one character.
  void TypeStep();
  // The character at CharIndex (one or two bytes); empty at the end.
  void NextChar(std::string& c);
  void BreakLine(const std::string& c, int32_t w);
  void DrawTextChar(const std::string& c);
  // Draws one anti-aliased character with its top left at (x, y). Also
  // used for the choice lines.
  void DrawGlyph(const std::string& c, int32_t x, int32_t y, int32_t size, TBitmap& dst,
                 uint8_t r, uint8_t g, uint8_t b, uint8_t alpha);
  void ClearCoverage();
  void ClearGlyphBitmap();
  void SetFace(const std::string& faceName);
  void ApplyFontChoice();
  // Sets the canvas font height (the size tags and the reset call it).
  void SetCanvasFontHeight(int32_t height);
  // A choice line: white characters with a shadow and a yellow tint.
  void DrawString(TBitmap& dst, const std::string& text, int32_t x, int32_t y);
  static bool IsAllDoubleByte(const std::string& text);

  // Width of a character in the canvas font (cached).
  int32_t MeasureChar(const std::string& c);
  // Drops the cached coverage and widths.
  void ClearGlyphCache();
  size_t CachedGlyphCount() const { return coverage_.size(); }

  // Line-breaking classes of a one- or two-byte character.
  static bool IsOpeningMark(const std::string& c);
  static bool IsLastMarginMark(const std::string& c);

 protected:
  // Font services, virtual so that a test can stand in fixed glyphs.
  // Cell of the glyph font at `size`: the larger of the cell height and the
  // largest character width.
  virtual int32_t FontCell(int32_t size);
  // Draws c black at (0, 0) into GlyphBitmap at the (4 x) height `size4`;
  // returns the extent written (width, height), clipped to the bitmap.
  virtual void RenderLarge(const std::string& c, int32_t size4, int& width, int& height);
  // Advance of c in the canvas font.
  virtual int32_t CharAdvance(const std::string& c, const std::string& face, int32_t height);

 private:
  struct CellCoverage {
    int32_t n = -1;                  // cell - 1
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inked box within the cell
    std::vector<uint8_t> counts;     // (x1 - x0 + 1) x (y1 - y0 + 1)
  };
  uint32_t FaceId(const std::string& name);
  const CellCoverage& CoverageFor(const std::string& c, int32_t size);
  void BuildCoverage(const std::string& c, int32_t size, CellCoverage& out);

  std::vector<std::string> faceNames_;
  uint32_t glyphFace_ = 0;
  uint32_t canvasFace_ = 0;
  std::unordered_map<uint64_t, CellCoverage> coverage_;
  size_t coverageBytes_ = 0;
  std::unordered_map<uint64_t, int32_t> widths_;
  std::unordered_map<uint64_t, int32_t> cells_;
  int dirtyW_ = 0, dirtyH_ = 0;  // extent of GlyphBitmap that may hold ink
  bool pageHasText_ = false;     // a character was typed since the pen went home
  int32_t typedEndX_ = 0, typedEndY_ = 0;  // the pen after the page's last typed character
};
