// Bitmaps to paint on and probe, for the drawing tests.
#pragma once

#include <windows.h>

#include "classlib/Bitmap.h"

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

// A 24-bit top-down DIB section selected into its own memory DC, for drawing with plain
// GDI calls and probing the result.
class TSurface {
 public:
  TSurface(int width, int height) : FWidth(width), FHeight(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    FDC = CreateCompatibleDC(nullptr);
    FBitmap = CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    FOld = SelectObject(FDC, FBitmap);
  }
  ~TSurface() {
    SelectObject(FDC, FOld);
    DeleteObject(FBitmap);
    DeleteDC(FDC);
  }
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;
  HDC dc() const { return FDC; }
  void Fill(COLORREF c) {
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x) SetPixel(FDC, x, y, c);
  }
  COLORREF At(int x, int y) const { return GetPixel(FDC, x, y); }

 private:
  int FWidth, FHeight;
  HDC FDC;
  HBITMAP FBitmap;
  HGDIOBJ FOld;
};

}  // namespace testsupport
