// Starts the real program under a private X server and ends it with SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/process.h"

using namespace testing_support;

namespace {

TEST(EndToEnd, StartsOnAFixtureGameAndShutsDownOnSigterm) {
  XvfbServer x;
  if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
  TempGame game;
  game.WriteIdleGame();
  EXPECT_EQ(RunAndTerminate(TESSARIN_BIN, x.Display(), game.root.string()), 0);
  // The shutdown wrote the seen flags and the settings.
  const auto save = game.root / "emotion" / "save00";
  EXPECT_TRUE(std::filesystem::is_regular_file(save / "MesFlag.mfg"));
  EXPECT_EQ(std::filesystem::file_size(save / "MesFlag.mfg"), 4u);  // runs 0, 10401
  EXPECT_TRUE(std::filesystem::is_regular_file(save / "Game.ini"));
}

// An install folder whose name Shift-JIS cannot hold (é) is as good as any:
// the game finds its sounds and scripts there and keeps its flags there.
TEST(EndToEnd, RunsFromAFolderNamedOutsideShiftJis) {
  XvfbServer x;
  if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
  TempGame game;
  game.WriteIdleGame();
  const std::filesystem::path plain = game.root;
  game.root += "_caf\xC3\xA9";
  std::filesystem::rename(plain, game.root);
  EXPECT_EQ(RunAndTerminate(TESSARIN_BIN, x.Display(), game.root.string()), 0);
  const auto save = game.root / "emotion" / "save00";
  EXPECT_TRUE(std::filesystem::is_regular_file(save / "MesFlag.mfg"));
  EXPECT_TRUE(std::filesystem::is_regular_file(save / "Game.ini"));
}

TEST(EndToEnd, SigtermWhileTheErrorBoxIsOpenStillShutsDown) {
  XvfbServer x;
  if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
  TempGame game;
  game.CopySystemAssets();
  // A save folder that cannot be created (its parent is a file) stops the
  // game with an error box.
  game.Write("emotion/blocker", "a file, not a folder");
  game.Write("savepath.ini", "[SYSTEM]\r\nSAVEPATH=blocker\\deeper\r\n");
  game.Write("emotion/Start.ybk", "#START\r\n");
  EXPECT_EQ(RunAndTerminate(TESSARIN_BIN, x.Display(), game.root.string()), 0);
}

// Without a display, or with one that does not open, the game says so on
// the error output and ends with status 1, where Qt aborted it (a core dump).
TEST(EndToEnd, WithoutADisplayTheGameSaysSoAndEnds) {
  TempGame game;
  game.WriteIdleGame();
  const std::string err = (game.root / "err.txt").string();
  for (const char* display : {"-u DISPLAY", "DISPLAY=:65001"}) {
    SCOPED_TRACE(display);
    const std::string command = std::string("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                                display + " TESSARIN_APPDIR='" + game.root.string() + "' '" +
                                TESSARIN_BIN + "' > /dev/null 2> '" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream e(err);
    const std::string message((std::istreambuf_iterator<char>(e)), {});
    EXPECT_NE(message.find("tessarin: no display available"), std::string::npos) << message;
  }
}

}  // namespace
