// Tag handlers and effect steps whose behaviour lives with the text,
// window, image, sound and selection units. Until those are in place each
// tag handler only reads its attributes up to the tag's '>' and returns.
#include "engine/u_xbook.h"

// ---- Text tags ----
void TXbook::TagBr() { ScanAttributes({}, true); }
void TXbook::TagNext() { ScanAttributes({}, true); }
void TXbook::TagPage() { ScanAttributes({}, true); }
void TXbook::TagTextColor(bool xform) {
  ScanAttributes({"r", "g", "b", "a", "sr", "sg", "sb", "sa"}, xform);
}
void TXbook::TagTextSpeed(bool xform) { ScanAttributes({"frame"}, xform); }
void TXbook::TagTextFace(bool xform) { ScanAttributes({"style"}, xform); }
void TXbook::TagTextSize(bool xform) { ScanAttributes({"height", "line"}, xform); }
void TXbook::TagStrText() { ScanAttributes({"value"}, true); }
void TXbook::TagIntText() { ScanAttributes({"value"}, true); }
void TXbook::TagMesText() { ScanAttributes({"value", "true", "false"}, true); }
void TXbook::TagIndent() { ScanAttributes({}, false); }
void TXbook::TagMemoAdd() { ScanAttributes({"str", "tag"}, true); }
void TXbook::EndTagIndent() {}
void TXbook::EndTagTextSize() {}
void TXbook::EndTagTextFace() {}
void TXbook::EndTagTextColor() {}
void TXbook::EndTagTextSpeed() {}

// ---- Message window tags ----
void TXbook::TagXwindow() { ScanAttributes({"x", "y", "xx", "yy", "src"}, true); }
void TXbook::TagXwindowAnime() { ScanAttributes({"openFrame", "closeFrame"}, true); }
void TXbook::TagWindow() { ScanAttributes({}, false); }
void TXbook::EndTagWindow() {}

// ---- Images, cache and page turns ----
void TXbook::TagImage() { ScanAttributes({"x", "y", "src", "alpha"}, true); }
void TXbook::TagCacheInImage() { ScanAttributes({"x", "y", "src", "alpha"}, true); }
void TXbook::TagCacheIn() { ScanAttributes({"value", "x", "y"}, true); }
void TXbook::TagCacheOut() { ScanAttributes({"x", "y"}, true); }
void TXbook::TagCacheOutRect() { ScanAttributes({"x", "y", "rx", "ry", "rxx", "ryy"}, true); }
void TXbook::TagTurn() { ScanAttributes({}, true); }
void TXbook::TagTurnAlpha() { ScanAttributes({"frame"}, true); }
void TXbook::TagTurnImage() { ScanAttributes({"frame", "src"}, true); }
void TXbook::TagInformationImage() { ScanAttributes({"count", "src"}, true); }

// ---- Sound ----
void TXbook::TagOggStopLoadPlay() { ScanAttributes({"stop", "src", "play"}, true); }
void TXbook::TagOggPlay() { ScanAttributes({"play"}, true); }
void TXbook::TagOggPause() { ScanAttributes({"stop"}, true); }
void TXbook::TagOggStop() { ScanAttributes({}, true); }
void TXbook::TagEffectLoad() { ScanAttributes({"ch", "src"}, true); }
void TXbook::TagEffectPlay() { ScanAttributes({"ch"}, true); }

// ---- Map selection ----
void TXbook::TagMakeMapImage() { ScanAttributes({"value", "src"}, true); }

// ---- Effect and selection steps ----
void TXbook::FlipPage() {}
void TXbook::CrossfadeStep() {}
void TXbook::RuleWipeStep() {}
void TXbook::WindowOpenDone() {}
void TXbook::WindowOpenStep() {}
void TXbook::WindowCloseDone() {}
void TXbook::WindowCloseStep() {}
void TXbook::HideWindowStep() {}
void TXbook::HideWindowDone() {}
void TXbook::RestoreWindowStep() {}
void TXbook::RestoreWindowDone() {}
void TXbook::SelectOpenDone() {}
void TXbook::SelectOpenWipe() {}
void TXbook::SelectCloseDone() {}
void TXbook::SelectFadeStep() {}
void TXbook::SelectCloseWipe() {}
void TXbook::SelectCloseBegin() {}
void TXbook::MapSelectDone() {}
void TXbook::MapFadeStep() {}
void TXbook::MapBlinkStep() {}
void TXbook::MapBlinkBegin() {}

bool LoadImage(const std::string& name, TBitmap& image, TBitmap* mask) {
  if (mask) return LoadPngAlphaFile(name, image, *mask);
  return LoadPngFile(name, image);
}
