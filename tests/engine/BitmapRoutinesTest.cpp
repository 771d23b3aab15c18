// The bitmap routines on real 24-bit GDI surfaces, probed pixel by pixel.
#include <gtest/gtest.h>

#include <windows.h>

#include "engine/ZelUtils.h"
#include "../support/Surface.h"

namespace {

using testsupport::DibSurface;

// Each test paints a small surface, runs one routine on its device context and compares single
// pixels with the colour worked out by hand. The surfaces are 24-bit, so a colour written is read
// back exactly and can be tested for equality. Destinations are filled with kOther beforehand, a
// colour the routines never have to produce, so a pixel that still shows it was left alone. The
// last part builds TBitmap objects instead and sends them through the overloads that take bitmaps,
// checking that clamping, ownership and system colours work on top of the same drawing.
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kSilver = RGB(192, 192, 192),
                   kOther = RGB(10, 100, 200), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0),
                   kBlue = RGB(0, 0, 255);

TEST(BitmapRoutines, RecolorMapsWhiteBlackAndSilver) {
  // Without the third colour silver joins black: pixel 2 turns green instead of blue, while the
  // other three results stay the same.
  for (bool useThird : {true, false}) {
    DibSurface s(4, 1);
    SetPixel(s.DC(), 0, 0, kWhite);
    SetPixel(s.DC(), 1, 0, kBlack);
    SetPixel(s.DC(), 2, 0, kSilver);
    SetPixel(s.DC(), 3, 0, kOther);
    RecolorBitmap(s.DC(), 4, 1, useThird, kRed, kGreen, kBlue);
    EXPECT_EQ(s.Pixel(0, 0), kRed) << useThird;
    EXPECT_EQ(s.Pixel(1, 0), kGreen) << useThird;
    EXPECT_EQ(s.Pixel(2, 0), useThird ? kBlue : kGreen) << useThird;
    EXPECT_EQ(s.Pixel(3, 0), kBlack) << useThird << ": other colours turn black";
  }
}

TEST(BitmapRoutines, MaskSetsThePixelsOfTheColour) {
  DibSurface s(3, 1);
  s.Fill(kOther);
  SetPixel(s.DC(), 1, 0, kSilver);
  // The caller owns the returned mask. It has no device context of its own, so it is selected into
  // a memory one to read its pixels.
  HBITMAP mask = CreateMaskBitmap(s.DC(), 3, 1, kSilver);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(dc, 1, 0), kWhite);
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(mask);
}

TEST(BitmapRoutines, TransparentRectLeavesTheKeyColourOut) {
  DibSurface source(4, 4), dest(8, 8);
  source.Fill(kGreen);
  SetPixel(source.DC(), 1, 1, kRed);
  SetPixel(source.DC(), 2, 2, kBlue);
  dest.Fill(kOther);
  const RECT part{1, 1, 3, 3};  // red, green / green, blue
  // The right and bottom edges of part are exclusive, so a 2 by 2 piece is drawn with its corner
  // at (5, 2). Source (1, 1) lands on (5, 2) and source (2, 2) on (6, 3); the two green pixels
  // between them are skipped.
  DrawTransparentRect(dest.DC(), source.DC(), 5, kGreen, part, 2);
  EXPECT_EQ(dest.Pixel(5, 2), kRed);
  EXPECT_EQ(dest.Pixel(6, 2), kOther) << "transparent";
  EXPECT_EQ(dest.Pixel(5, 3), kOther) << "transparent";
  EXPECT_EQ(dest.Pixel(6, 3), kBlue);
  EXPECT_EQ(dest.Pixel(4, 2), kOther) << "outside";
  EXPECT_EQ(dest.Pixel(7, 4), kOther) << "outside";
}

TEST(BitmapRoutines, TransparentRectDrawsInTheDestinationsMapMode) {
  DibSurface source(4, 4), dest(12, 12);
  source.Fill(kGreen);
  SetPixel(source.DC(), 1, 1, kRed);
  SetPixel(source.DC(), 2, 2, kBlue);
  dest.Fill(kOther);
  // One logical unit of the destination is two pixels: the point is logical, the
  // picture keeps its pixels.
  SetMapMode(dest.DC(), MM_ANISOTROPIC);
  // The extents have an effect in MM_ANISOTROPIC but not in MM_TEXT, so the mode has to be set
  // before them.
  SetWindowExtEx(dest.DC(), 1, 1, nullptr);
  SetViewportExtEx(dest.DC(), 2, 2, nullptr);
  // The logical point (2, 1) is device pixel (4, 2), so red is expected there and blue at (5, 3).
  // Had the picture been scaled too, each colour would cover four pixels.
  DrawTransparentRect(dest.DC(), source.DC(), 2, kGreen, RECT{1, 1, 3, 3}, 1);
  // Back to one unit per pixel, so that the loop below addresses device pixels.
  SetMapMode(dest.DC(), MM_TEXT);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      COLORREF expected = kOther;
      if (x == 4 && y == 2) expected = kRed;
      if (x == 5 && y == 3) expected = kBlue;
      EXPECT_EQ(dest.Pixel(x, y), expected) << x << "," << y;
    }
}

TEST(BitmapRoutines, TileRepeatsFromTheTopLeftAndClips) {
  DibSurface tile(3, 2), dest(10, 6);
  tile.Fill(kRed);
  SetPixel(tile.DC(), 0, 0, kBlue);
  dest.Fill(kOther);
  // The area is 7 by 3 pixels and the tile 3 by 2, so the third column of tiles is cut to one
  // pixel and the second row to one line.
  TileBlt(dest.DC(), tile.DC(), 3, 2, RECT{1, 1, 8, 4}, SRCCOPY);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      COLORREF expected = kOther;
      if (x >= 1 && x < 8 && y >= 1 && y < 4) expected = ((x - 1) % 3 == 0 && (y - 1) % 2 == 0) ? kBlue : kRed;
      EXPECT_EQ(dest.Pixel(x, y), expected) << x << "," << y;
    }
}

TEST(BitmapRoutines, RotatedTextDrawsSomewhereNearItsAnchor) {
  for (int direction : {0, 1, 2}) {
    DibSurface s(120, 120);
    s.Fill(kWhite);
    SetTextColor(s.DC(), kBlack);
    SetBkMode(s.DC(), TRANSPARENT);
    // Glyph shapes depend on the font, so just the side of the anchor (60, 40) is checked, with
    // two pixels of slack: direction 0 runs to the right, 1 to the left, 2 vertically from the
    // anchor down.
    DrawRotatedText(s.DC(), 60, 40, direction, 12, "Arial", "Wave");
    // The box starts inside out, so the first pixel that is not white sets all four sides, and
    // right stays -1 if nothing was drawn.
    int left = 120, right = -1, top = 120, bottom = -1;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x)
        if (s.Pixel(x, y) != kWhite) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << direction << ": nothing drawn";
    if (direction == 0) {
      EXPECT_GE(left, 58);
    }
    if (direction == 1) {
      EXPECT_LE(right, 62);
    }
    if (direction == 2) {
      EXPECT_GT(bottom - top, right - left) << "upright text is taller than wide";
      EXPECT_GE(top, 38);
      EXPECT_LE(left, 60);
      EXPECT_GE(right, 60);
    } else {
      EXPECT_LE(top, 40);
      EXPECT_GE(bottom, 40);
    }
  }
}

}  // namespace

// The class library's bitmaps go through the same routines.
#include "classlib/Bitmap.h"

namespace {

// The pixel format is set before the size and the fill, so the pixels are painted in 24 bits and
// come back unchanged. The caller owns the result.
TOwned<TBitmap> Bitmap24(int width, int height, TColor fill) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(width, height);
  b->GetCanvas()->GetBrush()->SetColor(fill);
  b->GetCanvas()->FillRect(Rect(0, 0, width, height));
  return b;
}

TEST(BitmapRoutines, ClassLibraryBitmaps) {
  TOwned<TBitmap> b = Bitmap24(4, 2, clWhite);
  TCanvas* c = b->GetCanvas();
  c->SetPixels(1, 0, clBlack);
  c->SetPixels(2, 0, clSilver);
  c->SetPixels(3, 0, TColor(kOther));
  c->SetPixels(0, 1, clBlue);  // bottom-left

  // The bottom-left pixel is the sole blue one, so this shows which corner supplies the
  // transparent colour.
  EXPECT_EQ(GetTransparentColor(b.get()), clBlue);
  // (-5, 99) is clamped to (0, 1), and (9, -1) below to (3, 0).
  EXPECT_EQ(GetBitmapPixel(b.get(), Point(-5, 99)), clBlue) << "clamped into the bitmap";
  EXPECT_EQ(GetBitmapPixel(b.get(), Point(9, -1)), TColor(kOther));
  int w = 0, h = 0;
  GetBitmapSize(b.get(), w, h);
  EXPECT_EQ(w * 10 + h, 42);

  // This overload returns a new bitmap, which the test has to free; TOwned does so.
  TOwned<TBitmap> mask(CreateMaskBitmap(b.get(), clSilver));
  EXPECT_TRUE(mask->GetMonochrome());
  EXPECT_EQ(mask->GetWidth() * 10 + mask->GetHeight(), 42);
  EXPECT_EQ(mask->GetCanvas()->GetPixels(2, 0), clWhite);
  EXPECT_EQ(mask->GetCanvas()->GetPixels(1, 0), clBlack);

  // clBtnFace is a system colour: resolved through the current scheme.
  RecolorBitmap(b.get(), true, clRed, clBtnFace, clLime);
  // White, black and silver took the three colours in the order of the arguments, and the
  // remaining colour turned black.
  EXPECT_EQ(c->GetPixels(0, 0), clRed);
  EXPECT_EQ(c->GetPixels(1, 0), TColor(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(c->GetPixels(2, 0), clLime);
  EXPECT_EQ(c->GetPixels(3, 0), clBlack);

  TOwned<TBitmap> glyph = Bitmap24(2, 2, clFuchsia);
  glyph->GetCanvas()->SetPixels(1, 0, clRed);
  TOwned<TBitmap> dest = Bitmap24(5, 5, TColor(kOther));
  DrawTransparentBitmap(dest->GetCanvas()->GetHandle(), glyph.get(), 2, 1, clFuchsia);
  // Pixel (1, 0) of the glyph, drawn at (2, 1), lands on (3, 1). The other two positions lie under
  // fuchsia glyph pixels and keep the background.
  EXPECT_EQ(dest->GetCanvas()->GetPixels(3, 1), clRed);
  EXPECT_EQ(dest->GetCanvas()->GetPixels(2, 1), TColor(kOther));
  EXPECT_EQ(dest->GetCanvas()->GetPixels(3, 2), TColor(kOther));
}

}  // namespace
