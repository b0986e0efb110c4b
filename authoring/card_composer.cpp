// The card composer's creation, showing, slots, gauges, event handlers and
// close.
#include "authoring/card_composer.h"

#include <algorithm>

#include "platform/paths.h"
#include "player/main.h"
#include "platform/sjis_text.h"

namespace {

constexpr int kSlotSide = 48;
constexpr int kGaugeWidth = 312;
constexpr int kGaugeHeight = 48;
constexpr int kGaugeLeft = 80;
constexpr int32_t kDeleteKey = 46;

void LoadPicture24(const std::string& path, TBitmap& bmp) {
  if (LoadGraphicFile(path, bmp)) bmp.SetPixelFormat(pf24bit);
}

}  // namespace

TCardComposer::TCardComposer(TMainForm& main) : Main(main) {
  SearchDir = Main.SaveDir;
  CardDir = Main.DataDir + "Brenic\\";
  NotSelected = SJ("(未選択)");
  BlankTitle = BlankView = BlankFeel = BlankXtoX = SJ("　");
  YbookPath = Main.DataDir + "u0_BrenY.ybk";
  XbookPath = Main.DataDir + "u1_BrenX.xml";
  // A write of the two scripts cut short by a killed program is finished or
  // taken back before the game reads them.
  plat::RecoverReplacements(plat::NativePath(Main.DataDir), [](const std::string& name) {
    return name == "u0_BrenY.ybk" || name == "u1_BrenX.xml";
  });
  MainCard = SubCard1 = SubCard2 = NotSelected;
  for (auto& row : SlotRows) row = {NotSelected};

  const std::string sys = Main.AppDir + "System\\";
  LoadPicture24(sys + "Card0.bmp", FrameBitmap);
  LoadPicture24(sys + "Card1.bmp", EmptyBitmap);
  LoadPicture24(sys + "Card2.bmp", MainBitmap);
  LoadPicture24(sys + "Card3.bmp", Sub1Bitmap);
  LoadPicture24(sys + "Card4.bmp", Sub2Bitmap);
  LoadPicture24(sys + "gauge0.bmp", GaugeBackBitmap);
  LoadPicture24(sys + "gauge1.bmp", GaugeFillBitmap);
  for (auto& pic : CardImage) pic.SetSize(kSlotSide, kSlotSide);
  GaugeImage.SetSize(kGaugeWidth, kGaugeHeight);

  // The tree as designed in the window, until a tree file replaces it.
  Tree = {{0, SJ("手持ちのカード")}, {1, SJ("すべての項目")}, {2, SJ("すべて")},
          {1, SJ("タイトル")},       {2, "Wren"},               {1, SJ("シーン")},
          {1, SJ("あらすじ")},       {1, SJ("キーワード")},     {1, "Feel"},
          {1, SJ("誰から誰へ")}};
  SearchEdit = SJ("すべて");
  Main.CardComposer = this;
}

TCardComposer::~TCardComposer() {
  if (Main.CardComposer == this) Main.CardComposer = nullptr;
}

void TCardComposer::LoadBackgrounds() {
  if (backgroundsLoaded_) return;
  backgroundsLoaded_ = true;
  const std::string sys = Main.AppDir + "System\\";
  LoadPicture24(sys + "CardBG.bmp", CardBGImage);
  LoadPicture24(sys + "CardWinBG.bmp", CardWinImage);
}

void TCardComposer::Notify(unsigned parts) {
  if (View) View->Changed(parts);
}

bool TCardComposer::InfoRule() { return Main.BringInfoToFront(); }

// ---- Showing and gauges -------------------------------------------------------

void TCardComposer::SetGauges(int32_t a, int32_t b) {
  GaugeValue1 = std::clamp(a, 0, 100);
  GaugeValue2 = std::clamp(b, 0, 100);
  GaugeStep1 = 0;
  GaugeStep2 = 0;
  // The animation starts from the empty gauges, so the picture shows them
  // even when no bar grows.
  CopyBitmap24(GaugeImage, GaugeBackBitmap);
  Notify(cvGauge);
}

void TCardComposer::FormShow() {
  LoadBackgrounds();
  CurrentSlot = 1;
  MainCard = SubCard1 = SubCard2 = NotSelected;
  for (auto& row : SlotRows) row = {NotSelected};
  LoadSearchLists();
  CardIds.clear();
  EnumCards(CardDir, "*.bnc", CardIds);
  cards::SortCardIds(CardIds);
  DetailTitle = BlankTitle;
  DetailView = BlankView;
  DetailFeel = BlankFeel;
  DetailXtoX = BlankXtoX;
  DetailPlot.clear();
  DetailKeyword.clear();
  Notify(cvAll);
  if (!Tree.empty()) CardTreeViewChange(0);
  CurrentSlot = 1;
  SelectSlot(0);
  Aborted = 0;
  TimerEnabled = true;
  Notify(cvAll);
}

bool TCardComposer::TimerTimer() {
  if (!TimerEnabled) return false;
  bool changed = false;
  if (2 * GaugeValue1 > GaugeStep1) {
    ++GaugeStep1;
    changed = true;
  }
  if (2 * GaugeValue2 > GaugeStep2) {
    ++GaugeStep2;
    changed = true;
  }
  if (!changed) return false;
  CopyBitmap24(GaugeImage, GaugeBackBitmap);
  CopyRectKeyed24(kGaugeLeft, 0, TRect{kGaugeLeft, 0, kGaugeLeft + GaugeStep1, 23}, GaugeImage,
                  GaugeFillBitmap);
  CopyRectKeyed24(kGaugeLeft, 24, TRect{kGaugeLeft, 24, kGaugeLeft + GaugeStep2, 47},
                  GaugeImage, GaugeFillBitmap);
  Notify(cvGauge);
  return true;
}

// ---- Slots ----------------------------------------------------------------------

void TCardComposer::DrawSlots(int32_t current) {
  const std::string* cardsOf[3] = {&MainCard, &SubCard1, &SubCard2};
  const TBitmap* filled[3] = {&MainBitmap, &Sub1Bitmap, &Sub2Bitmap};
  for (int i = 0; i < 3; ++i)
    CopyBitmap24(CardImage[i], *cardsOf[i] == NotSelected ? EmptyBitmap : *filled[i]);
  if (current >= 1 && current <= 3 && !FrameBitmap.Empty())
    CopyRectKeyed24(0, 0, TRect{0, 0, FrameBitmap.Width() - 1, FrameBitmap.Height() - 1},
                    CardImage[current - 1], FrameBitmap);
}

void TCardComposer::SelectSlot(int32_t row) {
  if (row < 0 || row > 2) return;
  CurrentSlot = row + 1;
  DrawSlots(CurrentSlot);
  const std::string& card = row == 0 ? MainCard : row == 1 ? SubCard1 : SubCard2;
  if (card != NotSelected) ShowCardDetail(card);
  Notify(cvSlotPictures);
}

void TCardComposer::ClearSlot(int32_t n) {
  if (n < 1 || n > 3) return;
  (n == 1 ? MainCard : n == 2 ? SubCard1 : SubCard2) = NotSelected;
  SlotRows[n - 1] = {NotSelected};
  Notify(cvSlots);
}

void TCardComposer::AssignCardToSlot(const std::string& id) {
  if (CurrentSlot < 1 || CurrentSlot > 3) CurrentSlot = 1;
  (CurrentSlot == 1 ? MainCard : CurrentSlot == 2 ? SubCard1 : SubCard2) = id;
  if (MainCard == NotSelected) {
    CurrentSlot = 1;
  } else if (SubCard1 == NotSelected) {
    CurrentSlot = 2;
  } else if (SubCard2 == NotSelected) {
    CurrentSlot = 3;
  }
  DrawSlots(CurrentSlot);
  Notify(cvSlots | cvSlotPictures);
}

// ---- Event handlers -------------------------------------------------------------

bool TCardComposer::SelectListViewClick(int32_t row) {
  if (InfoRule()) return false;
  if (row < 0 || row > 2) return true;
  Main.PlaySystemSound(0);
  SelectSlot(row);
  return true;
}

bool TCardComposer::SelectListViewKeyUp(int32_t key, int32_t row) {
  if (InfoRule()) return false;
  if (key == kDeleteKey) ClearSlot(CurrentSlot);
  if (row >= 0 && row <= 2) {
    Main.PlaySystemSound(0);
    SelectSlot(row);
  }
  return true;
}

bool TCardComposer::SelectListViewRightDown(int32_t row) {
  if (InfoRule()) return false;
  if (row < 0 || row > 2) return true;
  CurrentSlot = row + 1;
  ClearSlot(CurrentSlot);
  Main.PlaySystemSound(0);
  SelectSlot(row);
  return true;
}

bool TCardComposer::CardImageMouseDown(int32_t slot, bool right) {
  if (InfoRule()) return false;
  if (slot < 1 || slot > 3) return true;
  if (right) ClearSlot(slot);
  Main.PlaySystemSound(0);
  SelectSlot(slot - 1);
  return true;
}

bool TCardComposer::SearchListViewClick(int32_t row) {
  if (InfoRule()) return false;
  if (row < 0 || size_t(row) >= ResultIds.size()) return true;
  Main.PlaySystemSound(0);
  ShowCardDetail(ResultIds[size_t(row)]);
  return true;
}

bool TCardComposer::SearchListViewDblClick(int32_t row) {
  if (InfoRule()) return false;
  if (row < 0 || size_t(row) >= ResultIds.size()) return true;
  const std::string id = ResultIds[size_t(row)];
  FillSlotRow(CurrentSlot - 1, id);
  Main.PlaySystemSound(1);
  AssignCardToSlot(id);
  return true;
}

bool TCardComposer::SearchListViewEnter(int32_t row, bool& focusOk) {
  focusOk = false;
  if (InfoRule()) return false;
  if (row < 0 || size_t(row) >= ResultIds.size()) return true;
  SearchListViewDblClick(row);
  focusOk = MainCard != NotSelected && SubCard1 != NotSelected && SubCard2 != NotSelected;
  return true;
}

bool TCardComposer::CardTreeViewChange(int32_t node) {
  // While the info dialog is open the change is ignored and the tree shows
  // the node it had: a search word clicked then would otherwise stand
  // chosen without its results, and a click on it later would change
  // nothing.
  const bool held = InfoRule();
  if (!held || SelectedNode < 0 || size_t(SelectedNode) >= Tree.size())
    SelectedNode = (node >= 0 && size_t(node) < Tree.size()) ? node : -1;
  Notify(cvTreeSelection);
  if (held) return false;
  Main.PlaySystemSound(0);
  if (SelectedNode >= 0 && Tree[size_t(SelectedNode)].Level == 2) {
    const size_t i = size_t(SelectedNode);
    const std::string type = i < SearchTypes.size() ? SearchTypes[i] : std::string();
    const std::string file = i < SearchFiles.size() ? SearchFiles[i] : std::string();
    int32_t code = -1;
    if (!type.empty() && type.size() < 10 &&
        type.find_first_not_of("0123456789") == std::string::npos)
      code = std::stoi(type);
    RunSearch(code, file, Tree[i].Text);
  }
  return true;
}

bool TCardComposer::OKBitBtnClick() {
  if (InfoRule()) return false;
  Close();
  return true;
}

bool TCardComposer::SaveBitBtnClick() {
  if (InfoRule()) return false;
  Main.acSaveExecute();
  return true;
}

bool TCardComposer::LoadBitBtnClick() {
  if (InfoRule()) return false;
  Main.acLoadExecute();
  return true;
}

// ---- Close ------------------------------------------------------------------------

bool TCardComposer::FormCloseQuery() {
  if (InfoRule()) return false;
  if (MainCard == NotSelected && Aborted == 0) {
    Main.PlaySystemSound(0);
    Main.ShowInfo(SJ("カードの選択"), SJ("メインカード未選択"),
                  SJ("メインカードを選択してください."));
    CurrentSlot = 1;
    SelectSlot(0);
    return false;
  }
  if (Aborted == 0) {
    // A chosen card whose file went away since it was picked would leave
    // its blocks out of the scripts: it is named, and its slot is emptied
    // and made current for another pick.
    const std::string* chosen[3] = {&MainCard, &SubCard1, &SubCard2};
    for (int32_t n = 1; n <= 3; ++n) {
      const std::string id = *chosen[n - 1];
      cards::Lines card;
      if (id == NotSelected || cards::ReadCard(CardPath(id), card)) continue;
      // カードを読み込めませんでした : <path>
      Main.presenter.MessageBox(IPresenter::BoxKind::Warning,
                                SJ("カードを読み込めませんでした : ") +
                                    plat::ShownPath(CardPath(id)),
                                IPresenter::BoxButtons::Ok);
      ClearSlot(n);
      SelectSlot(n - 1);
      return false;
    }
    // The scripts are written before the window goes: when they cannot be
    // (a full disk, a read-only folder), the box names the file and the
    // window stays with the chosen cards, to be confirmed again once the
    // file can be written, where the game went on with the scripts of an
    // earlier choice, or with none.
    Main.PlaySystemSound(1);
    if (!GenerateScripts()) return false;
  }
  return true;
}

void TCardComposer::FormClose() {
  Main.CardOpen = 0;
  TimerEnabled = false;
}

void TCardComposer::Close() {
  if (View) {
    View->CloseWindow();
    return;
  }
  if (FormCloseQuery()) FormClose();
}
