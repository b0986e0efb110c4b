// The XBOOK scene stepper over any scene file: the input is the file's text
// with the demo game's pictures and sounds beside it; its first scene (or
// "s") is found and played through the idle loop by a player who answers
// at once, until the scene ends, an error is reported or a bounded number of
// bursts passed. The screen pictures keep their size throughout.
#include "engine/u_kotodama.h"
#include "engine/u_xbook.h"
#include "engine/u_xparse.h"
#include "engine/u_ybook.h"
#include "fuzz_support.h"

namespace {

constexpr int kBursts = 400;

// The id of the first scene tag, as the scene search expands it; "s" when
// there is none.
std::string FirstSceneId(const std::string& text) {
  TXParser p(text);
  for (; p.TokenKind() != toEOF; p.NextToken()) {
    if (p.TokenKind() != toTagOpen || p.TokenText() != "<scene") continue;
    for (p.NextToken(); p.TokenKind() != toEOF && p.TokenKind() != '>'; p.NextToken()) {
      if (p.TokenKind() != toName || p.TokenText() != "id") continue;
      if (p.NextToken() != toValue) break;
      std::string id;
      Xbook->ExpandSceneId(p.TokenText(), id);
      return id;
    }
  }
  return "s";
}

void CheckScreen() {
  for (const TBitmap* b : {&Xbook->PageA, &Xbook->PageB, &Xbook->BackBuffer,
                           &Xbook->WindowLayer, &Xbook->TempImage})
    FUZZ_CHECK(b->Width() == 800 && b->Height() == 600 && b->PixelFormat() == pf24bit);
}

}  // namespace

FUZZ_SANDBOX_AT_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Sandbox& s = fuzzing::TheSandbox();
  fuzzing::ResetGame(s);
  TMainForm& f = s.form();
  const std::string text = fuzzing::Text(data, size);
  Xbook->WindowOpen = 0;
  Xbook->Flip = 1;
  Koto->ResetKoto();
  if (!Xbook->SetSceneText(text) || !Xbook->CheckHeader()) return 0;
  const std::string id = FirstSceneId(text);
  if (!Xbook->FindScene(id)) return 0;
  Xbook->XbookFile = "F.xml";
  Xbook->SceneId = id;
  Ybook->FileName = "F.ybk";
  Ybook->LineIndex = 0;
  Ybook->SceneMesFlag = 1;
  f.Mode = mdXbook;
  fuzzing::Play(s, mdYbook, kBursts);
  CheckScreen();
  return 0;
}
