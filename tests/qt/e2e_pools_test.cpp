// Runs the real program and checks from its pool figures at the end that its
// allocations went through the memory pools.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/process.h"

using namespace testing_support;

namespace {

TEST(EndToEnd, TheProgramAllocatesFromTheMemoryPools) {
  XvfbServer x;
  if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
  TempGame game;
  game.WriteIdleGame();
  const std::filesystem::path stats = game.root / "pool_stats.txt";
  // The child inherits the variable.
  ::setenv("TESSARIN_POOL_STATS", stats.c_str(), 1);
  const int rc = RunAndTerminate(TESSARIN_BIN, x.Display(), game.root.string());
  ::unsetenv("TESSARIN_POOL_STATS");
  ASSERT_EQ(rc, 0);

  std::ifstream in(stats);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "no pool figures written";
  int started_ = 0, finalized = 0, gone = 0;
  unsigned long long requests = 0, bytes = 0;
  unsigned chunks = 0;
  ASSERT_EQ(std::sscanf(line.c_str(),
                        "pools started=%d finalized=%d gone=%d requests=%llu chunks=%u "
                        "bytesInUse=%llu",
                        &started_, &finalized, &gone, &requests, &chunks, &bytes),
            6)
      << line;
  EXPECT_EQ(started_, 1);
  EXPECT_EQ(finalized, 1);
  // A Qt program with its main window and the engine makes thousands (the
  // dialogs make their controls only when they open).
  EXPECT_GT(requests, 2000u) << line;
  if (!gone) {
    EXPECT_GT(chunks, 0u) << line;
  }
}

}  // namespace
