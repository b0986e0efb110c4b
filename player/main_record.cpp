// The game state record: flag services, the start reset, dialog tests.
#include <charconv>

#include "engine/u_kotodama.h"
#include "engine/u_loop.h"
#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/vorbis_lib.h"
#include "player/main.h"

TMainForm* MainForm = nullptr;
TYbook* Ybook = nullptr;
TLoop* Loop = nullptr;
TXbook* Xbook = nullptr;
TKoto* Koto = nullptr;
TSelect* Select = nullptr;

TMainForm::TMainForm(IPresenter& p, IInput& i) : presenter(p), input(i) {}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

namespace {

// Reads the whole text as a signed decimal integer; -1 when it is not one.
int32_t IndexOf(const std::string& rest) {
  const char* first = rest.data();
  const char* last = first + rest.size();
  if (first != last && *first == '+') ++first;
  int32_t n = 0;
  auto [ptr, ec] = std::from_chars(first, last, n);
  if (first == last || ec != std::errc() || ptr != last) return -1;
  return n;
}

}  // namespace

std::string TMainForm::ExpandFlagRef(const std::string& text) const {
  if (text.empty()) return text;
  if (text[0] == '&') {
    const int32_t n = IndexOf(text.substr(1));
    if (IsIntFlagIndex(n)) return std::to_string(IntFlags[n]);
  } else if (text[0] == '$') {
    const int32_t n = IndexOf(text.substr(1));
    if (IsStrFlagIndex(n)) return StrFlags[n];
  }
  return text;
}

void TMainForm::ClearFlagTables() {
  for (int i = 0; i < 256; ++i) {
    IntFlags[i] = 0;
    StrFlags[i] = "NASI";
    SavedIntFlags[i] = 0;
    SavedStrFlags[i] = "NASI";
  }
}

void TMainForm::InitGameState() {
  for (auto& f : MesFlags) f = 0;
  Ybook->ResetYbook();
  InitMessageTable();
  LoadMesFlags("MesFlag.mfg");
  CursorHidden = 0;
  CtrlSkipActive = 0;
  CtrlSkipEnabled = 0;
  CardOpen = 0;
  SaveOpen = 0;
  LoadOpen = 0;
  TrMemoOpen = 0;
  AboutOpen = 0;
  InfoOpen = 0;
  CardWasOpen = 0;
}

bool TMainForm::IsDialogOpen() const {
  return CardOpen || SaveOpen || LoadOpen || TrMemoOpen || AboutOpen || InfoOpen;
}

bool TMainForm::IsDialogOpenExceptCard() const {
  return SaveOpen || LoadOpen || TrMemoOpen || AboutOpen || InfoOpen;
}
