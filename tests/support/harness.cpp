/*
 * Sets up a temporary install folder and runs the game's main form in it without a window. A test
 * makes a TempGame, fills it with Write or one of the copy methods, and passes its AppDir to Game,
 * which creates the form on its own clock, input and presenter. The fake clock stands still until
 * Burst or a Sleep moves it on. StartTestScene puts the global engine objects straight into a
 * scene, from which Burst can go on.
 */
#include "support/harness.h"

#include <fstream>
#include <iterator>
#include <random>

#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/sjis.h"

namespace testing_support {

namespace fs = std::filesystem;

TempGame::TempGame() {
  std::random_device rd;
  root = fs::temp_directory_path() / ("tessarin_test_" + std::to_string(rd()));
  fs::create_directories(root / "emotion" / "save00");
  fs::create_directories(root / "system");
  // Every install folder has its six system sounds; a new game stops on
  // error 31 without them.
  std::string wav("RIFF\x2C\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0"
                  "data\x08\0\0\0\0\0\0\0\0\0\0\0",
                  52);
  for (int i = 0; i < 6; ++i) Write("system/0" + std::to_string(i) + ".wav", wav);
}

TempGame::~TempGame() {
  // The error_code form keeps a failed delete from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TempGame::Write(const std::string& rel, const std::string& bytes) {
  const fs::path p = root / rel;
  fs::create_directories(p.parent_path());
  // The temporary stream is closed at the end of this statement, so the file can be read back at
  // once.
  std::ofstream(p, std::ios::binary) << bytes;
}

void TempGame::CopySystemAssets() {
  const fs::path src = fs::path(TEST_OUT) / "system";
  // With ec, a missing source folder gives an empty range instead of an exception, and nothing is
  // copied.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(src, ec))
    fs::copy_file(e.path(), root / "system" / e.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
}

void TempGame::CopyDemoData() {
  const fs::path src = fs::path(TEST_OUT) / "emotion";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(src, ec)) {
    if (!e.is_regular_file() || e.path().filename() == "Start.ybk") continue;
    fs::copy_file(e.path(), root / "emotion" / e.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
  }
}

void TempGame::CopyDemoGame() {
  CopySystemAssets();
  const fs::path out(TEST_OUT);
  std::error_code ec;
  // directory_iterator does not go into subfolders, so emotion/Brenic needs its own entry.
  for (const char* dir : {"emotion", "emotion/Brenic", "help"}) {
    fs::create_directories(root / dir, ec);
    for (const auto& e : fs::directory_iterator(out / dir, ec)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name == "u0_BrenY.ybk" || name == "u1_BrenX.xml") continue;
      fs::copy_file(e.path(), root / dir / name, fs::copy_options::overwrite_existing, ec);
    }
  }
  fs::copy_file(out / "savepath.ini", root / "savepath.ini", fs::copy_options::overwrite_existing,
                ec);
}

void TempGame::WriteIdleGame() {
  CopySystemAssets();
  Write("savepath.ini", "[SYSTEM]\r\nSAVEPATH=save00\r\n");
  Write("emotion/Start.ybk", "#START\r\nXBOOK idle s -\r\n");
  Write("emotion/idle.xml",
        "<?xml version=\"1.0\"?>\r\n<xbook>\r\n<scene id=\"s\">\r\n"
        "<wait value=\"99999\" key=\"0\"/>\r\n</scene>\r\n</xbook>\r\n");
}

std::string TempGame::AppDir() const { return plat::Utf8ToSjis(root.string()) + "\\"; }

Game::Game(const std::string& appDir) {
  plat::SetClock(&clock);
  form_ = std::make_unique<TMainForm>(presenter, input);
  form_->StartFolder = appDir;
  form_->FormCreate();
}

Game::~Game() {
  // The form is destroyed while the fake clock is still set. The clock is a member of this object,
  // so its address must be withdrawn before the object goes.
  form_->FormDestroy();
  form_.reset();
  plat::SetClock(nullptr);
}

void Game::Burst() {
  clock.now += 17;
  form_->AppIdle();
}

// The mode is tested before the boxes and before the first burst, so a form already in `mode`
// returns true with no burst run. Boxes are not cleared here: one left from earlier ends the run
// at once.
bool Game::RunUntilMode(int32_t mode, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (form_->Mode == mode) return true;
    if (!presenter.boxes.empty()) return false;
    Burst();
  }
  return form_->Mode == mode;
}

// Each check runs only if the one before it passed, and a failure returns before the file names,
// line, error code and mode are set.
bool StartTestScene(const std::string& fileText, int32_t line) {
  if (!Xbook->SetSceneText(fileText) || !Xbook->CheckHeader() || !Xbook->FindScene("s"))
    return false;
  Xbook->XbookFile = "X.xml";
  Xbook->SceneId = "s";
  Ybook->FileName = "Y.ybk";
  Ybook->LineIndex = line;
  MainForm->ErrorCode = 0;
  MainForm->Mode = mdXbook;
  return true;
}

// Modes are sampled after whole bursts: starting in 1, with 1, 2, 2, 1 after four bursts, gives 1,
// 2, 1. A mode entered and left within one burst does not show.
std::vector<int32_t> Game::TraceModes(int32_t mode, int limit) {
  std::vector<int32_t> seen{form_->Mode};
  for (int i = 0; i < limit && form_->Mode != mode && presenter.boxes.empty(); ++i) {
    Burst();
    if (form_->Mode != seen.back()) seen.push_back(form_->Mode);
  }
  return seen;
}

std::string Sj(const std::string& utf8) { return plat::Utf8ToSjis(utf8); }

}  // namespace testing_support
