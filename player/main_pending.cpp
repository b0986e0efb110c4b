// Services of the player whose full bodies live with their own units; the
// minimal forms here keep the game running until those units replace them.
#include "engine/u_xbook.h"
#include "player/main.h"

void TMainForm::PollInput(int32_t& up, int32_t& down, int32_t& left, int32_t& right,
                          int32_t& advance, int32_t& mouse) {
  up = down = left = right = advance = mouse = 0;
}
bool TMainForm::IsUpKey() { return false; }
bool TMainForm::IsDownKey() { return false; }
bool TMainForm::IsLeftKey() { return false; }
bool TMainForm::IsRightKey() { return false; }
bool TMainForm::IsAdvanceKey() { return false; }
bool TMainForm::IsLeftButton() { return false; }
bool TMainForm::IsSkipKeyHeld() { return false; }
bool TMainForm::IsCtrlHeld() { return false; }
bool TMainForm::IsWaitSatisfied(int32_t) { return false; }
void TMainForm::InitWaitTable() {}
void TMainForm::SetSkipAllowed(bool allowed) {
  presenter.SetActionEnabled(Action::SentakuSkip, allowed);
}

void TMainForm::EraseIcon(int32_t) {}
void TMainForm::DrawStatusIcons() {}
void TMainForm::DrawInfoImage() {}
void TMainForm::DrawSaveIcon() {}
void TMainForm::PlaySystemSound(int32_t) {}
bool TMainForm::WaveLoad(const std::string&, int32_t) { return true; }
void TMainForm::OggReset() {}
void TMainForm::ReadGameIni() {}
void TMainForm::WriteGameIni() {}
bool TMainForm::SaveMesFlags(const std::string&) { return true; }
bool TMainForm::LoadMesFlags(const std::string&) { return false; }
void TMainForm::acAltEnterExecute() {}
void TMainForm::acSaveExecute() {}
void TMainForm::ReadSaveSettings() {}
void TMainForm::AddTextLog(const std::string&) {}
void TMainForm::SeedTextLog() {}
void TMainForm::BuildFontMenus() {}
void TMainForm::CreateSoundObjects() {}
void TMainForm::StopSoundChannels() {}
void TMainForm::FreeSoundObjects() {}
