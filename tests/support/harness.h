// Headless harness: a fake clock, scripted input and a presenter that
// records what the game would show, so tests drive whole bursts
// deterministically.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "player/main.h"

namespace testing_support {

class FakeClock : public plat::IClock {
 public:
  uint32_t Now() override { return now; }
  void Sleep(uint32_t ms) override { now += ms; }
  uint32_t now = 1000;
};

// Keys that are down; a tap (pressed and released between two reads) is
// given by Tap() and reads as down once. A press or a tap reads as new until
// the key is read, or until a burst after one that polled begins (AgeTaps).
class ScriptedInput : public IInput {
 public:
  bool IsActive() override { return active; }
  bool KeyDown(int vk) override {
    fresh.erase(vk);
    if (taps.erase(vk)) return true;
    return down.count(vk) > 0;
  }
  bool KeyPressed(int vk) override { return fresh.count(vk) > 0; }
  void AgeTaps(bool drop) override {
    if (drop) {
      for (int vk : carried) {
        taps.erase(vk);
        fresh.erase(vk);
      }
    }
    carried = taps;
    carried.insert(fresh.begin(), fresh.end());
  }
  void CursorOffset(int& dx, int& dy) override {
    dx = mouseX;
    dy = mouseY;
  }
  bool PointerOnFrame(int& x, int& y) override {
    if (!onFrame) return false;
    x = frameX;
    y = frameY;
    return true;
  }
  void Press(int vk) {
    down.insert(vk);
    fresh.insert(vk);
    carried.erase(vk);
  }
  void Release(int vk) { down.erase(vk); }
  void Tap(int vk) {
    taps.insert(vk);
    fresh.insert(vk);
    carried.erase(vk);
  }
  bool active = true;
  std::set<int> down;
  std::set<int> taps;
  std::set<int> fresh;
  // Presses pending at the previous AgeTaps.
  std::set<int> carried;
  int mouseX = 400, mouseY = 300;
  // The pointer resting on the frame, in the frame's coordinates.
  bool onFrame = false;
  int frameX = 0, frameY = 0;
};

// Records every box as Shift-JIS bytes; answers Yes/No boxes with `answer`.
class RecordingPresenter : public IPresenter {
 public:
  struct Box {
    BoxKind kind;
    std::string text;
    BoxButtons buttons;
  };
  bool MessageBox(BoxKind kind, const std::string& text, BoxButtons buttons) override {
    boxes.push_back({kind, text, buttons});
    // What the user does while the box is open.
    if (onBox) onBox();
    return answer;
  }
  void Paint() override {
    ++paints;
    if (onPaint) onPaint();
  }
  void SetTitle(const std::string& t) override { title = t; }
  void SetCursor(int c) override { cursor = c; }
  void SetActionEnabled(Action a, bool e) override { enabled[a] = e; }
  void SetActionVisible(Action a, bool v) override { visible[a] = v; }
  // The answer box: shown enabled, empty and focused; hidden disabled.
  void ShowAnswerBox(int top) override {
    answerShown = true;
    answerEnabled = true;
    answerFocused = true;
    answerTop = top;
    answerText.clear();
  }
  void HideAnswerBox() override {
    answerShown = false;
    answerEnabled = false;
    answerFocused = false;
  }
  std::string AnswerText() override { return answerText; }
  void SetAnswerText(const std::string& text, int selStart, int selLength) override {
    answerText = text;
    answerSelStart = selStart;
    answerSelLength = selLength;
  }
  void FocusAnswerBox() override { answerFocused = true; }
  void EnableAnswerBox(bool e) override { answerEnabled = e; }
  void MoveAnswerBox(int top) override { answerTop = top; }
  void ShowDialog(Dialog d) override { shown.push_back(d); }
  bool MenuBarShown() override { return menuBar; }
  void ShowMenuBar(bool s) override { menuBar = s; }
  void InsertFontMenuItem(FontMenu m, int index, const std::string& caption) override {
    auto& items = fontMenus[m];
    items.insert(items.begin() + index, caption);
  }
  void CheckFontMenuItem(FontMenu m, int index) override { fontChecked[m] = index; }
  void SetMemoLog(const std::vector<std::string>& lines) override { memoLog = lines; }
  void AppendMemoText(const std::string& text) override { memoAppends.push_back(text); }
  void SetMemoQuoteOnOpen() override { memoQuoteOnOpen = true; }
  void SetActionChecked(Action a, bool c) override { checked[a] = c; }
  bool ActionChecked(Action a) override { return checked[a]; }
  void PrepareInfoForm(InfoKind kind, const std::string& caption, const std::string& heading,
                       const std::string& text) override {
    info = {kind, caption, heading, text};
  }
  void ShowInfoForm() override { ++infoShows; }
  void CloseMainWindow() override {
    ++closeRequests;
    if (onCloseMainWindow) onCloseMainWindow();
  }
  void ShellOpen(const std::string& path) override { shellOpens.push_back(path); }
  void SetBusyCursor(bool b) override { busyCalls.push_back(b); }
  void SetCursorPos(int x, int y) override { cursorPos = {x, y}; }
  void SetAboutLines(const std::vector<std::string>& lines) override { aboutLines = lines; }
  bool SetFullScreen(bool on) override {
    fullScreenCalls.push_back(on);
    return !on || !fullScreenRefused;
  }
  std::vector<DisplayMode> DisplayModes() override { return displayModes; }
  void CentreDialog(Dialog d) override { centred.push_back(d); }

  std::vector<Box> boxes;
  bool answer = true;
  int paints = 0;
  // Runs inside each paint, as the window's paint would.
  std::function<void()> onPaint;
  std::function<void()> onBox;
  std::string title;
  int cursor = -1;
  std::map<Action, bool> enabled, visible;
  bool answerShown = false;
  bool answerEnabled = false;
  bool answerFocused = false;
  int answerTop = 0;
  std::string answerText;
  int answerSelStart = 0, answerSelLength = 0;
  std::vector<Dialog> shown;
  bool menuBar = true;
  // The screen is too small for full screen.
  bool fullScreenRefused = false;
  std::map<FontMenu, std::vector<std::string>> fontMenus;
  std::map<FontMenu, int> fontChecked;
  std::vector<std::string> memoLog;
  std::vector<std::string> memoAppends;
  bool memoQuoteOnOpen = false;
  std::map<Action, bool> checked;
  // The info dialog's last content and how often it was shown.
  struct Info {
    InfoKind kind = InfoKind::Information;
    std::string caption, heading, text;
  } info;
  int infoShows = 0;
  int closeRequests = 0;
  // Runs inside CloseMainWindow, as the window's close query would.
  std::function<void()> onCloseMainWindow;
  // Files opened with the desktop, hourglass on/off calls, the last pointer
  // move, the About text, full-screen switches, the screen's modes and the
  // dialogs centred.
  std::vector<std::string> shellOpens;
  std::vector<bool> busyCalls;
  std::pair<int, int> cursorPos{-1, -1};
  std::vector<std::string> aboutLines;
  std::vector<bool> fullScreenCalls;
  std::vector<DisplayMode> displayModes;
  std::vector<Dialog> centred;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& p);

// A temporary install folder: emotion/, system/ and a save folder.
class TempGame {
 public:
  TempGame();
  ~TempGame();
  // Writes a file below the install folder (relative UTF-8 path, '/').
  void Write(const std::string& rel, const std::string& bytes);
  // Copies the demo game's generated system pictures and sounds.
  void CopySystemAssets();
  // A game with the system assets whose start script waits in a long scene.
  void WriteIdleGame();
  // Copies the built demo game's data folder (scenes, scripts, pictures),
  // all but its start script, which each test writes for itself.
  void CopyDemoData();
  // Copies the whole built demo game: its system assets, its data folder
  // with the start script and the scene cards, its help and savepath.ini;
  // scripts that the card composer wrote there are left behind.
  void CopyDemoGame();
  std::filesystem::path root;
  // The install folder as the game spells it (Shift-JIS, ends in '\').
  std::string AppDir() const;
};

// A whole game state with its engine objects, created as the main window's
// creation handler does, on a fake clock.
class Game {
 public:
  explicit Game(const std::string& appDir);
  ~Game();
  TMainForm& form() { return *form_; }
  // Advances the clock past the burst rule and runs one idle call.
  void Burst();
  // Runs bursts until Mode is `mode` or a box appears, at most `limit`.
  bool RunUntilMode(int32_t mode, int limit = 1000);
  // Runs bursts until `mode` or a box; returns the first mode and each
  // change of mode after a burst, in order.
  std::vector<int32_t> TraceModes(int32_t mode, int limit = 500);
  FakeClock clock;
  ScriptedInput input;
  RecordingPresenter presenter;

 private:
  std::unique_ptr<TMainForm> form_;
};

// Loads an XBOOK file text into Xbook and stands at its scene "s" in mode
// 310, as the XBOOK statement on line `line` of "Y.ybk" would leave it; the
// file is named "X.xml". False when the text or the scene is not usable.
bool StartTestScene(const std::string& fileText, int32_t line = 7);

// Shift-JIS bytes of a UTF-8 literal.
std::string Sj(const std::string& utf8);

}  // namespace testing_support
