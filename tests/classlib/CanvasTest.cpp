// Canvas primitives drawn into a 24-bit DIB section through a canvas attached to a
// foreign device context, probed pixel by pixel.
#include "classlib/Canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/Surface.h"
#include "classlib/Bitmap.h"
#include "classlib/Exceptions.h"

namespace {

using testsupport::DibSurface;
// Draws through a TCanvas onto small in-memory surfaces and compares the resulting pixels with
// exact colours or counts. Most tests create a DibSurface, white unless given a colour, set the
// pen, brush or font of its canvas, draw, and probe with Pixel or Count. Rectangles are half-open:
// the right column and bottom row lie outside, which the expected counts rely on. Other tests
// cover the canvas itself: its change events, its hold on a device context and its lock.
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);

// The gap at the end lets joined lines paint each shared point once, which matters for pens that
// combine with the surface.
TEST(Canvas, LineToLeavesOutTheEndPointAndMovesThePen) {
  DibSurface s(16, 8);
  TCanvas* c = s.Canvas();
  c->GetPen()->SetColor(clRed);
  c->MoveTo(2, 5);
  c->LineTo(10, 5);
  for (int x = 2; x < 10; ++x) EXPECT_EQ(s.Pixel(x, 5), RGB(255, 0, 0)) << "x=" << x;
  EXPECT_EQ(s.Pixel(1, 5), White);
  EXPECT_EQ(s.Pixel(10, 5), White);
  EXPECT_EQ(c->GetPenPos(), Point(10, 5));
  // A vertical line likewise stops one short.
  c->LineTo(10, 1);
  // The first line left this corner out; the second starts on it and paints it.
  EXPECT_EQ(s.Pixel(10, 5), RGB(255, 0, 0));
  EXPECT_EQ(s.Pixel(10, 2), RGB(255, 0, 0));
  EXPECT_EQ(s.Pixel(10, 1), White);
}

TEST(Canvas, RectangleAndFillRectCoverExactlyTheirEdges) {
  DibSurface s(12, 10);
  TCanvas* c = s.Canvas();
  c->GetPen()->SetColor(clBlack);
  c->GetBrush()->SetColor(clBlue);
  c->Rectangle(2, 2, 8, 6);
  // The outline runs on the first and last column and row inside the bounds.
  for (int x = 2; x < 8; ++x) {
    EXPECT_EQ(s.Pixel(x, 2), Black) << x;
    EXPECT_EQ(s.Pixel(x, 5), Black) << x;
  }
  for (int y = 2; y < 6; ++y) {
    EXPECT_EQ(s.Pixel(2, y), Black) << y;
    EXPECT_EQ(s.Pixel(7, y), Black) << y;
  }
  // Inside the outline lie columns 3 to 6 and rows 3 to 4, 4 * 2 = 8 pixels.
  EXPECT_EQ(s.Count(RGB(0, 0, 255), 3, 3, 7, 5), 8);
  EXPECT_EQ(s.Pixel(8, 2), White);
  EXPECT_EQ(s.Pixel(2, 6), White);

  s.Fill(White);
  c->GetBrush()->SetColor(clLime);
  c->FillRect(Rect(1, 1, 4, 3));
  // Equal counts for the whole surface and for the rectangle show that nothing was painted outside
  // it.
  EXPECT_EQ(s.Count(RGB(0, 255, 0), 0, 0, 12, 10), 6);
  EXPECT_EQ(s.Count(RGB(0, 255, 0), 1, 1, 4, 3), 6);

  // FrameRect is the brush's one-pixel outline.
  s.Fill(White);
  c->GetBrush()->SetColor(clRed);
  c->FrameRect(Rect(1, 1, 5, 4));
  // The rectangle is 4 x 3, so 12 pixels less the 2 inside it.
  EXPECT_EQ(s.Count(RGB(255, 0, 0), 0, 0, 12, 10), 10);
  EXPECT_EQ(s.Pixel(2, 2), White);
}

TEST(Canvas, ClearBrushAndClearPenLeaveTheSurface) {
  DibSurface s(12, 10, RGB(10, 20, 30));
  TCanvas* c = s.Canvas();
  c->GetBrush()->SetStyle(bsClear);
  c->Rectangle(1, 1, 9, 9);
  // The clear brush affects only the inside; the default black pen still draws the outline.
  EXPECT_EQ(s.Pixel(1, 1), Black);
  EXPECT_EQ(s.Pixel(4, 4), RGB(10, 20, 30));
  c->GetPen()->SetStyle(psClear);
  c->GetBrush()->SetColor(clRed);  // a colour makes the brush solid again
  EXPECT_EQ(c->GetBrush()->GetStyle(), bsSolid);
  c->Rectangle(0, 0, 12, 10);
  // A visible pen would own this corner, so brush colour here shows that no outline was drawn.
  EXPECT_EQ(s.Pixel(0, 0), RGB(255, 0, 0));
}

TEST(Canvas, DrawingIsClippedToTheContextsClipRegion) {
  DibSurface s(20, 20);
  TCanvas* c = s.Canvas();
  // The clip region belongs to the context, so it is set through the handle and the canvas has to
  // honour it.
  IntersectClipRect(c->GetHandle(), 5, 6, 10, 12);
  EXPECT_EQ(c->GetClipRect(), Rect(5, 6, 10, 12));
  c->GetBrush()->SetColor(clRed);
  c->FillRect(Rect(0, 0, 20, 20));
  EXPECT_EQ(s.Count(RGB(255, 0, 0), 0, 0, 20, 20), 5 * 6);
  // Selecting a null region removes the clipping from the surface's context again.
  SelectClipRgn(c->GetHandle(), nullptr);
}

TEST(Canvas, TextRectKeepsTheTextInsideItsRectangle) {
  DibSurface s(60, 30);
  TCanvas* c = s.Canvas();
  c->GetFont()->SetHeight(-24);
  c->GetFont()->SetColor(clBlack);
  c->GetBrush()->SetStyle(bsClear);
  const TRect r = Rect(10, 5, 25, 20);
  // The text starts left of and above the rectangle and is larger than it, so it would spill over
  // without clipping.
  c->TextRect(r, 8, 0, "WWWW");
  int inside = 0, outside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      // Anything not white counts as ink, including the blended edges of smoothed glyphs.
      if (s.Pixel(x, y) != White) ++(in ? inside : outside);
    }
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
  // A solid brush fills the rectangle behind the text.
  s.Fill(White);
  c->GetBrush()->SetColor(clYellow);
  c->TextRect(r, r.left, r.top, "");
  EXPECT_EQ(s.Count(RGB(255, 255, 0), 0, 0, 60, 30), 15 * 15);
}

TEST(Canvas, TextRectWithDrawTextFlagsAlignsAndMeasures) {
  DibSurface s(80, 20);
  TCanvas* c = s.Canvas();
  c->GetBrush()->SetStyle(bsClear);
  TRect need = Rect(0, 0, 80, 0);
  std::string text = "Ab";
  // With DT_CALCRECT the call only writes the needed size back into the rectangle, which must
  // therefore be a variable, and paints nothing.
  c->TextRect(need, text, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(need.right, c->TextWidth("Ab"));
  EXPECT_EQ(s.Count(White, 0, 0, 80, 20), 80 * 20);
  c->TextRect(Rect(0, 0, 80, 20), text, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
  // Right-aligned text of the measured width must leave all columns to its left white.
  EXPECT_EQ(s.Count(White, 0, 0, 80 - need.right, 20), (80 - need.right) * 20);
  EXPECT_LT(s.Count(White, 80 - need.right, 0, 80, 20), need.right * 20);
}

TEST(Canvas, TextOutPaintsOnTheBrushAndMeasures) {
  DibSurface s(80, 30);
  TCanvas* c = s.Canvas();
  c->GetFont()->SetColor(clRed);
  c->GetBrush()->SetColor(clAqua);
  const TSize size = c->TextExtent("Hello");
  EXPECT_GT(size.cx, 10);
  EXPECT_GT(size.cy, 5);
  EXPECT_EQ(c->TextWidth("Hello"), size.cx);
  EXPECT_EQ(c->TextHeight("Hello"), size.cy);
  c->TextOut(2, 3, "Hello");
  // The pen moves right by the text's width but keeps its height, so another text could follow on
  // the same line.
  EXPECT_EQ(c->GetPenPos(), Point(2 + size.cx, 3));
  EXPECT_GT(s.Count(RGB(255, 0, 0), 2, 3, 2 + size.cx, 3 + size.cy), 5);
  EXPECT_GT(s.Count(RGB(0, 255, 255), 2, 3, 2 + size.cx, 3 + size.cy), 5);
  // The brush fills the whole text cell behind the glyphs, so no white survives in it, while the
  // first column past it is untouched.
  EXPECT_EQ(s.Count(White, 2, 3, 2 + size.cx, 3 + size.cy), 0);
  EXPECT_EQ(s.Pixel(2 + size.cx, 3), White);
}

TEST(Canvas, XorPenDrawnTwiceRestoresTheSurface) {
  DibSurface s(16, 16);
  TCanvas* c = s.Canvas();
  // A background with several colours.
  for (int x = 0; x < 16; ++x) {
    c->GetPen()->SetColor(TColor(RGB(x * 16, 255 - x * 16, 77)));
    c->MoveTo(x, 0);
    c->LineTo(x, 16);
  }
  // Stored row by row, so pixel (x, y) is at y * 16 + x; (3, 8) is entry 131.
  std::vector<COLORREF> before;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) before.push_back(s.Pixel(x, y));
  c->GetPen()->SetColor(TColor(RGB(0x5A, 0xA5, 0xFF)));
  c->GetPen()->SetMode(pmXor);
  c->MoveTo(0, 8);
  c->LineTo(16, 8);
  // XOR works on each bit alone, so combining whole colour values equals combining the channels.
  EXPECT_EQ(s.Pixel(3, 8), before[8 * 16 + 3] ^ RGB(0x5A, 0xA5, 0xFF));
  // The first line left the pen at (16, 8), so it has to go back to the start. The same XOR twice
  // cancels out.
  c->MoveTo(0, 8);
  c->LineTo(16, 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(s.Pixel(x, y), before[size_t(y) * 16 + x]) << x << "," << y;
}

TEST(Canvas, DottedAndDashedPensLeaveGaps) {
  for (TPenStyle style : {psDot, psDash, psDashDot}) {
    DibSurface s(64, 4);
    TCanvas* c = s.Canvas();
    c->GetPen()->SetStyle(style);
    c->MoveTo(0, 1);
    c->LineTo(64, 1);
    // Counts the single row y = 1. The limits are loose, demanding only that a good part of the 64
    // pixels is drawn and some are not.
    const int drawn = s.Count(Black, 0, 1, 64, 2);
    EXPECT_GT(drawn, 8) << style;
    EXPECT_LT(drawn, 60) << style;
  }
}

TEST(Canvas, PatternBrushRepeatsTheBitmap) {
  TOwned<TBitmap> pattern(NewObject<TBitmap>());
  pattern->SetPixelFormat(pf24bit);
  pattern->SetSize(8, 8);
  // The pattern has even sides, so tiles side by side continue the same checkerboard, and the
  // parity of x + y predicts every pixel of the 24 x 16 area.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) pattern->GetCanvas()->SetPixels(x, y, (x + y) % 2 ? clRed : clBlue);
  DibSurface s(24, 16);
  TCanvas* c = s.Canvas();
  c->GetBrush()->SetBitmap(pattern.get());
  c->FillRect(Rect(0, 0, 24, 16));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(s.Pixel(x, y), (x + y) % 2 ? RGB(255, 0, 0) : RGB(0, 0, 255)) << x << "," << y;
  // The brush lets go of the pattern while the bitmap still exists.
  c->GetBrush()->SetBitmap(nullptr);
}

TEST(Canvas, HatchBrushLeavesItsGapsUntouched) {
  DibSurface s(16, 16, RGB(1, 2, 3));
  TCanvas* c = s.Canvas();
  c->GetBrush()->SetColor(clRed);
  // The style is set after the colour, because setting a colour can turn a brush solid.
  c->GetBrush()->SetStyle(bsHorizontal);
  c->FillRect(Rect(0, 0, 16, 16));
  const int red = s.Count(RGB(255, 0, 0), 0, 0, 16, 16);
  EXPECT_GT(red, 0);
  // Every one of the 256 pixels is either red or the original colour, so the gaps are not filled
  // with a background colour.
  EXPECT_EQ(red + s.Count(RGB(1, 2, 3), 0, 0, 16, 16), 256);
  EXPECT_EQ(red % 16, 0);  // whole rows
}

TEST(Canvas, PixelsAreWrittenAsBlueGreenRedBytes) {
  DibSurface s(8, 8);
  TCanvas* c = s.Canvas();
  c->SetPixels(3, 4, TColor(RGB(0x11, 0x22, 0x33)));
  // Pixel 3 starts at byte 3 * 3 = 9 of its row.
  const uint8_t* p = s.Row(4) + 9;
  EXPECT_EQ(p[0], 0x33);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  EXPECT_EQ(c->GetPixels(3, 4), TColor(RGB(0x11, 0x22, 0x33)));
  // System colours are resolved.
  c->SetPixels(0, 0, clBtnShadow);
  // Compared with the live system setting, so the test holds under any colour scheme.
  EXPECT_EQ(s.Pixel(0, 0), GetSysColor(COLOR_BTNSHADOW));
}

TEST(Canvas, DrawingCallsFireChangingThenChange) {
  DibSurface s(20, 20);
  TCanvas* c = s.Canvas();
  std::vector<std::string> events;
  c->OnChanging = [&](TObject*) { events.push_back("changing"); };
  c->OnChange = [&](TObject*) { events.push_back("change"); };
  // Moving the pen, measuring text and reading a pixel do not alter the surface and must not fire
  // events.
  c->MoveTo(1, 1);
  c->TextWidth("x");
  c->GetPixels(0, 0);
  EXPECT_TRUE(events.empty());
  c->LineTo(5, 5);
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change"}));
  events.clear();
  c->FillRect(Rect(0, 0, 2, 2));
  c->TextOut(0, 0, "a");
  c->SetPixels(1, 1, clRed);
  c->Ellipse(0, 0, 5, 5);
  c->Polygon({Point(0, 0), Point(5, 0), Point(0, 5)});
  // Five drawing calls, each with one changing and one change event.
  EXPECT_EQ(events.size(), 10u);
}

TEST(Canvas, WithoutAContextDrawingRaises) {
  TOwned<TCanvas> c(NewObject<TCanvas>());
  EXPECT_FALSE(c->HandleAllocated());
  EXPECT_THROW(c->FillRect(Rect(0, 0, 1, 1)), EInvalidOperation);
  // A dropped context leaves the canvas without one again.
  DibSurface s(4, 4);
  c->SetHandle(s.DC());
  c->FillRect(Rect(0, 0, 1, 1));
  // The surface is declared after the canvas and is destroyed first, so the canvas is detached
  // before its context goes.
  c->SetHandle(nullptr);
  EXPECT_THROW(c->LineTo(1, 1), EInvalidOperation);
}

TEST(Canvas, DroppingTheContextGivesBackItsOwnTools) {
  DibSurface s(4, 4);
  HDC dc = CreateCompatibleDC(nullptr);
  // Remembers what the context held before the canvas selected tools into it.
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), brush = GetCurrentObject(dc, OBJ_BRUSH),
          font = GetCurrentObject(dc, OBJ_FONT);
  {
    TOwned<TCanvas> c(NewObject<TCanvas>());
    c->SetHandle(dc);
    // Text and a rectangle together make the canvas select its font, pen and brush.
    c->TextOut(0, 0, "x");
    c->Rectangle(0, 0, 2, 2);
    EXPECT_NE(GetCurrentObject(dc, OBJ_PEN), pen);
    // A changed tool is reselected, and the old one deleted after being let go of.
    c->GetPen()->SetColor(clRed);
    c->LineTo(1, 1);
    c->SetHandle(nullptr);
  }
  // The original objects must be back before the context is deleted, or it would still hold tools
  // of a canvas that no longer exists.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
  DeleteDC(dc);
}

// Runs on a second thread and reports through the bool whether it got the lock. Having got it, it
// must release it here, since a lock belongs to the thread that took it.
DWORD WINAPI TryLockElsewhere(void* p) {
  auto* args = static_cast<std::pair<TCanvas*, bool*>*>(p);
  *args->second = args->first->TryLock();
  if (*args->second) args->first->Unlock();
  return 0;
}

TEST(Canvas, LockIsReentrantAndTryLockFailsInAnotherThread) {
  TOwned<TCanvas> c(NewObject<TCanvas>());
  c->Lock();
  c->Lock();
  EXPECT_EQ(c->GetLockCount(), 2);
  // Starts as true so that a thread that never ran fails the test rather than passing it.
  bool other = true;
  std::pair<TCanvas*, bool*> args(c.get(), &other);
  HANDLE thread = CreateThread(nullptr, 0, TryLockElsewhere, &args, 0, nullptr);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  EXPECT_FALSE(other);
  // Two locks need two unlocks before the canvas is free again.
  c->Unlock();
  c->Unlock();
  EXPECT_TRUE(c->TryLock());
  c->Unlock();
}

TEST(Canvas, CopyRectUsesTheCopyMode) {
  DibSurface source(4, 4, RGB(0x0F, 0xF0, 0x33));
  DibSurface dest(8, 8, RGB(0xFF, 0x00, 0x11));
  dest.Canvas()->CopyRect(Rect(2, 2, 6, 6), source.Canvas(), Rect(0, 0, 4, 4));
  EXPECT_EQ(dest.Pixel(2, 2), RGB(0x0F, 0xF0, 0x33));
  EXPECT_EQ(dest.Pixel(6, 6), RGB(0xFF, 0x00, 0x11));
  dest.Canvas()->SetCopyMode(cmSrcInvert);
  dest.Canvas()->CopyRect(Rect(0, 0, 2, 2), source.Canvas(), Rect(0, 0, 2, 2));
  // Source XOR destination by channel: 0x0F ^ 0xFF = 0xF0, 0xF0 ^ 0x00 = 0xF0, 0x33 ^ 0x11 = 0x22.
  EXPECT_EQ(dest.Pixel(0, 0), RGB(0xF0, 0xF0, 0x22));
  // Stretching doubles every pixel.
  source.Canvas()->SetPixels(0, 0, clBlack);
  dest.Canvas()->SetCopyMode(cmSrcCopy);
  dest.Canvas()->CopyRect(Rect(0, 0, 8, 8), source.Canvas(), Rect(0, 0, 4, 4));
  // Both sides are scaled by 2, so the one black source pixel becomes a 2 x 2 block.
  EXPECT_EQ(dest.Count(Black, 0, 0, 8, 8), 4);
}

TEST(Canvas, BrushCopyReplacesTheKeyColourByTheBrush) {
  TOwned<TBitmap> glyph(NewObject<TBitmap>());
  glyph->SetPixelFormat(pf24bit);
  glyph->SetSize(4, 4);
  glyph->GetCanvas()->GetBrush()->SetColor(clOlive);
  glyph->GetCanvas()->FillRect(Rect(0, 0, 4, 4));
  glyph->GetCanvas()->SetPixels(1, 1, clRed);
  DibSurface s(8, 8, RGB(9, 9, 9));
  TCanvas* c = s.Canvas();
  c->GetBrush()->SetColor(clYellow);
  // The glyph lands at (2, 2), so its red pixel (1, 1) appears at (3, 3). The other 15 of its 16
  // pixels have the key colour and take the brush colour.
  c->BrushCopy(Rect(2, 2, 6, 6), glyph.get(), Rect(0, 0, 4, 4), clOlive);
  EXPECT_EQ(s.Pixel(3, 3), RGB(255, 0, 0));
  EXPECT_EQ(s.Count(RGB(255, 255, 0), 2, 2, 6, 6), 15);
  EXPECT_EQ(s.Pixel(1, 1), RGB(9, 9, 9));
  // With a clear brush the destination shows through.
  s.Fill(RGB(9, 9, 9));
  c->GetBrush()->SetStyle(bsClear);
  c->BrushCopy(Rect(2, 2, 6, 6), glyph.get(), Rect(0, 0, 4, 4), clOlive);
  EXPECT_EQ(s.Pixel(3, 3), RGB(255, 0, 0));
  EXPECT_EQ(s.Count(RGB(9, 9, 9), 2, 2, 6, 6), 15);
}

TEST(Canvas, NullGraphicsDrawNothing) {
  DibSurface s(4, 4);
  int changes = 0;
  s.Canvas()->OnChange = [&](TObject*) { ++changes; };
  s.Canvas()->Draw(0, 0, nullptr);
  s.Canvas()->StretchDraw(Rect(0, 0, 4, 4), nullptr);
  TOwned<TBitmap> empty(NewObject<TBitmap>());
  s.Canvas()->Draw(0, 0, empty.get());
  // The calls must return before firing an event, both for a null graphic and for a bitmap without
  // a size.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(s.Count(White, 0, 0, 4, 4), 16);
}

TEST(Canvas, FloodFillStopsAtTheBorderColour) {
  DibSurface s(10, 10);
  TCanvas* c = s.Canvas();
  c->GetBrush()->SetStyle(bsClear);
  c->Rectangle(2, 2, 8, 8);
  // Setting the colour also ends the clear style; otherwise the fill would have nothing to paint
  // with.
  c->GetBrush()->SetColor(clGreen);
  c->FloodFill(4, 4, clBlack, fsBorder);
  // The black outline runs along 2 and 7, leaving 4 x 4 pixels inside.
  EXPECT_EQ(s.Count(RGB(0, 128, 0), 0, 0, 10, 10), 16);
  EXPECT_EQ(s.Pixel(0, 0), White);
}

TEST(Frame3D, DrawsBandsInTheSystemColoursAndReturnsTheInnerRect) {
  DibSurface s(12, 10);
  TCanvas* c = s.Canvas();
  TRect r = Rect(1, 1, 11, 9);
  Frame3D(c, r, clBtnHighlight, clBtnShadow, 2);
  // The rectangle passed in is changed: two bands of one pixel take 2 off each side.
  EXPECT_EQ(r, Rect(3, 3, 9, 7));
  const COLORREF top = GetSysColor(COLOR_BTNHIGHLIGHT), bottom = GetSysColor(COLOR_BTNSHADOW);
  for (int band = 0; band < 2; ++band) {
    // Here rr and b are the last column and row of the band, inclusive, unlike the rectangle's own
    // edges.
    const int l = 1 + band, t = 1 + band, rr = 10 - band, b = 8 - band;
    // The left and top lines stop one short, because the top right and bottom left corners belong
    // to the bottom colour.
    for (int y = t; y < b; ++y) EXPECT_EQ(s.Pixel(l, y), top) << "left " << band << " y=" << y;
    for (int x = l; x < rr; ++x) EXPECT_EQ(s.Pixel(x, t), top) << "top " << band << " x=" << x;
    for (int y = t; y <= b; ++y) EXPECT_EQ(s.Pixel(rr, y), bottom) << "right " << band << " y=" << y;
    for (int x = l; x <= rr; ++x) EXPECT_EQ(s.Pixel(x, b), bottom) << "bottom " << band << " x=" << x;
  }
  EXPECT_EQ(s.Count(White, 3, 3, 9, 7), 24);
  EXPECT_EQ(s.Count(White, 0, 0, 12, 1), 12);
}

TEST(DrawButtonFace, RaisedAndSunkenFacesUseTheButtonColours) {
  DibSurface s(20, 12);
  TCanvas* c = s.Canvas();
  TRect inner = DrawButtonFace(c, Rect(0, 0, 20, 12), 1, false, false);
  // The raised face has two edge lines on each side, so 20 x 12 leaves 16 x 8 for the contents.
  EXPECT_EQ(inner, Rect(2, 2, 18, 10));
  EXPECT_EQ(s.Pixel(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(s.Pixel(19, 11), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(s.Pixel(18, 10), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(s.Count(GetSysColor(COLOR_BTNFACE), 2, 2, 18, 10), 16 * 8);
  inner = DrawButtonFace(c, Rect(0, 0, 20, 12), 1, true, true);
  // With both flags set the inner rectangle loses one more pixel on each side, and the dark
  // colours move to the top left.
  EXPECT_EQ(inner, Rect(3, 3, 17, 9));
  EXPECT_EQ(s.Pixel(0, 0), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(s.Pixel(1, 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(s.Pixel(18, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
}

}  // namespace
