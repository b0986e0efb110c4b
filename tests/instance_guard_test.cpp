// The single-instance guard across processes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/instance_guard.h"

namespace {

using plat::InstanceGuard;

// Runs the guard in one place: XDG_RUNTIME_DIR points at a fresh folder.
class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = getenv("XDG_RUNTIME_DIR")) saved_ = old, hadOld_ = true;
    char tmpl[] = "/tmp/guard_test.XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Exit status of a child that tries to take the guard: 1 taken, 0 refused.
  static int TryInChild(const char* name) {
    pid_t pid = fork();
    if (pid == 0) {
      InstanceGuard g(name);
      _exit(g.Acquire() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
  std::string saved_;
  bool hadOld_ = false;
};

TEST_F(InstanceGuardTest, LockPathFollowsRuntimeDirOrTmpWithUserId) {
  EXPECT_EQ(InstanceGuard::LockPath("advsystemfreekorvane"),
            dir_ + "/advsystemfreekorvane.lock");
  const std::string inTmp = "/tmp/advsystemfreekorvane-" + std::to_string(getuid()) + ".lock";
  // Unset, relative, gone, or a file: the lock cannot go there.
  const std::string file = dir_ + "/file";
  ASSERT_EQ(system(("touch '" + file + "'").c_str()), 0);
  for (const char* runtime : {"", "run/user", "/nonexistent/run", file.c_str()}) {
    SCOPED_TRACE(runtime);
    if (*runtime) setenv("XDG_RUNTIME_DIR", runtime, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceGuard::LockPath("advsystemfreekorvane"), inTmp);
  }
}

TEST_F(InstanceGuardTest, OtherProcessIsRefusedWhileHeld) {
  InstanceGuard guard("advsystemfreekorvane");
  ASSERT_TRUE(guard.Acquire());
  EXPECT_TRUE(guard.Held());
  EXPECT_EQ(TryInChild("advsystemfreekorvane"), 0);
  EXPECT_EQ(TryInChild("otherguard"), 1);  // another name is independent

  // A second guard in the same process is refused too.
  InstanceGuard second("advsystemfreekorvane");
  EXPECT_FALSE(second.Acquire());

  guard.Release();
  EXPECT_FALSE(guard.Held());
  EXPECT_EQ(TryInChild("advsystemfreekorvane"), 1);
}

// A lock file in the runtime folder that cannot be opened (one that another
// user's run left there; here a folder in its place, which no one can open
// for writing) refuses no start: the lock in /tmp stands in, and a second
// holder meets it there.
TEST_F(InstanceGuardTest, AnUnopenableLockFileInTheRuntimeFolderRefusesNoStart) {
  const std::string name = "guardtest" + std::to_string(getpid());
  ASSERT_EQ(mkdir((dir_ + "/" + name + ".lock").c_str(), 0700), 0);
  {
    InstanceGuard guard(name);
    ASSERT_TRUE(guard.Acquire());
    EXPECT_EQ(TryInChild(name.c_str()), 0);
    InstanceGuard second(name);
    EXPECT_FALSE(second.Acquire());
  }
  EXPECT_EQ(TryInChild(name.c_str()), 1);
  unlink(("/tmp/" + name + "-" + std::to_string(getuid()) + ".lock").c_str());
}

TEST_F(InstanceGuardTest, DestructionAndProcessEndRelease) {
  {
    InstanceGuard guard("advsystemfreekorvane");
    ASSERT_TRUE(guard.Acquire());
  }
  EXPECT_EQ(TryInChild("advsystemfreekorvane"), 1);

  // A child holds the guard until told to end; it never releases explicitly.
  int held[2], quit[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(quit), 0);
  pid_t pid = fork();
  if (pid == 0) {
    auto* g = new InstanceGuard("advsystemfreekorvane");
    char c = g->Acquire() ? 'y' : 'n';
    (void)!write(held[1], &c, 1);
    (void)!read(quit[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  InstanceGuard mine("advsystemfreekorvane");
  EXPECT_FALSE(mine.Acquire());
  (void)!write(quit[1], "x", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(mine.Acquire());
  for (int fd : {held[0], held[1], quit[0], quit[1]}) close(fd);
}

}  // namespace
