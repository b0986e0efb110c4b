// PNG writing of pictures.
#pragma once
#include <string>

#include "graphics/pemlib2002.h"

// PNG bytes of a picture: an 8-bit bitmap as a palette image with its 256
// palette entries, a 24-bit one as RGB. False for an empty picture.
bool EncodePng(const TBitmap& bmp, std::string& out);

// Writes the picture as a PNG file (Shift-JIS path) through a temporary
// file, so a failure keeps the old file. False on any failure.
bool SavePngFile(const std::string& name, const TBitmap& bmp);
