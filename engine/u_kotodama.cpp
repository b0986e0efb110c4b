#include "engine/u_kotodama.h"

TKoto::TKoto() = default;
TKoto::~TKoto() = default;
void TKoto::ResetKoto() {}
void TKoto::HomePen() {}
void TKoto::ClearText() { MessageText.clear(); }
void TKoto::TypeStep() {}
