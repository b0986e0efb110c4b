// The bundled demo game played headless on the fake clock: each road
// through it (both first choices, the places of the map in different orders,
// the door opened by its key or by the word, cards from the composer)
// reaches the ending and comes back to the title without an error; every
// scene plays alone; every card writes a last page that fits its window;
// no page runs over its window, leaves a line empty or carries a character or
// two over onto a line of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <mutex>
#include <vector>

#include "authoring/card_composer.h"
#include "graphics/pemlib2002.h"
#include "engine/u_kotodama.h"
#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/sound_output.h"
#include "platform/vorbis_lib.h"
#include "player/ogg_kit.h"
#include "support/harness.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A place of the island map and a pixel inside its region.
struct Place {
  int region, x, y;
};
const Place kHill{200, 250, 220}, kLake{201, 410, 350}, kForest{202, 560, 210},
    kLighthouse{203, 676, 372}, kHarbour{1, 405, 462};

// The longest name the game can be given: the installer takes ten
// full-width characters as the user's name (the name choice eight).
const char* const kLongestName = "潮見島の灯台守ミナト";

struct DemoFolder : TempGame {
  DemoFolder() { CopyDemoGame(); }
};

// Looks at a page as it waits for a click, as the player sees it: the rows
// and columns of the text rectangle where text was drawn (the frame differs
// from the window beneath it; the click-wait cursor and the overlays left
// out). Tells what is wrong with the page, or nothing: text that ran over
// the window (the page broke by itself), an empty line between two lines of
// text, or a line that holds only a character or two carried over from the
// line above.
std::string PageFault(const TMainForm& f) {
  if (f.ResumeMode == mdTyping) return "runs over its window";
  const TBitmap& back = Xbook->BackBuffer;
  const TBitmap& layer = Xbook->WindowLayer;
  const int size = Xbook->IconSize;
  const auto overlay = [&](int x, int y) {
    return (x >= Koto->CursorX && x < Koto->CursorX + size && y >= Koto->CursorY &&
            y < Koto->CursorY + size) ||
           (x >= back.Width() - 90 && y >= back.Height() - 52) ||  // the status icons
           (Xbook->InfoOn && x < Xbook->InfoImage.Width() && y < Xbook->InfoImage.Height());
  };
  const int left = std::max(0, Koto->TextLeft),
            right = std::min(back.Width() - 1, Koto->TextRight + 2);
  const int top = std::max(0, Koto->TextTop),
            bottom = std::min(back.Height() - 1, Koto->TextBottom + Koto->LinePitch);
  // Lines of text: runs of rows with ink, with their leftmost and rightmost ink.
  struct Line {
    int top, bottom, left, right;
  };
  std::vector<Line> lines;
  for (int y = top; y <= bottom; ++y) {
    int inkLeft = -1, inkRight = -1;
    for (int x = left; x <= right; ++x)
      if (!overlay(x, y) && std::memcmp(back.Row(y) + x * 3, layer.Row(y) + x * 3, 3) != 0) {
        if (inkLeft < 0) inkLeft = x;
        inkRight = x;
      }
    if (inkLeft < 0) continue;
    // A gap of a few rows still belongs to the line (the low and high marks).
    if (!lines.empty() && y - lines.back().bottom <= 6) {
      Line& l = lines.back();
      l.bottom = y;
      l.left = std::min(l.left, inkLeft);
      l.right = std::max(l.right, inkRight);
    } else {
      lines.push_back({y, y, inkLeft, inkRight});
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const int height = l.bottom - l.top + 1;
    if (i > 0 && l.top - lines[i - 1].bottom > 36)
      return "an empty line above row " + std::to_string(l.top);
    if (l.left < Koto->TextLeft + 2 * height && 2 * (l.right - l.left) < 5 * height)
      return "a short line at row " + std::to_string(l.top);
  }
  return {};
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Plays the demo: answers its choices, picks places on its map and cards in
// its composer from the lists it is given, and goes on at every wait.
class DemoPlayer {
 public:
  DemoPlayer() : g(dir.AppDir()), composer(g.form()) {
    g.presenter.boxes.clear();
    // Text shows at once and window fades are skipped, as with Ctrl+E.
    g.form().ViewSkipAll = 1;
  }

  // Plays until the title is back after the ending (with `toChoice`: until a
  // choice comes after the last answer) (true), an error box appears or
  // `limit` bursts have run.
  bool PlayToTitle(int limit = 60000) {
    bool pageWait = false;
    int waitBursts = 0;
    for (int i = 0; i < limit; ++i) {
      if (!g.presenter.boxes.empty()) return false;
      TMainForm& f = g.form();
      titles.insert(g.presenter.title);
      NoteNewTexts(f.TextLog);
      if (toChoice && f.Mode == mdSelectInput && answered == answers.size()) return true;
      if (f.SlideKeyCheck) {
        // The title's key watch, after the credits.
        if (f.MesFlags[221] && !toChoice) return true;
        int key = VK_SPACE;
        f.FormKeyDown(key, 0);
      }
      if (f.CardOpen) {
        ChooseCards();
        // A replay: the lamp room was seen and the skip to the next choice is on.
        if (skipOnAtCards) f.SkipAllowed = f.ChoiceSkip = 1;
      }
      // The player's own save, from the menu, while the letter is read.
      if (saveAtLetter && Xbook->SceneId == "letter" && f.Mode == mdPageWait && saves.empty())
        f.acSaveExecute();
      // The save dialog, opened by the script or the player: closed again at once.
      if (f.SaveOpen) {
        if (saveAtDialog) {
          f.SaveLogic.CloseChecked = false;  // no notice after saving
          f.SaveLogic.btNewClick();
        }
        saves.push_back(f.SaveFile + " " + f.SaveLabel);
        std::string path;
        for (const std::string& part : f.PathParts) path += (path.empty() ? "" : "/") + part;
        savePaths.push_back(path);
        f.SaveLogic.Close();
      }
      // The flags as the credits begin; the title clears them.
      if (Xbook->SceneId == "credits" && ending.empty()) {
        ending.assign(std::begin(f.IntFlags), std::end(f.IntFlags));
        endingText.assign(std::begin(f.StrFlags), std::end(f.StrFlags));
      }
      if (f.Mode == mdPageWait) {
        if (!pageWait && EndsWith(Xbook->XbookFile, "u1_BrenX.xml"))
          composedPages.push_back(Xbook->SceneId + (f.ChoiceSkip ? " skipped" : ""));
        if (!pageWait) {
          const std::string fault = PageFault(f);
          if (!fault.empty()) {
            const std::string& file = Xbook->XbookFile;
            const std::string scene = file.substr(file.find_last_of('\\') + 1) + " " + Xbook->SceneId;
            faults.push_back(scene + ": " + fault);
          }
        }
        if (++waitBursts % 3 == 0) g.input.Tap(VK_SPACE);
      }
      pageWait = f.Mode == mdPageWait;
      if (f.Mode == mdSelectInput) Answer();
      if (f.Mode == mdMapInput) Pick();
      g.Burst();
    }
    return false;
  }

  TMainForm& f() { return g.form(); }
  // Loads the first save of the category that the load dialog opens on,
  // as the player does from the title, and starts the loaded game.
  bool LoadFirstSave() {
    TMainForm& f = g.form();
    f.acLoadExecute();
    f.LoadLogic.FormShow();  // the dialog shown: it opens on the last save
    if (!f.LoadOpen || f.LoadLogic.ListCount < 1) return false;
    f.LoadLogic.ItemIndex = 0;
    f.LoadLogic.btLoadClick();
    f.InfoYesClick();
    f.InfoFormClose();
    if (f.LoadOpen) f.LoadLogic.btCloseClick();
    if (f.Mode != mdNewGame) return false;
    for (int i = 0; i < 100 && f.Mode == mdNewGame; ++i) g.Burst();
    return g.presenter.boxes.empty() && f.Mode != mdNewGame;
  }
  std::string Read(const std::string& rel) {
    std::ifstream in(dir.root / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::vector<std::string> answers;  // UTF-8, one per choice, in order
  std::vector<Place> places;         // one per map, in order
  std::vector<std::string> cards;    // main, sub 1, sub 2
  // Whether the lighthouse could be picked, per map shown.
  std::vector<bool> lighthouseOpen;
  std::vector<std::string> faults;  // pages that do not look right
  std::vector<std::string> saves;   // the resume points of the save dialogs opened
  std::vector<std::string> savePaths;  // and the categories they save into
  bool saveAtDialog = false;  // a save made at each save dialog that opens
  bool saveAtLetter = false;  // the save dialog opened by the player at the letter
  bool skipOnAtCards = false;  // the skip to the next choice turned on at the composer
  bool toChoice = false;       // play on to the choice after the last answer
  std::vector<std::string> texts;  // the texts shown, in order (Shift-JIS)
  std::vector<bool> highlighted;   // per map shown, whether the place picked lit up
  // The page waits of the scenes the composer wrote, in order ("skipped"
  // added where the skip to the next choice ran over them).
  std::vector<std::string> composedPages;
  std::set<std::string> titles;
  std::vector<int32_t> ending;
  std::vector<std::string> endingText;
  size_t answered = 0, picked = 0;

 private:
  // Adds to `texts` what the text log took since the last look: the log
  // keeps its last 30, so the old ones may have moved up.
  void NoteNewTexts(const std::vector<std::string>& log) {
    for (size_t gone = 0; gone <= logSeen.size(); ++gone) {
      const size_t kept = logSeen.size() - gone;
      if (kept <= log.size() && std::equal(logSeen.begin() + gone, logSeen.end(), log.begin())) {
        texts.insert(texts.end(), log.begin() + kept, log.end());
        break;
      }
    }
    logSeen = log;
  }
  void Answer() {
    ASSERT_LT(answered, answers.size()) << "an unexpected choice";
    g.presenter.answerText = Sj(answers[answered++]);
    char enter = '\r';
    f().EditKeyPress(enter);
  }
  void Pick() {
    ASSERT_LT(picked, places.size()) << "an unexpected map";
    f().FormMouseMove(0, kLighthouse.x, kLighthouse.y);
    lighthouseOpen.push_back(Select->Current == kLighthouse.region);
    const Place& p = places[picked++];
    f().FormMouseMove(0, p.x, p.y);
    ASSERT_EQ(Select->Current, p.region) << "place " << p.region << " cannot be picked";
    const TBitmap& shown = Xbook->ShownPage();
    const TBitmap& back = Xbook->BackBuffer;
    bool lit = false;
    for (int y = 0; y < back.Height() && !lit; ++y)
      lit = std::memcmp(back.Row(y), shown.Row(y), size_t(back.Width()) * 3) != 0;
    highlighted.push_back(lit);
    f().FormMouseDown(MouseButton::Left, 0, p.x, p.y);
  }
  void ChooseCards() {
    composer.CardTreeViewChange(2);  // the word "すべて": every card in hand
    for (const std::string& id : cards) {
      const auto& ids = composer.ResultIds;
      const auto it = std::find(ids.begin(), ids.end(), id);
      ASSERT_NE(it, ids.end()) << "card " << id << " is not in hand";
      composer.SearchListViewDblClick(int32_t(it - ids.begin()));
    }
    composer.OKBitBtnClick();
  }

  DemoFolder dir;
  Game g;
  TCardComposer composer;
  std::vector<std::string> logSeen;
};

TEST(DemoGameTest, TheSlopeRoadWithTheKeyReachesTheEndingAndTheTitle) {
  DemoPlayer p;
  // The title's help first, then the game; the name stays; the slope; the
  // hill, the lake, then the lighthouse, saving before it; the door opened
  // with the key.
  p.answers = {"2", "1", "1", "1", "1", "1"};
  p.places = {kHill, kLake, kLighthouse};
  p.cards = {"201"};
  ASSERT_TRUE(p.PlayToTitle()) << p.f().ErrorText;
  EXPECT_EQ(p.answered, p.answers.size());
  EXPECT_EQ(p.lighthouseOpen, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(p.faults, std::vector<std::string>{});
  // The save dialog opened on the way to the lighthouse, to resume there.
  EXPECT_EQ(p.saves, std::vector<std::string>{"story #CH3"});
  // It saves into the chapter's category, under the game's.
  EXPECT_EQ(p.savePaths, std::vector<std::string>{Sj("ゲームデータ/灯台守の手紙/第三章")});
  TMainForm& f = p.f();
  for (int seen : {200, 201, 203, 204, 206, 210, 211, 212, 220, 221, 230})
    EXPECT_EQ(f.MesFlags[seen], 1) << seen;
  for (int unseen : {202, 205, 213, 90}) EXPECT_EQ(f.MesFlags[unseen], 0) << unseen;
  EXPECT_TRUE(p.titles.count(Sj("灯台守の手紙 ― ミナト // freeKorvane")));
  // The composer's script ran: the main card told the ending its memory.
  ASSERT_FALSE(p.ending.empty());
  EXPECT_EQ(p.ending[40], 201);
  EXPECT_EQ(p.endingText[8], Sj("岬への坂道"));
  EXPECT_EQ(p.ending[21], 2);
  EXPECT_NE(p.Read("emotion/u0_BrenY.ybk").find("// mainYbook MainCard : 201"), std::string::npos);
  // The new title read the kept name back.
  EXPECT_EQ(f.StrFlags[1], Sj("ミナト"));
}

TEST(DemoGameTest, TheDinerRoadWithATypedNameAndTheDoorWordReachesTheEnding) {
  DemoPlayer p;
  // A typed name; the diner; all three places, going on to the lighthouse
  // without saving; the door's word; a main card and two sub cards.
  p.answers = {"1", "ソラ", "2", "2", "ともしび"};
  p.places = {kForest, kHill, kLake, kLighthouse};
  p.cards = {"205", "202", "200"};
  ASSERT_TRUE(p.PlayToTitle()) << p.f().ErrorText;
  EXPECT_EQ(p.answered, p.answers.size());
  EXPECT_EQ(p.lighthouseOpen, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(p.faults, std::vector<std::string>{});
  EXPECT_EQ(p.saves, std::vector<std::string>{});
  TMainForm& f = p.f();
  for (int seen : {200, 202, 203, 204, 205, 206, 213, 90}) EXPECT_EQ(f.MesFlags[seen], 1) << seen;
  EXPECT_EQ(f.MesFlags[201], 0);
  EXPECT_TRUE(p.titles.count(Sj("灯台守の手紙 ― ソラ // freeKorvane")));
  ASSERT_FALSE(p.ending.empty());
  EXPECT_EQ(p.ending[21], 3);
  EXPECT_EQ(p.ending[40], 205);
  EXPECT_EQ(p.ending[41], 202);
  EXPECT_EQ(p.ending[42], 200);
  EXPECT_EQ(p.endingText[8], Sj("森の小屋"));
  // Haru's rice ball was filled by lot.
  const char* fillings[] = {"梅干し", "鮭", "昆布"};
  ASSERT_GE(p.ending[15], 0);
  ASSERT_LT(p.ending[15], 3);
  EXPECT_EQ(p.endingText[9], Sj(fillings[p.ending[15]]));
  // The typed name is kept for the next game: the new title reads it back.
  EXPECT_EQ(f.StrFlags[1], Sj("ソラ"));
}

// The harbour on the map is always open: the inn's rest may be taken
// before, between and after the places, as often as the player likes, and
// is not counted as a place; the keeper tells whether the key is found yet.
// Each place picked lights up under the pointer, on the first map (its lit
// look on the hidden page) as on the later ones (in the cache).
TEST(DemoGameTest, TheHarboursInnIsOpenAtEveryMapAndIsNoPlace) {
  DemoPlayer p;
  p.answers = {"1", "1", "1", "1", "1"};
  p.places = {kHarbour, kHill, kHarbour, kLake, kHarbour, kLighthouse};
  p.cards = {"203"};
  ASSERT_TRUE(p.PlayToTitle()) << p.f().ErrorText;
  EXPECT_EQ(p.picked, p.places.size());
  EXPECT_EQ(p.lighthouseOpen, (std::vector<bool>{false, false, false, false, true, true}));
  EXPECT_EQ(p.highlighted, std::vector<bool>(6, true));
  EXPECT_EQ(p.faults, std::vector<std::string>{});
  ASSERT_FALSE(p.ending.empty());
  EXPECT_EQ(p.ending[21], 2);  // the hill and the lake
  EXPECT_EQ(p.f().MesFlags[216], 1);
  const auto count = [&](const char* text) { return std::count(p.texts.begin(), p.texts.end(), Sj(text)); };
  EXPECT_EQ(count("鍵は、まだ島のどこかにある。"), 2);
  EXPECT_EQ(count("鍵を持って、灯台へ向かおう。"), 1);
}

// The title's menu: typed before any game has ended, the hidden fourth
// choice finds no last page to read again (and is listed from then on);
// after the ending it reads the page the cards wrote. The third clears what
// was read (the scenes, the cards, the door's word) after asking, and lists
// the fourth no more; save and load stay open.
TEST(DemoGameTest, TheTitleRereadsTheLastPageAndForgetsWhatWasRead) {
  DemoPlayer p;
  p.toChoice = true;
  p.answers = {"きろく", "3", "2"};
  ASSERT_TRUE(p.PlayToTitle()) << p.f().ErrorText;
  TMainForm& f = p.f();
  EXPECT_EQ(Select->ListedCount, 4);
  EXPECT_EQ(f.MesFlags[95], 0);  // no script of the composer yet
  EXPECT_EQ(std::count(p.texts.begin(), p.texts.end(), Sj("最後のページは、まだ白いままだった。")), 1);

  // A game to its ending; its cards write the last page.
  p.toChoice = false;
  p.answers = {"1", "1", "1", "2", "ともしび"};
  p.answered = 0;
  p.places = {kHill, kForest, kLighthouse};
  p.cards = {"205"};
  ASSERT_TRUE(p.PlayToTitle()) << f.ErrorText;
  for (int seen : {90, 97, 200, 203, 205, 206, 221}) ASSERT_EQ(f.MesFlags[seen], 1) << seen;

  p.toChoice = true;
  p.answers = {"4", "3", "1"};
  p.answered = 0;
  p.composedPages.clear();
  p.texts.clear();
  p.faults.clear();
  ASSERT_TRUE(p.PlayToTitle()) << f.ErrorText;
  // The page the cards wrote, read again.
  EXPECT_EQ(p.composedPages, (std::vector<std::string>{"memory", "start_xbook"}));
  EXPECT_EQ(p.faults, std::vector<std::string>{});
  EXPECT_EQ(std::count(p.texts.begin(), p.texts.end(), Sj("既読の情報を消しました。")), 1);
  for (int seen : {90, 97, 200, 203, 205, 206, 221}) EXPECT_EQ(f.MesFlags[seen], 0) << seen;
  EXPECT_EQ(Select->ListedCount, 3);
  EXPECT_EQ(f.GameReady, 1);
}

// The last page is written anew from the cards just chosen, so no skip mode
// that passes scenes seen before runs over it: a player who turned on the
// skip to the next choice in the lamp room (seen on an earlier game) reads
// the memory and the page the cards wrote; the skip stops there.
TEST(DemoGameTest, TheComposedPagesWaitForTheReaderWhenSkippingToTheNextChoice) {
  DemoPlayer p;
  p.answers = {"1", "1", "1", "2", "1"};
  p.places = {kLake, kForest, kLighthouse};
  p.cards = {"204", "205"};
  p.skipOnAtCards = true;
  ASSERT_TRUE(p.PlayToTitle()) << p.f().ErrorText;
  EXPECT_EQ(p.composedPages, (std::vector<std::string>{"memory", "start_xbook"}));
  EXPECT_EQ(p.faults, std::vector<std::string>{});
}

// The postman asks for a name or 1 to keep it. A player whose input method
// still writes full-width characters after typing the name gets １ for 1:
// that keeps the name too, instead of naming the player "１".
TEST(DemoGameTest, AFullWidthOneAtTheNameKeepsTheName) {
  DemoPlayer p;
  p.answers = {"1", "１", "2", "1", "1"};
  p.places = {kHill, kForest, kLighthouse};
  p.cards = {"203"};
  ASSERT_TRUE(p.PlayToTitle()) << p.f().ErrorText;
  EXPECT_EQ(p.answered, p.answers.size());
  EXPECT_TRUE(p.titles.count(Sj("灯台守の手紙 ― ミナト // freeKorvane")));
  EXPECT_FALSE(p.titles.count(Sj("灯台守の手紙 ― １ // freeKorvane")));
  EXPECT_EQ(p.f().StrFlags[1], Sj("ミナト"));  // kept for the next game as well
}

// Saving before the lighthouse and loading that save from the title after
// the ending: the game comes back at the lighthouse door with the flags of
// the save, and plays on to the ending again.
TEST(DemoGameTest, TheSaveBeforeTheLighthouseLoadsAtTheDoorAndPlaysToTheEnding) {
  DemoPlayer p;
  p.saveAtDialog = true;
  p.answers = {"1", "1", "1", "1", "1"};
  p.places = {kHill, kLake, kLighthouse};
  p.cards = {"203"};
  ASSERT_TRUE(p.PlayToTitle()) << p.f().ErrorText;
  ASSERT_EQ(p.saves, std::vector<std::string>{"story #CH3"});
  ASSERT_TRUE(p.LoadFirstSave()) << p.f().ErrorText;
  TMainForm& f = p.f();
  EXPECT_EQ(Ybook->Label, "#CH3");
  EXPECT_EQ(f.IntFlags[21], 2);  // the places seen before the save
  EXPECT_EQ(f.StrFlags[1], Sj("ミナト"));
  // The door opened by the word this time; another card.
  p.answers = {"ともしび"};
  p.answered = 0;
  p.cards = {"204"};
  p.ending.clear();
  ASSERT_TRUE(p.PlayToTitle()) << f.ErrorText;
  EXPECT_EQ(p.answered, 1u);
  EXPECT_EQ(p.faults, std::vector<std::string>{});
  ASSERT_FALSE(p.ending.empty());
  EXPECT_EQ(p.ending[21], 2);
  EXPECT_EQ(p.ending[40], 204);
  EXPECT_EQ(p.endingText[8], Sj("湖の小舟"));
  EXPECT_EQ(f.MesFlags[213], 1);  // the word's scene
}

// A save made in the first chapter resumes at its start, before the
// postman asks the name. The player who named themselves and loads that
// save keeps the name given since: 1 at the question keeps it, rather than
// the name the save began with.
TEST(DemoGameTest, TheFirstChaptersSaveLoadedKeepsTheNameGivenSince) {
  DemoPlayer p;
  p.saveAtDialog = p.saveAtLetter = true;
  p.answers = {"1", "ソラ", "2", "2", "ともしび"};
  p.places = {kForest, kHill, kLighthouse};
  p.cards = {"205"};
  ASSERT_TRUE(p.PlayToTitle()) << p.f().ErrorText;
  ASSERT_EQ(p.saves, std::vector<std::string>{"story #CH1"});
  ASSERT_TRUE(p.LoadFirstSave()) << p.f().ErrorText;
  TMainForm& f = p.f();
  EXPECT_EQ(Ybook->Label, "#CH1");
  p.answers = {"1", "1", "2", "1"};
  p.answered = 0;
  p.places = {kHill, kLake, kLighthouse};
  p.picked = 0;
  p.cards = {"204"};
  p.titles.clear();
  ASSERT_TRUE(p.PlayToTitle()) << f.ErrorText;
  EXPECT_EQ(p.answered, p.answers.size());
  EXPECT_TRUE(p.titles.count(Sj("灯台守の手紙 ― ソラ // freeKorvane")));
  EXPECT_FALSE(p.titles.count(Sj("灯台守の手紙 ― ミナト // freeKorvane")));
  EXPECT_EQ(f.StrFlags[1], Sj("ソラ"));
}

// Each scene of the game's scene files played alone from a start script,
// going on at every wait: it ends with its window closed, and each of its
// pages looks right.
TEST(DemoGameTest, EveryScenePlaysAloneToItsEnd) {
  const struct {
    const char* file;
    const char* scene;
  } scenes[] = {
      {"title", "open"},      {"title", "beam_a"},   {"title", "beam_b"},  {"title", "menu"},
      {"title", "howto"},     {"harbour", "arrive"}, {"harbour", "letter"}, {"harbour", "slope"},
      {"harbour", "diner"},   {"island", "walk"},    {"island", "map"},    {"island", "hill"},
      {"island", "lake"},     {"island", "forest"},  {"island", "key"},    {"tower", "door"},
      {"tower", "secret"},    {"tower", "lamp"},     {"tower", "ending"},  {"tower", "credits"},
      {"island", "inn"},      {"title", "forget_ask"}, {"title", "forgot"}, {"title", "record"},
      {"title", "norecord"},
  };
  for (const auto& s : scenes) {
    SCOPED_TRACE(std::string(s.file) + " " + s.scene);
    DemoFolder dir;
    // The help scene sets the message window up as each chapter's first
    // scene does; the map scenes need the region map and an open place.
    // The player has the longest name, the diner's rice ball its longest
    // filling.
    dir.Write("emotion/Start.ybk",
              std::string("#START\r\nXBOOK title howto *\r\nSELECT_GRAPH 1 island\r\n%10000 = 1\r\n") +
                  "$1 = " + Sj(kLongestName) + "\r\n$9 = " + Sj("梅干し") + "\r\n" +
                  "XBOOK " + s.file + " " + s.scene + " *\r\nEND\r\n");
    Game g(dir.AppDir());
    g.presenter.boxes.clear();
    g.form().ViewSkipAll = 1;
    std::string fault;
    bool pageWait = false;
    for (int i = 0; i < 20000 && g.presenter.boxes.empty(); ++i) {
      if (g.form().Mode == mdPageWait) {
        if (!pageWait && fault.empty()) fault = PageFault(g.form());
        if (i % 3 == 0) g.input.Tap(VK_SPACE);
      }
      pageWait = g.form().Mode == mdPageWait;
      g.Burst();
    }
    ASSERT_EQ(g.presenter.boxes.size(), 1u);
    EXPECT_EQ(g.form().ErrorCode, 6) << g.form().ErrorText;  // the END after the scene
    EXPECT_EQ(Ybook->LineIndex, 7);
    EXPECT_EQ(Xbook->WindowOpen, 0);
    EXPECT_EQ(fault, "");
  }
}

// Every card as the main card, with two others as sub cards: the composer
// writes scripts that play the card's memory and a last page that fits the
// letter window, and hands the memory's name to the ending.
TEST(DemoGameTest, EveryCardWritesALastPageThatFits) {
  const struct {
    const char* id;
    const char* memory;
  } cards[] = {{"200", "夕暮れの港"}, {"201", "岬への坂道"}, {"202", "港の食堂"},
               {"203", "丘の風車"},   {"204", "湖の小舟"},   {"205", "森の小屋"},
               {"206", "灯台の灯室"}};
  for (const auto& card : cards) {
    SCOPED_TRACE(card.id);
    DemoFolder dir;
    // The last page is signed with the longest name.
    dir.Write("emotion/Start.ybk",
              "#START\r\n$1 = " + Sj(kLongestName) +
                  "\r\nXBOOK harbour arrive *\r\nCARDSELECT 30 31 5\r\n"
                  "YBSUB u0_BrenY #START_YBOOK\r\nXBOOK u1_BrenX start_xbook *\r\nEND\r\n");
    Game g(dir.AppDir());
    TCardComposer composer(g.form());
    g.presenter.boxes.clear();
    g.form().ViewSkipAll = 1;
    for (int id = 200; id <= 206; ++id) g.form().MesFlags[id] = 1;
    std::string fault;
    bool pageWait = false;
    for (int i = 0; i < 20000 && g.presenter.boxes.empty(); ++i) {
      TMainForm& f = g.form();
      if (f.CardOpen) {
        composer.CardTreeViewChange(2);
        const auto& ids = composer.ResultIds;
        const std::string subs[2] = {card.id == std::string("203") ? "204" : "203",
                                     card.id == std::string("202") ? "204" : "202"};
        for (const std::string& id : {std::string(card.id), subs[0], subs[1]})
          composer.SearchListViewDblClick(int32_t(std::find(ids.begin(), ids.end(), id) - ids.begin()));
        composer.OKBitBtnClick();
      }
      if (f.Mode == mdPageWait) {
        if (!pageWait && fault.empty()) fault = PageFault(f);
        if (i % 3 == 0) g.input.Tap(VK_SPACE);
      }
      pageWait = f.Mode == mdPageWait;
      g.Burst();
    }
    ASSERT_EQ(g.presenter.boxes.size(), 1u);
    EXPECT_EQ(g.form().ErrorCode, 6) << g.form().ErrorText;
    EXPECT_EQ(Ybook->LineIndex, 6);
    EXPECT_EQ(g.form().IntFlags[40], std::stoi(card.id));
    EXPECT_EQ(g.form().StrFlags[8], Sj(card.memory));
    EXPECT_EQ(fault, "");
  }
}

// The name a new player starts with: one kept by an earlier game, else the
// user name given at installation (savepath.ini as the installer writes
// it), else ミナト when the installation gave none (one full-width space,
// as the game ships).
TEST(DemoGameTest, TheFirstNameIsTheKeptOneOrTheInstalledOneOrMinato) {
  const struct {
    const char* installed;
    const char* kept;
    const char* name;
  } cases[] = {{"　", nullptr, "ミナト"}, {"ソラ", nullptr, "ソラ"}, {"ソラ", "ハル", "ハル"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DemoFolder dir;
    dir.Write("savepath.ini", "[SYSTEM]\r\nSAVEPATH=save00\r\nINSTNAME=\"" + Sj(c.installed) + "\"\r\n");
    if (c.kept) dir.Write("emotion/save00/Game.ini", "[STRFLAG]\r\n1=\"" + Sj(c.kept) + "\"\r\n");
    Game g(dir.AppDir());
    g.presenter.boxes.clear();
    for (int i = 0; i < 2000 && !g.form().SlideKeyCheck; ++i) g.Burst();
    ASSERT_TRUE(g.form().SlideKeyCheck) << g.form().ErrorText;  // the title waits for a key
    EXPECT_EQ(g.form().StrFlags[1], Sj(c.name));
  }
}

// The demo enables the source menu, so its Ctrl+R comment page forwards the
// browser: to the addresses the game ships in savepath.ini, which stand on
// the domain kept for examples (no one's real service), not to the
// program's own defaults.
TEST(DemoGameTest, TheCommentPageLeadsToTheShippedExampleAddresses) {
  DemoFolder dir;
  Game g(dir.AppDir());
  TMainForm& f = g.form();
  for (int i = 0; i < 2000 && !f.SlideKeyCheck; ++i) g.Burst();
  ASSERT_TRUE(f.SourceMenuEnabled) << f.ErrorText;
  EXPECT_EQ(f.CommentBase, "https://example.com/tarvo/");
  EXPECT_EQ(f.WebApiBase, "https://example.com/xbook/morin/");
  f.acTarvoOpenExecute();
  std::ifstream in(dir.root / "emotion" / "tarvo.html", std::ios::binary);
  const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(page.find("URL=https://example.com/tarvo/https://example.com/xbook/morin/title/"),
            std::string::npos)
      << page;
}

// The title turns the lighthouse's light, one beam picture every 1.2
// seconds, until a key or a click. Whatever skip mode the player left on
// (kept in the settings) or turns on from the menu, the light turns at that
// pace: the beams do not flash by at every frame.
TEST(DemoGameTest, TheTitlesLightTurnsAtItsPaceInEverySkipMode) {
  const struct {
    const char* name;
    uint8_t viewSkip, viewSkipAll, choiceSkip;
  } modes[] = {{"none", 0, 0, 0},
               {"seen scenes fast", 1, 0, 0},
               {"all text fast", 0, 1, 0},
               {"on to the next choice", 0, 0, 1},
               {"all three", 1, 1, 1}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    DemoFolder dir;
    Game g(dir.AppDir());
    g.presenter.boxes.clear();
    TMainForm& f = g.form();
    ASSERT_TRUE(g.RunUntilMode(mdXbook, 2000));
    f.ViewSkip = m.viewSkip;
    f.ViewSkipAll = m.viewSkipAll;
    // The title's open scene first, then the beams for ten seconds.
    while (Xbook->SceneId == "open" && g.presenter.boxes.empty()) g.Burst();
    int beams = 0;
    std::string shown = Xbook->SceneId;
    for (const uint32_t end = g.clock.now + 10000; g.clock.now < end;) {
      // The menu's choice skip, turned on again wherever a scene ended it.
      if (m.choiceSkip) f.ChoiceSkip = 1;
      g.Burst();
      ASSERT_TRUE(g.presenter.boxes.empty()) << f.ErrorText;
      ASSERT_TRUE(f.SlideKeyCheck);  // still waiting for a key
      if (Xbook->SceneId != shown) {
        shown = Xbook->SceneId;
        ++beams;
      }
    }
    EXPECT_GE(beams, 5);
    EXPECT_LE(beams, 9);
  }
}

// The lamp room brings the music back (oggPlay). In a game loaded at the
// third chapter the new game has just reset both music tracks to silence,
// so the door scene before it readies the island's music itself: after the
// door and the lamp room, played from a new game, music.ogg plays.
TEST(DemoGameTest, TheLampRoomBringsBackTheIslandsMusicInAGameLoadedAtTheDoor) {
  DemoFolder dir;
  dir.Write("emotion/Start.ybk", "#START\r\nXBOOK tower door *\r\nXBOOK tower lamp *\r\nEND\r\n");
  Game g(dir.AppDir());
  g.presenter.boxes.clear();
  g.form().ViewSkipAll = 1;
  for (int i = 0; i < 20000 && g.presenter.boxes.empty(); ++i) {
    if (g.form().Mode == mdPageWait && i % 3 == 0) g.input.Tap(VK_SPACE);
    g.Burst();
  }
  TMainForm& f = g.form();
  ASSERT_EQ(f.ErrorCode, 6) << f.ErrorText;  // the END after the lamp room
  ASSERT_TRUE(f.Decoder && f.Decoder->Loaded());
  EXPECT_TRUE(f.MusicPlayer->Playing(f.CurrentTrack));
  EXPECT_TRUE(f.MusicPlayer->Volume(f.CurrentTrack) > 0 || f.MusicPlayer->Fading(f.CurrentTrack));
  // The track that plays decodes as music.ogg does. The sound device's
  // thread renders the same track: it is read under the player's lock.
  TOggData& track = *f.MusicTracks[f.CurrentTrack];
  TOggData music(0x28000);
  ASSERT_TRUE(music.LoadFromFile(f.DataDir + "music.ogg", f.Decoder.get()));
  std::vector<int16_t> heard(2 * 4096), expected(2 * 4096);
  {
    std::lock_guard lock(f.MusicPlayer->Lock());
    track.Rewind();
    ASSERT_EQ(track.Read(heard.data(), 4096, true), 4096u);
  }
  ASSERT_EQ(music.Read(expected.data(), 4096, true), 4096u);
  EXPECT_EQ(heard, expected);
}

// The music always loops: where each piece starts again the wave goes on
// as it does around it, with no step that would click.
TEST(DemoGameTest, EachPieceOfMusicLoopsWithoutAStep) {
  plat::VorbisLib lib;
  ASSERT_TRUE(lib.Load("libvorbisfile.so.3"));
  for (const char* name : {"title.ogg", "music.ogg", "night.ogg"}) {
    TOggData track(0x28000);
    ASSERT_TRUE(track.LoadFromFile(std::string(TEST_OUT) + "/emotion/" + name, &lib)) << name;
    std::vector<int16_t> buf(2 * 4096);
    size_t frames = 0;
    for (size_t got; (got = track.Read(buf.data(), 4096, false)) > 0;) frames += got;
    ASSERT_GT(frames, 44100u) << name;
    track.Rewind();
    std::vector<int16_t> wave(2 * (frames + 128));
    ASSERT_EQ(track.Read(wave.data(), frames + 128, true), frames + 128) << name;
    // Where the first frames come again, the piece starts anew.
    size_t seam = 0;
    for (size_t p = frames - 1; p <= frames + 1 && !seam; ++p)
      if (std::equal(wave.begin(), wave.begin() + 128, wave.begin() + 2 * p)) seam = p;
    ASSERT_NE(seam, 0u) << name;
    const auto step = [&](size_t i, int c) {
      return std::abs(int(wave[i * 2 + c]) - int(wave[(i - 1) * 2 + c]));
    };
    for (int c = 0; c < 2; ++c) {
      int around = 0;
      for (size_t i = seam - 63; i < seam + 64; ++i)
        if (i != seam) around = std::max(around, step(i, c));
      EXPECT_LE(step(seam, c), 2 * around + 16) << name << " side " << c;
    }
  }
}

// The player sums its channels and cuts the sum off at full scale. What the
// demo plays at once (its music, the scene's sound effect on the script
// slot, a system sound of the player) stays under full scale together, so
// a click or a chime over the music never crackles.
TEST(DemoGameTest, MusicEffectAndSystemSoundTogetherStayUnderFullScale) {
  const std::string out = std::string(TEST_OUT) + "/";
  const auto peakOf = [](const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
  };
  // The loudest sample of each group of files, and the file that has it.
  struct Group {
    std::vector<std::string> files;
    int peak = 0;
    std::string loudest;
  };
  Group music{{"emotion/title.ogg", "emotion/music.ogg", "emotion/night.ogg"}, 0, ""},
      effects{{"emotion/se_wave.wav", "emotion/se_horn.wav", "emotion/se_wind.wav",
               "emotion/se_door.wav", "emotion/se_key.wav", "emotion/se_light.wav"}, 0, ""},
      system{{"system/00.wav", "system/01.wav", "system/02.wav", "system/03.wav",
              "system/04.wav", "system/05.wav"}, 0, ""};
  plat::VorbisLib lib;
  ASSERT_TRUE(lib.Load("libvorbisfile.so.3"));
  for (const std::string& name : music.files) {
    TOggData track(0x28000);
    ASSERT_TRUE(track.LoadFromFile(out + name, &lib)) << name;
    std::vector<int16_t> buf(2 * 4096);
    for (size_t got; (got = track.Read(buf.data(), 4096, false)) > 0;) {
      buf.resize(got * 2);
      if (peakOf(buf) > music.peak) music.peak = peakOf(buf), music.loudest = name;
      buf.resize(2 * 4096);
    }
  }
  for (Group* g : {&effects, &system})
    for (const std::string& name : g->files) {
      plat::SoundWave wave;
      ASSERT_TRUE(plat::DecodeWav(ReadBytes(out + name), wave)) << name;
      if (peakOf(wave.samples) > g->peak) g->peak = peakOf(wave.samples), g->loudest = name;
    }
  EXPECT_LE(music.peak + effects.peak + system.peak, 32767)
      << music.loudest << " " << music.peak << ", " << effects.loudest << " " << effects.peak
      << ", " << system.loudest << " " << system.peak;
}

// The icon sheet's cells that are copied as they are (the status badges,
// 20 x 20 from the top left of their cells in row 4) or blended over the
// window layer while pages turn beneath them (the save icon, row 3) are
// opaque on the sheet's own ground: nothing of a page shows through them,
// and no transparent black turns into a box. Each badge draws a symbol on
// its ground, and the badges differ.
TEST(DemoGameTest, TheIconSheetIsOpaqueWhereItIsCopiedOrLaidOver) {
  TBitmap sheet, mask;
  ASSERT_TRUE(LoadPngAlphaFile(std::string(TEST_OUT) + "/system/sysicon.png", sheet, mask));
  ASSERT_EQ(sheet.Width(), 200);  // 8 cells of 25 pixels
  const int s = sheet.Width() / 8;
  for (int y = 3 * s; y < 4 * s; ++y)
    for (int x = 0; x < 8 * s; ++x) ASSERT_EQ(mask.Row(y)[x], 0) << x << "," << y;
  std::set<std::vector<uint8_t>> badges;
  for (int cell = 0; cell < 4; ++cell) {
    std::vector<uint8_t> badge;
    std::set<std::vector<uint8_t>> colours;
    for (int y = 4 * s; y < 4 * s + 20; ++y)
      for (int x = cell * s; x < cell * s + 20; ++x) {
        EXPECT_EQ(mask.Row(y)[x], 0) << "badge " << cell << " at " << x << "," << y;
        const uint8_t* p = sheet.Row(y) + size_t(x) * 3;
        badge.insert(badge.end(), p, p + 3);
        colours.insert({p[0], p[1], p[2]});
      }
    EXPECT_GT(colours.size(), 3u) << "badge " << cell << " shows a symbol";
    badges.insert(badge);
  }
  EXPECT_EQ(badges.size(), 4u);
}

}  // namespace
