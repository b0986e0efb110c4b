/*
 * Gives the fuzz targets their input splitting, a scratch folder and one headless game shared by
 * all inputs of a process. TheSandbox builds the game at its first call, and ResetGame clears what
 * one input left in it before the next runs. ResetGame itself does not empty the save folder;
 * FillSaveFolder does that before it writes the parts cut by SplitParts. Play then moves the game
 * along through its key handlers, scripted input and fake clock.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAK_CHECKS 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
// For compilers without __has_feature. In a build without the sanitizer LEAK_CHECKS stays
// undefined, which #if takes as 0.
#define LEAK_CHECKS 1
#endif
#if LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/u_loop.h"
#include "engine/u_ybook.h"
#include "platform/paths.h"

namespace fuzzing {

namespace fs = std::filesystem;

// The result has at least one part, even for empty input. "a\n%%\nb" with maxParts 3 gives "a" and
// "b": the line ends on both sides of the separator belong to neither part.
std::vector<std::string> SplitParts(std::string_view input, size_t maxParts) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < maxParts) {
    size_t at = input.find("%%", start);
    // A separator stands alone on its line.
    while (at != std::string_view::npos) {
      const bool lineStart = at == 0 || input[at - 1] == '\n';
      const size_t after = at + 2;
      const bool lineEnd = after == input.size() || input[after] == '\n' ||
                           (input[after] == '\r' && after + 1 < input.size() &&
                            input[after + 1] == '\n');
      if (lineStart && lineEnd) break;
      at = input.find("%%", at + 1);
    }
    if (at == std::string_view::npos) break;
    size_t end = at;
    // The test against start matters when two separators follow each other: the line end before
    // the second belongs to the first, and the part between them is empty.
    if (end > start && input[end - 1] == '\n') --end;
    if (end > start && input[end - 1] == '\r') --end;
    parts.emplace_back(input.substr(start, end - start));
    size_t next = at + 2;
    if (next < input.size() && input[next] == '\r') ++next;
    if (next < input.size() && input[next] == '\n') ++next;
    start = next;
  }
  parts.emplace_back(input.substr(std::min(start, input.size())));
  return parts;
}

// The process id in the folder name keeps targets running side by side apart.
std::string ScratchPath(const std::string& name) {
  struct Scratch {
    fs::path root = fs::temp_directory_path() / ("tessarin_fuzz_" + std::to_string(getpid()));
    Scratch() { fs::create_directories(root); }
    ~Scratch() {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  };
  static const Scratch scratch;
  return (scratch.root / name).string();
}

// The name is appended directly, so SaveDir has to end in a separator.
void Sandbox::WriteSave(const std::string& name, const std::string& bytes) {
  plat::WriteWholeFile(form().SaveDir + name, bytes);
}

void Sandbox::WriteData(const std::string& name, const std::string& bytes) {
  const std::string path = form().DataDir + name;
  std::error_code ec;
  fs::create_directories(fs::path(plat::NativePath(path)).parent_path(), ec);
  plat::WriteWholeFile(path, bytes);
}

void Sandbox::ClearSaveFolder() {
  const fs::path save = plat::NativePath(form().SaveDir);
  std::error_code ec;
  fs::remove_all(save, ec);
  fs::create_directories(save, ec);
}

std::vector<std::string> Sandbox::FillSaveFolder(const uint8_t* data, size_t size,
                                                 std::initializer_list<const char*> names,
                                                 size_t extra) {
  ClearSaveFolder();
  std::vector<std::string> parts = SplitParts(
      std::string_view(reinterpret_cast<const char*>(data), size), names.size() + extra);
  // With three names and one extra, an input of two parts writes two files and leaves the third
  // absent; a fourth part is only returned, for the caller to use.
  size_t i = 0;
  for (const char* name : names) {
    if (i == parts.size()) break;
    WriteSave(name, parts[i++]);
  }
  return parts;
}

Sandbox& TheSandbox() {
  // The game stays to the end of the process: the text converters that its
  // shutdown would need are gone by the time static objects are destroyed.
  // Only its folder is removed then.
  struct Remover {
    fs::path root;
    ~Remover() {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  };
  static Sandbox* const sandbox = [] {
    auto* s = new Sandbox;
    s->dir.CopySystemAssets();
    s->dir.CopyDemoData();
    return s;
  }();
  // Made after the sandbox, since it needs the folder's path, and keeps its own copy of it for the
  // exit.
  static const Remover remover{sandbox->dir.root};
  return *sandbox;
}

void MakeSandboxUnchecked() {
#if LEAK_CHECKS
  // Covers allocations made during this scope only, so this has to be the call that creates the
  // sandbox; later calls just return it.
  __lsan::ScopedDisabler unchecked;
#endif
  TheSandbox();
}

// The stop conditions are tested before each burst and not after the last, so a caller has to look
// at Mode itself to learn whether `until` was reached.
void Play(Sandbox& s, int32_t until, int bursts) {
  TMainForm& f = s.form();
  for (int i = 0; i < bursts; ++i) {
    if (f.Mode == until || f.ErrorCode != 0 || !s.game.presenter.boxes.empty()) return;
    if (f.Mode == mdSelectInput) {
      int key = VK_DOWN;
      f.EditKeyDown(key, 0);
      char enter = '\r';
      f.EditKeyPress(enter);
    } else if (f.Mode == mdMapInput) {
      int key = VK_RIGHT;
      f.FormKeyDown(key, 0);
      char enter = '\r';
      f.FormKeyPress(enter);
    }
    // The tap and the clock step come before AppIdle so that this same idle call can see both.
    s.game.input.Tap(VK_RETURN);
    s.game.clock.now += 1000;
    f.AppIdle();
  }
}

void ResetGame(Sandbox& s) {
  TMainForm& f = s.form();
  f.ErrorCode = 0;
  f.ErrorText.clear();
  f.Running = 1;
  f.CardOpen = f.SaveOpen = f.LoadOpen = f.TrMemoOpen = f.AboutOpen = f.InfoOpen = 0;
  f.InfoDialog = {};
  f.LoadChosen = 0;
  f.ClearFlagTables();
  Loop->ResetBlocks();
  s.game.presenter.boxes.clear();
  s.game.input.down.clear();
  s.game.input.taps.clear();
  s.sound.slots.clear();
  // Restarts std::rand, so an input's run does not depend on how many numbers earlier inputs drew.
  std::srand(1);
}

}  // namespace fuzzing
