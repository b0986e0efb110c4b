// The Qt shell of the main window around the game state record.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "platform/qt/game_surface.h"
#include "platform/qt/idle_driver.h"
#include "platform/qt/key_table.h"
#include "player/main.h"

class QAction;
class QDialog;
class QActionGroup;
class QLineEdit;
class QMenu;
class QTimer;

class MainWindow : public QMainWindow, public IPresenter, public IInput {
  Q_OBJECT
 public:
  // `appDir` is the install folder (Shift-JIS, empty for the program's own).
  explicit MainWindow(const std::string& appDir = std::string());
  ~MainWindow() override;

  TMainForm& Form() { return *form_; }
  plat::GameSurface* Surface() { return surface_; }

  // IPresenter
  bool MessageBox(BoxKind kind, const std::string& text, BoxButtons buttons) override;
  void Paint() override;
  void SetTitle(const std::string& title) override;
  void SetCursor(int cursor) override;
  void SetActionEnabled(Action action, bool enabled) override;
  void SetActionVisible(Action action, bool visible) override;
  void ShowAnswerBox(int top) override;
  void HideAnswerBox() override;
  std::string AnswerText() override;
  void SetAnswerText(const std::string& text, int selStart, int selLength) override;
  void FocusAnswerBox() override;
  void EnableAnswerBox(bool enabled) override;
  void MoveAnswerBox(int top) override;
  void ShowDialog(Dialog dialog) override;
  bool MenuBarShown() override;
  void ShowMenuBar(bool shown) override;
  void InsertFontMenuItem(FontMenu menu, int index, const std::string& caption) override;
  void CheckFontMenuItem(FontMenu menu, int index) override;
  void SetMemoLog(const std::vector<std::string>& lines) override;
  void AppendMemoText(const std::string& text) override;
  void SetMemoQuoteOnOpen() override;
  void SetActionChecked(Action action, bool checked) override;
  bool ActionChecked(Action action) override;
  void PrepareInfoForm(InfoKind kind, const std::string& caption, const std::string& heading,
                       const std::string& text) override;
  void ShowInfoForm() override;
  void CloseMainWindow() override;
  void ShellOpen(const std::string& sjisPath) override;
  void SetBusyCursor(bool busy) override;
  void SetCursorPos(int x, int y) override;
  void SetAboutLines(const std::vector<std::string>& lines) override;
  bool SetFullScreen(bool on) override;
  std::vector<DisplayMode> DisplayModes() override;
  void CentreDialog(Dialog dialog) override;

  // IInput
  bool IsActive() override;
  bool KeyDown(int vk) override;
  bool KeyPressed(int vk) override;
  void AgeTaps(bool drop) override;
  void CursorOffset(int& dx, int& dy) override;
  bool PointerOnFrame(int& x, int& y) override;

  // Frees the game state; called once, after the other windows are gone.
  // `filesWritten` runs once the shutdown has written its files, before
  // the sound is released.
  void Destroy(const std::function<void()>& filesWritten = {});
  // A termination signal: menus and modal boxes are dismissed, the open
  // dialogs close as their cancel closes them (the card composer writes
  // nothing), then the main window closes through its close query.
  void Terminate();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  // The popup menu asked for from the keyboard, at the frame's top left.
  void PopupFromKeys();
  // F10: the first menu of the menu bar opens, while the bar is shown.
  void MenuFromKeys();
  QDialog* DialogOf(Dialog dialog) const;
  // Places the frame on the screen in full screen with the menu bar shown.
  void KeepFrameInPlace();
  // Brings the window's copy of the frame up to date; the areas that changed.
  // The open dialog in front (the last that FormActivate shows), or null.
  QDialog* FrontDialog() const;
  // Gives the keys to the window in front: the front dialog, else the main
  // window.
  void FocusFront();
  // The pointer's place counts as a move when a menu or a window over the
  // frame has gone or the frame has moved under it, so that what it points
  // at is shown as pointed at.
  void PointerRests();
  // The input method places its candidate list by where the answer box
  // stands in the window: tells it again after the frame moved.
  void PlaceInputMethod();
  // Events of the whole program: which window has the keys, which closes.
  class WindowWatcher;
  void WatchWindows(QObject* watched, QEvent* event);
  std::unique_ptr<TMainForm> form_;
  plat::GameSurface* surface_ = nullptr;
  QLineEdit* edit_ = nullptr;
  std::unique_ptr<plat::IdleDriver> idle_;
  std::map<Action, QAction*> actions_;
  plat::KeyTable keys_;
  QMenu* font1_ = nullptr;
  QMenu* font2_ = nullptr;
  QActionGroup* font1Group_ = nullptr;
  QActionGroup* font2Group_ = nullptr;
  bool destroyed_ = false;
  // The frame's black surround, the popup menu, the window placement kept
  // while in full screen, the hourglass state.
  QWidget* holder_ = nullptr;
  QMenu* popup_ = nullptr;
  QByteArray placement_;
  // The placement of the window in its own size, kept as it moves.
  QByteArray windowed_;
  // Runs once the window's full-screen state has settled after a change.
  QTimer* stateSettled_ = nullptr;
  bool busy_ = false;
  bool terminating_ = false;
  // The program's window that was activated last.
  QPointer<QWidget> keysWindow_;
  int terminateTries_ = 0;
  // Last, so it goes first.
  std::unique_ptr<WindowWatcher> windows_;
};
