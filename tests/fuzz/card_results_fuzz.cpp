// The card composer's search files over any bytes: "SearchFileTree.txt",
// "SearchFileList.txt", "SearchFileType.txt" and the text of the result
// files the list names (parts separated by "%%" lines), with the demo
// game's cards in hand. The composer shows, every tree node is selected and
// the first results are opened and put into a slot: the lists stay as long
// as the tree, no node lies more than one level below the one before it,
// and every result row has its card id.
#include <filesystem>

#include "authoring/card_composer.h"
#include "fuzz_support.h"
#include "platform/paths.h"
#include "player/save_data.h"

namespace {

// The demo game's cards, all in hand.
void CopyCards(fuzzing::Sandbox& s) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(TEST_OUT) / "emotion" / "Brenic", ec)) {
    std::string bytes;
    if (!plat::ReadWholeFile(e.path().string(), bytes)) continue;
    s.WriteData("Brenic/" + e.path().filename().string(), bytes);
    const int32_t n = cards::CardNumber(e.path().stem().string());
    if (n >= 0) s.form().MesFlags[n] = 1;
  }
}

}  // namespace

FUZZ_SANDBOX_AT_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Sandbox& s = fuzzing::TheSandbox();
  fuzzing::ResetGame(s);
  static const bool copied = (CopyCards(s), true);
  (void)copied;
  static TCardComposer composer(s.form());
  const std::vector<std::string> parts = s.FillSaveFolder(
      data, size, {"SearchFileTree.txt", "SearchFileList.txt", "SearchFileType.txt"}, 1);
  if (parts.size() == 4) {
    std::vector<std::string> list;
    LoadTextList(s.form().SaveDir + "SearchFileList.txt", list);
    for (size_t i = 0; i < list.size() && i < 16; ++i)
      if (IsPlainFileName(list[i])) s.WriteSave(list[i], parts[3]);
  }

  composer.FormShow();
  FUZZ_CHECK(composer.SearchFiles.size() == composer.Tree.size());
  FUZZ_CHECK(composer.SearchTypes.size() == composer.Tree.size());
  for (size_t i = 0; i < composer.Tree.size(); ++i)
    FUZZ_CHECK(composer.Tree[i].Level <= (i == 0 ? 0 : composer.Tree[i - 1].Level + 1));
  const int32_t nodes = int32_t(std::min<size_t>(composer.Tree.size(), 24));
  for (int32_t node = 0; node < nodes; ++node) {
    composer.CardTreeViewChange(node);
    composer.CardTreePopupMenuPopup();
    FUZZ_CHECK(composer.ResultRows.size() == composer.ResultIds.size());
    for (const auto& row : composer.ResultRows) FUZZ_CHECK(row.size() == 4);
    const int32_t rows = int32_t(std::min<size_t>(composer.ResultIds.size(), 2));
    for (int32_t row = 0; row < rows; ++row) {
      composer.SearchListViewClick(row);
      composer.SearchListViewDblClick(row);
    }
  }
  s.game.presenter.boxes.clear();
  return 0;
}
