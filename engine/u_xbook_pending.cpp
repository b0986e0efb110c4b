// Tag handlers and effect steps whose behaviour lives with the text,
// window, image, sound and selection units. Until those are in place each
// tag handler only reads its attributes up to the tag's '>' and returns.
#include "engine/u_xbook.h"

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
