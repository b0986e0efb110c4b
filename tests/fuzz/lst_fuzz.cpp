// The save folder's lists over any bytes: "category.map", "unique.map" and a
// ".Lst" list (parts separated by "%%" lines). The tree nests every node
// below an earlier, shallower one; a category path found names its line; a
// path made sure of is found afterwards and both maps read back as written;
// the list reads whole records.
#include "fuzz_support.h"
#include "player/save_data.h"

namespace {

// Names from the root down to node i.
std::vector<std::string> PathOf(const std::vector<TCategoryNode>& nodes, int i) {
  std::vector<std::string> path;
  for (int n = i; n >= 0; n = nodes[size_t(n)].Parent) path.insert(path.begin(), nodes[size_t(n)].Name);
  return path;
}

}  // namespace

FUZZ_SANDBOX_AT_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Sandbox& s = fuzzing::TheSandbox();
  fuzzing::ResetGame(s);
  s.FillSaveFolder(data, size, {"category.map", "unique.map", "u0.Lst"});

  TSaveFiles files(s.form());
  if (!files.ReadCategoryFiles()) return 0;
  files.FillTree();
  const std::vector<TCategoryNode>& nodes = files.Nodes;
  FUZZ_CHECK(nodes.size() == files.CategoryLines.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const int parent = nodes[i].Parent;
    FUZZ_CHECK(parent >= -1 && parent < int(i));
    if (parent >= 0)
      FUZZ_CHECK(TSaveFiles::TabDepth(files.CategoryLines[size_t(parent)]) <
                 TSaveFiles::TabDepth(files.CategoryLines[i]));
  }

  const size_t shown = std::min<size_t>(nodes.size(), 64);
  for (size_t i = 0; i < shown; ++i) {
    const std::vector<std::string> path = PathOf(nodes, int(i));
    int32_t unique = -1;
    const int at = files.FindCategoryPath(path, unique);
    if (at >= 0) {
      FUZZ_CHECK(size_t(at) < files.CategoryLines.size());
      FUZZ_CHECK(files.CategoryLines[size_t(at)] ==
                 TSaveFiles::IndentLine(path.back(), int(path.size()) - 1));
      FUZZ_CHECK(unique >= 0 && unique == DecimalLine(files.UniqueLines[size_t(at)]));
    }
    files.ShowEntries(int(i));
    FUZZ_CHECK(files.ListCount >= 0);
    for (int k = 0; k < std::min(files.ListCount, 16); ++k)
      for (int offset = 0; offset < 6; ++offset) files.EntryLine(k, offset);
  }

  std::vector<std::string> path =
      nodes.empty() ? std::vector<std::string>{} : PathOf(nodes, int(nodes.size()) - 1);
  path.push_back("new");
  if (files.EnsureCategoryPath(path) == 1) {
    int32_t unique = -1;
    FUZZ_CHECK(files.FindCategoryPath(path, unique) >= 0);
    TSaveFiles reread(s.form());
    FUZZ_CHECK(reread.ReadCategoryFiles());
    FUZZ_CHECK(reread.CategoryLines == files.CategoryLines);
    FUZZ_CHECK(reread.UniqueLines == files.UniqueLines);
  }
  return 0;
}
