// Game.ini section SYSTEM and the seen-flag file MesFlag.mfg.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/harness.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// Runs whole game sessions in a temporary folder and checks what carries over from one to the
// next: the options in Game.ini and the seen flags, a table of 10401 entries stored as run
// lengths. The usual path is to build a Game, which reads both files, change the form or the
// presenter's menu checks, and let the Game's destruction write them back. The test then reads the
// bytes or builds a second Game on the same folder. Other tests first plant broken, half-written
// or unwritable files. Expected flag files are spelt as lists of 16-bit run lengths.
std::string Runs(std::initializer_list<int> runs) {
  std::string s;
  for (int r : runs) {
    // Low byte first: 10401 is 0x28A1 and becomes A1 28, while 65535, the longest run two bytes
    // can hold, becomes FF FF.
    s += static_cast<char>(r & 0xFF);
    s += static_cast<char>((r >> 8) & 0xFF);
  }
  return s;
}

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() { dir.Write("emotion/Start.ybk", "#START\r\n"); }
  fs::path Save(const std::string& name) const { return dir.root / "emotion" / "save00" / name; }
  std::string Ini(const std::string& key) const {
    // The fallback "?" makes a key that was not written differ from one written as 0.
    return plat::IniFile(dir.AppDir() + "emotion\\save00\\Game.ini").ReadString("SYSTEM", key, "?");
  }
  TempGame dir;
};

// Turns on one option per case and then all four, so an option saved under another one's key shows
// up as two wrong values.
TEST_F(SettingsTest, SystemKeysSurviveARestart) {
  const struct {
    bool full, view1, view2, ctrl;
  } cases[] = {
      {true, false, false, false},
      {false, true, false, false},
      {false, false, true, false},
      {false, false, false, true},
      {true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.full << c.view1 << c.view2 << c.ctrl);
    std::string face;
    {
      Game g(dir.AppDir());
      TMainForm& f = g.form();
      f.FullScreen = c.full;
      // The two view skips are set as menu checks, not as form fields, so the shutdown has to take
      // their state from the menu.
      g.presenter.checked[Action::ViewSkip] = c.view1;
      g.presenter.checked[Action::ViewSkipYaya] = c.view2;
      f.CtrlSkipEnabled = c.ctrl;
      if (!f.FontList.empty()) {
        // Picking the last face makes the expected menu position FontList.size(): positions count
        // from 1, and 0 stands for the default font.
        face = f.FontList.back();
        f.GothicFont = face;
        f.MinchoFont = face;
      }
    }  // the shutdown writes Game.ini
    // The first Game is gone and the second not yet built, so this reads what the first one's
    // shutdown wrote.
    EXPECT_EQ(Ini("FULLSCREEN"), c.full ? "1" : "0");
    Game g(dir.AppDir());
    TMainForm& f = g.form();
    // Full screen comes back as a request to the first burst.
    EXPECT_EQ(f.FullScreen, 0);
    EXPECT_EQ(f.AltEnterRequest, c.full ? 1 : 0);
    EXPECT_EQ(f.ViewSkip, c.view1 ? 1 : 0);
    EXPECT_EQ(f.ViewSkipAll, c.view2 ? 1 : 0);
    EXPECT_EQ(f.CtrlSkipEnabled, c.ctrl ? 1 : 0);
    EXPECT_EQ(g.presenter.checked[Action::ViewSkip], c.view1);
    EXPECT_EQ(g.presenter.checked[Action::ViewSkipYaya], c.view2);
    EXPECT_EQ(g.presenter.checked[Action::CTRLSkip], c.ctrl);
    if (!face.empty()) {
      EXPECT_EQ(f.GothicFont, face);
      EXPECT_EQ(f.MinchoFont, face);
      EXPECT_EQ(g.presenter.fontChecked[FontMenu::Gothic], int(f.FontList.size()));
      EXPECT_EQ(g.presenter.fontChecked[FontMenu::Mincho], int(f.FontList.size()));
    }
  }
  // Fonts are written quoted; the other sections stay.
  const std::string text = ReadBytes(Save("Game.ini"));
  // Searches the raw bytes because ReadString hands the value back without its quotes.
  EXPECT_NE(text.find("FONTG=\""), std::string::npos) << text;
}

// The first start has no file, the second one has a bad or odd value under every SYSTEM key. Both
// must end with usable settings and the default fonts.
TEST_F(SettingsTest, MissingOrUnusableValuesGiveTheDefaults) {
  const std::string gothic = Sj("ＭＳ Ｐゴシック"), mincho = Sj("ＭＳ Ｐ明朝");
  {
    Game g(dir.AppDir());  // no Game.ini
    TMainForm& f = g.form();
    EXPECT_EQ(f.AltEnterRequest, 0);
    EXPECT_EQ(f.ViewSkip + f.ViewSkipAll + f.CtrlSkipEnabled, 0);
    EXPECT_EQ(f.GothicFont, gothic);
    EXPECT_EQ(f.MinchoFont, mincho);
    EXPECT_EQ(g.presenter.fontChecked[FontMenu::Gothic], 0);
  }
  dir.Write("emotion/save00/Game.ini",
            "[STRFLAG]\r\n3=\" keep \"\r\n[SYSTEM]\r\nFULLSCREEN=yes\r\nVIEWSKIP1=abc\r\n"
            "VIEWSKIP2=2\r\nCTRLSKIP=-1\r\nFONTG=\"No Such Face\"\r\nFONTM=\r\n");
  {
    Game g(dir.AppDir());
    TMainForm& f = g.form();
    EXPECT_EQ(f.AltEnterRequest, 0);  // "yes" is not an integer
    EXPECT_EQ(f.ViewSkip, 0);
    EXPECT_EQ(f.ViewSkipAll, 1);  // any integer but 0 is true, stored as 1
    EXPECT_EQ(f.CtrlSkipEnabled, 1);
    EXPECT_EQ(f.GothicFont, gothic);  // a face the system lacks
    EXPECT_EQ(f.MinchoFont, mincho);
    EXPECT_EQ(g.presenter.fontChecked[FontMenu::Gothic], 0);
    EXPECT_EQ(g.presenter.fontChecked[FontMenu::Mincho], 0);
  }
  // The next exit writes the defaults back and keeps the string flags.
  EXPECT_EQ(Ini("FONTG"), gothic);
  // The file held -1. It was read as true, stored as 1 and written back as 1.
  EXPECT_EQ(Ini("CTRLSKIP"), "1");
  // The quotes in the file protect the blanks at both ends of the value, and rewriting SYSTEM must
  // not lose them.
  EXPECT_EQ(plat::IniFile(dir.AppDir() + "emotion\\save00\\Game.ini").ReadString("STRFLAG", "3", ""),
            " keep ");
}

TEST_F(SettingsTest, FailedWritesAreReportedAtShutdown) {
  // Folders where the files should be make every write fail.
  fs::create_directories(Save("Game.ini"));
  fs::create_directories(Save("MesFlag.mfg"));
  Game g(dir.AppDir());
  EXPECT_FALSE(g.form().WriteGameIni());
  EXPECT_FALSE(g.form().SaveMesFlags("MesFlag.mfg"));
  // The shutdown is called by hand so that its message boxes can be read while the presenter still
  // exists.
  g.form().FormDestroy();
  const auto& boxes = g.presenter.boxes;
  // The flags are saved before the settings, so their box comes first. The two direct calls above
  // report failure by their return value alone.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, Sj("エラー : MesFlag.mfg の保存に失敗しました."));
  EXPECT_EQ(boxes[1].text, Sj("エラー : Game.ini の保存に失敗しました."));
  EXPECT_EQ(boxes[1].kind, IPresenter::BoxKind::Warning);
}

// The shutdown lets another start go on (EndFilesWritten) once its files
// are written or their failures told, before the wait of the sound's
// release, so a start right after the window went is no second start.
TEST_F(SettingsTest, AnotherStartMayFollowOnceTheEndFilesAreDone) {
  // Tells the test about a wait before passing it on to the fake clock, so `waits` must be set
  // before this clock is installed.
  struct WatchedClock : FakeClock {
    std::function<void()> waits;
    void Sleep(uint32_t ms) override {
      waits();
      FakeClock::Sleep(ms);
    }
  };
  const struct {
    const char* what;
    bool writable;
  } cases[] = {{"files written", true}, {"writes failed", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case leaves regular files under both names, and create_directories could not put
    // folders in their place.
    fs::remove_all(dir.root / "emotion" / "save00");
    fs::create_directories(dir.root / "emotion" / "save00");
    // Folders where the files should be make every write fail.
    if (!c.writable) {
      fs::create_directories(Save("Game.ini"));
      fs::create_directories(Save("MesFlag.mfg"));
    }
    bool freed = false, filesAtFree = false;
    size_t boxesAtFree = 0;
    int waitsBefore = 0, waitsAfter = 0;
    WatchedClock clock;
    // Sorts the waits by whether EndFilesWritten has run yet, which is the order this test is
    // about.
    clock.waits = [&] { ++(freed ? waitsAfter : waitsBefore); };
    Game g(dir.AppDir());
    g.form().EndFilesWritten = [&] {
      freed = true;
      // is_regular_file rather than exists, since in the failing case folders do exist under these
      // names.
      filesAtFree = fs::is_regular_file(Save("Game.ini")) && fs::is_regular_file(Save("MesFlag.mfg"));
      boxesAtFree = g.presenter.boxes.size();
    };
    // Installed after the game is built, so waits during the start are not counted.
    plat::SetClock(&clock);
    g.form().FormDestroy();
    // With the callback cleared, destroying g cannot run the lambda a second time and overwrite
    // what was recorded.
    g.form().EndFilesWritten = nullptr;
    EXPECT_TRUE(freed);
    EXPECT_EQ(filesAtFree, c.writable);
    EXPECT_EQ(boxesAtFree, c.writable ? 0u : 2u);
    EXPECT_EQ(waitsBefore, 0);
    EXPECT_GT(waitsAfter, 0);
  }
}

TEST_F(SettingsTest, GameIniIsWrittenOnceAtExit) {
  std::vector<std::string> replaced;
  {
    Game g(dir.AppDir());
    g.form().CtrlSkipEnabled = 1;
    // Watches the rename that puts a finished file in place; returning false lets the step go
    // ahead. It is set after the start, so only renames of the shutdown count.
    plat::SetFileFaultHook([&](plat::FileStep step, const std::string& file) {
      if (step == plat::FileStep::Rename) replaced.push_back(fs::path(file).filename());
      return false;
    });
  }
  // The hook refers to the local `replaced`, so it has to go before the test returns.
  plat::SetFileFaultHook(nullptr);
  EXPECT_EQ(std::count(replaced.begin(), replaced.end(), "Game.ini"), 1);
  EXPECT_EQ(Ini("CTRLSKIP"), "1");
  EXPECT_EQ(Ini("FONTM"), Sj("ＭＳ Ｐ明朝"));
}

// The file holds alternating run lengths that begin with set flags and add up to 10401. Flags 5
// and 6 give 0 set, 5 clear (0 to 4), 2 set, 10394 clear (7 to 10400).
TEST_F(SettingsTest, FlagFileRunsAsWritten) {
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  const struct {
    const char* what;
    std::vector<int> set;  // empty: none; {-1}: all
    std::string bytes;
  } cases[] = {
      {"all clear", {}, Runs({0, 10401})},
      {"all set", {-1}, Runs({10401})},
      {"five and six", {5, 6}, Runs({0, 5, 2, 10394})},
      {"first and last", {0, 10400}, Runs({1, 10399, 1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i <= 10400; ++i) f.MesFlags[i] = c.set == std::vector<int>{-1};
    for (int i : c.set)
      if (i >= 0) f.MesFlags[i] = 1;
    ASSERT_TRUE(f.SaveMesFlags("t.mfg"));
    EXPECT_EQ(ReadBytes(Save("t.mfg")), c.bytes);
    // Inverting the table first means that a flag the load skips comes out wrong.
    for (auto& m : f.MesFlags) m = 1 - m;
    ASSERT_TRUE(f.LoadMesFlags("t.mfg"));
    for (int i = 0; i <= 10400; ++i) {
      const bool want = c.set == std::vector<int>{-1} ||
                        std::find(c.set.begin(), c.set.end(), i) != c.set.end();
      ASSERT_EQ(f.MesFlags[i], want ? 1 : 0) << i;
    }
  }
}

// Runs are cut off at the end of the table. With {10000, 65535}, flags 0 to 9999 become 1, 10000
// to 10400 become 0 and the load returns false. A file that ends early between two runs succeeds
// and leaves the remaining flags alone.
TEST_F(SettingsTest, FlagFilesOfTheWrongLengthStayInsideTheTable) {
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  const struct {
    const char* what;
    std::string bytes;
    bool ok;
    int ones;        // flags 0..ones-1 become 1 ...
    int zerosUntil;  // ... and ones..zerosUntil-1 become 0; the rest keep 7
  } cases[] = {
      {"empty", "", true, 0, 0},
      {"short", Runs({3, 2}), true, 3, 5},
      {"half a run", Runs({3, 2}) + "\x01", false, 3, 5},
      {"one run too many", Runs({10401, 1}), false, 10401, 10401},
      {"a run past the end", Runs({10000, 65535}), false, 10000, 10401},
      {"one huge run", Runs({65535}), false, 10401, 10401},
      {"zero runs after the end", Runs({10401, 0, 0}), true, 10401, 10401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("emotion/save00/w.mfg", c.bytes);
    // 7 is a value the load does not write, so it marks the entries left untouched.
    for (auto& m : f.MesFlags) m = 7;
    f.IntFlags[0] = 12345;  // the field that follows the table
    EXPECT_EQ(f.LoadMesFlags("w.mfg"), c.ok);
    EXPECT_EQ(f.IntFlags[0], 12345);
    for (int i = 0; i <= 10400; ++i) {
      const int want = i < c.ones ? 1 : i < c.zerosUntil ? 0 : 7;
      ASSERT_EQ(f.MesFlags[i], want) << i;
    }
  }
  // A missing file reports success and changes nothing.
  f.MesFlags[9] = 1;
  EXPECT_TRUE(f.LoadMesFlags("none.mfg"));
  EXPECT_EQ(f.MesFlags[9], 1);
}

TEST_F(SettingsTest, FlagsSurviveARestart) {
  dir.Write("emotion/save00/MesFlag.mfg", Runs({0, 5, 2, 10394}));
  {
    Game g(dir.AppDir());
    EXPECT_EQ(g.form().MesFlags[5], 1);
    EXPECT_EQ(g.form().MesFlags[4], 0);
    g.form().MesFlags[5] = 0;
    g.form().MesFlags[10400] = 1;
  }
  // Flag 6 is still set from the first file, 5 was cleared and 10400 added: 6 clear, 1 set, 10393
  // clear, 1 set, which makes 10401.
  EXPECT_EQ(ReadBytes(Save("MesFlag.mfg")), Runs({0, 6, 1, 10393, 1}));
}

// A program killed while writing leaves its temporary files, or a save half
// made; the next start settles them before it reads the folder.
TEST_F(SettingsTest, WhatAKilledProgramLeftIsSettledAtStart) {
  dir.Write("emotion/save00/Game.ini", "[SYSTEM]\r\nCTRLSKIP=1\r\n");
  dir.Write("emotion/save00/.Game.ini.AbC123", "[SYSTEM]\r\nCTRLSKIP=");
  dir.Write("emotion/save00/.MesFlag.mfg.Zz0042", Runs({0}));
  dir.Write("emotion/save00/MesFlag.mfg", Runs({10401}));
  // A save killed after its old map was put aside, before the new one
  // took its place.
  dir.Write("emotion/save00/.category.map.old", "old map\r\n");
  dir.Write("emotion/save00/.category.map.x1Y2z3", "new map\r\n");
  dir.Write("emotion/save00/other.txt", "x");
  Game g(dir.AppDir());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Save(""))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // The exact list shows that the dotted leftovers are gone and that a file of another name is
  // left alone.
  EXPECT_EQ(names, (std::vector<std::string>{"Game.ini", "MesFlag.mfg", "category.map", "other.txt"}));
  // The old map wins over the new one, because the save that wrote the new one did not finish.
  EXPECT_EQ(ReadBytes(Save("category.map")), "old map\r\n");
  EXPECT_EQ(g.form().CtrlSkipEnabled, 1);
  EXPECT_EQ(g.form().MesFlags[10400], 1);
}

// When the save folder named in savepath.ini does not exist, saving and loading report success,
// change nothing in memory and do not create the folder.
TEST_F(SettingsTest, WithoutASaveFolderNothingIsReadOrWritten) {
  dir.Write("savepath.ini", "[SYSTEM]\r\nSAVEPATH=absent\r\n");
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  EXPECT_FALSE(fs::exists(dir.root / "emotion" / "absent"));
  f.MesFlags[3] = 1;
  EXPECT_TRUE(f.SaveMesFlags("MesFlag.mfg"));
  EXPECT_TRUE(f.LoadMesFlags("MesFlag.mfg"));
  EXPECT_EQ(f.MesFlags[3], 1);
  EXPECT_TRUE(f.WriteGameIni());
  // Set by hand so that a ReadGameIni that fell back to the defaults would show as 0.
  f.FullScreen = 1;
  f.ReadGameIni();
  EXPECT_EQ(f.FullScreen, 1);
  EXPECT_FALSE(fs::exists(dir.root / "emotion" / "absent"));
}

}  // namespace
