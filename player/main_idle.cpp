// The idle loop, the Mode protocol and the player's own mode steps.
#include <exception>

#include "engine/u_kotodama.h"
#include "engine/u_loop.h"
#include "engine/u_select.h"
#include "engine/u_xbook.h"
#include "engine/u_ybook.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "player/main.h"
#include "graphics/frame_mirror.h"
#include "graphics/pemlib2002.h"
#include "platform/sjis_text.h"

namespace {

// A burst that keeps stepping script statements ends after this long, so a
// script that never waits cannot freeze the window. While the script goes on
// without waiting, each later burst steps it this much shorter and the next
// one starts a whole frame after it ended, so a loop that never waits does
// not hold a whole processor core.
constexpr uint32_t kScriptBurstBudgetMs = 50;
// A burst of short steps then works for about 5 ms plus painting, and rests at least 17 ms before
// the next.
constexpr uint32_t kScriptRunsOnBudgetMs = 4;

}  // namespace

// Calls the step of the current mode; goesOn tells whether the burst may
// call the next step.
void TMainForm::RunStep(bool& goesOn) {
  // Steps that animate or wait leave this false, so the burst ends and their frame is painted
  // before the next step.
  goesOn = false;
  switch (Mode) {
    case mdTitle: StartTitle(); goesOn = true; break;
    case mdNewGame: NewGame(); goesOn = true; break;
    case mdPrepareScript: PrepareScript(); goesOn = true; break;
    case mdYbook: Ybook->StepStatement(); goesOn = true; break;
    case mdStartScene: StartScene(); goesOn = true; break;
    case mdXbook: Xbook->StepScene(); goesOn = true; break;
    // The mode changes after the call and the burst ends here, so the flipped page is painted
    // before the scene goes on.
    case mdFlipPage: Xbook->FlipPage(); Mode = mdXbook; break;
    case mdCrossfade: Xbook->CrossfadeStep(); break;
    case mdRuleWipe: Xbook->RuleWipeStep(); break;
    case mdWindowOpenDone: Xbook->WindowOpenDone(); Mode = mdXbook; break;
    case mdWindowOpen: Xbook->WindowOpenStep(); break;
    case mdWindowCloseDone: Xbook->WindowCloseDone(); Mode = mdXbook; break;
    case mdWindowClose: Xbook->WindowCloseStep(); break;
    case mdTyping: Koto->TypeStep(); goesOn = true; break;
    case mdPageWait: PageWait(PageWaitStyle); break;
    case mdHideWindow: Xbook->HideWindowStep(); break;
    case mdHideWindowDone: Xbook->HideWindowDone(); goesOn = true; break;
    case mdWindowHidden: WindowHiddenWait(); break;
    case mdRestoreWindow: Xbook->RestoreWindowStep(); break;
    case mdRestoreWindowDone: Xbook->RestoreWindowDone(); goesOn = true; break;
    case mdTimedWait: TimedWait(); break;
    case mdSelectOpenDone:
      Xbook->SelectOpenDone();
      // The burst still ends through the normal painting path. From the next one on, AppIdle
      // handles mdSelectInput itself and returns without drawing the status icons.
      Mode = mdSelectInput;
      presenter.ShowAnswerBox(384);
      break;
    case mdSelectOpen: Xbook->SelectOpenWipe(); break;
    case mdSelectCloseDone: Xbook->SelectCloseDone(); break;
    case mdSelectFade: Xbook->SelectFadeStep(); break;
    case mdSelectClose: Xbook->SelectCloseWipe(); break;
    case mdSelectChosen:
      // The pointer goes back to normal before the closing begins. The next mode is left to
      // SelectCloseBegin; with Mode unchanged this case would run again in the next burst.
      presenter.SetCursor(crNomal);
      Xbook->SelectCloseBegin();
      break;
    case mdMapDone: Xbook->MapSelectDone(); break;
    case mdMapFade: Xbook->MapFadeStep(); break;
    case mdMapBlink: Xbook->MapBlinkStep(); break;
    case mdMapChosen:
      presenter.SetCursor(crNomal);
      Xbook->MapBlinkBegin();
      break;
    default: break;
  }
}

// Runs one burst: steps until one asks for a frame, then the overlays, one paint and any error
// box. Bursts start at least 17 ms apart, which caps the rate at about 58 a second.
void TMainForm::AppIdle(uint32_t sleepMs) {
  if (sleepMs) plat::Clock().Sleep(sleepMs);
  if (!Running) return;
  if (plat::Elapsed(LastTick, plat::timeGetTime()) <= 16) return;
  LastTick = plat::timeGetTime();
  // The flag still speaks of the previous burst here, so it is handed over before it is cleared.
  input.AgeTaps(polledInBurst_);
  polledInBurst_ = false;
  StepOn = 1;
  try {
    const uint32_t burstStart = LastTick;
    const uint32_t budget = scriptRunsOn_ ? kScriptRunsOnBudgetMs : kScriptBurstBudgetMs;
    // Cleared after the budget is chosen, so a burst that ends for any reason but time gives the
    // next one the long budget again.
    scriptRunsOn_ = false;
    while (StepOn) {
      if (IsDialogOpen()) break;
      if (AltEnterRequest) {
        // The request is cleared before the switch so that it runs once. As the dialog test comes
        // first, a request made behind a dialog stays pending until the dialog closes.
        AltEnterRequest = 0;
        acAltEnterExecute();
        return;
      }
      // Ends the skip that PageWait started for a held key. A choice skip switched on by other
      // means leaves CtrlSkipActive at 0 and is not touched here.
      if (CtrlSkipActive && !IsSkipKeyHeld()) {
        ChoiceSkip = 0;
        EraseIcon(0);
        CtrlSkipActive = 0;
      }
      if (ErrorCode > 0) break;
      PointerRestsOnChoice();
      // No step runs while a choice or map waits for input; the frame is painted only when a
      // redraw is asked for or the save icon turns.
      if (Mode == mdSelectInput || Mode == mdMapInput) {
        if (Select->Redraw) {
          FormPaint();
          Select->Redraw = 0;
        }
        if (SaveIconCycle > 0) {
          DrawSaveIcon();
          FormPaint();
        }
        return;
      }
      bool goesOn = false;
      RunStep(goesOn);
      if (!goesOn) break;
      // Mode is already the one the step left behind. The range test depends on the order of the
      // mode values, and modes outside it are not cut off by time.
      if (Mode >= mdTitle && Mode <= mdYbook &&
          plat::Elapsed(burstStart, plat::timeGetTime()) > budget) {
        scriptRunsOn_ = true;
        break;
      }
    }
    // The overlays come after the steps so that they lie on top of the finished frame. Bursts cut
    // short by a dialog or an error pass here too.
    DrawStatusIcons();
    DrawInfoImage();
    if (SaveIconCycle > 0) DrawSaveIcon();
    FormPaint();
    // Counts the pause from the end of this burst instead of its start.
    if (scriptRunsOn_) LastTick = plat::timeGetTime();
    if (ErrorCode > 0) {
      // Running is cleared before the box opens, so an AppIdle call made while it is up returns at
      // once.
      Running = 0;
      StepOn = 0;
      presenter.MessageBox(IPresenter::BoxKind::Warning, ErrorBoxText(),
                           IPresenter::BoxButtons::Ok);
    }
  } catch (const std::exception& e) {
    // ErrorCode is not set for an exception, so Running is the only sign that the game has
    // stopped.
    Running = 0;
    StepOn = 0;
    presenter.MessageBox(IPresenter::BoxKind::Error, e.what(), IPresenter::BoxButtons::Ok);
  } catch (...) {
    Running = 0;
    StepOn = 0;
    presenter.MessageBox(IPresenter::BoxKind::Error, "Unknown exception",
                         IPresenter::BoxButtons::Ok);
  }
}

// True when a burst would change nothing. It mirrors the tests in AppIdle: whatever is added there
// as a reason to draw or step needs a test here, or the wait would sleep through it.
bool TMainForm::BurstIsIdle() const {
  if (!Running) return true;
  // A pending error shows its box; a pending switch runs; the save icon
  // turns.
  if (ErrorCode > 0 || AltEnterRequest || SaveIconCycle > 0) return false;
  // What was drawn and not yet painted is painted by the next burst.
  if (Xbook && Xbook->BackBuffer.TracksDamage()) {
    const TRect unpainted = DamageBound(Xbook->BackBuffer);
    // The bounds are inclusive, so Left equal to Right is still one column to paint; only Left
    // beyond Right means nothing is.
    if (unpainted.Left <= unpainted.Right) return false;
  }
  // Behind a dialog no step runs; the overlays stay as they are unless the
  // information image counts its frames.
  if (IsDialogOpen()) return !(Xbook && Xbook->InfoOn);
  // The choice and map waits only paint what the input handlers asked
  // for; a held skip is looked at until its keys are released, and the
  // pointer resting on the frame is taken once the window is active.
  if (Mode == mdSelectInput || Mode == mdMapInput)
    return Select && !Select->Redraw && !CtrlSkipActive &&
           (pointerTakenFor_ == Mode || !input.IsActive());
  // The remaining modes have steps that count frames, watch the clock or run script, so bursts
  // must keep coming.
  return false;
}

int32_t TMainForm::IdleWait() const {
  if (BurstIsIdle()) return -1;
  const uint32_t elapsed = plat::Elapsed(LastTick, plat::timeGetTime());
  // The time until AppIdle's test for more than 16 ms passes: 5 ms after the last tick gives 12,
  // 16 gives 1, and 17 gives 0. The -1 above means no burst is due at all.
  return elapsed > 16 ? 0 : int32_t(17 - elapsed);
}

// Sets the script position and clears the flags here because NewGame leaves both alone; a start
// from another position can therefore enter at mdNewGame.
void TMainForm::StartTitle() {
  Ybook->FileName = DataDir + "Start";
  Ybook->Label = "#START";
  Ybook->LineIndex = 0;
  ClearFlagTables();
  Mode = mdNewGame;
}

void TMainForm::NewGame() {
  SlideKeyCheck = 0;
  SlideKeyFlag = 0;
  Xbook->InfoOn = 0;
  presenter.SetCursor(crNomal);
  presenter.HideAnswerBox();
  GameTitle = "Welcome To";
  SetGameTitle(GameTitle);
  CreditLine.clear();
  Xbook->XbookFile = "*";
  Ybook->XbookLoaded = 0;
  KeyHeld = 0;
  MouseHeld = 0;
  WaitFrames = 0;
  CursorFrame = 0;
  LoadImage(AppDir + "system\\sysicon.png", Xbook->IconSheet, true, Xbook->IconMask);
  // The sheet is eight icons wide, so a width of 256 gives icons of 32.
  Xbook->IconSize = Xbook->IconSheet.Width() / 8;
  LoadImage(AppDir + "system\\select.png", Select->BarImage, true, Select->BarMask);
  if (LoadImage(AppDir + "system\\freekorvane.png", Xbook->PictureImage, false,
                Xbook->PictureMask)) {
    // Both pages get the picture, so a flip between them shows no change.
    CopyBitmap24(Xbook->PageA, Xbook->PictureImage);
    CopyBitmap24(Xbook->PageB, Xbook->PictureImage);
    Xbook->DropPicture();
  }
  ChoiceSkip = 0;
  InitWaitTable();
  GameReady = 0;
  SetGameReady(false);
  SkipAllowed = 0;
  SetSkipAllowed(false);
  Ybook->LoadedFile = "?NASI";
  // A new game, a loaded one too, has no sub-call of the game before open:
  // its "RETURN"s do not go back into that game.
  Ybook->ClearCallStack();
  // Cleared before the folder check below, whose error has to survive this method.
  ErrorCode = 0;
  ErrorText = Messages[0];
  Xbook->Flip = 1;
  Xbook->WindowOpen = 0;
  OggReset();
  for (int slot = 0; slot <= 5; ++slot)
    WaveLoad(AppDir + "system\\0" + std::to_string(slot) + ".wav", slot);
  // Slot 6 plays the same sound as slot 0.
  WaveLoad(AppDir + "system\\00.wav", 6);
  if (!plat::DirectoryExists(SaveDir) && !plat::CreateDir(SaveDir)) {
    SetScriptError(erSaveFolderCreate, Ybook->FileName, Ybook->LineIndex, Xbook->XbookFile,
                   Xbook->SceneId, SJ("<セーブフォルダ作成> : ") + SaveDir);
    // Mode is still mdNewGame here; the error just set keeps AppIdle from running this step again.
    return;
  }
  CategoryGiven = 0;
  SavePointPassed = 0;
  SaveIconCycle = 0;
  SaveIconFrame = 0;
  SourceMenuEnabled = 0;
  presenter.SetActionVisible(Action::OpenSource, false);
  ReadSaveSettings();
  Koto->ResetKoto();
  Mode = mdPrepareScript;
}

void TMainForm::PrepareScript() {
  // When loading fails Mode stays as it is, so only an error code keeps the step from being
  // repeated.
  if (Ybook->LoadScript()) {
    Loop->ResetBlocks();
    Ybook->FindLabel();
    Mode = mdYbook;
  }
}

void TMainForm::StartScene() {
  if (Xbook->FindScene(Xbook->SceneId)) {
    Mode = mdXbook;
  } else if (XbookProbe) {
    // During a probe a missing scene is an answer, not an error: the flag becomes 0 and the script
    // goes on.
    MesFlags[XbookProbeFlag] = 0;
    Mode = mdYbook;
  } else {
    // The scene file and scene name take the places of script and syntax; -1 stands for the line,
    // as there is none.
    SetYbookError(erSceneNotFound, Xbook->XbookFile, -1, Xbook->SceneId);
  }
}

// Waits for the reader at the end of a text. Keys, a finished wait and skipping are all folded
// into mouse, so one branch below handles every way of going on.
void TMainForm::PageWait(int32_t style) {
  int32_t up, down, left, right, advance, mouse;
  PollInput(up, down, left, right, advance, mouse);
  if (style == 1) {
    if (IsWaitSatisfied(wkPage)) mouse = 1;
  } else {
    if (IsWaitSatisfied(wkNext)) mouse = 1;
  }
  if (up == 1 && SkipAllowed && !ChoiceSkip) {
    ChoiceSkip = 1;
    PlaySystemSound(1);
  }
  if (down == 1) mouse = 1;
  if (CtrlSkipEnabled && IsCtrlHeld()) right = 1;
  if (right == 1) {
    // CtrlSkipActive stays set until AppIdle sees the key released, so the sound plays once per
    // hold. Where skipping is not allowed the key still turns the page.
    if (SkipAllowed && !CtrlSkipActive) {
      PlaySystemSound(1);
      ChoiceSkip = 1;
      CtrlSkipActive = 1;
    }
    mouse = 1;
  }
  // Tested before going on, so hiding the window wins when both arrive in one frame. The frame is
  // copied while the window is still on it.
  if (left == 1) {
    CopyBitmap24(Xbook->TempImage, Xbook->BackBuffer);
    StartEffect(600);
    Mode = mdHideWindow;
    return;
  }
  const int32_t size = Xbook->IconSize;
  if (advance == 1 || mouse == 1) {
    // Right and bottom are inclusive: an icon of 32 at x 100 covers 100 to 131. Copying the window
    // layer over this square removes the waiting icon.
    const TRect square{Koto->CursorX, Koto->CursorY, Koto->CursorX + size - 1,
                       Koto->CursorY + size - 1};
    CopyRect24(Koto->CursorX, Koto->CursorY, square, Xbook->BackBuffer, Xbook->WindowLayer);
    // This style also starts a new page: the whole text is wiped back to the window layer and the
    // pen returns home.
    if (PageWaitStyle == 1) {
      CopyBitmap24(Xbook->BackBuffer, Xbook->WindowLayer);
      Koto->HomePen();
      PageWaitStyle = 255;
    }
    Mode = ResumeMode;
    return;
  }
  CursorFrame += 1;
  if (CursorFrame > 216) CursorFrame = 0;
  if (CursorFrame < 200) return;
  // Nothing is drawn before frame 200, and each cell then lasts two frames: 200 and 201 show cell
  // 0, 202 shows cell 1.
  const int32_t cell = (CursorFrame - 200) / 2;
  int32_t row;
  // WaitFrames counts only frames on which the icon is drawn. From 0, the row of the style is used
  // for 101 of them, then row 2.
  if (WaitFrames > 100) {
    row = 2;
  } else {
    row = PageWaitStyle;
    WaitFrames += 1;
  }
  const TRect src{size * cell, size * row, size * cell + size - 1, size * row + size - 1};
  BlendMasked24(Koto->CursorX, Koto->CursorY, src, Xbook->BackBuffer, Xbook->WindowLayer,
                Xbook->IconSheet, Xbook->IconMask);
}

void TMainForm::WindowHiddenWait() {
  int32_t up, down, left, right, advance, mouse;
  PollInput(up, down, left, right, advance, mouse);
  // The input that brings the window back is used up here and does not turn the page as well.
  if (up == 1 || down == 1 || left == 1 || right == 1 || advance == 1 || mouse == 1) {
    StartEffect(350);
    Mode = mdRestoreWindow;
  }
}

void TMainForm::TimedWait() {
  const uint32_t now = plat::timeGetTime();
  // EffectStart and EffectDuration serve as the timer; a satisfied wait ends it early.
  if (IsWaitSatisfied(wkWait) || plat::Elapsed(EffectStart, now) > EffectDuration)
    Mode = mdXbook;
}

void TMainForm::SetGameTitle(const std::string& title) {
  presenter.SetTitle(title + " // freeKorvane");
}

// Only the menu commands change here. The GameReady field, which the handlers test themselves, has
// to be set alongside, as NewGame does.
void TMainForm::SetGameReady(bool ready) {
  presenter.SetActionEnabled(Action::Save, ready);
  presenter.SetActionEnabled(Action::Load, ready);
  presenter.SetActionEnabled(Action::GameTitle, ready);
  presenter.SetActionEnabled(Action::About, ready);
}

void TMainForm::FormPaint() { presenter.Paint(); }
