// Services of the player whose full bodies live with their own units; the
// minimal forms here keep the game running until those units replace them.
#include "engine/u_xbook.h"
#include "player/main.h"

void TMainForm::ReadGameIni() {}
void TMainForm::WriteGameIni() {}
bool TMainForm::SaveMesFlags(const std::string&) { return true; }
bool TMainForm::LoadMesFlags(const std::string&) { return false; }
void TMainForm::acAltEnterExecute() {}
void TMainForm::acSaveExecute() {}
void TMainForm::ReadSaveSettings() {}
