// A scene card over any bytes, as the card composer reads it: its detail
// view, a slot row and a search of every field code. A field value sits
// between its tags on its line; every card with a title is found by the
// word "すべて" and by its own title under the title code.
#include <memory>

#include "authoring/card_composer.h"
#include "fuzz_support.h"

namespace {

const std::string& AllWord() {
  static const std::string w = testing_support::Sj("すべて");
  return w;
}

}  // namespace

FUZZ_SANDBOX_AT_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Sandbox& s = fuzzing::TheSandbox();
  fuzzing::ResetGame(s);
  static TCardComposer composer(s.form());
  const std::string bytes = fuzzing::Text(data, size);
  s.WriteData("Brenic/5.bnc", bytes);
  composer.CardIds = {"5"};

  cards::Lines card;
  FUZZ_CHECK(cards::ReadCard(composer.CardPath("5"), card));
  for (const std::string& line : card) {
    for (const char* tag : {"title", "view", "feel", "xtox"}) {
      const std::string v = cards::FieldValue(line, tag);
      if (!v.empty()) FUZZ_CHECK("<" + std::string(tag) + ">" + v + "</" + tag + ">" == line);
    }
  }
  composer.ShowCardDetail("5");
  composer.FillSlotRow(0, "5");
  cards::Lines results;
  for (int32_t code = -1; code <= 7; ++code) {
    const int32_t hits = composer.SearchCards(AllWord(), code, results);
    FUZZ_CHECK(hits == 0 || hits == 1);
    FUZZ_CHECK(results.size() == size_t(hits) * 5);
  }
  const cards::Fields first = cards::FirstValues(card, composer.BlankTitle);
  if (first.Title != composer.BlankTitle) {
    FUZZ_CHECK(composer.SearchCards(AllWord(), 1, results) == 1);
    FUZZ_CHECK(composer.SearchCards(first.Title, 1, results) == 1);
    FUZZ_CHECK(results.size() == 5 && results[0] == "5" && results[1] == first.Title);
  }
  s.game.presenter.boxes.clear();
  return 0;
}
