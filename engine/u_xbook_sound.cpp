// Sound tags: effect loading and playing, and the music controls. Each
// checks its attributes and hands over to the main window's sound services.
#include "engine/game_record.h"
#include "engine/u_xbook.h"

namespace {

bool IsSoundSlot(int32_t ch) { return ch >= 0 && ch <= 6; }

}  // namespace

void TXbook::TagEffectLoad() {
  if (!ReadAttributes("effectLoad", {"ch", "src"}, true)) return;
  const int32_t ch = AttrNum[0];
  if (!IsSoundSlot(ch)) {
    ReportError(erChannelRange, TagContext("effectLoad"));
    return;
  }
  const std::string path = MainForm->DataDir + AttrText[1];
  // This report replaces the one WaveLoad made.
  if (!MainForm->WaveLoad(path, ch)) ReportError(erCwavRead, TagContext("effectLoad") + path);
}

void TXbook::TagEffectPlay() {
  if (!ReadAttributes("effectPlay", {"ch"}, true)) return;
  const int32_t ch = AttrNum[0];
  if (!IsSoundSlot(ch)) {
    ReportError(erChannelRange, TagContext("effectPlay"));
    return;
  }
  MainForm->PlaySystemSound(ch);
}

void TXbook::TagOggStopLoadPlay() {
  if (!ReadAttributes("oggStopLoadPlay", {"stop", "src", "play"}, true)) return;
  const std::string path = MainForm->DataDir + AttrText[1];
  if (!MainForm->OggStopLoadPlay(AttrNum[0], AttrNum[2], path))
    ReportError(erCwavRead, TagContext("oggStopLoadPlay") + path);
}

void TXbook::TagOggPlay() {
  if (!ReadAttributes("oggPlay", {"play"}, true)) return;
  MainForm->OggFadeIn(AttrNum[0]);
}

void TXbook::TagOggPause() {
  if (!ReadAttributes("oggPause", {"stop"}, true)) return;
  MainForm->OggFadeOut(AttrNum[0]);
}

void TXbook::TagOggStop() {
  if (!ReadAttributes("oggStop", {}, true)) return;
  MainForm->OggStop();
}
