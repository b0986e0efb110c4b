// XBOOK scene interpreter and owner of every picture of the game screen.
//
// One TXbook exists for the whole run. It steps the running scene one
// element per call (a tag, an end tag or a run of message text), dispatches
// tags to their handlers and owns the page buffers, the message window
// layers, the cache, the composed frame and the scratch pictures. Every
// bitmap is made once by the constructor and reused.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "graphics/pemlib2002.h"

class TXParser;

// Blend weights: WeightTable[a][b] = a / b * 255, rounded, at most 255.
using TWeightTable = std::array<std::array<int32_t, 256>, 256>;

class TXbook {
 public:
  TXbook();
  virtual ~TXbook();
  TXbook(const TXbook&) = delete;
  TXbook& operator=(const TXbook&) = delete;

  // Tag names (39) and end-tag names (7), in table order.
  std::vector<std::string> TagNames;
  std::vector<std::string> EndTagNames;
  // Flags of the tag being read: 0..13 its attributes in table order, 14 a
  // slash was read, 15 the closing '>' was read.
  int32_t AttrSeen[16] = {};
  std::unique_ptr<TWeightTable> WeightTable;
  std::vector<std::string> SceneLines;
  std::string XbookFile;
  std::string SceneId;
  std::unique_ptr<TXParser> Parser;
  uint8_t Flip = 1;
  uint8_t WindowOpen = 0;
  TBitmap PageA, PageB;
  TBitmap WindowImage, WindowMask;
  TBitmap WindowLayer;
  TBitmap Cache;
  TBitmap BackBuffer;
  TBitmap TempImage, TempMask;
  // Pictures loaded by the image, cache, turn and map tags, each at the
  // size of its file, so that TempImage stays a screen-sized layer; held
  // only while they are drawn (a wipe's rule until its values are taken).
  TBitmap PictureImage, PictureMask;
  void DropPicture();
  // The blue bytes of the rule picture of the running wipe, taken from
  // PictureImage at its first step and dropped when it ends.
  TBitmap RuleValues;
  TBitmap IconSheet, IconMask;
  int32_t IconSize = 0;
  TBitmap InfoImage;
  uint8_t InfoOn = 0;
  int32_t InfoCount = 0;
  int32_t InfoFrame = 0;

  // Values of the attributes that the last ReadAttributes/ScanAttributes
  // read, by position: the expanded text and its number (the attribute's
  // default when the text is no decimal integer or the attribute is absent).
  std::string AttrText[14];
  int32_t AttrNum[14] = {};

  TBitmap& ShownPage() { return Flip ? PageA : PageB; }
  TBitmap& HiddenPage() { return Flip ? PageB : PageA; }

  // ---- Scene text, header and scene search ----
  void InitTagNames();
  // Replaces Parser by one over text; false when it cannot be made.
  bool SetSceneText(const std::string& text);
  // The text begins with "<?xml ...?>" and "<xbook ...>".
  bool CheckHeader();
  // Rewinds and finds the first scene whose id is sceneId; on true the
  // current token is the first one after the scene tag's '>'.
  bool FindScene(const std::string& sceneId);

  // ---- Stepping and dispatch ----
  // Executes one element of the running scene (mode 310).
  void StepScene();
  // Runs the handler of a tag name (without '<') or end-tag name ("/scene").
  void DispatchTag(const std::string& name);
  bool IsKnownTag(const std::string& tokenText) const;
  bool IsKnownEndTag(const std::string& tokenText) const;

  // ---- Attributes ----
  void ClearAttrSeen();
  // At least n of the 16 AttrSeen flags are set.
  bool HasAttributes(int32_t n) const;
  // The value of an attribute value token, flag references expanded.
  void ExpandValue(const std::string& token, std::string& value) const;
  // The value of a scene id token; "$n" is string flag n.
  void ExpandSceneId(const std::string& token, std::string& id) const;
  // Reads the current tag's attributes up to its '>' (which stays current)
  // into AttrSeen, AttrText and AttrNum; names are the tag's attributes in
  // table order, defaults their numeric defaults (0 where not given).
  // selfClosing counts a slash token. False when reading failed; reports
  // nothing.
  bool ScanAttributes(std::initializer_list<const char*> names, bool selfClosing,
                      std::initializer_list<int32_t> defaults = {});
  // The common rule of every tag handler: ScanAttributes, then error 57 on
  // a failure and 58 unless every attribute, the slash of a self-closing
  // tag and the '>' were seen. Returns false after a report.
  bool ReadAttributes(const std::string& tagName, std::initializer_list<const char*> names,
                      bool selfClosing, std::initializer_list<int32_t> defaults = {});
  // Syntax context of a tag's reports: "<" + tag + "> : " + current token.
  std::string TagContext(const std::string& tagName) const;
  // Text of the current token ("" when there is no parser).
  std::string CurrentTokenText() const;
  // SetScriptError with the calling YBOOK position, XbookFile and SceneId.
  void ReportError(int32_t code, const std::string& syntax) const;

  // ---- Elements handled here ----
  void ShowTextChunk();
  void TagWait();
  void TagEndScene();

  // ---- Text tags ----
  void TagBr();
  void TagNext();
  void TagPage();
  // Shared handlers: xform is the self-closing x... form.
  void TagTextColor(bool xform);
  void TagTextSpeed(bool xform);
  void TagTextFace(bool xform);
  void TagTextSize(bool xform);
  void TagStrText();
  void TagIntText();
  void TagMesText();
  void TagIndent();
  void TagMemoAdd();
  void EndTagIndent();
  void EndTagTextSize();
  void EndTagTextFace();
  void EndTagTextColor();
  void EndTagTextSpeed();

  // ---- Message window tags ----
  void TagXwindow();
  void TagXwindowAnime();
  void TagWindow();
  void EndTagWindow();

  // ---- Images, cache and page turns ----
  void TagImage();
  void TagCacheInImage();
  void TagCacheIn();
  void TagCacheOut();
  void TagCacheOutRect();
  void TagTurn();
  void TagTurnAlpha();
  void TagTurnImage();
  void TagInformationImage();
  // DrawBitmap24 / DrawMasked24 of img onto the hidden page at (x, y).
  void DrawOnHiddenPage(int32_t x, int32_t y, const TBitmap& img);
  void DrawMaskedOnHiddenPage(int32_t x, int32_t y, const TBitmap& img, const TBitmap& mask);
  // Rule-image wipe: every pixel of the area where source, placed at (x, y),
  // meets target becomes s + ((t - s) * k >> 8) with k = WeightTable[w][v]
  // and v the blue byte of rule at the source position (255 outside rule).
  void RuleWipe(int32_t x, int32_t y, TBitmap& dst, const TBitmap& target,
                const TBitmap& source, const TBitmap& rule, uint16_t weight) const;

  // ---- Sound ----
  void TagOggStopLoadPlay();
  void TagOggPlay();
  void TagOggPause();
  void TagOggStop();
  void TagEffectLoad();
  void TagEffectPlay();

  // ---- Map selection ----
  void TagMakeMapImage();
  // dst := highlight where the map byte equals index, else normal; map
  // pixels outside the map match no index.
  void RegionComposite(TBitmap& dst, const TBitmap& normal, const TBitmap& highlight,
                       const TBitmap& map, int32_t index) const;

  // ---- Selection screen ----
  // TempImage := the choice panel over the shown page.
  void ComposeSelectPanel();
  // Moves the bar from Select's Previous row to its Current row.
  void DrawChoiceCursor();

  // ---- Effect and selection steps ----
  void FlipPage();
  void CrossfadeStep();
  void RuleWipeStep();
  void WindowOpenDone();
  void WindowOpenStep();
  void WindowCloseDone();
  void WindowCloseStep();
  void HideWindowStep();
  void HideWindowDone();
  void RestoreWindowStep();
  void RestoreWindowDone();
  void SelectOpenDone();
  void SelectOpenWipe();
  void SelectCloseDone();
  void SelectFadeStep();
  void SelectCloseWipe();
  void SelectCloseBegin();
  void MapSelectDone();
  void MapFadeStep();
  void MapBlinkStep();
  void MapBlinkBegin();
};

// The picture loader of the scene tags, the choice and map statements and
// the new game: a name without extension is looked for in DataDir as ".png",
// then as the scrambled ".pnx"; any other name (and one found nowhere) is
// read as given, relative names below AppDir. Loads bmp (and the alpha plane
// into mask when withAlpha), both at the file's size. On failure reports
// error 60 (no file) or 59 (unreadable, or no alpha channel) and is false.
// `keep`: the decoded picture is kept for the next load of the unchanged
// file (pictures a scene draws again and again).
bool LoadImage(const std::string& name, TBitmap& bmp, bool withAlpha, TBitmap& mask,
               bool keep = false);

// The loader of region maps: a name without extension is looked for in
// DataDir as ".bmp", then as the scrambled ".bmx"; any other name is read as
// given. bmp takes the file's size and palette indices. On failure reports
// error 60 (no file), 59 (unreadable) or 32 (not 8-bit), leaves bmp as it
// was and is false.
bool LoadImage8(const std::string& name, TBitmap& bmp);

// Weight of a timed fade: elapsed / (duration / 100) * 2.55 in extended
// precision, rounded to nearest with halves to even; 255 once elapsed
// reaches duration.
uint16_t FadeWeight(uint32_t elapsed, uint32_t duration);

// The rule wipe looks its weights up with AVX-512 byte permutes where the
// processor has them; false keeps it to the AVX2 routines that other
// machines take (the benchmarks measure both, the tests check both).
void AllowRuleWipeAvx512(bool allowed);
