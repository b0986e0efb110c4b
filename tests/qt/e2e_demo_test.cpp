// The bundled demo game in the real program under a private X server,
// played with scripted keys and clicks (xdotool) from its title to its
// ending and back to its title. Each step waits for the screen it needs by
// grabbing the screen again and again (a busy machine may be slow), pressing
// Space in between where the story has to go on; input goes in once the
// screen shows that the game takes it. Screens are checked by their pixels
// against the game's own pictures.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "graphics/pemlib2002.h"
#include "support/harness.h"
#include "support/process.h"
#include "support/screen.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The game's frame is 800 x 600; rectangles below are in its coordinates.
struct Rect {
  int x0, y0, x1, y1;
};

class DemoOnScreen {
 public:
  DemoOnScreen() {
    game.CopyDemoGame();
    // A stand-in for the desktop's opener records what the game opens.
    const fs::path bin = game.root / "bin";
    fs::create_directories(bin);
    {
      std::ofstream opener(bin / "xdg-open");
      opener << "#!/bin/sh\necho \"$@\" >> '" << (game.root / "opened.txt").string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    env = {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}};
  }

  bool Start() { return StartGameProgram(program, TESSARIN_BIN, x.Display(), game.root.string(), env); }
  bool Available() const { return x.Available(); }
  std::string Display() const { return x.Display(); }

  // A picture of the install folder, read once.
  const TBitmap& Picture(const std::string& rel) {
    TBitmap& b = pictures[rel];
    if (b.Width() == 0) {
      const std::string path = (game.root / rel).string();
      const bool ok = rel.size() > 4 && rel.substr(rel.size() - 4) == ".bmp"
                          ? LoadGraphicFile(path, b)
                          : LoadPngFile(path, b);
      EXPECT_TRUE(ok) << rel;
    }
    return b;
  }

  // How much of the frame's rectangle shows the picture (its pixels at the
  // same place). An open message window dims everything beneath it by a
  // 256th (its clear parts pass 255/256 of the page), so one step of
  // difference counts as the same.
  double Shows(const std::string& rel, Rect r) {
    return shot.Matches(Picture(rel), frameX, frameY, r.x0, r.y0, r.x1, r.y1, 1);
  }

  // The window whose name holds `name`, or an empty string.
  std::string Window(const std::string& name) {
    std::istringstream ids(RunX(Display(), {"xdotool", "search", "--onlyvisible", "--name", name}));
    std::string id;
    ids >> id;
    return id;
  }
  std::string WindowName(const std::string& id) {
    std::string n = RunX(Display(), {"xdotool", "getwindowname", id});
    while (!n.empty() && (n.back() == '\n' || n.back() == '\r')) n.pop_back();
    return n;
  }
  // The window's outer origin on the screen.
  bool Origin(const std::string& id, int& x, int& y, int& w, int& h) {
    std::istringstream geometry(
        RunX(Display(), {"xdotool", "getwindowgeometry", "--shell", id}));
    x = y = w = h = -1;
    for (std::string line; std::getline(geometry, line);) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string k = line.substr(0, eq);
      const int v = std::atoi(line.c_str() + eq + 1);
      if (k == "X") x = v;
      if (k == "Y") y = v;
      if (k == "WIDTH") w = v;
      if (k == "HEIGHT") h = v;
    }
    return x >= 0 && y >= 0 && w > 0 && h > 0;
  }

  // Finds the main window and the frame in it (the frame fills the bottom
  // of the window, under its menu bar).
  bool FindFrame() {
    main = Window("freeKorvane");
    int w, h;
    if (main.empty() || !Origin(main, frameX, frameY, w, h)) return false;
    frameX += (w - 800) / 2;
    frameY += h - 600;
    return true;
  }

  void Grab() { ASSERT_TRUE(shot.Grab(Display(), (game.root / "screen.xwd").string())); }

  // Keys (separated by blanks, a short pause after each) and the pointer,
  // into the main window or into `window`.
  void Key(const std::string& keys, std::string window = {}) {
    if (window.empty()) window = main;
    std::vector<std::string> argv = {"xdotool", "windowfocus", window, "key", "--delay", "300"};
    std::istringstream words(keys);
    for (std::string k; words >> k;) argv.push_back(k);
    RunX(Display(), argv);
  }
  void Type(const std::string& ascii) {
    RunX(Display(), {"xdotool", "windowfocus", main, "type", "--delay", "80", ascii});
  }
  void TypeJapanese(const std::u32string& text) {
    RunX(Display(), {"xdotool", "windowfocus", main});
    ASSERT_TRUE(TypeUnicode(Display(), text));
  }
  void Move(int fx, int fy) {
    RunX(Display(), {"xdotool", "mousemove", std::to_string(frameX + fx), std::to_string(frameY + fy)});
  }
  // A click, after which the pointer leaves the window: resting on a choice
  // or a map it would pick what it rests on whenever the window reports it.
  void Click(int fx, int fy) {
    Move(fx, fy);
    RunX(Display(), {"xdotool", "windowfocus", main, "click", "1"});
    RunX(Display(), {"xdotool", "mousemove", "1020", "760"});
  }

  // Grabs the screen until `ready` holds; while `advance` is set, presses
  // Space in the game between the grabs so that the story goes on, or runs
  // `poke` every `pokeMs`. False (keeping the install folder with the last
  // screen for a look) after `seconds`.
  bool WaitFor(const char* what, const std::function<bool()>& ready, bool advance,
               int seconds = 180, const std::function<void()>& poke = nullptr, int pokeMs = 0) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    auto poked = Clock::now() - std::chrono::milliseconds(pokeMs);
    while (Clock::now() < end) {
      if (!program.Running()) {
        ADD_FAILURE() << "the game ended while waiting for " << what;
        return false;
      }
      Grab();
      if (ready()) return true;
      if (advance) Key("space");
      if (poke && Clock::now() - poked >= std::chrono::milliseconds(pokeMs)) {
        poke();
        poked = Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(advance || poke ? 150 : 300));
    }
    ADD_FAILURE() << "no " << what << " after " << seconds << " s; the last screen is "
                  << (game.root / "screen.xwd").string();
    kept = true;
    return false;
  }

  // The answer box of a choice: a white bar under the choice lines.
  bool AnswerBoxShown() {
    int white = 0, all = 0;
    for (int x = 260; x < 540; x += 4, ++all)
      if (shot.At(frameX + x, frameY + 396) == Rgb{255, 255, 255}) ++white;
    return white * 10 >= all * 9;
  }

  ~DemoOnScreen() {
    if (program.Running()) program.Signal(SIGKILL);
    if (kept) game.root = fs::path();  // leave the folder for a look
  }

  TempGame game;
  XvfbServer x;
  ChildProcess program;
  std::map<std::string, std::string> env;
  std::map<std::string, TBitmap> pictures;
  Screenshot shot;
  std::string main;
  int frameX = 0, frameY = 0;
  bool kept = false;
};

// The title's lettering, the same in all its pictures.
const Rect kLettering{200, 70, 600, 150};
// The picture above the message window, and the window's own area.
const Rect kAboveWindow{40, 40, 760, 390};
const Rect kWindowArea{30, 410, 770, 580};
// Areas of the island map that every look of it shares: its name, and the
// corner with the compass.
const Rect kMapName{40, 30, 200, 100}, kMapCorner{30, 430, 300, 580};

TEST(EndToEnd, TheDemoPlaysFromItsTitleToItsEndingAndBack) {
  DemoOnScreen d;
  if (!d.Available()) GTEST_SKIP() << "Xvfb is not installed";
  for (const char* tool : {"xwd", "xdotool", "xmodmap"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  ASSERT_TRUE(d.Start());

  // The title: its lettering over the night sea, the lamp about to light.
  ASSERT_TRUE(d.WaitFor("game window", [&] { return d.FindFrame(); }, false));
  ASSERT_TRUE(d.WaitFor("title", [&] { return d.Shows("system/freekorvane.png", kLettering) > 0.98; },
                        false));

  // A click ends the turning light and the menu comes. The title takes
  // clicks only once its light turns (a click during its opening scene is
  // rightly ignored), so the click comes again until the menu shows; it
  // lands above the menu's lines.
  ASSERT_TRUE(d.WaitFor("title menu", [&] { return d.AnswerBoxShown(); }, false, 180,
                        [&] { d.Click(400, 250); }, 3000));

  // The help menu opens the game's help page with the desktop's opener; the
  // answer box has the keys again once the menu closes.
  d.Key("alt+h g");
  const fs::path opened = d.game.root / "opened.txt";
  ASSERT_TRUE(d.WaitFor("help page", [&] {
    std::ifstream in(opened);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return text.find("help/game.html") != std::string::npos;
  }, false, 60));

  // 1 starts the game.
  d.Type("1");
  d.Key("Return");
  // All text at once from here on (Ctrl+E): its icon shows in the corner.
  d.Key("ctrl+e");
  ASSERT_TRUE(d.WaitFor("harbour with its first words", [&] {
    return d.Shows("emotion/bg_harbour.png", kAboveWindow) > 0.97 &&
           d.Shows("emotion/bg_harbour.png", kWindowArea) < 0.5 &&
           d.shot.Matches(d.Picture("system/sysicon.png"), d.frameX + 710 - 75,
                          d.frameY + 570 - 100, 75, 100, 95, 120) == 1.0;
  }, false));

  // Left hides the message window over the harbour; Left brings it back.
  // The window hides only at a page wait and comes back only once it is
  // hidden: a Left while the page is still put out, or while the window
  // fades, is rightly ignored, so Left comes again until the screen answers.
  ASSERT_TRUE(d.WaitFor("hidden window",
                        [&] { return d.Shows("emotion/bg_harbour.png", kWindowArea) > 0.97; }, false,
                        180, [&] { d.Key("Left"); }, 4000));
  ASSERT_TRUE(d.WaitFor("window back",
                        [&] { return d.Shows("emotion/bg_harbour.png", kWindowArea) < 0.5; }, false,
                        180, [&] { d.Key("Left"); }, 4000));

  // The postman asks the name: a typed name goes into the window's title.
  ASSERT_TRUE(d.WaitFor("name choice", [&] { return d.AnswerBoxShown(); }, true));
  d.TypeJapanese(U"ソラ");
  d.Key("Return");
  ASSERT_TRUE(d.WaitFor("name in the title", [&] {
    return d.WindowName(d.main).find("灯台守の手紙 ― ソラ") != std::string::npos;
  }, false, 60));

  // The slope to the lighthouse, then the island map.
  ASSERT_TRUE(d.WaitFor("first choice", [&] { return d.AnswerBoxShown(); }, true));
  d.Type("1");
  d.Key("Return");
  const auto mapReady = [&] {
    return d.Shows("emotion/map_dim.png", kMapName) > 0.97 &&
           d.Shows("emotion/map_dim.png", kMapCorner) > 0.97;
  };
  // A place lights up under the pointer (the pointer is moved until the
  // map takes it); a click on it goes there. The map may show before the
  // scene that lays it out has told its pages (a busy machine paints it
  // between its turn and the message window): while the window covers
  // the map again, Space tells the pages first.
  const auto pointAt = [&](int x, int y, Rect place) {
    return d.WaitFor("a lit place under the pointer", [&] {
      d.Move(x + 1, y);
      d.Move(x, y);
      d.Grab();
      if (d.Shows("emotion/map_lit.png", place) > 0.97) return true;
      if (!mapReady()) d.Key("space");
      return false;
    }, false, 60);
  };
  ASSERT_TRUE(d.WaitFor("island map", mapReady, true));
  const Rect hill{225, 195, 275, 245}, lake{385, 330, 435, 370}, forest{535, 185, 585, 235},
      lighthouse{656, 350, 696, 392};
  ASSERT_TRUE(pointAt(250, 220, hill));
  EXPECT_GT(d.Shows("emotion/map_day.png", forest), 0.97) << "only the place under the pointer is lit";
  EXPECT_GT(d.Shows("emotion/map_dim.png", lighthouse), 0.97) << "the lighthouse is not open yet";
  d.Click(250, 220);
  ASSERT_TRUE(d.WaitFor("hill", [&] { return d.Shows("emotion/bg_hill.png", {40, 40, 760, 280}) > 0.97; },
                        false));

  // Back on the map (the hill is done), Return takes the lake under the
  // pointer.
  ASSERT_TRUE(d.WaitFor("island map again", mapReady, true));
  ASSERT_TRUE(pointAt(410, 350, lake));
  d.Key("Return");
  ASSERT_TRUE(d.WaitFor("lake", [&] { return d.Shows("emotion/bg_lake.png", {40, 40, 760, 280}) > 0.97; },
                        false));

  // With the key found the lighthouse opens on the map.
  ASSERT_TRUE(d.WaitFor("island map with the lighthouse", [&] {
    return mapReady() && d.Shows("emotion/map_day.png", lighthouse) > 0.97;
  }, true));
  ASSERT_TRUE(pointAt(676, 372, lighthouse));
  d.Click(676, 372);

  // On to the lighthouse without saving first.
  ASSERT_TRUE(d.WaitFor("save choice", [&] { return d.AnswerBoxShown(); }, true));
  d.Type("2");
  d.Key("Return");
  ASSERT_TRUE(d.WaitFor("door", [&] { return d.Shows("emotion/bg_door.png", kAboveWindow) > 0.97; },
                        false));

  // The door opens to the word of the letter.
  ASSERT_TRUE(d.WaitFor("door choice", [&] { return d.AnswerBoxShown(); }, true));
  d.TypeJapanese(U"ともしび");
  d.Key("Return");

  // The card composer: every card in hand ("すべて"), the first one into the
  // main slot, then 決定.
  std::string composer;
  ASSERT_TRUE(d.WaitFor("card composer", [&] { return !(composer = d.Window("カードの選択")).empty(); },
                        true));
  int cx, cy, cw, ch;
  ASSERT_TRUE(d.Origin(composer, cx, cy, cw, ch));
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
  // Its keys go in once it shows its own button face (決定's corner).
  ASSERT_TRUE(d.WaitFor("card composer drawn", [&] {
    const Rgb c = d.shot.At(cx + 581, cy + 444);
    return c.r > 150 && c.r == c.g && c.g == c.b;
  }, false, 60));
  d.Key("Down Down Return Return", composer);
  const TBitmap& mainCard = d.Picture("system/Card2.bmp");
  ASSERT_TRUE(d.WaitFor("the main slot filled", [&] {
    return d.shot.Matches(mainCard, cx + 8, cy + 16, 10, 10, 38, 38) > 0.97;
  }, false, 60));
  RunX(d.Display(), {"xdotool", "mousemove", std::to_string(cx + 581), std::to_string(cy + 444),
                     "click", "1"});

  // The composed page, the lit lighthouse, the credits, the title again.
  ASSERT_TRUE(d.WaitFor("lit lighthouse",
                        [&] { return d.Shows("emotion/bg_lit.png", {20, 20, 460, 380}) > 0.97; }, true));
  ASSERT_TRUE(d.WaitFor("title again", [&] { return d.Shows("system/freekorvane.png", kLettering) > 0.98; },
                        true));
  EXPECT_EQ(d.WindowName(d.main), "灯台守の手紙 // freeKorvane");
  std::ifstream script(d.game.root / "emotion" / "u0_BrenY.ybk", std::ios::binary);
  const std::string ybook{std::istreambuf_iterator<char>(script), std::istreambuf_iterator<char>()};
  EXPECT_NE(ybook.find("// mainYbook MainCard : 200"), std::string::npos);

  d.program.Signal(SIGTERM);
  EXPECT_EQ(d.program.Wait(30000), 0);
}

}  // namespace
