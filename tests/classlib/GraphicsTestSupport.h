// A 24-bit DIB section with a memory context, for tests that draw through a canvas
// attached to a foreign device context and probe the bytes GDI wrote.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "classlib/Canvas.h"
#include "classlib/Colors.h"

namespace gfxtest {

class DibSurface {
 public:
  DibSurface(int width, int height, COLORREF fill = RGB(255, 255, 255)) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row y at bits + y * stride
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint8_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
    Fill(fill);
    canvas_ = NewObject<TCanvas>();
    canvas_->SetHandle(dc_);
  }
  ~DibSurface() {
    canvas_->Free();
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;

  TCanvas* Canvas() { return canvas_; }
  HDC DC() { return dc_; }
  int Stride() const { return ((width_ * 24 + 31) / 32) * 4; }
  const uint8_t* Row(int y) {
    GdiFlush();
    return bits_ + size_t(y) * Stride();
  }
  COLORREF Pixel(int x, int y) {
    const uint8_t* p = Row(y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
  }
  void Fill(COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    RECT r{0, 0, width_, height_};
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }
  // How many pixels of the rectangle have the colour.
  int Count(COLORREF color, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Pixel(x, y) == color;
    return n;
  }

 private:
  int width_, height_;
  HBITMAP bitmap_ = nullptr;
  uint8_t* bits_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  TCanvas* canvas_ = nullptr;
};

inline std::string Hex(COLORREF c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%06lX", static_cast<unsigned long>(c));
  return buffer;
}

}  // namespace gfxtest
