// Tag handlers and effect steps whose behaviour lives with the text,
// window, image, sound and selection units. Until those are in place each
// tag handler only reads its attributes up to the tag's '>' and returns.
#include "engine/u_xbook.h"

