// XBOOK text tags: colour, speed, size and face (paired and x-forms), line
// breaks, click waits, texts from flags, indent and the memo hand-off.
#include "engine/game_record.h"
#include "engine/u_kotodama.h"
#include "engine/u_xbook.h"
#include "platform/sjis_text.h"

namespace {

// "</" + name + "> : " + the current token.
std::string EndContext(const TXbook& x, const char* name) {
  return std::string("</") + name + "> : " + x.CurrentTokenText();
}

}  // namespace

// The paired form needs an open window and saves the current colours for EndTagTextColor. The
// x-form works with the window closed too and saves nothing, so its colours last until something
// sets them again.
void TXbook::TagTextColor(bool xform) {
  if (!ScanAttributes({"r", "g", "b", "a", "sr", "sg", "sb", "sa"}, xform,
                      {0, 0, -1, -1, 0, 0, -1, -1})) {
    ReportError(erTagParse, TagContext("xtextColor"));
    return;
  }
  if (!xform && !WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("textColor"));
    return;
  }
  // The x-form needs one more than the paired form; the speed, size and face tags count the same
  // way.
  if (!HasAttributes(xform ? 10 : 9)) {
    ReportError(erTagTooFewParams, TagContext(xform ? "xtextColor" : "textColor"));
    return;
  }
  TKoto& k = *Koto;
  // The order must match the attribute names above and the table in EndTagTextColor, because
  // values and saved colours are paired by position.
  int32_t* const fields[8] = {&k.TextR,   &k.TextG,   &k.TextB,   &k.TextA,
                              &k.ShadowR, &k.ShadowG, &k.ShadowB, &k.ShadowA};
  if (!xform) {
    // There is one set of saved colours, not a stack: a second opening before the end tag replaces
    // the set saved by the first. Saving must come before the new values are written.
    k.ColorTagOpen = 1;
    for (int i = 0; i < 8; ++i) k.SavedColor[i] = *fields[i];
  }
  // Each value is kept as a byte: 300 is 44, -1 is 255.
  for (int i = 0; i < 8; ++i) *fields[i] = static_cast<uint8_t>(AttrNum[i]);
}

void TXbook::EndTagTextColor() {
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, EndContext(*this, "textColor"));
    return;
  }
  TKoto& k = *Koto;
  // Only the paired form sets this flag, so an end tag after xtextColor alone is an error.
  // EndTagWindow also refuses to close the window while the flag is set.
  if (!k.ColorTagOpen) {
    ReportError(erTagNotOpened, TagContext("textColor"));
    return;
  }
  k.ColorTagOpen = 0;
  int32_t* const fields[8] = {&k.TextR,   &k.TextG,   &k.TextB,   &k.TextA,
                              &k.ShadowR, &k.ShadowG, &k.ShadowB, &k.ShadowA};
  // Brings back the colours from before the opening tag, which also undoes any xtextColor used
  // between the two.
  for (int i = 0; i < 8; ++i) *fields[i] = k.SavedColor[i];
}

// Same scheme as TagTextColor, with one saved speed.
void TXbook::TagTextSpeed(bool xform) {
  if (!ScanAttributes({"frame"}, xform)) {
    ReportError(erTagParse, TagContext("xtextSpeed"));
    return;
  }
  if (!xform && !WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("textSpeed"));
    return;
  }
  if (!HasAttributes(xform ? 3 : 2)) {
    ReportError(erTagTooFewParams, TagContext(xform ? "xtextSpeed" : "textSpeed"));
    return;
  }
  TKoto& k = *Koto;
  if (!xform) {
    k.SpeedTagOpen = 1;
    k.SavedSpeed = k.TypeSpeed;
  }
  // The value is stored as read, with no range check here.
  k.TypeSpeed = AttrNum[0];
}

void TXbook::EndTagTextSpeed() {
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, EndContext(*this, "textSpeed"));
    return;
  }
  TKoto& k = *Koto;
  if (!k.SpeedTagOpen) {
    ReportError(erTagNotOpened, TagContext("textSpeed"));
    return;
  }
  // Clearing the flag lets the window close again and makes a second end tag an error.
  k.SpeedTagOpen = 0;
  k.TypeSpeed = k.SavedSpeed;
}

void TXbook::TagTextSize(bool xform) {
  if (!ScanAttributes({"height", "line"}, xform)) {
    ReportError(erTagParse, TagContext("xtextSize"));
    return;
  }
  if (!xform && !WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("textSize"));
    return;
  }
  if (!HasAttributes(xform ? 4 : 3)) {
    ReportError(erTagTooFewParams, TagContext(xform ? "xtextSize" : "textSize"));
    return;
  }
  const int32_t height = AttrNum[0];
  // Heights are negative, from -127 to -5: -24 passes, while 24 and -4 are refused. The test comes
  // before anything is saved or set, so a refused tag leaves the size and its open flag unchanged.
  if (height > -5 || height < -127) {
    ReportError(erSizeRange, TagContext("xtextSize"));
    return;
  }
  TKoto& k = *Koto;
  if (!xform) {
    k.SizeTagOpen = 1;
    // Height and line pitch are saved together, since the tag sets both and the end tag must
    // restore both.
    k.SavedFontHeight = k.FontHeight;
    k.SavedLinePitch = k.LinePitch;
  }
  k.FontHeight = height;
  k.LinePitch = AttrNum[1];
  // The canvas is told of the height separately; changing the field alone would not pass it on.
  k.SetCanvasFontHeight(k.FontHeight);
}

void TXbook::EndTagTextSize() {
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, EndContext(*this, "textSize"));
    return;
  }
  TKoto& k = *Koto;
  if (!k.SizeTagOpen) {
    ReportError(erTagNotOpened, TagContext("textSize"));
    return;
  }
  k.SizeTagOpen = 0;
  k.FontHeight = k.SavedFontHeight;
  k.LinePitch = k.SavedLinePitch;
  // The restored height must reach the canvas too, as in TagTextSize.
  k.SetCanvasFontHeight(k.FontHeight);
}

void TXbook::TagTextFace(bool xform) {
  if (!ScanAttributes({"style"}, xform)) {
    ReportError(erTagParse, TagContext("xtextFace"));
    return;
  }
  if (!xform && !WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("textFace"));
    return;
  }
  if (!HasAttributes(xform ? 3 : 2)) {
    ReportError(erTagTooFewParams, TagContext(xform ? "xtextFace" : "textFace"));
    return;
  }
  TKoto& k = *Koto;
  if (!xform) {
    k.FaceTagOpen = 1;
    // Saves the face as the 0 or 1 flag, not as the style number of the tag.
    k.SavedFaceMincho = k.FaceMincho;
  }
  // Style 0 is the Mincho face, any other the Gothic face.
  k.FaceMincho = AttrNum[0] == 0 ? 1 : 0;
  // Takes no argument, so the face has to be stored first; the end tag keeps the same order.
  k.ApplyFontChoice();
}

void TXbook::EndTagTextFace() {
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, EndContext(*this, "textFace"));
    return;
  }
  TKoto& k = *Koto;
  if (!k.FaceTagOpen) {
    ReportError(erTagNotOpened, TagContext("textFace"));
    return;
  }
  k.FaceTagOpen = 0;
  k.FaceMincho = k.SavedFaceMincho;
  k.ApplyFontChoice();
}

void TXbook::TagBr() {
  if (!ReadAttributes("br", {}, true)) return;
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("br"));
    return;
  }
  // Reached only with an open window; otherwise the error is reported and the pen is left alone.
  Koto->NewLine();
}

namespace {

// The click wait of next (style 0) and page (style 1).
void StartClickWait(int32_t style) {
  TGameRecord& f = *MainForm;
  // Showing text all at once ends at this wait, so it does not carry over to the text after the
  // click.
  Koto->ShowAllAtOnce = 0;
  Koto->KeepCursorOnPage();
  f.CursorFrame = 200;
  f.WaitFrames = 0;
  // The mode to go on with is kept apart from Mode, which becomes the wait itself.
  // RestoreWindowDone can therefore return to mdPageWait without touching it.
  f.ResumeMode = mdXbook;
  f.PageWaitStyle = style;
  f.Mode = mdPageWait;
  f.StepOn = 0;
}

}  // namespace

void TXbook::TagNext() {
  if (!ReadAttributes("next", {}, true)) return;
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("next"));
    return;
  }
  StartClickWait(0);
}

void TXbook::TagPage() {
  if (!ReadAttributes("page", {}, true)) return;
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("page"));
    return;
  }
  StartClickWait(1);
}

namespace {

// Types a text taken from a flag, as it is (line breaks and tabs stay).
void TypeFlagText(const std::string& text) {
  Koto->ClearText();
  Koto->MessageText = text;
  // The whole text is logged here, as typing starts, not as its characters appear.
  MainForm->AddTextLog(text);
  MainForm->Mode = mdTyping;
}

}  // namespace

void TXbook::TagStrText() {
  if (!ReadAttributes("strText", {"value"}, true)) return;
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("strText"));
    return;
  }
  const int32_t n = AttrNum[0];
  // The index comes straight from the script, so it has to pass this test before it is used on the
  // flag array.
  if (!TGameRecord::IsStrFlagIndex(n)) {
    ReportError(erValue255, TagContext("strText"));
    return;
  }
  TypeFlagText(MainForm->StrFlags[n]);
}

void TXbook::TagIntText() {
  if (!ReadAttributes("intText", {"value"}, true)) return;
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("intText"));
    return;
  }
  const int32_t n = AttrNum[0];
  if (!TGameRecord::IsIntFlagIndex(n)) {
    ReportError(erValue255, TagContext("intText"));
    return;
  }
  // Plain decimal without padding: 7 is typed as "7" and -5 as "-5".
  TypeFlagText(std::to_string(MainForm->IntFlags[n]));
}

void TXbook::TagMesText() {
  if (!ReadAttributes("mesText", {"value", "true", "false"}, true)) return;
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("mesText"));
    return;
  }
  const int32_t n = AttrNum[0];
  if (!TGameRecord::IsMesFlagIndex(n)) {
    ReportError(erValue9999, TagContext("MesText"));
    return;
  }
  // AttrText follows the order of the attribute list, where 0 is value; a set flag therefore picks
  // the text of true and a clear one that of false.
  TypeFlagText(MainForm->MesFlags[n] ? AttrText[1] : AttrText[2]);
}

void TXbook::TagIndent() {
  if (!ReadAttributes("indent", {}, false)) return;
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, TagContext("indent"));
    return;
  }
  Koto->IndentOn = 1;
  // The indent is the pen's column at the moment of the tag, so text typed before it on the line
  // decides how deep it is.
  Koto->IndentX = Koto->PenX;
}

// Unlike the other end tags, this one does not ask for an opening tag; without one it just sets
// both fields to 0 again. Until IndentOn is cleared, EndTagWindow reports an error instead of
// closing.
void TXbook::EndTagIndent() {
  if (!WindowOpen) {
    ReportError(erWindowIsClosed, EndContext(*this, "indent"));
    return;
  }
  Koto->IndentOn = 0;
  Koto->IndentX = 0;
}

void TXbook::TagMemoAdd() {
  if (!ReadAttributes("memoAdd", {"str", "tag"}, true)) return;
  // The tag is passed first and the text second, the reverse of the attribute order. No window
  // needs to be open.
  MainForm->AppendMemoBlock(AttrText[1], AttrText[0]);
}
