// Resampling and colour reduction of pictures (the save thumbnails).
#pragma once
#include "graphics/pemlib2002.h"

// Area-averaging resample of a 24-bit picture to width x height: every
// target pixel is the mean of the source area it covers, partial pixels
// weighted by their share. An empty source or size gives an empty bitmap.
TBitmap ResampleArea(const TBitmap& src, int width, int height);

// Median-cut reduction of a 24-bit picture to at most `colours` (1..256)
// colours: an 8-bit bitmap with its palette. Other formats come back as
// they are.
TBitmap ReduceMedianCut(const TBitmap& src, int colours = 256);
