// Writing the game's files on a file system that keeps no Unix modes (FAT,
// exFAT, some network shares), where every change of a file's mode is
// refused: this program's fchmod answers as such a file system does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/paths.h"
#include "support/harness.h"

namespace {

bool modesRefused = false;

}  // namespace

extern "C" int fchmod(int fd, mode_t mode) noexcept {
  if (modesRefused) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

class ModelessFilesTest : public ::testing::Test {
 protected:
  ModelessFilesTest() {
    dir.Write("emotion/Start.ybk", "#START\r\n");
    dir.Write("emotion/save00/old.txt", "old");
    modesRefused = true;
  }
  ~ModelessFilesTest() override { modesRefused = false; }
  fs::path Save(const std::string& name) const { return dir.root / "emotion" / "save00" / name; }
  TempGame dir;
};

TEST_F(ModelessFilesTest, FilesAreReplacedAndMade) {
  const struct {
    const char* what;
    std::vector<const char*> names;  // one: ReplaceNativeFile; more: one change
  } cases[] = {
      {"a new file", {"new.txt"}},
      {"a file that exists", {"old.txt"}},
      {"a change of a new and an existing file", {"g001.Sav", "old.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = std::string("data of ") + c.what;
    if (c.names.size() == 1) {
      EXPECT_TRUE(plat::ReplaceNativeFile(Save(c.names[0]).string(), data));
    } else {
      std::vector<plat::FileContent> files;
      for (const char* n : c.names) files.push_back({Save(n).string(), data});
      EXPECT_EQ(plat::ReplaceNativeFiles(files), -1);
    }
    for (const char* n : c.names) EXPECT_EQ(ReadBytes(Save(n)), data) << n;
  }
}

TEST_F(ModelessFilesTest, ShutdownWritesSettingsAndSeenFlags) {
  {
    Game g(dir.AppDir());
    g.form().CtrlSkipEnabled = 1;
    g.form().MesFlags[5] = 1;
    g.form().FormDestroy();
    EXPECT_TRUE(g.presenter.boxes.empty());
  }
  EXPECT_NE(ReadBytes(Save("Game.ini")).find("CTRLSKIP=1\r\n"), std::string::npos);
  EXPECT_EQ(ReadBytes(Save("MesFlag.mfg")).size(), 8u);
}

}  // namespace
