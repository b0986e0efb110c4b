// The main window: the game state record and the player's own steps.
//
// TMainForm carries the one game state record (engine/game_record.h), which
// the script engine and the authoring tools read and write directly, and
// implements the player's services that the engine calls. Input is reached
// only through IInput, so that the whole game runs headless in tests.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/game_record.h"
#include "platform/sound_output.h"
#include "player/load_form_logic.h"
#include "player/ogg_kit.h"
#include "player/save_form_logic.h"

namespace plat {
class VorbisLib;
}
class TCardComposer;

// Shift state of the key and mouse events.
enum : unsigned {
  ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64,
};

// Mouse buttons of FormMouseDown.
enum class MouseButton { Left, Right, Middle };

// Follow-up codes of the info dialog: what its close handler does.
enum : int32_t {
  fuNone = 0,
  fuDeleteSearchWord = 1,
  fuEndGame = 2,
  fuReturnToTitle = 3,
  fuLoadSave = 4,
  fuCloseSaveForm = 5,
  fuOverwriteSave = 6,
};

// The key and mouse state that the waits poll.
class IInput {
 public:
  virtual ~IInput() = default;
  // The main window is the active window.
  virtual bool IsActive() = 0;
  // The key (or VK_LBUTTON) is down, or was pressed since the previous read
  // of that key, so that a tap between two polls is not lost.
  virtual bool KeyDown(int vk) = 0;
  // The key was pressed since the previous KeyDown of that key (which takes
  // the press): a new press, even while an earlier one still reads as held.
  virtual bool KeyPressed(int vk) = 0;
  // A burst begins. With `drop` (the previous burst polled), the presses
  // that were pending when that burst began and that no read took are
  // forgotten: a tap counts at the polls of the burst after it, not at a
  // later wait that reads a key those polls left alone (Ctrl).
  virtual void AgeTaps(bool /*drop*/) {}
  // The mouse position relative to the window's outer top-left corner.
  virtual void CursorOffset(int& dx, int& dy) = 0;
  // The pointer's place in the frame's coordinates when it rests on the
  // frame or the black around it (no control, menu or window in front).
  virtual bool PointerOnFrame(int& /*x*/, int& /*y*/) { return false; }
};

class TMainForm : public TGameRecord {
 public:
  TMainForm(IPresenter& presenter, IInput& input);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // The save and load dialogs' state and handlers; their windows show it.
  TSaveFormLogic SaveLogic{*this};
  TLoadFormLogic LoadLogic{*this};
  // The info dialog's state: what its close handler does, and whether the
  // user chose Yes (a notice presets it).
  struct TInfoState {
    int32_t FollowUp = fuNone;
    uint8_t Answer = 0;
  } InfoDialog;

  // The reset of the record at start.
  void InitGameState();

  // Start-up and shutdown.
  void FormCreate();
  void FormDestroy();
  // Called by FormDestroy once its files are written (and any failure told),
  // before the sound is stopped and released: from here on the shutdown
  // writes nothing, so another start may take over.
  std::function<void()> EndFilesWritten;
  // The seen flags and the settings written at the end, each once, a
  // failure told through `tell` (Shift-JIS text). A call made after an
  // earlier one that never came back (the program ended inside the box of a
  // failure) tells that failure again and goes on with what is left.
  void WriteEndFiles(const std::function<void(const std::string&)>& tell);
  // The keys of Game.ini that the open save and load dialogs write when
  // they close, for an end that closes no dialog.
  void WriteOpenDialogKeys();
  void FormActivate();
  bool FormCloseQuery();
  std::string ReadSavePathIni();
  // The program folder; empty means the folder of the running program.
  std::string StartFolder;
  // The Ogg Vorbis decoder library, loaded at creation.
  std::unique_ptr<plat::VorbisLib> Decoder;
  std::string DecoderFile = "libvorbisfile.so.3";
  // Sound objects. DDSD comes last, so that it (and the audio thread that
  // calls MusicRefill) goes before the objects the refill uses.
  std::shared_ptr<const plat::SoundWave> SoundWaves[7];
  std::unique_ptr<TOggPlayer> MusicPlayer;
  std::unique_ptr<TOggData> MusicTracks[2];
  std::unique_ptr<plat::ISoundOutput> DDSD;

  // Idle loop and mode steps.
  // The idle handler. It sleeps sleepMs first (1 ms, as a handler called
  // whenever the event loop is idle must); the idle driver, which has
  // already waited until the burst is due, passes 0.
  void AppIdle(uint32_t sleepMs = 1);
  // Milliseconds from now until a burst is due (AppIdle(0) runs it), or -1
  // while no burst would change anything until an input event or a window
  // closing: the game is stopped, or it waits behind an open dialog or for
  // a choice or a region with nothing to redraw and no overlay moving.
  int32_t IdleWait() const;
  // Whether a burst now would step nothing, draw nothing new and show no
  // box.
  bool BurstIsIdle() const;
  void StartTitle();
  void NewGame();
  void PrepareScript();
  void StartScene();
  void PageWait(int32_t style);
  void WindowHiddenWait();
  void TimedWait();
  void SetGameTitle(const std::string& title) override;
  void SetGameReady(bool ready) override;
  void FormPaint();

  // Error reports.
  void InitMessageTable();
  void SetYbookError(int32_t code, const std::string& file, int32_t line,
                     const std::string& syntax) override;
  void SetScriptError(int32_t code, const std::string& ybookFile, int32_t line,
                      const std::string& xbookFile, const std::string& scene,
                      const std::string& syntax) override;
  std::string ErrorBoxText() const;

  // Settings and seen-flag files in the save folder. WriteGameIni gives
  // false when a key could not be written.
  void ReadGameIni();
  bool WriteGameIni();
  // Keys of Game.ini that the save and load dialogs write as they close.
  // Keys that cannot be written are kept: they are read back in place of
  // the file's and written again with the next keys of their section and
  // with the settings at the end. False when they were not written.
  using IniKeys = std::vector<std::pair<std::string, std::string>>;
  bool WriteDialogKeys(const std::string& section, const IniKeys& keys);
  int ReadDialogKey(const std::string& section, const std::string& key, int def) const;
  // The warning box of a write of Game.ini that failed during the run.
  void TellGameIniFailure();
  bool SaveMesFlags(const std::string& name);
  bool LoadMesFlags(const std::string& name);
  // String flags kept in Game.ini section STRFLAG (STR_SAVE, STR_LOAD).
  void StrSave(int32_t n) override;
  void StrLoad(int32_t n, const std::string& def) override;

  // Info dialog and message wrappers.
  void ShowInfo(const std::string& caption, const std::string& heading, const std::string& text);
  void AskYesNo(const std::string& caption, const std::string& heading, const std::string& text,
                int32_t followUp);
  void ShowNotice(const std::string& caption, const std::string& heading,
                  const std::string& text, int32_t followUp);
  bool BringInfoToFront();
  bool InfoAnswered(int32_t followUp) const;
  void ReturnToTitle() override;
  void CloseMainForm();
  void FinishLoad();
  // The info dialog's buttons and its close handler.
  void InfoYesClick();
  void InfoNoClick();
  void InfoFormClose();
  // Follow-up operations of the save and load dialogs and the card composer.
  void DeleteSearchWord();
  void LoadConfirmed();
  void CloseSaveForm();
  void OverwriteConfirmed();
  void ReopenCardForm(bool wasOpen);
  // Opens the card composer (CARDSELECT): two gauge values and a label text.
  void OpenCardForm(int32_t a, int32_t b, const std::string& s) override;
  // The card composer's logic; it registers itself while it exists.
  TCardComposer* CardComposer = nullptr;
  bool ReadSaveFile(const std::string& path);

  // Input polling and waits.
  void PollInput(int32_t& up, int32_t& down, int32_t& left, int32_t& right,
                 int32_t& advance, int32_t& mouse);
  bool IsUpKey();
  bool IsDownKey();
  bool IsLeftKey();
  bool IsRightKey();
  bool IsAdvanceKey();
  bool IsLeftButton();
  bool IsSkipKeyHeld();
  bool IsCtrlHeld();
  bool IsWaitSatisfied(int32_t kind) override;
  void InitWaitTable();
  void SetSkipAllowed(bool allowed) override;
  // Events of the main window (client coordinates) and of the answer box.
  // A key handler that sets key to 0 swallows the key.
  void FormMouseMove(unsigned shift, int x, int y);
  void FormMouseDown(MouseButton button, unsigned shift, int x, int y);
  void FormKeyDown(int& key, unsigned shift);
  void FormKeyPress(char& key);
  void EditKeyDown(int& key, unsigned shift);
  void EditKeyPress(char& key);
  // The pointer's shape for what it rests on while nothing moves it.
  int RestingCursor() const;
  // A choice or map screen that has just opened under a resting pointer
  // shows what it rests on as pointed at.
  void PointerRestsOnChoice();

  // Recent-text log, font menus and memo hand-off.
  void EnumFontNames(std::vector<std::string>& list, bool sorted, bool allFaces);
  void AddFontMenuItem(FontMenu parent, const std::string& caption, bool gothic, int index);
  void GothicFontClick(int index);
  void MinchoFontClick(int index);
  void acTextEditExecute();
  void acTextViewExecute();
  void AppendMemoBlock(const std::string& tag, const std::string& text) override;
  // Captions of the font menus' items, in menu order.
  std::vector<std::string> Font1Items;
  std::vector<std::string> Font2Items;

  // Actions, menus, help and the About dialog.
  void acSaveExecute() override;
  void acLoadExecute();
  void acGameTitleExecute();
  void acGameEndExecute();
  void acViewSkipExecute();
  void acViewSkipYayaExecute();
  void acSentakuSkipExecute();
  void acCTRLSkipExecute();
  void acViewMainMenuExecute();
  void mnScriptClick();
  void mnTagFileClick();
  void mnGameHelpClick();
  void mnSystemHelpClick();
  void freeKorvane1Click();
  void AboutFormClose();
  void FormClick();
  // The save and load dialogs made ready to show: 0, or the error code of
  // what failed (101 to 103).
  int32_t PrepareSaveForm();
  int32_t PrepareLoadForm();
  // Closes the card composer as aborted: nothing is written.
  void CloseCardFormAborted();
  // Full screen and the bit depth of its display mode.
  void acAltEnterExecute();
  void DXDrawInitialize();
  // The desktop put the window into full screen or took it out by its own
  // key or window menu: the game follows, dialogs open or not, so that the
  // menu bar and FULLSCREEN match what is on screen.
  void FollowWindowFullScreen(bool on);
  // The comment page: its lines, and the action that writes and opens it.
  static std::vector<std::string> CommentPageLines(const std::string& xbookFile,
                                                   const std::string& scene,
                                                   const std::string& commentBase,
                                                   const std::string& webApiBase);
  void acTarvoOpenExecute();

  // Services of later parts of the player that the steps call.
  void EraseIcon(int32_t icon) override;
  void DrawStatusIcons();
  void DrawInfoImage();
  void DrawSaveIcon();
  void PlaySystemSound(int32_t slot) override;
  bool WaveLoad(const std::string& file, int32_t slot) override;
  void OggReset();
  bool OggStopLoadPlay(int32_t fadeOutSeconds, int32_t fadeInSeconds,
                       const std::string& file) override;
  void OggFadeIn(int32_t seconds) override;
  void OggFadeOut(int32_t seconds) override;
  void OggStop() override;
  // The refill handler of the music stream (audio thread); whether the
  // music still plays (at any volume) after the half it wrote.
  bool MusicRefill(uint32_t offset, uint32_t size);
  void ReadSaveSettings();
  void AddTextLog(const std::string& text) override;
  void SeedTextLog();
  void BuildFontMenus();
  bool LoadDecoderLibrary();
  void UnloadDecoderLibrary();
  void CreateSoundObjects();
  // Starts the music stream channel (and with it the sound device).
  void PlayMusicStream();
  void StopSoundChannels();
  void FreeSoundObjects();

  IInput& input;

 private:
  void RunStep(bool& goesOn);
  // What the pointer at (x, y) points at on the choice or map screen.
  void PointAt(int x, int y);
  // Turns full screen on or off, with the menu bar, the pointer and the bit
  // depth; a screen smaller than the frame refuses with the mode box.
  // `byDesktop`: the window has already been switched by the desktop.
  void SwitchFullScreen(bool byDesktop);
  // The choice or map input mode whose resting pointer has been taken.
  int32_t pointerTakenFor_ = 0;
  // The input was polled since the current burst began.
  bool polledInBurst_ = false;
  // The last burst was cut short by its time for script statements: the
  // script has run without waiting since then.
  bool scriptRunsOn_ = false;
  // WriteEndFiles: the files finished (written and any failure told), and
  // the result of the one written whose failure is being told.
  int endFilesDone_ = 0;
  // Dialog keys not yet written, by section.
  std::vector<std::pair<std::string, IniKeys>> unwrittenKeys_;
  bool endFileWritten_ = false;
  bool endFileOk_ = true;
};

// The main window that MainForm points to: the one record of the run is
// always a TMainForm.
inline TMainForm* PlayerForm() { return static_cast<TMainForm*>(MainForm); }
