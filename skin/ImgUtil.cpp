/*
 * Works on bitmaps as rows of 24-bit pixels and on colours as three 8-bit channels. The in-place
 * routines first force the bitmap to 24 bits, then edit its scan lines and finish with Changed so
 * that the bitmap's users learn of the edit. Rotation goes through a 32-bit copy because the
 * bitmap changes its shape. The gradient fill takes its colours from a small cache shared by all
 * callers.
 */
#include "ImgUtil.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "classlib/Arith.h"
#include "classlib/Bitmap.h"

namespace {

// A row holds three bytes per pixel in the order blue, green, red.
uint8_t* Row24(TBitmap* Bitmap, int Y) { return static_cast<uint8_t*>(Bitmap->GetScanLine(Y)); }

void Make24(TBitmap* Bitmap) {
  if (Bitmap->GetPixelFormat() != pf24bit) Bitmap->SetPixelFormat(pf24bit);
}

// The picture as 0x00RRGGBB pixels, row 0 at the top.
std::vector<uint32_t> Pixels32(TBitmap* Bitmap) {
  const int w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height asks GDI for rows from the top down; a positive one would deliver the
  // picture upside down.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // GetDIBits requires that the bitmap is not selected into a device context, so the canvas's
  // context is let go first.
  Bitmap->FreeContext();
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, Bitmap->GetHandle(), 0, UINT(h), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return pixels;
}

// Each source pixel is sent to its turned place. In a 3 x 2 picture turned left, (2, 0) goes to
// (0, 0) and (0, 0) to (0, 2); turned right, (0, 0) goes to (1, 0). An empty bitmap is left
// untouched.
void Rotate(TBitmap* Bitmap, bool Left) {
  const int w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  if (w <= 0 || h <= 0) return;
  // The pixels must be copied before SetSize gives the bitmap its new shape.
  const std::vector<uint32_t> source = Pixels32(Bitmap);
  Bitmap->SetPixelFormat(pf24bit);
  Bitmap->SetSize(h, w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int tx = Left ? y : h - 1 - y;
      const int ty = Left ? w - 1 - x : x;
      const uint32_t p = source[size_t(y) * size_t(w) + size_t(x)];
      uint8_t* d = Row24(Bitmap, ty) + 3 * tx;
      d[0] = uint8_t(p);
      d[1] = uint8_t(p >> 8);
      d[2] = uint8_t(p >> 16);
    }
  }
  Bitmap->Changed(Bitmap);
}

int Channel(TColor C, int Shift) { return int((uint32_t(C) >> Shift) & 0xFF); }

}  // namespace

void GrayBitmap(TBitmap* Bitmap) {
  Make24(Bitmap);
  for (int y = 0; y < Bitmap->GetHeight(); ++y) {
    uint8_t* p = Row24(Bitmap, y);
    // The mean is cut, not rounded: 10, 20 and 31 give 20.
    for (int x = 0; x < Bitmap->GetWidth(); ++x, p += 3) p[0] = p[1] = p[2] = uint8_t((p[0] + p[1] + p[2]) / 3);
  }
  Bitmap->Changed(Bitmap);
}

void ReplaceFuchsia(TBitmap* Bitmap, TColor Color) {
  Make24(Bitmap);
  const COLORREF rgb = ColorToRGB(Color);
  for (int y = 0; y < Bitmap->GetHeight(); ++y) {
    uint8_t* p = Row24(Bitmap, y);
    for (int x = 0; x < Bitmap->GetWidth(); ++x, p += 3) {
      if (p[0] == 255 && p[1] == 0 && p[2] == 255) {
        p[0] = GetBValue(rgb);
        p[1] = GetGValue(rgb);
        p[2] = GetRValue(rgb);
      }
    }
  }
  Bitmap->Changed(Bitmap);
}

void MirrorBitmap(TBitmap* Bitmap) {
  Make24(Bitmap);
  const int w = Bitmap->GetWidth();
  // The row is read from a copy, since writing in place would overwrite pixels still needed for
  // the other half.
  std::vector<uint8_t> copy(size_t(w) * 3);
  for (int y = 0; y < Bitmap->GetHeight(); ++y) {
    uint8_t* row = Row24(Bitmap, y);
    std::memcpy(copy.data(), row, copy.size());
    for (int x = 0; x < w; ++x) std::memcpy(row + 3 * x, copy.data() + 3 * (w - 1 - x), 3);
  }
  Bitmap->Changed(Bitmap);
}

void FlipBitmap(TBitmap* Bitmap) {
  Make24(Bitmap);
  const int h = Bitmap->GetHeight();
  std::vector<uint8_t> copy(size_t(Bitmap->GetWidth()) * 3);
  // Rows are swapped in pairs up to the middle; with an odd height the middle row stays where it
  // is.
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* top = Row24(Bitmap, y);
    uint8_t* bottom = Row24(Bitmap, h - 1 - y);
    std::memcpy(copy.data(), top, copy.size());
    std::memcpy(top, bottom, copy.size());
    std::memcpy(bottom, copy.data(), copy.size());
  }
  Bitmap->Changed(Bitmap);
}

void RotateBitmapLeft(TBitmap* Bitmap) { Rotate(Bitmap, true); }
void RotateBitmapRight(TBitmap* Bitmap) { Rotate(Bitmap, false); }

TColor BlendColor(TColor Color1, TColor Color2, int Weight) {
  // A negative value marks a system colour whose index is in the low byte.
  if (Color1 < 0) Color1 = TColor(GetSysColor(Color1 & 0xFF));
  if (Color2 < 0) Color2 = TColor(GetSysColor(Color2 & 0xFF));
  // The scale changes at 100: weight 50 is 50 percent, but 150 is 15 percent. Mixing channel 255
  // of Color1 with 0 gives 128 for weight 50 and 38 for weight 150.
  const int base = Weight < 100 ? 100 : 1000;
  TColor result = 0;
  for (int shift : {0, 8, 16}) {
    const int v = (Channel(Color2, shift) * (base - Weight) + Channel(Color1, shift) * Weight + base / 2) / base;
    result |= TColor(v & 0xFF) << shift;
  }
  return result;
}

const std::vector<TColor>& GetGradient(int Count, TColor Color1, TColor Color2) {
  // A slot is known by what was asked: a falling channel's last entry, cut toward
  // zero, can miss Color2 by one.
  struct Slot {
    int Count = -1;
    TColor Color1 = 0, Color2 = 0;
    std::vector<TColor> Colors;
  };
  static std::array<Slot, 16> slots;
  static int last = -1;
  for (int i = 15; i >= 0; --i) {
    const Slot& s = slots[size_t(i)];
    if (s.Count == Count && s.Color1 == Color1 && s.Color2 == Color2) return s.Colors;
  }
  // The slots are refilled in turn, so a miss replaces the one filled longest ago, and a reference
  // handed out for that slot then shows the new colours.
  last = (last + 1) % 16;
  Slot& slot = slots[size_t(last)];
  slot.Count = Count;
  slot.Color1 = Color1;
  slot.Color2 = Color2;
  auto& colors = slot.Colors;
  // A count of zero or less gives an empty list, and the loop below does not run.
  colors.assign(size_t(std::max(Count, 0)), 0);
  const int d = Count - 1;
  for (int g = 0; g < Count; ++g) {
    TColor c = 0;
    for (int shift : {0, 8, 16}) {
      const int a = Channel(Color1, shift), diff = Channel(Color2, shift) - a;
      // Adding d / 2 rounds a rising channel: three colours from 0 to 255 give 0, 128, 255.
      // Falling from 255 to 0 they give 255, 128, 1. A single colour takes the midpoint, which
      // also avoids dividing by zero.
      const int v = d == 0 ? a + diff / 2 : a + (d / 2 + g * diff) / d;
      c |= TColor(v & 0xFF) << shift;
    }
    colors[size_t(g)] = c;
  }
  return colors;
}

void GradientFillRect(HDC DC, const RECT& Rect, TColor Color1, bool Vertical, TColor Color2) {
  if (!RectVisible(DC, &Rect)) return;
  // System colours are resolved before the lookup because GetGradient takes the channels straight
  // from the value.
  const TColor c1 = TColor(ColorToRGB(Color1)), c2 = TColor(ColorToRGB(Color2));
  const int n = int(Vertical ? Rect.bottom - Rect.top : Rect.right - Rect.left);
  if (n <= 0) return;
  RECT clip;
  GetClipBox(DC, &clip);
  const int start = int(Vertical ? Rect.top : Rect.left);
  // Limits the loop to strips in the clip box while colours stay tied to the whole rectangle. For
  // rows 10 to 50 and a clip from 20 to 30, strips 10 to 19 are drawn.
  const int first = std::max(0, int(Vertical ? clip.top : clip.left) - start);
  const int last = std::min(n - 1, int(Vertical ? clip.bottom : clip.right) - start - 1);
  const std::vector<TColor>& colors = GetGradient(n, c1, c2);
  for (int i = first; i <= last; ++i) {
    RECT strip = Rect;
    if (Vertical) {
      strip.top = Rect.top + i;
      strip.bottom = strip.top + 1;
    } else {
      strip.left = Rect.left + i;
      strip.right = strip.left + 1;
    }
    HBRUSH brush = CreateSolidBrush(COLORREF(colors[size_t(i)]));
    FillRect(DC, &strip, brush);
    DeleteObject(brush);
  }
}

int ColorSaturation(TColor Color) {
  const COLORREF rgb = ColorToRGB(Color);
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  // Dark colours leave here, so the division below has a divisor of at least 160. For (255, 204,
  // 204) the result is 51.
  if (hi <= 159) return 200;
  const long double saturation = hi == 0 ? 0 : (long double)(hi - lo) / hi;
  return int(Round(saturation * 255));
}
