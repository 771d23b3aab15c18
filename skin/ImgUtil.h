// Bitmap and colour routines of the skins: grey, recolour, mirror, flip and rotate a
// bitmap, blend colours, and cached colour gradients with a strip-by-strip fill.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "classlib/Colors.h"

class TBitmap;

// Makes the bitmap 24-bit grey: each pixel's channels become their mean.
void GrayBitmap(TBitmap* Bitmap);
// Makes the bitmap 24-bit and paints its fuchsia (255, 0, 255) pixels in Color.
void ReplaceFuchsia(TBitmap* Bitmap, TColor Color);
// Left-right and top-bottom mirror images; the bitmap becomes 24-bit.
void MirrorBitmap(TBitmap* Bitmap);
void FlipBitmap(TBitmap* Bitmap);
// A quarter turn counter-clockwise (left) or clockwise (right); the bitmap becomes
// 24-bit with width and height swapped.
void RotateBitmapLeft(TBitmap* Bitmap);
void RotateBitmapRight(TBitmap* Bitmap);

// Weight is a percentage of Color1 below 100 and per mille from 100 on; system colours
// are resolved. Each channel is rounded half up.
TColor BlendColor(TColor Color1, TColor Color2, int Weight);
// Count colours from Color1 towards Color2, from a cache of the last 16 gradients. The
// reference holds until 16 other gradients have been asked for.
const std::vector<TColor>& GetGradient(int Count, TColor Color1, TColor Color2);
// Fills Rect with one-pixel rows (Vertical) or columns of the gradient, only those
// inside the clip box of DC.
void GradientFillRect(HDC DC, const RECT& Rect, TColor Color1, bool Vertical, TColor Color2);
// 0..255; 200 for colours with no channel above 159.
int ColorSaturation(TColor Color);
