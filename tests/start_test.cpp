// The disc menu: what it offers for each install state and what it opens.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/registry.h"
#include "tools/start/disc_menu.h"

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
  }
  void TearDown() override { fs::remove_all(root); }
  tools::TDiscMenu Menu() {
    tools::TDiscMenu m(Folder(root / "disc"));
    m.Open = [this](const std::string& f, const std::vector<std::string>& a, const std::string& d) {
      opened.push_back({f, a, d});
      return true;
    };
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
      {game + "tessarin", {}, disc},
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
}

}  // namespace
