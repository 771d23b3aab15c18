// Bitmaps to paint on and probe, for the drawing tests.
#pragma once

#include <windows.h>

#include <cstdint>

#include "classlib/Bitmap.h"
#include "classlib/Canvas.h"
#include "classlib/GdiHandles.h"

namespace testsupport {

// The colour the system reports for a display element (COLOR_BTNFACE ...).
inline TColor SysColor(int index) { return TColor(GetSysColor(index)); }

// A 24-bit bitmap filled with marker, so that pixels nothing painted stand out.
inline TOwned<TBitmap> MarkedSurface(int width, int height, TColor marker) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(width, height);
  TCanvas* c = b->GetCanvas();
  c->GetBrush()->SetStyle(bsSolid);
  c->GetBrush()->SetColor(marker);
  c->FillRect(Rect(0, 0, width, height));
  return b;
}

// A 24-bit top-down DIB section in its own memory context, with a canvas attached, for
// tests that draw through GDI or a canvas and probe the bytes GDI wrote.
class DibSurface {
 public:
  DibSurface(int width, int height, COLORREF fill = RGB(255, 255, 255))
      : FWidth(width), FHeight(height), FDC(nullptr, CreateSection(width, height, FBits)) {
    Fill(fill);
    FCanvas->SetHandle(FDC.Get());
  }
  ~DibSurface() { FCanvas->SetHandle(nullptr); }
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;

  TCanvas* Canvas() { return FCanvas.get(); }
  HDC DC() const { return FDC.Get(); }
  int Stride() const { return ((FWidth * 24 + 31) / 32) * 4; }
  const uint8_t* Row(int y) const {
    GdiFlush();
    return FBits + size_t(y) * Stride();
  }
  COLORREF Pixel(int x, int y) const {
    const uint8_t* p = Row(y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
  }
  void Fill(COLORREF color) {
    const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(color)));
    const RECT r{0, 0, FWidth, FHeight};
    FillRect(FDC.Get(), &r, brush.Get());
  }
  // How many pixels of the rectangle have the colour.
  int Count(COLORREF color, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Pixel(x, y) == color;
    return n;
  }

 private:
  static TGdiObject<HBITMAP> CreateSection(int width, int height, uint8_t*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row y at bits + y * stride
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* memory = nullptr;
    TGdiObject<HBITMAP> section(CheckGdi(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0)));
    bits = static_cast<uint8_t*>(memory);
    return section;
  }

  int FWidth, FHeight;
  uint8_t* FBits = nullptr;
  TMemoryDC FDC;
  TOwned<TCanvas> FCanvas{NewObject<TCanvas>()};
};

}  // namespace testsupport
