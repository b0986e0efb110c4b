// Map choice: region steps, MAPSELECT through the idle loop with mouse and
// keys, highlight looks, the blink and fade after the pick, a map smaller
// than the screen, the region map loader and the makeMapImage tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "support/bmp_writer.h"
#include "support/harness.h"
#include "support/pixels.h"
#include "support/png_writer.h"
#include "support/ybook_run.h"

namespace {

using testing_support::Bgr;
using testing_support::Bmp24Bytes;
using testing_support::Bmp8Bytes;
using testing_support::Fill;
using testing_support::Game;
using testing_support::Px;
using testing_support::RecordingPresenter;
using testing_support::ScriptRun;
using testing_support::Sj;
using testing_support::TempGame;

// Each colour later fills a whole bitmap, so a single pixel read tells which bitmap a highlight
// was copied from.
const Bgr kHiddenLook{0, 0, 250};
const Bgr kCacheLook{0, 250, 0};

// Every line gets a CR LF, the last one too.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

// Columns 200..399 region 5, 400..599 region 9; the upper right quarter is
// region 210 (map flag 10010), the rest region 0.
uint8_t QuarterMap(int x, int y) {
  // The upper bounds are exclusive and the first two tests ignore y: (399, y) is 5, (400, y) is 9,
  // (700, 100) is 210 and (700, 400) is 0.
  if (x >= 200 && x < 400) return 5;
  if (x >= 400 && x < 600) return 9;
  if (x >= 600 && y < 300) return 210;
  return 0;
}

// The map bitmap is written once per test; Play can then be called repeatedly in one test, each
// call replacing the game with a fresh one on the same folder.
class MapTest : public ::testing::Test {
 protected:
  MapTest() {
    tg.CopySystemAssets();
    tg.Write("emotion/map.bmp", Bmp8Bytes(800, 600, QuarterMap));
  }
  // Starts a game whose script loads `map` and runs `mapselect`, plays to
  // the map input and paints the two highlight looks; `before` readies the
  // new game before it plays.
  void Play(const char* mapselect, const char* map = "map",
            const std::function<void(Game&)>& before = {}) {
    // The assignment after the map choice leaves a mark in flag 9, which shows that the script
    // went on once the choice had ended.
    tg.Write("emotion/Start.ybk", Lines({"#START", (std::string("SELECT_GRAPH 1 ") + map).c_str(),
                                         mapselect, "&9 = 1", "END"}));
    game.reset();  // the engine objects are globals: one game at a time
    // Drops a flag file an earlier Play may have left in this folder, so the next game starts
    // without its flags. This has to happen before the game is built.
    for (const auto& e : std::filesystem::recursive_directory_iterator(tg.root))
      if (e.path().filename() == "MesFlag.mfg") std::filesystem::remove(e.path());
    game = std::make_unique<Game>(tg.AppDir());
    game->presenter.boxes.clear();
    // Runs before the first frame, so a pointer position set here is already in place when the map
    // opens.
    if (before) before(*game);
    ASSERT_TRUE(game->RunUntilMode(mdMapInput)) << f().ErrorText;
    // Painted only once the map waits for input, so nothing the script did on its way there can
    // cover these colours.
    Fill(Xbook->HiddenPage(), kHiddenLook);
    Fill(Xbook->Cache, kCacheLook);
  }
  TMainForm& f() { return game->form(); }
  RecordingPresenter& p() { return game->presenter; }
  // FormKeyDown takes the key by reference and may change it. Returning the changed value lets a
  // test see whether the form used the key.
  int KeyDown(int vk) {
    int k = vk;
    f().FormKeyDown(k, 0);
    return k;
  }
  // Shown reads the plain page and Frame the composed picture. Where both agree, no highlight is
  // drawn at that pixel.
  Bgr Shown(int x, int y) { return Px(Xbook->ShownPage(), x, y); }
  Bgr Frame(int x, int y) { return Px(Xbook->BackBuffer, x, y); }
  std::vector<int32_t> Trace(int32_t mode, int limit = 500) {
    return game->TraceModes(mode, limit);
  }

  // Declared before the game so that it is destroyed after it: the folder still exists while the
  // game shuts down.
  TempGame tg;
  std::unique_ptr<Game> game;
};

using Modes = std::vector<int32_t>;

// Checks the stepping alone, with tiny hand-made maps and no script. A step goes to the next
// selectable region in rising order, or back for a negative n, and passes over those that are
// locked or absent.
TEST(MapStepTest, StepsCountSelectableRegionsAndWrapAtTheEnds) {
  TempGame tg;
  Game g(tg.AppDir());
  g.form().ClearFlagTables();
  struct Case {
    bool withZero, unlocked;
    int current, n, expected;
  };
  // Regions 3, 7, 12 and the locked 210 (map flag 10010).
  const Case cases[] = {
      {false, false, 3, 1, 7},    {false, false, 12, 1, 3},  {false, false, 3, -1, 12},
      {false, false, 3, 2, 12},   {false, false, 7, -2, 12}, {false, false, 7, 0, 7},
      {true, false, -1, 1, 3},    {true, false, -1, -1, 12}, {false, false, 300, 1, 3},
      {false, true, 12, 1, 210},  {false, true, 3, -1, 210}, {false, false, 210, 1, 3},
      {false, false, 0, -1, 12},
  };
  // Some cases traced: two steps back from 7 go to 3 and then wrap to 12. A current value that is
  // no selectable region still gives a result: from 300, or from the locked 210, one step forward
  // wraps to 3. With the flag set, 210 becomes the last region, so a step back from 3 lands there
  // instead of on 12.
  for (const Case& c : cases) {
    TBitmap map(4, 2, pf8bit);
    // The eighth pixel is either the only 0 in the map or one more 3, which adds no region.
    const uint8_t px[8] = {3, 7, 12, 210, 3, 7, 12, uint8_t(c.withZero ? 0 : 3)};
    // Two rows of four pixels: i = 5 is row 1, column 1, and gets region 7.
    for (int i = 0; i < 8; ++i) map.Row(i / 4)[i % 4] = px[i];
    Select->ScanRegions(map);
    // Set after the scan, so the step itself has to look at the flag. The first unlocked case was
    // scanned while the flag was still 0 and must reach 210 all the same.
    g.form().MesFlags[10010] = c.unlocked ? 1 : 0;
    EXPECT_EQ(Select->StepRegion(c.current, c.n), c.expected)
        << c.current << " by " << c.n << (c.withZero ? " with 0" : "")
        << (c.unlocked ? " unlocked" : "");
  }
  // With no region present there is nothing to step to, and both calls must return 0 instead of
  // searching on.
  std::fill(std::begin(Select->RegionPresent), std::end(Select->RegionPresent), 0);
  EXPECT_EQ(Select->EdgeRegion(true), 0);
  EXPECT_EQ(Select->StepRegion(5, 1), 0);
}

TEST_F(MapTest, MouseAndKeysMoveTheHighlightAndEnterPicksThroughBlinkAndFade) {
  // The first argument, 8, is the integer flag that receives the picked region. The last one
  // chooses the source of the highlight: 0 here gives HighlightFromPage 1, while a 1 gives 0 in
  // the cache test below.
  Play("MAPSELECT 8 S 1 1 -1 1 0");
  EXPECT_EQ(p().cursor, crMap);
  // Before any move or key the current region is -1, which differs from the 0 set when the pointer
  // stands on no selectable region.
  EXPECT_EQ(Select->Current, -1);
  EXPECT_EQ(Select->HighlightFromPage, 1);
  // A locked region counts as present: the scan records what the map holds, and the lock is
  // applied when a region is chosen.
  for (int r : {0, 5, 9, 210}) EXPECT_EQ(Select->RegionPresent[r], 1) << r;
  EXPECT_EQ(Select->RegionPresent[1], 0);
  EXPECT_EQ(Frame(300, 100), Shown(300, 100));

  // The mouse: region 5 from the hidden page, the locked 210 and region 0
  // show nothing.
  f().FormMouseMove(0, 300, 100);
  EXPECT_EQ(Select->Current, 5);
  EXPECT_EQ(p().cursor, crHandPoint);
  EXPECT_EQ(Frame(300, 100), kHiddenLook);
  // Only the pixels of the current region are replaced; region 9 keeps the plain page.
  EXPECT_EQ(Frame(500, 100), Shown(500, 100));
  f().FormMouseMove(0, 700, 100);
  EXPECT_EQ(Select->Current, 0);
  EXPECT_EQ(p().cursor, crMap);
  EXPECT_EQ(Frame(300, 100), Shown(300, 100));
  EXPECT_EQ(Frame(700, 100), Shown(700, 100));
  // No current region: a click and Enter pick nothing.
  f().FormMouseDown(MouseButton::Left, 0, 700, 100);
  char enter = '\r';
  f().FormKeyPress(enter);
  // Enter is consumed, its character set to 0, even when there is nothing to pick.
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(f().Mode, mdMapInput);

  // The keys: from region 0 (present in the map) Down counts 0 as the
  // first step; past the locked 210 the steps wrap, never to region 0.
  struct Step {
    int key, region;
  };
  // Traced: the first Down lands on 5, the next key on 9, and the following Down skips the locked
  // 210 and wraps to 5. Left from 5 then wraps backward to 9.
  const Step steps[] = {{VK_DOWN, 5}, {VK_NUMPAD2, 9}, {VK_DOWN, 5},  {VK_LEFT, 9},
                        {VK_NUMPAD4, 5}, {VK_UP, 9},   {VK_NUMPAD8, 5}, {VK_NUMPAD6, 9},
                        {VK_RIGHT, 5}};
  for (const Step& s : steps) {
    // The form leaves 16 in place of a key it used for stepping. The letter key below comes back
    // unchanged and does not move the highlight.
    EXPECT_EQ(KeyDown(s.key), 16);
    EXPECT_EQ(Select->Current, s.region) << s.key;
  }
  EXPECT_EQ(KeyDown(0x41), 0x41);
  EXPECT_EQ(Select->Current, 5);
  EXPECT_EQ(Frame(300, 100), kHiddenLook);

  // The flag unlocks region 210 for the keys.
  f().MesFlags[10010] = 1;
  // With 210 unlocked the cycle is 5, 9, 210, so two steps forward from 5 pass 9 and reach 210.
  KeyDown(VK_RIGHT);
  KeyDown(VK_RIGHT);
  EXPECT_EQ(Select->Current, 210);
  EXPECT_EQ(Frame(700, 100), kHiddenLook);
  // The character is set again because the earlier press left it at 0.
  f().FormKeyPress(enter = '\r');
  // The flag holds the region as soon as the pick is made, before the blink has started.
  EXPECT_EQ(f().IntFlags[8], 210);
  EXPECT_EQ(f().Mode, mdMapChosen);

  // Blink: five plain frames, five lit, and so on, then the fade.
  std::vector<bool> lit;
  // The bound keeps the test from hanging if the fade is never reached. Only frames that end in
  // the blink mode are recorded.
  for (int i = 0; i < 200 && f().Mode != mdMapFade; ++i) {
    game->Burst();
    if (f().Mode == mdMapBlink) lit.push_back(Frame(700, 100) == kHiddenLook);
  }
  // The loop below reads up to index 15, so fewer frames must stop the test here.
  ASSERT_GE(lit.size(), 16u);
  // Frame 0 is left out. Frames 1 to 5 give (i - 1) / 5 = 0 and are plain, 6 to 10 give 1 and are
  // lit, 11 to 15 give 2 and are plain again.
  for (size_t i = 1; i < 16; ++i)
    EXPECT_EQ(lit[i], ((i - 1) / 5) % 2 == 1) << "frame " << i;
  // The picture kept for the fade shows the region lit. The fade leads from it to the plain page,
  // so a frame on the way matches neither.
  EXPECT_EQ(Px(Xbook->TempImage, 700, 100), kHiddenLook);
  game->Burst();
  ASSERT_EQ(f().Mode, mdMapFade);
  const Bgr mid = Frame(700, 100);
  EXPECT_FALSE(mid == kHiddenLook);
  EXPECT_FALSE(mid == Shown(700, 100));
  EXPECT_EQ(Trace(mdYbook), (Modes{mdMapFade, mdMapDone, mdYbook}));
  EXPECT_EQ(Frame(700, 100), Shown(700, 100));
  Trace(-1, 5);
  // The script has run past the map choice and set its mark.
  EXPECT_EQ(f().IntFlags[9], 1);
}

TEST_F(MapTest, APressPicksTheRegionUnderThePointerAfterTheKeysMovedAway) {
  // The pointer rests on region 5 while the keys move the highlight to 9:
  // the press picks 5. On region 0 the press picks what the keys chose.
  // From region 0 the first step counts 0 itself.
  struct Case {
    int x, y;
    int downs;
    int picked;
  };
  // Before both presses the highlight is on 9. At (300, 100) the pointer makes 5 current and one
  // Down moves on to 9, yet the press picks 5. At (100, 100) the Downs go to 5 and then 9, and the
  // press keeps 9.
  for (const Case& c : {Case{300, 100, 1, 5}, Case{100, 100, 2, 9}}) {
    Play("MAPSELECT 8 NOSOUND 1 1 1 1 0");
    f().FormMouseMove(0, c.x, c.y);
    for (int i = 0; i < c.downs; ++i) KeyDown(VK_DOWN);
    ASSERT_EQ(Select->Current, 9) << c.x;
    f().FormMouseDown(MouseButton::Left, 0, c.x, c.y);
    EXPECT_EQ(f().Mode, mdMapChosen) << c.x;
    EXPECT_EQ(f().IntFlags[8], c.picked) << c.x;
  }
}

TEST_F(MapTest, TheRegionUnderAPointerRestingAsTheMapOpensIsHighlightedAtOnce) {
  // The pointer came to rest before the map opened, so the window reports
  // no move there; the map's first frame shows what it rests on, and a
  // press there picks it.
  struct Case {
    int x, y;
    int32_t current;
    int cursor;
  };
  const Case cases[] = {
      {300, 100, 5, crHandPoint}, {500, 400, 9, crHandPoint},
      {100, 100, 0, crMap},       {700, 100, 0, crMap},
  };
  for (const Case& c : cases) {
    // The frames painted with the region highlighted.
    int highlighted = 0;
    // The resting pointer is given as the last known position and as the input's frame position,
    // with no move event sent.
    Play("MAPSELECT 8 NOSOUND 1 1 1 1 0", "map", [&](Game& g) {
      g.form().LastMouseX = c.x;
      g.form().LastMouseY = c.y;
      g.input.onFrame = true;
      g.input.frameX = c.x;
      g.input.frameY = c.y;
      // Counts the paints made while the expected region was already current, which shows that the
      // highlight reached a frame before the press.
      g.presenter.onPaint = [&] { highlighted += Select->Current == c.current; };
    });
    game->Burst();
    EXPECT_EQ(Select->Current, c.current) << c.x << "," << c.y;
    EXPECT_EQ(p().cursor, c.cursor) << c.x << "," << c.y;
    // Region 0 and the locked region leave nothing to pick, so only the current region and the
    // cursor are checked for them.
    if (c.current == 0) continue;
    EXPECT_GT(highlighted, 0) << c.x << "," << c.y;
    f().FormMouseDown(MouseButton::Left, 0, c.x, c.y);
    EXPECT_EQ(f().IntFlags[8], c.current);
  }
}

TEST_F(MapTest, ThePointerComesBackInTheShapeOfWhatItPointsAt) {
  // The pointer rests at (x, y); then keys hide it and it moves a pixel
  // within the same area, or full screen is left (no key, no move).
  struct Case {
    const char* name;
    int x, y;
    std::vector<int> keys;
    int cursor;
  };
  // A marker in place of a key code: the case toggles full screen instead of pressing keys. Only
  // the first entry is compared with it.
  const int kLeaveFullScreen = -1;
  const Case cases[] = {
      {"on the highlighted region", 300, 100, {0x41}, crHandPoint},
      {"back on it after the keys went away", 300, 100, {VK_DOWN, VK_UP}, crHandPoint},
      {"on a region the keys left", 300, 100, {VK_DOWN}, crHandPoint},
      {"off every region", 100, 100, {0x41}, crMap},
      {"off every region, the keys on one", 100, 100, {VK_DOWN}, crMap},
      {"on a locked region", 700, 100, {0x41}, crMap},
      {"on the highlighted region, full screen left", 300, 100, {kLeaveFullScreen}, crHandPoint},
      {"off every region, full screen left", 100, 100, {kLeaveFullScreen}, crMap},
  };
  for (const Case& c : cases) {
    Play("MAPSELECT 8 NOSOUND -1 1 -1 1 0");
    f().FormMouseMove(0, c.x, c.y);
    if (c.keys[0] == kLeaveFullScreen) {
      // The same call enters and leaves full screen. After the second call the cursor must already
      // have the right shape, without a mouse move to refresh it.
      f().acAltEnterExecute();
      ASSERT_EQ(f().FullScreen, 1) << c.name;
      f().acAltEnterExecute();
      EXPECT_EQ(p().cursor, c.cursor) << c.name;
      continue;
    }
    for (int key : c.keys) KeyDown(key);
    // Any key in these cases hides the pointer, even the letter that moves no highlight.
    ASSERT_EQ(p().cursor, crNone) << c.name;
    // One pixel stays inside the same region. The shape follows the region under the pointer and
    // not the highlight: after a Down from region 5 the highlight is on 9, but over 5 the pointer
    // is still a hand.
    f().FormMouseMove(0, c.x + 1, c.y);
    EXPECT_EQ(p().cursor, c.cursor) << c.name;
  }
}

TEST_F(MapTest, HighlightsComeFromTheCacheUnlessTheArgumentIsZeroAndTheBlinkUsesTheHiddenPage) {
  Play("MAPSELECT 8 NOSOUND 1 1 1 1 1");
  EXPECT_EQ(Select->HighlightFromPage, 0);
  f().FormMouseMove(0, 500, 400);
  EXPECT_EQ(Select->Current, 9);
  EXPECT_EQ(Frame(500, 400), kCacheLook);
  f().FormMouseDown(MouseButton::Left, 0, 500, 400);
  EXPECT_EQ(f().IntFlags[8], 9);
  bool hiddenShown = false;
  // The highlight under the mouse came from the cache, yet the blink draws the region from the
  // hidden page. One lit frame is enough, and 40 bursts bound the wait.
  for (int i = 0; i < 40 && f().Mode != mdMapFade; ++i) {
    game->Burst();
    hiddenShown = hiddenShown || Frame(500, 400) == kHiddenLook;
  }
  EXPECT_TRUE(hiddenShown);
}

TEST_F(MapTest, ASkipModeRightAfterThePickEndsTheMapAtOnce) {
  Play("MAPSELECT 8 S 1 1 1 1 0");
  f().FormMouseMove(0, 300, 300);
  f().FormMouseDown(MouseButton::Left, 0, 300, 300);
  // Set after the pick, so the region is already stored. The trace then goes from chosen straight
  // to done, with neither blink nor fade.
  f().ViewSkipAll = 1;
  EXPECT_EQ(Trace(mdYbook), (Modes{mdMapChosen, mdMapDone, mdYbook}));
  EXPECT_EQ(f().IntFlags[8], 5);
}

TEST_F(MapTest, AMapSmallerThanTheScreenIsNeverReadOutsideItsPixels) {
  // Every pixel is region 4, so the highlight's edge is the bitmap's edge: (99, 49) is the last
  // pixel inside, while (100, 10) and (10, 50) are the first ones outside.
  tg.Write("emotion/small.bmp", Bmp8Bytes(100, 50, [](int, int) { return 4; }));
  Play("MAPSELECT 8 S 1 1 1 1 0", "small");
  EXPECT_EQ(Select->ChoiceMask.Width(), 100);
  f().FormMouseMove(0, 300, 300);
  EXPECT_EQ(Select->Current, 0);  // outside the map: no region
  f().FormMouseMove(0, 10, 10);
  EXPECT_EQ(Select->Current, 4);
  EXPECT_EQ(Frame(10, 10), kHiddenLook);
  EXPECT_EQ(Frame(99, 49), kHiddenLook);
  EXPECT_EQ(Frame(100, 10), Shown(100, 10));
  EXPECT_EQ(Frame(10, 50), Shown(10, 50));
  EXPECT_EQ(Frame(799, 599), Shown(799, 599));
  char enter = '\r';
  f().FormKeyPress(enter);
  EXPECT_EQ(Trace(mdYbook).back(), mdYbook);
  EXPECT_EQ(f().IntFlags[8], 4);
}

// Builds the whole error text a failing script is expected to show. Only the Japanese labels and
// the message are converted here; file names, scene and syntax must already be Shift-JIS. The
// breaks are LF followed by CR, in that order.
std::string ScriptReport(const std::string& yfile, int line, const std::string& xfile,
                         const std::string& scene, const std::string& syntax,
                         const std::string& messageUtf8) {
  return Sj("呼び出し元 YFile :\n\r") + yfile + "\n\r" + std::to_string(line) + Sj(" 行") +
         "\n\r\n\r" + Sj("呼び出し先 XFile :") + "\n\r" + xfile + "\n\r" +
         Sj("呼び出し先 Scene :") + "\n\r" + scene + "\n\r" + Sj("構文 [ ") + syntax + " ]" +
         "\n\r\n\r" + Sj(messageUtf8);
}

TEST(MapLoadTest, RegionMapsLoadPlainOrScrambledAndReportEveryFault) {
  ScriptRun r;
  r.dir.Write("emotion/map.bmp", Bmp8Bytes(800, 600, QuarterMap));
  std::string scrambled = Bmp8Bytes(20, 10, [](int, int) { return 77; });
  // XOR with the key is its own inverse, so the loader gets the plain bitmap back by doing the
  // same. The script gives only the bare name, and the file is found with its .bmx ending.
  for (char& c : scrambled) c = char(c ^ r.f().ScrambleKey);
  r.dir.Write("emotion/secret.bmx", scrambled);
  // The file exists but holds no picture, so it must give the read error and not the one for a
  // missing image.
  r.dir.Write("emotion/broken.bmp", "BM not a picture");
  r.dir.Write("emotion/colour.bmp", Bmp24Bytes(800, 600, 1, 2, 3));
  // A map of 16 colours, as tools write one of few regions.
  r.dir.Write("emotion/sixteen.bmp",
              testing_support::PaletteBmpBytes(2, 1, 4, 0, 16, std::string("\x35\0\0\0", 4)));
  r.dir.Write("emotion/masked.bmp", testing_support::Bmp32MaskedBytes(4, 2, 0xFF000005));
  r.dir.Write("emotion/coded.bmp", testing_support::Rle8Bytes(800, 600, QuarterMap));

  r.Script("#S\nSELECT_GRAPH 1 secret");
  ASSERT_EQ(r.f().ErrorCode, 0) << r.f().ErrorText;
  EXPECT_EQ(Select->ChoiceMask.Width(), 20);
  EXPECT_EQ(Select->ChoiceMask.Row(0)[0], 77);
  // 0 means that a map is loaded. Tests that pretend there is none set this to 1.
  EXPECT_EQ(Select->ChoiceGraphLoaded, 0);

  // Stored with the run-length code, the map is the same map.
  r.Script("#S\nSELECT_GRAPH 1 coded");
  ASSERT_EQ(r.f().ErrorCode, 0) << r.f().ErrorText;
  ASSERT_EQ(Select->ChoiceMask.PixelFormat(), pf8bit);
  ASSERT_EQ(Select->ChoiceMask.Width(), 800);
  ASSERT_EQ(Select->ChoiceMask.Height(), 600);
  // Samples on both sides of the borders: x 399 and 400 part regions 5 and 9, and at x 799, y 299
  // and 300 part regions 210 and 0. This also catches rows stored upside down.
  for (int y : {0, 299, 300, 599})
    for (int x : {0, 399, 400, 799}) EXPECT_EQ(Select->ChoiceMask.Row(y)[x], QuarterMap(x, y));

  struct Case {
    const char* name;
    int code;
    std::string syntax;
    const char* message;
  };
  const std::string dataDir = r.f().DataDir;
  // A missing image is reported under the bare name from the script, the other faults under the
  // full path with the extension that was found.
  const Case cases[] = {
      {"nothing", erImageNotFound, Sj("<画像読み込み8> : ") + "nothing",
       "XBOOK : image ファイルがみつかりません."},
      {"broken", erImageRead, "<image8> : " + dataDir + "broken.bmp",
       "XBOOK : imege ファイルの読み込みに失敗しました.\n\rαチャネル、暗号などに不具合がある可能性があります."},
      {"colour", erMapImageColors, "<image8> : " + dataDir + "colour.bmp",
       "YBOOK : SELECT_GRAPH(8) : 読み込みイメージが 256 色以外です"},
      {"sixteen", erMapImageColors, "<image8> : " + dataDir + "sixteen.bmp",
       "YBOOK : SELECT_GRAPH(8) : 読み込みイメージが 256 色以外です"},
      {"masked", erMapImageColors, "<image8> : " + dataDir + "masked.bmp",
       "YBOOK : SELECT_GRAPH(8) : 読み込みイメージが 256 色以外です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good map is loaded first so that the failure has something to spoil. The failing command
    // is the third line of the script, which the report gives as 2.
    r.Script("#S\nSELECT_GRAPH 1 map\nSELECT_GRAPH 1 " + std::string(c.name));
    ASSERT_EQ(r.f().ErrorCode, c.code);
    EXPECT_EQ(r.f().ErrorText, ScriptReport(Ybook->FileName, 2, Xbook->XbookFile, Xbook->SceneId,
                                            c.syntax, c.message));
    // The map loaded before stays whole and 8-bit.
    EXPECT_EQ(Select->ChoiceMask.PixelFormat(), pf8bit);
    EXPECT_EQ(Select->ChoiceMask.Width(), 800);
    EXPECT_EQ(Select->ChoiceMask.Row(0)[300], 5);
    EXPECT_EQ(Select->ChoiceGraphLoaded, 0);
  }
}

// Puts a region map straight into Select and runs scenes of one tag, so the tag is tested without
// a script that loads the map first.
class MakeMapImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tg.Write("emotion/pic.png", testing_support::SolidPng(800, 600, {9, 8, 7, 255}));
    tg.Write("emotion/small.png", testing_support::SolidPng(80, 60, {9, 8, 7, 255}));
    // The left half is region 210 and the right half 211, so pixels at x 10 and x 410 show an
    // unlocked and a locked region side by side.
    Select->ChoiceMask = TBitmap(800, 600, pf8bit);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) Select->ChoiceMask.Row(y)[x] = x < 400 ? 210 : 211;
    Select->ChoiceGraphLoaded = 0;
    // The tables must be cleared before the flag is set, or the unlock would be wiped again.
    g.form().ClearFlagTables();
    g.form().MesFlags[10010] = 1;  // 210 unlocked, 211 not
    Fill(Xbook->HiddenPage(), kHiddenLook);
    Fill(Xbook->Cache, kCacheLook);
  }
  void RunScene(const std::string& body) {
    // An error left by the scene before would end the stepping loop at once.
    g.form().ErrorCode = 0;
    ASSERT_TRUE(testing_support::StartTestScene(
        "<?xml version=\"1.0\"?>\r\n<xbook>\r\n<scene id=\"s\">" + body + "</scene>\r\n</xbook>\r\n"));
    // Stops at the first error or when the scene is left; 20 steps bound a scene that never ends.
    for (int i = 0; i < 20 && g.form().ErrorCode == 0 && g.form().Mode == mdXbook; ++i)
      Xbook->StepScene();
  }
  TempGame tg;
  Game g{tg.AppDir()};
};

TEST_F(MakeMapImageTest, UnlockedRegionsTakeThePictureInThePageOrTheCache) {
  // The PNG is given as red, green, blue, alpha, and the pixel is compared as blue, green, red, so
  // 9, 8, 7 turns into 7, 8, 9.
  const Bgr pic{7, 8, 9};
  RunScene("<makeMapImage value=\"0\" src=\"pic\"/>");
  ASSERT_EQ(g.form().ErrorCode, 0) << g.form().ErrorText;
  EXPECT_EQ(Px(Xbook->HiddenPage(), 10, 10), pic);
  EXPECT_EQ(Px(Xbook->HiddenPage(), 410, 10), kHiddenLook);
  EXPECT_EQ(Px(Xbook->Cache, 10, 10), kCacheLook);
  // Value 0 drew into the hidden page and left the cache alone; value 1 draws into the cache. In
  // both, the locked half keeps its old colour.
  RunScene("<makeMapImage value=\"1\" src=\"pic\"/>");
  EXPECT_EQ(Px(Xbook->Cache, 10, 10), pic);
  EXPECT_EQ(Px(Xbook->Cache, 410, 10), kCacheLook);
}

TEST_F(MakeMapImageTest, ReportsMissingAttributesValuesMapsAndSizes) {
  struct Case {
    const char* tag;
    int code;
    const char* message;
    bool mapLoaded;
  };
  // In the second case both attributes are there but the tag is not closed by a slash, and it is
  // reported as having too few parameters.
  const Case cases[] = {
      {"<makeMapImage value=\"0\"/>", erTagTooFewParams, "XBOOK : タグのパラメーター数が足りません.",
       true},
      {"<makeMapImage value=\"0\" src=\"pic\">", erTagTooFewParams,
       "XBOOK : タグのパラメーター数が足りません.", true},
      {"<makeMapImage value=\"2\" src=\"pic\"/>", erValue1, "XBOOK : Value が 0 から 1 の範囲外です.",
       true},
      {"<makeMapImage value=\"0\" src=\"pic\"/>", erNoMapGraph,
       "XBOOK : マップ選択用 Graph が読み込まれていません.", false},
      {"<makeMapImage value=\"0\" src=\"small\"/>", erMakeMapGraph,
       "XBOOK : MakeMapGraph に失敗しました。\n\r大きさが違うなどの可能性があります.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The loaded mark is inverted: 0 stands for a loaded map.
    Select->ChoiceGraphLoaded = c.mapLoaded ? 0 : 1;
    RunScene(c.tag);
    ASSERT_EQ(g.form().ErrorCode, c.code);
    EXPECT_EQ(g.form().ErrorText,
              ScriptReport("Y.ybk", 7, "X.xml", "s", "<makeMapImage> : >", c.message));
    // A refused tag must not have drawn anything. The page was filled only in SetUp, so a trace
    // left by an earlier case would show here too.
    EXPECT_EQ(Px(Xbook->HiddenPage(), 10, 10), kHiddenLook);
  }
  // A map of another size than the page is refused as well.
  Select->ChoiceGraphLoaded = 0;
  // The picture has the page's size this time, so the map alone causes the refusal.
  Select->ChoiceMask = TBitmap(100, 100, pf8bit);
  RunScene("<makeMapImage value=\"0\" src=\"pic\"/>");
  EXPECT_EQ(g.form().ErrorCode, erMakeMapGraph);
}

}  // namespace
