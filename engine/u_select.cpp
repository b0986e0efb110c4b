#include "engine/u_select.h"

TSelect::TSelect() = default;
TSelect::~TSelect() = default;
void TSelect::ChoiceMouse(int, int) {}
void TSelect::ChoiceKey(int&) {}
void TSelect::ConfirmChoice(const std::string&) {}
void TSelect::MapMouse(int, int, int) {}
void TSelect::MapKey(int&) {}
void TSelect::ConfirmRegion() {}
