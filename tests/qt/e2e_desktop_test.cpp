// The real program on a desktop without a window manager: clicks on menus
// and dialogs never reach the game, keys come back to the main window when a
// dialog closes, a termination signal saves with a dialog open, and the
// single-instance lock lasts until the shutdown writes are done.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/png_writer.h"
#include "support/process.h"
#include "support/screen.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const Rgb kBlue{0, 0, 255}, kRed{255, 0, 0};

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool ReadFile(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return bool(in);
}

// Tries `ready` until it holds; a busy machine may take long, so the limit
// only keeps a broken program from hanging the test.
bool Eventually(const std::function<bool()>& ready, int tries = 120) {
  for (int i = 0; i < tries; ++i) {
    if (ready()) return true;
    Pause(250);
  }
  return false;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.Available()) GTEST_SKIP() << "Xvfb is not installed";
    if (!HaveProgram("xdotool") || !HaveProgram("xwd"))
      GTEST_SKIP() << "xdotool and xwd are needed (scripts/deps.sh)";
  }
  // Starts the program and waits for its main window; false when it never
  // showed one.
  bool Start(ChildProcess& p, const std::map<std::string, std::string>& env = {}) {
    if (!StartGameProgram(p, TESSARIN_BIN, x.Display(), game.root.string(), env)) return false;
    return Eventually([&] {
      const auto w = FindWindows(x.Display(), p.pid(), "freeKorvane");
      if (w.empty()) return false;
      mainWindow = w.front();
      return true;
    });
  }
  // The keys go to this window.
  bool HasKeys(const std::string& window) {
    return RunX(x.Display(), {"xdotool", "getwindowfocus"}) == window + "\n";
  }
  // The page above the message window shows in this colour (anywhere on
  // screen, as full screen moves it).
  bool Shows(const Rgb& colour) {
    Screenshot s;
    return s.Grab(x.Display(), (game.root / "screen.xwd").string()) &&
           s.Count(colour) > 800L * 400;
  }
  // A visible window of the program other than its main window (names in
  // Japanese are not matched reliably by xdotool).
  std::string OtherWindow(ChildProcess& p) {
    for (const std::string& w : FindWindows(x.Display(), p.pid(), "."))
      if (w != mainWindow) return w;
    return {};
  }
  bool Do(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ChildProcess c;
    return c.Start(args, {{"DISPLAY", x.Display()}}) && c.Wait(20000) == 0;
  }
  // Starts the idle game and waits until it has made its save folder and
  // has the keys; nothing is written there yet.
  fs::path StartIdleGame(ChildProcess& p) {
    game.WriteIdleGame();
    const fs::path save = game.root / "emotion" / "save00";
    EXPECT_TRUE(Start(p));
    EXPECT_TRUE(Eventually([&] { return fs::is_directory(save) && HasKeys(mainWindow); }));
    EXPECT_FALSE(fs::exists(save / "Game.ini"));
    EXPECT_FALSE(fs::exists(save / "MesFlag.mfg"));
    return save;
  }
  bool Click(int x0, int y0) {
    return Do({"mousemove", std::to_string(x0), std::to_string(y0), "click", "1"});
  }

  XvfbServer x;
  TempGame game;
  std::string mainWindow;
};

// A page wait on a blue page; past it the page turns red. The system menu
// is on and a save point passed, so the save dialog opens.
void WritePageWaitGame(TempGame& game) {
  game.CopySystemAssets();
  game.Write("savepath.ini", "[SYSTEM]\r\nSAVEPATH=save00\r\n");
  game.Write("emotion/blue.png", SolidPng(800, 600, {0, 0, 255, 255}));
  game.Write("emotion/red.png", SolidPng(800, 600, {255, 0, 0, 255}));
  game.Write("emotion/win.png", SolidPng(700, 150, {0, 0, 255, 255}, true));
  game.Write("emotion/Start.ybk",
             "#START\r\n%300 = 1\r\nSYSTEMMENU 300\r\nSAVE_POINT Start #START \"c\" A - - -\r\n"
             "XBOOK page s -\r\nEND\r\n");
  game.Write("emotion/page.xml",
             "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<xbook>\r\n<scene id=\"s\">\r\n"
             "<image x=\"0\" y=\"0\" src=\"blue\" alpha=\"0\"/><turn/>\r\n"
             "<xwindow x=\"50\" y=\"420\" xx=\"750\" yy=\"570\" src=\"win\"/>\r\n"
             "<window>\r\nA<next/>\r\n</window>\r\n"
             "<image x=\"0\" y=\"0\" src=\"red\" alpha=\"0\"/><turn/>\r\n"
             "<wait value=\"600000\" key=\"0\"/>\r\n</scene>\r\n</xbook>\r\n");
}

TEST_F(Desktop, MenusAndDialogsKeepTheirClicksAndKeysComeBack) {
  WritePageWaitGame(game);
  ChildProcess p;
  ASSERT_TRUE(Start(p));
  ASSERT_TRUE(Eventually([&] { return HasKeys(mainWindow); })) << "a new window takes the keys";
  ASSERT_TRUE(Eventually([&] { return Shows(kBlue); }));
  Pause(500);  // the text is typed; the page waits
  WindowBox at;
  ASSERT_TRUE(WindowGeometry(x.Display(), mainWindow, at));
  // The first menu of the menu bar, opened by the mouse and closed with
  // Escape.
  ASSERT_TRUE(Click(at.x + 30, at.y + 8));
  Pause(700);
  ASSERT_TRUE(Do({"key", "Escape"}));
  Pause(300);
  // Its first item opens the save dialog; a click inside the dialog and the
  // Escape that closes it are the dialog's own.
  ASSERT_TRUE(Click(at.x + 30, at.y + 8));
  Pause(700);
  ASSERT_TRUE(Click(at.x + 60, at.y + 31));
  std::string dialog;
  ASSERT_TRUE(Eventually([&] {
    dialog = OtherWindow(p);
    return !dialog.empty();
  }));
  WindowBox box;
  ASSERT_TRUE(WindowGeometry(x.Display(), dialog, box));
  Pause(300);
  ASSERT_TRUE(Click(box.x + box.width / 2, box.y + box.height / 2));
  Pause(300);
  ASSERT_TRUE(Do({"key", "Escape"}));
  ASSERT_TRUE(Eventually([&] { return OtherWindow(p).empty(); }));
  // Alt+Enter switches the screen there and back and is no advance key.
  ASSERT_TRUE(Do({"key", "alt+Return"}));
  Pause(700);
  ASSERT_TRUE(Do({"key", "alt+Return"}));
  Pause(1000);
  EXPECT_TRUE(Shows(kBlue)) << "the page moved on";
  // The main window has the keys again without a click: Space goes on.
  EXPECT_TRUE(HasKeys(mainWindow));
  ASSERT_TRUE(Do({"key", "space"}));
  EXPECT_TRUE(Eventually([&] { return Shows(kRed); }, 40));
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(15000), 0);
}

// With nobody to act on the request, full screen still covers the whole
// screen, and the window comes back where it was.
TEST_F(Desktop, FullScreenCoversTheScreenAndTheWindowComesBack) {
  WritePageWaitGame(game);
  ChildProcess p;
  ASSERT_TRUE(Start(p));
  ASSERT_TRUE(Eventually([&] { return HasKeys(mainWindow); }));
  ASSERT_TRUE(Eventually([&] { return Shows(kBlue); }));
  WindowBox before;
  ASSERT_TRUE(WindowGeometry(x.Display(), mainWindow, before));
  const auto placedAt = [&](int x0, int y0, int width, int height) {
    WindowBox b;
    return WindowGeometry(x.Display(), mainWindow, b) && b.x == x0 && b.y == y0 &&
           b.width == width && b.height == height;
  };
  ASSERT_TRUE(Do({"key", "alt+Return"}));
  EXPECT_TRUE(Eventually([&] { return placedAt(0, 0, 1024, 768); }, 40)) << "full screen";
  ASSERT_TRUE(Do({"key", "alt+Return"}));
  EXPECT_TRUE(Eventually([&] { return placedAt(before.x, before.y, before.width, before.height); },
                         40))
      << "back in the window";
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(15000), 0);
}

TEST_F(Desktop, SigtermWithTheMemoEditorOpenWritesTheFilesAndEndsWithZero) {
  ChildProcess p;
  const fs::path save = StartIdleGame(p);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(Do({"key", "ctrl+s"}));
  ASSERT_TRUE(Eventually([&] { return !OtherWindow(p).empty(); }));
  EXPECT_EQ(RunX(x.Display(), {"xdotool", "getwindowname", OtherWindow(p)}), "TreeMemo\n");
  ASSERT_FALSE(fs::exists(save / "Game.ini"));
  ASSERT_FALSE(fs::exists(save / "MesFlag.mfg"));
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(15000), 0);
  EXPECT_TRUE(fs::is_regular_file(save / "Game.ini"));
  EXPECT_TRUE(fs::is_regular_file(save / "MesFlag.mfg"));
  EXPECT_TRUE(fs::is_regular_file(save / "Memo.txt"));
}

// The toolkit ends the program with exit(1) when its display connection
// breaks; what it would have written at a normal end is written then too.
TEST_F(Desktop, ABrokenDisplayConnectionStillWritesTheFiles) {
  ChildProcess p;
  const fs::path save = StartIdleGame(p);
  ASSERT_FALSE(HasFailure());
  // The server drops the program's connection.
  ASSERT_TRUE(Do({"windowkill", mainWindow}));
  EXPECT_EQ(p.Wait(15000), 1);
  EXPECT_TRUE(fs::is_regular_file(save / "Game.ini"));
  EXPECT_TRUE(fs::is_regular_file(save / "MesFlag.mfg"));
  EXPECT_TRUE(fs::is_regular_file(save / "Memo.txt"));
}

// A Wayland desktop offers an X display beside its own (its X server): the
// program's windows go there, so the end of the session, where the
// compositor goes first, leaves it running, and when the X display goes
// too the files are written. On Wayland the toolkit ends the program with
// _exit() as soon as the compositor goes, and nothing is written (where
// the toolkit's Wayland plugin is not installed, both displays lead to X).
TEST_F(Desktop, ASessionEndOnAWaylandDesktopStillWritesTheFiles) {
  if (!HaveProgram("weston")) GTEST_SKIP() << "weston is not installed";
  const fs::path runtime = game.root / "wayland";
  ASSERT_TRUE(fs::create_directory(runtime));
  fs::permissions(runtime, fs::perms::owner_all);
  ChildProcess compositor;
  ASSERT_TRUE(compositor.Start({"weston", "--no-config", "--backend=headless-backend.so",
                                "--socket=desktop", "--width=1024", "--height=768",
                                "--log=" + (runtime / "weston.log").string()},
                               {{"XDG_RUNTIME_DIR", runtime.string()}}));
  ASSERT_TRUE(Eventually([&] { return fs::exists(runtime / "desktop"); }));
  game.WriteIdleGame();
  const fs::path save = game.root / "emotion" / "save00";
  ChildProcess p;
  // No platform named: the program chooses between the two displays.
  ASSERT_TRUE(Start(p, {{"QT_QPA_PLATFORM", ""},
                        {"WAYLAND_DISPLAY", (runtime / "desktop").string()},
                        {"XDG_SESSION_TYPE", "wayland"}}));
  ASSERT_TRUE(Eventually([&] { return fs::is_directory(save) && HasKeys(mainWindow); }));
  ASSERT_FALSE(fs::exists(save / "Game.ini"));
  compositor.Signal(SIGTERM);
  ASSERT_NE(compositor.Wait(15000), -1);
  ASSERT_TRUE(Do({"windowkill", mainWindow}));
  EXPECT_EQ(p.Wait(15000), 1);
  EXPECT_TRUE(fs::is_regular_file(save / "Game.ini"));
  EXPECT_TRUE(fs::is_regular_file(save / "MesFlag.mfg"));
  EXPECT_TRUE(fs::is_regular_file(save / "Memo.txt"));
}

// The display goes away (as at the end of a desktop session) while the
// shutdown shows the box of seen flags it could not write: the settings,
// which come after that box, are written still.
TEST_F(Desktop, ADisplayLostDuringTheShutdownBoxStillWritesTheSettings) {
  ChildProcess p;
  const fs::path save = StartIdleGame(p);
  ASSERT_FALSE(HasFailure());
  // A folder in the place of the seen flags makes their write fail.
  ASSERT_TRUE(fs::create_directory(save / "MesFlag.mfg"));
  ASSERT_TRUE(Do({"key", "ctrl+Delete"}));
  std::string question;
  ASSERT_TRUE(Eventually([&] {
    question = OtherWindow(p);
    return !question.empty() && HasKeys(question);
  }));
  ASSERT_TRUE(Do({"key", "y"}));
  // The main window goes; the box of the failed write stays.
  std::string box;
  ASSERT_TRUE(Eventually([&] {
    const auto windows = FindWindows(x.Display(), p.pid(), ".");
    if (windows.size() != 1 || windows.front() == mainWindow || windows.front() == question)
      return false;
    box = windows.front();
    return true;
  }));
  ASSERT_FALSE(fs::exists(save / "Game.ini"));
  ASSERT_TRUE(Do({"windowkill", box}));
  EXPECT_EQ(p.Wait(15000), 1);
  EXPECT_TRUE(fs::is_regular_file(save / "Game.ini"));
}

// The display goes away with the save or the load dialog open: the keys
// that dialog writes when it closes (the last save, the close-after check
// box) are written too.
TEST_F(Desktop, ADisplayLostWithTheSaveOrLoadDialogOpenWritesItsKeys) {
  const struct {
    const char* what;
    std::vector<const char*> keys;
    const char* written;  // a line of Game.ini
  } cases[] = {
      {"save dialog after a new save", {"ctrl+Insert", "alt+s"}, "LASTSAVE=1"},
      {"load dialog", {"ctrl+l"}, "[LOAD]"},
  };
  WritePageWaitGame(game);
  const fs::path save = game.root / "emotion" / "save00";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(save);
    ChildProcess p;
    ASSERT_TRUE(Start(p));
    ASSERT_TRUE(Eventually([&] { return HasKeys(mainWindow) && Shows(kBlue); }));
    ASSERT_TRUE(Do({"key", c.keys[0]}));
    ASSERT_TRUE(Eventually([&] { return !OtherWindow(p).empty() && HasKeys(OtherWindow(p)); }));
    if (c.keys.size() > 1) {
      ASSERT_TRUE(Do({"key", c.keys[1]}));
      ASSERT_TRUE(Eventually([&] { return fs::is_regular_file(save / "u1.Lst"); }));
    }
    ASSERT_TRUE(Do({"windowkill", mainWindow}));
    EXPECT_EQ(p.Wait(15000), 1);
    std::string ini;
    ASSERT_TRUE(ReadFile(save / "Game.ini", ini));
    EXPECT_NE(ini.find(std::string(c.written) + "\r\n"), std::string::npos) << ini;
  }
}

// Each termination signal, with a dialog or a box of the game in front: the
// program ends with 0 after its shutdown writes.
TEST_F(Desktop, TerminationSignalsWithADialogOrABoxOpenWriteTheFiles) {
  // Each key waits until the program shows the windows it should (0: no
  // count to wait for, as a menu opening), so a slow machine does not send
  // the next key to the window behind.
  struct Step {
    const char* key;
    size_t windows;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    int signal;
  } cases[] = {
      {"save dialog", {{"ctrl+Insert", 2}}, SIGINT},
      {"load dialog", {{"ctrl+l", 2}}, SIGHUP},
      {"About", {{"alt+h", 0}, {"a", 2}}, SIGTERM},
      {"box of a failed save", {{"ctrl+Insert", 2}, {"alt+s", 3}}, SIGTERM},
  };
  WritePageWaitGame(game);
  const fs::path save = game.root / "emotion" / "save00";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(save);
    // A folder where the first save's picture goes makes that save fail.
    ASSERT_TRUE(fs::create_directories(save / "g001.Png"));
    ChildProcess p;
    ASSERT_TRUE(Start(p));
    ASSERT_TRUE(Eventually([&] { return HasKeys(mainWindow) && Shows(kBlue); }));
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.key);
      ASSERT_TRUE(Do({"key", step.key}));
      if (step.windows == 0) {
        Pause(700);
        continue;
      }
      ASSERT_TRUE(Eventually(
          [&] { return FindWindows(x.Display(), p.pid(), ".").size() == step.windows; }));
      // The window in front has the keys before the next key goes.
      if (step.windows == 2) {
        ASSERT_TRUE(Eventually([&] { return HasKeys(OtherWindow(p)); }));
      }
    }
    ASSERT_FALSE(fs::exists(save / "Game.ini"));
    ASSERT_FALSE(fs::exists(save / "MesFlag.mfg"));
    p.Signal(c.signal);
    EXPECT_EQ(p.Wait(15000), 0);
    EXPECT_TRUE(fs::is_regular_file(save / "Game.ini"));
    EXPECT_TRUE(fs::is_regular_file(save / "MesFlag.mfg"));
  }
}

TEST_F(Desktop, ASecondStartDuringTheShutdownWritesShowsTheDoubleStartBox) {
  game.WriteIdleGame();
  const std::string hold = (game.root / "hold").string();
  ASSERT_EQ(::mkfifo(hold.c_str(), 0600), 0);
  ChildProcess first;
  ASSERT_TRUE(Start(first, {{"TESSARIN_HOLD_AT_EXIT", hold}}));
  first.Signal(SIGTERM);
  // The FIFO opens for writing once the first program waits on it, after its
  // shutdown writes.
  int fd = -1;
  ASSERT_TRUE(Eventually([&] {
    fd = ::open(hold.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0;
  }));
  const fs::path save = game.root / "emotion" / "save00";
  EXPECT_TRUE(fs::is_regular_file(save / "MesFlag.mfg"));
  EXPECT_TRUE(fs::is_regular_file(save / "Game.ini"));
  ChildProcess second;
  ASSERT_TRUE(StartGameProgram(second, TESSARIN_BIN, x.Display(), game.root.string()));
  std::vector<std::string> shown;
  ASSERT_TRUE(Eventually([&] {
    shown = FindWindows(x.Display(), second.pid(), ".");
    return !shown.empty() || !second.Running();
  }));
  ASSERT_EQ(shown.size(), 1u) << "the second program shows one box";
  EXPECT_EQ(RunX(x.Display(), {"xdotool", "getwindowname", shown.front()}), "tessarin\n");
  EXPECT_TRUE(FindWindows(x.Display(), second.pid(), "freeKorvane").empty());
  // The box goes with a signal too; the first program then finishes.
  second.Signal(SIGTERM);
  EXPECT_EQ(second.Wait(15000), 0);
  const char byte = 1;
  EXPECT_EQ(::write(fd, &byte, 1), 1);
  ::close(fd);
  EXPECT_EQ(first.Wait(15000), 0);
}

}  // namespace
