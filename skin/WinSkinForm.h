// The skin of a top-level window and the drawing layer every skin paints with.
//
// Drawing: skin images hold FrameCount equal frames side by side (or stacked), frame n
// 1-based; fuchsia (0xFF00FF) is the transparent key. Routines return without drawing
// for an inverted target rectangle.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/Bitmap.h"
#include "classlib/Types.h"

class TCanvas;
class TControl;

constexpr TColor SkinKeyColour = 0xFF00FF;

// Cap widths, not coordinates: the left cap's width, the top cap's height and so on.
struct TSkinMargins {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The shared scratch surface (COLORONCOLOR stretching). Whoever draws on it sets its
// size first and keeps nothing in it between calls; nullptr before InitSkin.
TBitmap* SkinWorkBitmap();

// A region (the caller's) of every pixel outside the key range, each moved by (X, Y).
// A channel is in range from its key value up to key + tolerance (capped at 255). The
// bitmap becomes 32 bits per pixel.
HRGN CreateRegionFromBitmap(TBitmap* Bitmap, int X, int Y, TColor Key, int RedTolerance, int GreenTolerance,
                            int BlueTolerance);

// The nine-slice picture of frame Frame, at the target's size (the caller's). Caps that
// do not fit the target go; the centre is tiled or stretched; the right and bottom sides
// come after the centre and cover a tile's overhang.
TOwned<TBitmap> BuildSkinElement(const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                                 int FrameCount, bool Tile, bool Vertical);
// BuildSkinElement's picture drawn at Target, the key colour left out when Transparent.
void DrawSkinElement(HDC DC, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                     int FrameCount, bool Transparent, bool Tile, bool Vertical);
// Left cap, repeated middle and right cap of the frame, the height stretched; a frame
// whose caps leave no middle gives the caps only.
void DrawSkinStrip(TCanvas* Canvas, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                   int FrameCount, bool Transparent, bool Vertical);
// Left cap, stretched middle and right cap; a frame wider than the target is stretched
// whole. Only the left and right margins count.
void StretchSkinStrip(HDC DC, const TRect& Target, TBitmap* Image, const TSkinMargins& Margins, int Frame,
                      int FrameCount, bool Vertical);
// One frame of a horizontal strip, stretched to the target.
void DrawSkinFrame(HDC DC, const TRect& Target, TBitmap* Image, int Frame, int FrameCount, bool Transparent);
// One frame of a horizontal strip at its own size, centred in the target (clipped by
// the DC when larger).
void DrawSkinFrameCentred(HDC DC, const TRect& Target, TBitmap* Image, int Frame, int FrameCount,
                          bool Transparent);
// The bitmap from its top left corner into Target at Target's size, unscaled; pixels of
// Key leave the destination as it was.
void DrawTransparent(HDC DC, const TRect& Target, TBitmap* Bitmap, TColor Key);
// Source of the bitmap repeated over Dest from its top left; the last column and row
// may overhang. Nothing for an empty source.
void TileBitmapRect(TCanvas* Canvas, const TRect& Dest, TBitmap* Bitmap, const TRect& Source);
// The control's parent painted into DC (erase, then paint) so that the control's
// client area lands at the DC's origin.
void PaintParentBackground(TControl* Control, HDC DC);

std::wstring WindowTextOf(HWND Window);
std::string WindowTextAnsiOf(HWND Window);
std::string WindowClassOf(HWND Window);

// Makes the shared scratch surface; InitSkin calls it.
void RegisterWinSkinForm();
