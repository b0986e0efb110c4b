// Choices and map selection: the data of the selection screen and of a
// map choice, and the input routines the main window's events call.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pemlib2002.h"

// Kinds of a choice line.
enum : int32_t { ckEmpty = 0, ckPlain = 1, ckKeyword = 2, ckTextInput = 3 };

// One choice line of a SELECT block.
struct ChoiceEntry {
  static constexpr int kKeywordSlots = 32;
  int32_t Kind = ckEmpty;
  uint8_t Listed = 0;
  std::string NumberLabel;
  std::string Text;
  // Keyword slots 1..32 at 0..31; unused slots hold "NASI".
  std::array<std::string, kKeywordSlots> Keywords;
  int32_t Value = 0;
  int32_t StrFlagIndex = 0;
  int32_t MesFlagIndex = 0;
  int32_t MaxLength = 0;
};

class TSelect {
 public:
  TSelect();
  virtual ~TSelect();
  TSelect(const TSelect&) = delete;
  TSelect& operator=(const TSelect&) = delete;

  // Most choices of one SELECT and keywords of one keyword block.
  static constexpr int kMaxChoices = 9;
  static constexpr int kMaxKeywords = 29;

  uint8_t RegionPresent[256] = {};
  int32_t ListedCount = 0;
  int32_t Current = -1;
  int32_t Previous = -1;
  uint8_t Redraw = 0;
  ChoiceEntry Choices[kMaxChoices];
  std::vector<std::string> KeywordLines;
  TBitmap ChoiceImage;
  TBitmap ChoiceMask;
  TBitmap BarImage;
  TBitmap BarMask;
  uint8_t HighlightFromPage = 0;
  uint8_t ChoiceGraphLoaded = 1;
  int32_t TargetFlag = 0;
  int32_t StepUp = 0, StepDown = 0, StepLeft = 0, StepRight = 0;
  int32_t BlinkLit = 0, BlinkCount = 0;

  // ---- Choices ----
  void ClearChoices();
  // Fills the keywords of Choices[entry] from the block named label in
  // KeywordLines; false after a reported error (28, 29 or 30).
  bool LoadKeywords(int32_t entry, const std::string& label);
  // Entry index of the n-th listed choice (n from 1); -1 for none.
  int32_t EntryOfNumber(int32_t n) const;
  // The answer box's key-down in the choice input: Tab, Up and Down move
  // the bar; Up and Down become key 16.
  void ChoiceKey(int& key);
  void ChoiceMouse(int x, int y);
  // Row of the listed choice under (x, y), -1 for none; entry gets its
  // index in Choices.
  int32_t ChoiceRowAt(int x, int y, int32_t* entry = nullptr) const;
  // Takes the answer if it matches a choice.
  void ConfirmChoice(const std::string& answer);
  // Row of a choice line on the screen: the last listed choice is row 0.
  static int32_t RowTop(int32_t row) { return 340 - 30 * row; }
  static int32_t BarTop(int32_t row) { return 310 - 30 * row; }

  // ---- Map ----
  void ScanRegions(const TBitmap& map);
  // The region may be picked now.
  bool IsSelectable(int32_t region) const;
  int32_t StepRegion(int32_t current, int32_t n) const;
  int32_t EdgeRegion(bool forward) const;
  void MapKey(int& key);
  void MapMouse(int x, int y, int region);
  void DrawMapHighlight(int32_t region);
  void ConfirmRegion();
  // dst := src where the map byte names an unlocked region 200..255; false
  // when the three differ in size or the formats do not fit.
  bool CompositeMap(TBitmap& dst, const TBitmap& src, const TBitmap& map) const;
};

// True when the map flag of a region 200..255 is set.
bool IsMapRegionUnlocked(int32_t region);
