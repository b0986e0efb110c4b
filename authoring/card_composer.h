// The card composer's logic: cards in hand, the search tree with its files
// and cached results, the three slots, the gauges and the generation of the
// two scripts. The window (authoring/qt) shows this state and forwards its
// events here; without a window the same calls drive it headless.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/cards.h"
#include "graphics/pemlib2002.h"

class TMainForm;

// Parts of the window that a call changed; the window shows them anew.
enum : unsigned {
  cvSlots = 1,          // slot list rows
  cvSlotPictures = 2,   // the three slot pictures
  cvResults = 4,        // result list rows and their focus mark
  cvDetail = 8,         // the detail panel
  cvTree = 16,          // the tree's nodes
  cvTreeSelection = 32, // the selected tree node
  cvGauge = 64,         // the gauge picture
  cvCaption = 128,      // window caption and gauge label
  cvSearchEdit = 256,   // the search box text
  cvAll = 511,
};

// The window around the composer.
class ICardView {
 public:
  virtual ~ICardView() = default;
  virtual void Changed(unsigned parts) = 0;
  // Closes the window through its close query (FormCloseQuery, FormClose).
  virtual void CloseWindow() = 0;
};

// A node of the search tree: level 0 root, 1 category, 2 search word.
struct TCardNode {
  int32_t Level = 0;
  std::string Text;
};

class TCardComposer {
 public:
  // FormCreate: folders, texts and the system pictures; registers itself
  // as the main window's composer.
  explicit TCardComposer(TMainForm& main);
  // FormDestroy.
  ~TCardComposer();
  TCardComposer(const TCardComposer&) = delete;
  TCardComposer& operator=(const TCardComposer&) = delete;

  ICardView* View = nullptr;

  // ---- State -------------------------------------------------------------
  std::string SearchDir;
  std::string CardDir;
  std::string NotSelected;
  cards::Lines CardIds;
  cards::Lines SearchFiles;
  cards::Lines SearchTypes;
  cards::Lines ResultIds;
  TBitmap FrameBitmap, EmptyBitmap, MainBitmap, Sub1Bitmap, Sub2Bitmap;
  TBitmap GaugeBackBitmap, GaugeFillBitmap;
  int32_t CurrentSlot = 1;
  std::string MainCard, SubCard1, SubCard2;
  std::string BlankTitle, BlankView, BlankFeel, BlankXtoX;
  std::string XbookPath;
  std::string YbookPath;
  int32_t GaugeValue1 = 0, GaugeValue2 = 0;
  int32_t GaugeStep1 = 0, GaugeStep2 = 0;
  uint8_t Aborted = 0;

  // What the window shows.
  std::string Caption;
  std::string CardLabel;
  std::string SearchEdit;
  // The three slot pictures (48x48), the gauge picture (312x48), the
  // detail panel's and the window's backgrounds (read when the window
  // first opens).
  TBitmap CardImage[3];
  TBitmap GaugeImage;
  TBitmap CardBGImage;
  TBitmap CardWinImage;
  // Slot list rows: caption then sub-items.
  std::vector<std::string> SlotRows[3];
  // Result list rows (title, view, feel, xtox); FocusedResult is the row
  // with the focus mark, -1 none.
  std::vector<std::vector<std::string>> ResultRows;
  int32_t FocusedResult = -1;
  // The detail panel.
  std::string DetailTitle, DetailView, DetailFeel, DetailXtoX;
  cards::Lines DetailPlot, DetailKeyword;
  // The search tree in depth-first order and its selected node (-1 none).
  std::vector<TCardNode> Tree;
  int32_t SelectedNode = -1;
  // The gauge timer runs.
  bool TimerEnabled = false;

  // ---- Cards -------------------------------------------------------------
  void EnumCards(const std::string& folder, const std::string& mask, cards::Lines& list);
  // Shows the unclosed-block message when the block never closes.
  void ExtractBlock(const std::string& name, const cards::Lines& card, cards::Lines& block);
  void AddResultRecord(const std::string& id, const cards::Lines& card, cards::Lines& results);
  void FillSlotRow(int32_t row, const std::string& id);
  void ShowCardDetail(const std::string& id);
  std::string CardPath(const std::string& id) const { return CardDir + id + ".bnc"; }

  // ---- Searches ----------------------------------------------------------
  void LoadSearchLists();
  void RunSearch(int32_t code, const std::string& file, const std::string& word);
  int32_t SearchCards(const std::string& word, int32_t code, cards::Lines& results);
  bool MatchLineField(int32_t code, const std::string& word, const cards::Lines& card);
  bool MatchBlockField(int32_t code, const std::string& word, const cards::Lines& card);
  void ShowSearchResults(const cards::Lines& results);
  // Writes the three search files as one change; a failure is reported in
  // a box naming the file, and the files stay as they were (false).
  bool SaveSearchLists();
  int32_t FindCategoryNode(int32_t k) const;
  void SearchADDActionExecute();
  void SearchDELActionExecute();
  // Adds under the k-th category (1 all .. 7 xtox): the seven popup items.
  void SearchBTExecute(int32_t k);
  void DeleteSearchWord();
  // Enabled state of the tree popup's two items, updated as it opens.
  void CardTreePopupMenuPopup();
  bool SearchADDEnabled = false;
  bool SearchDELEnabled = false;
  // All seven items of the search popup enabled.
  bool SearchPopupMenuPopup() const;
  // A result file name not used by another node: "nb" + date and time +
  // ".nbk", with "_2", "_3", ... before the extension when taken.
  std::string NewResultFileName() const;

  // ---- Window ------------------------------------------------------------
  // Sets the values, restarts the animation and draws the empty gauges.
  void SetGauges(int32_t a, int32_t b);
  void FormShow();
  // Timer tick; true when the gauge picture was redrawn.
  bool TimerTimer();
  // Whether a tick would still grow a bar.
  bool GaugesGrowing() const {
    return 2 * GaugeValue1 > GaugeStep1 || 2 * GaugeValue2 > GaugeStep2;
  }
  void DrawSlots(int32_t current);
  void SelectSlot(int32_t row);
  void ClearSlot(int32_t n);
  void AssignCardToSlot(const std::string& id);
  // Refuses while the info dialog is open, without a main card, with a
  // chosen card gone, or when the scripts (written here, unless aborted)
  // cannot be written.
  bool FormCloseQuery();
  void FormClose();
  // Closes the window as its close box would (through the view when there
  // is one).
  void Close();

  // Event handlers; a row or node index of -1 means none selected. Each
  // returns false when the info dialog took the event.
  bool SelectListViewClick(int32_t row);
  bool SelectListViewKeyUp(int32_t key, int32_t row);
  bool SelectListViewRightDown(int32_t row);
  bool CardImageMouseDown(int32_t slot, bool right);
  bool SearchListViewClick(int32_t row);
  bool SearchListViewDblClick(int32_t row);
  // Enter in the result list; `focusOk` tells whether the OK button (all
  // slots filled) or the tree takes the focus.
  bool SearchListViewEnter(int32_t row, bool& focusOk);
  bool CardTreeViewChange(int32_t node);
  bool OKBitBtnClick();
  bool SaveBitBtnClick();
  bool LoadBitBtnClick();
  // Any handler's first step: true when the info dialog is open (it was
  // brought to the front and the event is to be ignored).
  bool InfoRule();

  // ---- Script generation -------------------------------------------------
  // Writes both scripts; false when one could not be written.
  bool GenerateScripts();
  void WriteYbookScript(cards::Lines& lines);
  void WriteXbookScript(cards::Lines& lines);
  // The date-time text of the generated scripts: short date, a blank, long
  // time (left out at midnight). Tests may fix it.
  std::string DateTimeText() const;
  std::string FixedDateTime;

  TMainForm& Main;

 private:
  void Notify(unsigned parts);
  void LoadBackgrounds();
  bool backgroundsLoaded_ = false;
  void Block(const std::string& id, const std::string& name, cards::Lines& out);
  // The tree and its lists as they stood before a change that could not be
  // saved.
  struct SearchLists {
    std::vector<TCardNode> tree;
    cards::Lines files, types;
    int32_t selected;
  };
  SearchLists KeepSearchLists() const;
  void PutBackSearchLists(const SearchLists& kept);
  int32_t AskedNode = -1;
};

// Writes lines (CR LF after each) into a file through a temporary file in
// the same folder renamed over it, so a failed write never leaves half a
// file. False when it failed (the old file stays).
bool WriteTextListReplacing(const std::string& path, const cards::Lines& lines);
