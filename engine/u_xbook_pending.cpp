// Tag handlers and effect steps whose behaviour lives with the text,
// window, image, sound and selection units. Until those are in place each
// tag handler only reads its attributes up to the tag's '>' and returns.
#include "engine/u_xbook.h"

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
