// YBOOK choice and system statements: the token count check, then on to the
// next line.
#include "engine/u_loop.h"
#include "engine/u_ybook.h"
#include "player/main.h"

namespace {

// The count check of a statement with a bound, then the next line.
void CheckAndNext(TYbook& y, int32_t bound) {
  if (bound >= 0 && !y.CheckArgCount(static_cast<int32_t>(y.Tokens.size()), bound, y.Tokens[0]))
    return;
  y.LineIndex += 1;
}

}  // namespace

void TYbook::StSave() { CheckAndNext(*this, 7); }
void TYbook::StCopyright() { CheckAndNext(*this, 1); }
void TYbook::StInKey() { CheckAndNext(*this, -1); }
void TYbook::StOpenSource() { CheckAndNext(*this, 1); }
void TYbook::StCaption() { CheckAndNext(*this, 1); }
void TYbook::StStrSave() { CheckAndNext(*this, 1); }
void TYbook::StStrLoad() { CheckAndNext(*this, 2); }
void TYbook::StSavePoint() { CheckAndNext(*this, 7); }
void TYbook::StSlideKeyChk() { CheckAndNext(*this, 1); }
void TYbook::StSystemMenu() { CheckAndNext(*this, 1); }
void TYbook::StCardSelect() { CheckAndNext(*this, 3); }
void TYbook::StTitleReset() { CheckAndNext(*this, -1); }
