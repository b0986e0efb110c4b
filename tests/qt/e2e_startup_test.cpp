// Starts the real program under a private X server and ends it with SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/harness.h"
#include "support/process.h"

using namespace testing_support;

namespace {

// Starts the program on `game`, lets it run some bursts, then sends SIGTERM
// and expects a normal exit.
void RunAndTerminate(const XvfbServer& x, const TempGame& game) {
  ChildProcess p;
  ASSERT_TRUE(StartGameProgram(p, TESSARIN_BIN, x.Display(), game.root.string()));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(p.Running());
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(15000), 0);
}

TEST(EndToEnd, StartsOnAFixtureGameAndShutsDownOnSigterm) {
  XvfbServer x;
  if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
  TempGame game;
  game.CopySystemAssets();
  game.Write("savepath.ini", "[SYSTEM]\r\nSAVEPATH=save00\r\n");
  // The script waits in a long scene.
  game.Write("emotion/Start.ybk", "#START\r\nXBOOK idle s -\r\n");
  game.Write("emotion/idle.xml",
             "<?xml version=\"1.0\"?>\r\n<xbook>\r\n<scene id=\"s\">\r\n"
             "<wait value=\"99999\" key=\"0\"/>\r\n</scene>\r\n</xbook>\r\n");
  RunAndTerminate(x, game);
  // The shutdown wrote the seen flags and the settings.
  const auto save = game.root / "emotion" / "save00";
  EXPECT_TRUE(std::filesystem::is_regular_file(save / "MesFlag.mfg"));
  EXPECT_EQ(std::filesystem::file_size(save / "MesFlag.mfg"), 4u);  // runs 0, 10401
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
  RunAndTerminate(x, game);
}

}  // namespace
