// The game state record: flag services, the dialog tests, timed effects.
#include "engine/game_record.h"

#include <charconv>

#include "platform/clock.h"

TGameRecord* MainForm = nullptr;
TYbook* Ybook = nullptr;
TLoop* Loop = nullptr;
TXbook* Xbook = nullptr;
TKoto* Koto = nullptr;
TSelect* Select = nullptr;

TGameRecord::TGameRecord(IPresenter& p) : presenter(p) {}

TGameRecord::~TGameRecord() = default;

namespace {

// Reads the whole text as a signed decimal integer; -1 when it is not one.
int32_t IndexOf(const std::string& rest) {
  const char* first = rest.data();
  const char* last = first + rest.size();
  // from_chars accepts a minus but no plus, so a leading plus is stepped over first.
  if (first != last && *first == '+') ++first;
  int32_t n = 0;
  auto [ptr, ec] = std::from_chars(first, last, n);
  // Trailing characters, as in "12a", also give -1, which the index checks of the caller refuse.
  if (first == last || ec != std::errc() || ptr != last) return -1;
  return n;
}

}  // namespace

// "&12" becomes the decimal text of IntFlags[12]. A reference with a bad or out-of-range index
// comes back unchanged, and a string flag's content is not expanded again.
std::string TGameRecord::ExpandFlagRef(const std::string& text) const {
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

void TGameRecord::ClearFlagTables() {
  for (int i = 0; i < 256; ++i) {
    IntFlags[i] = 0;
    // A cleared string flag holds this word, not an empty string.
    StrFlags[i] = "NASI";
    SavedIntFlags[i] = 0;
    SavedStrFlags[i] = "NASI";
  }
}

bool TGameRecord::IsDialogOpen() const {
  return CardOpen || SaveOpen || LoadOpen || TrMemoOpen || AboutOpen || InfoOpen;
}

bool TGameRecord::IsDialogOpenExceptCard() const {
  return SaveOpen || LoadOpen || TrMemoOpen || AboutOpen || InfoOpen;
}

void TGameRecord::StartEffect(uint32_t ms) {
  EffectStart = plat::timeGetTime();
  EffectDuration = ms;
  // The sum wraps at 32 bits, so EffectEnd can be smaller than EffectStart; the unsigned
  // difference of the two is still ms.
  EffectEnd = EffectStart + ms;
}
