// The disc menu: what it offers for each install state and what it opens.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

#include "platform/registry.h"
#include "tools/start/disc_menu.h"
#include "tools/tools_text.h"
#include "support/opener_stub.h"

namespace fs = std::filesystem;

namespace {

std::string Folder(const fs::path& p) {
  std::string s = p.string();
  std::replace(s.begin(), s.end(), '/', '\\');
  return s + "\\";
}

struct Opened {
  std::string file;
  std::vector<std::string> args;
  std::string dir;
  bool operator==(const Opened&) const = default;
};

class DiscMenuTest : public ::testing::Test {
 protected:
  fs::path root;
  std::vector<Opened> opened;
  void SetUp() override {
    char t[] = "/tmp/starttestXXXXXX";
    root = mkdtemp(t);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    fs::create_directories(root / "game");
    fs::create_directories(root / "disc");
  }
  void TearDown() override { fs::remove_all(root); }
  std::vector<std::string> boxes;
  bool works = true;
  tools::TDiscMenu Menu(bool recordOnly = true) {
    tools::TDiscMenu m(Folder(root / "disc"));
    if (recordOnly) {
      m.Run = [this](const std::string& f, const std::vector<std::string>& a, const std::string& d) {
        opened.push_back({f, a, d});
        return works;
      };
      m.Open = [this](const std::string& f, const std::string& d) {
        opened.push_back({f, {}, d});
        return works;
      };
    }
    m.ErrorBox = [this](const std::string& t) { boxes.push_back(t); };
    m.FormCreate();
    return m;
  }
};

TEST_F(DiscMenuTest, OffersInstallOrRunAndUninstall) {
  struct Case {
    bool key, game;
    bool install, run;
  };
  for (Case c : {Case{false, false, true, false}, Case{true, false, true, false},
                 Case{true, true, false, true}}) {
    SCOPED_TRACE(c.key * 2 + c.game);
    fs::remove_all(root / "config");
    fs::remove(root / "game" / "tessarin");
    if (c.key)
      plat::RegWriteString(plat::RegRoot::CurrentUser, tools::kProductKey, "Path",
                           Folder(root / "game"));
    if (c.game) std::ofstream(root / "game" / "tessarin") << "x";
    tools::TDiscMenu m = Menu();
    EXPECT_EQ(m.InstallEnabled, c.install);
    EXPECT_EQ(m.RunEnabled, c.run);
    EXPECT_EQ(m.UninstallEnabled, c.run);
    EXPECT_EQ(m.InstallPath, c.key ? Folder(root / "game") : "nasi");
  }
}

TEST_F(DiscMenuTest, ButtonsOpenTheirTargets) {
  plat::RegWriteString(plat::RegRoot::CurrentUser, tools::kProductKey, "Path", Folder(root / "game"));
  std::ofstream(root / "game" / "tessarin") << "x";
  tools::TDiscMenu m = Menu();
  const std::string disc = Folder(root / "disc"), game = Folder(root / "game");
  EXPECT_TRUE(m.Button1Click());
  EXPECT_TRUE(m.Button2Click());
  EXPECT_TRUE(m.Button3Click());
  m.BtnReadmeClick();
  m.BtnLicenseClick();
  m.Button4Click(false);
  m.Label1Click(false);
  const std::vector<Opened> expected = {
      {disc + "disk\\setup", {}, disc},
      // The game runs in its own folder, not on the disc it was started from.
      {game + "tessarin", {}, game},
      {game + "setup", {"/R"}, game},
      {disc + "readme.txt", {}, disc},
      {disc + "license.html", {}, disc},
  };
  EXPECT_EQ(opened, expected);
  m.Button4Click(true);
  m.Label1Click(true);
  ASSERT_EQ(opened.size(), 7u);
  EXPECT_EQ(opened[5].file, m.DirectXUrl);
  EXPECT_EQ(opened[6].file, m.SiteUrl);
  EXPECT_TRUE(boxes.empty());

  // What fails to start is named in a box, and the menu stays.
  works = false;
  EXPECT_FALSE(m.Button1Click());
  m.BtnReadmeClick();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], tools::OpenFailedText(disc + "disk\\setup"));
  EXPECT_EQ(boxes[1].rfind((root / "disc" / "readme.txt").string() + "\n\r", 0), 0u);
}

// With the real shell operations: documents reach xdg-open as native paths;
// an installer that is missing or not executable is reported, never opened.
TEST_F(DiscMenuTest, OpensDocumentsAndReportsAnInstallerThatCannotStart) {
  testing_support::OpenerStub opener(root / "bin");
  std::ofstream(root / "disc" / "README.TXT") << "r";
  tools::TDiscMenu m = Menu(false);
  m.BtnReadmeClick();
  ASSERT_EQ(opener.Calls().size(), 1u);
  EXPECT_EQ(opener.Calls()[0],
            (std::vector<std::string>{(root / "disc").string(), (root / "disc" / "README.TXT").string()}));

  EXPECT_FALSE(m.Button1Click());
  fs::create_directories(root / "disc" / "disk");
  std::ofstream(root / "disc" / "disk" / "setup") << "#!/bin/sh\ntouch '" << (root / "ran").string() << "'\n";
  EXPECT_FALSE(m.Button1Click());
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(opener.Calls().size(), 1u);
  fs::permissions(root / "disc" / "disk" / "setup", fs::perms::owner_all);
  EXPECT_TRUE(m.Button1Click());
  EXPECT_EQ(boxes.size(), 2u);
  for (int i = 0; i < 500 && !fs::exists(root / "ran"); ++i) usleep(10000);
  EXPECT_TRUE(fs::exists(root / "ran"));
}

// An opener still busy when the click returns (xdg-open runs the viewer it
// found, or is slow to find none) and failing later is reported then.
TEST_F(DiscMenuTest, ADocumentWhoseOpenerFailsLateIsReported) {
  std::ofstream(root / "disc" / "readme.txt") << "r";
  testing_support::HeldOpener opener(root / "bin", 4);
  testing_support::PostedCalls posted;
  tools::TDiscMenu m = Menu(false);
  m.Post = posted.Hook();
  m.BtnReadmeClick();
  EXPECT_TRUE(boxes.empty());
  opener.Release();
  const auto calls = posted.Take();
  // The call runs on the GUI side, where the box comes up.
  EXPECT_TRUE(boxes.empty());
  for (auto& call : calls) call();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], tools::OpenFailedText(Folder(root / "disc") + "readme.txt"));
}

}  // namespace
