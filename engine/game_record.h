// The game state record that the script engine shares with the player.
//
// TMainForm (player/main.h) carries the one record of the run; the engine
// and the authoring tools read and write its fields directly through the
// global MainForm. The player's services that the engine calls are virtual
// here, so that the engine builds as a library below the player. The window
// system is reached only through IPresenter, so that the whole game runs
// headless under a fake clock in tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TYbook;
class TLoop;
class TXbook;
class TKoto;
class TSelect;

// Mode values of the idle state machine.
enum : int32_t {
  mdTitle = 100,
  mdNewGame = 110,
  mdPrepareScript = 200,
  mdYbook = 210,
  mdStartScene = 300,
  mdXbook = 310,
  mdFlipPage = 311,
  mdCrossfade = 312,
  mdRuleWipe = 313,
  mdWindowOpenDone = 315,
  mdWindowOpen = 316,
  mdWindowCloseDone = 317,
  mdWindowClose = 318,
  mdTyping = 330,
  mdPageWait = 340,
  mdHideWindow = 341,
  mdHideWindowDone = 342,
  mdWindowHidden = 343,
  mdRestoreWindow = 344,
  mdRestoreWindowDone = 345,
  mdTimedWait = 350,
  mdSelectOpenDone = 400,
  mdSelectOpen = 410,
  mdSelectInput = 420,
  mdSelectCloseDone = 430,
  mdSelectFade = 435,
  mdSelectClose = 440,
  mdSelectChosen = 450,
  mdMapInput = 500,
  mdMapDone = 510,
  mdMapFade = 515,
  mdMapBlink = 520,
  mdMapChosen = 530,
};

// Wait kinds of IsWaitSatisfied.
enum : int32_t {
  wkTurn = 0,
  wkWindowOpen = 1,
  wkWindowClose = 2,
  wkText = 3,
  wkWait = 4,
  wkNext = 5,
  wkPage = 6,
  wkWindowHide = 7,
  wkChoice = 8,
};

// Error codes; their texts are in Messages.
enum : int32_t {
  erUndefined = 0, erFileRead = 1, erLabelNotFound = 2, erYbookEndOfFile = 3,
  erUnknownStatement = 4, erUncodedStatement = 5, erEnd = 6, erTooFewArgs = 7,
  erMesFlagRange = 8, erExpression = 9, erFlagRange = 10, erNoEquals = 11,
  erIfSyntax = 12, erWhileSyntax = 13, erElseTwice = 14, erElseInWhile = 15,
  erBraceSyntax = 16, erNoWhile = 17, erBreakSyntax = 18, erContinueNoWhile = 19,
  erContinueSyntax = 20, erSelectFlagRange = 21, erSelectNoBrace = 22,
  erSelectTooMany = 23, erSelectTooFewArgs = 24, erSelectNoMark = 25,
  erSelectInputTooLong = 26, erSelectNoImage = 27, erKeywordLabel = 28,
  erKeywordNoEnd = 29, erKeywordTooMany = 30, erWaveRead = 31,
  erMapImageColors = 32, erNoSaveFolder = 33,
  erXmlRead = 50, erNotXbook = 51, erSceneNotFound = 52, erXbookEndOfFile = 53,
  erUnknownTag = 54, erUnknownEndTag = 55, erBadTag = 56, erTagParse = 57,
  erTagTooFewParams = 58, erImageRead = 59, erImageNotFound = 60,
  erWindowIsOpen = 61, erTextWindowClosed = 62, erWindowSize = 63,
  erWindowIsClosed = 64, erSizeRange = 65, erValue255 = 66, erValue9999 = 67,
  erValue3 = 68, erWindowTagsOpen = 69, erRect = 70, erTagNotOpened = 71,
  erCwavRead = 72, erChannelRange = 73, erVolumeRange = 74, erValue1 = 75,
  erNoMapGraph = 76, erMakeMapGraph = 77, erChannelSide = 78,
  erSaveFolderCreate = 100, erSaveRead = 101, erCategoryCreate = 102,
  erCategoryNotFound = 103, erLoadRead = 104,
};

// Platform virtual-key codes polled by the waits.
enum : int {
  VK_LBUTTON = 0x01, VK_RETURN = 0x0D, VK_CONTROL = 0x11, VK_MENU = 0x12,
  VK_SPACE = 0x20, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_X = 0x58, VK_Z = 0x5A, VK_NUMPAD2 = 0x62, VK_NUMPAD4 = 0x64,
  VK_NUMPAD5 = 0x65, VK_NUMPAD6 = 0x66, VK_NUMPAD8 = 0x68,
};

// The two font menus: Font1 (Gothic faces) and Font2 (Mincho faces).
enum class FontMenu { Gothic, Mincho };

// Screen cursors of the main window.
enum : int { crNone = 0, crNomal = 1, crMap = 2, crHandPoint = -21 };

// Actions and menu items that the game logic enables, shows or checks.
enum class Action {
  Save, Load, GameTitle, About, SentakuSkip, OpenSource, ViewSkip, ViewSkipYaya, CTRLSkip,
};

// Dialog windows that FormActivate brings to the front.
enum class Dialog { Card, Save, Load, TrMemo, About, Info };

// The three uses of the info dialog: an information box with OK, a
// question with Yes and No, a notice with OK.
enum class InfoKind { Information, Question, Notice };

// What the game logic asks of the window system.
class IPresenter {
 public:
  enum class BoxKind { Information, Warning, Error };
  enum class BoxButtons { Ok, YesNo };
  virtual ~IPresenter() = default;
  // Shows a modal box; texts are Shift-JIS with LF CR line breaks. Returns
  // true for OK or Yes.
  virtual bool MessageBox(BoxKind kind, const std::string& text, BoxButtons buttons) = 0;
  // Paints Xbook's BackBuffer onto the window at (0, 0) now.
  virtual void Paint() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetCursor(int cursor) = 0;
  virtual void SetActionEnabled(Action action, bool enabled) = 0;
  virtual void SetActionVisible(Action action, bool visible) = 0;
  // The answer box of a choice.
  virtual void ShowAnswerBox(int top) = 0;
  virtual void HideAnswerBox() = 0;
  virtual std::string AnswerText() = 0;
  // The answer box's text with selLength characters selected from selStart,
  // its focus, its enabled state and its top edge.
  virtual void SetAnswerText(const std::string& /*text*/, int /*selStart*/, int /*selLength*/) {}
  virtual void FocusAnswerBox() {}
  virtual void EnableAnswerBox(bool /*enabled*/) {}
  virtual void MoveAnswerBox(int /*top*/) {}
  virtual void ShowDialog(Dialog dialog) = 0;
  // The menu bar of the main window (attached or removed in full screen).
  virtual bool MenuBarShown() = 0;
  virtual void ShowMenuBar(bool shown) = 0;
  // A radio item of a font menu, inserted at index; checking one item
  // unchecks the others of its menu.
  virtual void InsertFontMenuItem(FontMenu menu, int index, const std::string& caption) = 0;
  virtual void CheckFontMenuItem(FontMenu menu, int index) = 0;
  // The memo editor: the lines of its log pane, text appended after the last
  // line of its notes (CR LF, CR or LF separate the new lines), and its flag
  // that scrolls to the caret at the next activation.
  virtual void SetMemoLog(const std::vector<std::string>& lines) = 0;
  virtual void AppendMemoText(const std::string& text) = 0;
  virtual void SetMemoQuoteOnOpen() = 0;
  // The check mark of an action.
  virtual void SetActionChecked(Action action, bool checked) = 0;
  virtual bool ActionChecked(Action action) = 0;
  // The info dialog: fills caption, icon, heading, text and buttons of the
  // kind; then centres it on the main window, shows it in front and focuses
  // the text, then the default button (Yes for a question, else OK).
  virtual void PrepareInfoForm(InfoKind kind, const std::string& caption,
                               const std::string& heading, const std::string& text) = 0;
  virtual void ShowInfoForm() = 0;
  // Asks the main window to close; its close query decides.
  virtual void CloseMainWindow() = 0;
  // Opens a file with the desktop's program for it; nothing when it fails.
  virtual void ShellOpen(const std::string& /*sjisPath*/) {}
  // The hourglass cursor over the whole application, or the normal one.
  virtual void SetBusyCursor(bool /*busy*/) {}
  // Moves the mouse pointer to a screen position.
  virtual void SetCursorPos(int /*x*/, int /*y*/) {}
  // The About dialog's upper text, one entry per line.
  virtual void SetAboutLines(const std::vector<std::string>& /*lines*/) {}
  // Full screen: the stored window placement and its border give way to the
  // whole screen with the frame centred on black, and come back. False when
  // the screen cannot show the whole frame; the window then stays as it was.
  virtual bool SetFullScreen(bool /*on*/) { return true; }
  // The display modes the screen offers, in the order it lists them.
  struct DisplayMode {
    int width = 0, height = 0, bitCount = 0;
  };
  virtual std::vector<DisplayMode> DisplayModes() { return {}; }
  // Centres a dialog window on the screen.
  virtual void CentreDialog(Dialog /*dialog*/) {}
};

// The record's fields, its own small services, and the player's services
// that the engine calls.
class TGameRecord {
 public:
  explicit TGameRecord(IPresenter& presenter);
  virtual ~TGameRecord();
  TGameRecord(const TGameRecord&) = delete;
  TGameRecord& operator=(const TGameRecord&) = delete;

  // The record, in its declared order.
  uint32_t LastTick = 0;
  uint8_t Running = 0;
  uint8_t KeyHeld = 0;
  uint8_t MouseHeld = 0;
  int32_t WaitTable[9][4] = {};
  int32_t FullScreenBitCount = 0;
  uint8_t FullScreen = 0;
  uint8_t CurrentTrack = 0;
  int32_t LastMouseX = 0;
  int32_t LastMouseY = 0;
  uint8_t CursorHidden = 0;
  std::vector<std::string> FontList;
  uint8_t AltEnterRequest = 0;
  uint8_t CtrlSkipActive = 0;
  uint8_t CtrlSkipEnabled = 0;
  std::string AppDir;
  std::string DataDir;
  std::string GameTitle;
  std::string CreditLine;
  uint8_t ScrambleKey = 0;
  int32_t Mode = 0;
  int32_t ResumeMode = 0;
  int32_t ErrorCode = 0;
  std::string Messages[256];
  std::string ErrorText;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  std::string GothicFont;
  std::string MinchoFont;
  std::string InstallName;
  std::string CommentBase;
  std::string WebApiBase;
  uint8_t WaitInterruptible = 0;
  uint8_t GameReady = 0;
  uint8_t CardOpen = 0;
  uint8_t SaveOpen = 0;
  uint8_t LoadOpen = 0;
  uint8_t TrMemoOpen = 0;
  uint8_t AboutOpen = 0;
  uint8_t InfoOpen = 0;
  uint8_t CardWasOpen = 0;
  uint32_t EffectStart = 0;
  uint32_t EffectEnd = 0;
  uint32_t EffectDuration = 0;
  uint8_t StepOn = 0;
  uint8_t SkipAllowed = 0;
  uint8_t ChoiceSkip = 0;
  uint8_t ViewSkip = 0;
  uint8_t ViewSkipAll = 0;
  int32_t CursorFrame = 0;
  int32_t WaitFrames = 0;
  int32_t PageWaitStyle = 0;
  uint8_t MesFlags[10401] = {};
  int32_t IntFlags[256] = {};
  std::string StrFlags[256];
  int32_t SavedIntFlags[256] = {};
  std::string SavedStrFlags[256];
  uint8_t CategoryGiven = 0;
  uint8_t SavePointPassed = 0;
  std::vector<std::string> TextLog;
  uint8_t SourceMenuEnabled = 0;
  uint8_t SlideKeyCheck = 0;
  int32_t SlideKeyFlag = 0;
  uint8_t XbookProbe = 0;
  int32_t XbookProbeFlag = 0;
  std::string SaveDir;

  // Fields of the save dialog that the idle loop reads.
  int32_t SaveIconCycle = 0;
  int32_t SaveIconFrame = 0;
  // Fields of the save dialog that the save point statements write: where a
  // loaded save resumes, the default comment and the category path.
  std::string SaveFile;
  std::string SaveLabel;
  std::string SaveComment;
  std::vector<std::string> PathParts;
  // Fields of the load dialog that FinishLoad reads: a save was confirmed,
  // and its file.
  uint8_t LoadChosen = 0;
  std::string LoadSavePath;

  // Record services.
  static bool IsIntFlagIndex(int32_t n) { return n >= 0 && n <= 255; }
  static bool IsStrFlagIndex(int32_t n) { return n >= 0 && n <= 255; }
  static bool IsMesFlagIndex(int32_t n) { return n >= 0 && n <= 10400; }
  std::string ExpandFlagRef(const std::string& text) const;
  void ClearFlagTables();
  bool IsDialogOpen() const;
  bool IsDialogOpenExceptCard() const;
  // Starts a timed effect or wait of `ms` milliseconds from now.
  void StartEffect(uint32_t ms);

  // Services of the player that the engine calls.
  virtual void SetYbookError(int32_t code, const std::string& file, int32_t line,
                             const std::string& syntax) = 0;
  virtual void SetScriptError(int32_t code, const std::string& ybookFile, int32_t line,
                              const std::string& xbookFile, const std::string& scene,
                              const std::string& syntax) = 0;
  virtual bool IsWaitSatisfied(int32_t kind) = 0;
  virtual void SetSkipAllowed(bool allowed) = 0;
  virtual void SetGameTitle(const std::string& title) = 0;
  virtual void SetGameReady(bool ready) = 0;
  virtual void ReturnToTitle() = 0;
  virtual void acSaveExecute() = 0;
  // String flags kept in Game.ini section STRFLAG (STR_SAVE, STR_LOAD).
  virtual void StrSave(int32_t n) = 0;
  virtual void StrLoad(int32_t n, const std::string& def) = 0;
  // Opens the card composer (CARDSELECT): two gauge values and a label text.
  virtual void OpenCardForm(int32_t a, int32_t b, const std::string& s) = 0;
  virtual void EraseIcon(int32_t icon) = 0;
  virtual void PlaySystemSound(int32_t slot) = 0;
  virtual bool WaveLoad(const std::string& file, int32_t slot) = 0;
  virtual bool OggStopLoadPlay(int32_t fadeOutSeconds, int32_t fadeInSeconds,
                               const std::string& file) = 0;
  virtual void OggFadeIn(int32_t seconds) = 0;
  virtual void OggFadeOut(int32_t seconds) = 0;
  virtual void OggStop() = 0;
  virtual void AddTextLog(const std::string& text) = 0;
  virtual void AppendMemoBlock(const std::string& tag, const std::string& text) = 0;

  IPresenter& presenter;
};

// The one main window's record and the five engine objects.
extern TGameRecord* MainForm;
extern TYbook* Ybook;
extern TLoop* Loop;
extern TXbook* Xbook;
extern TKoto* Koto;
extern TSelect* Select;
