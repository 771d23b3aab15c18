// The skin's drawing layer on memory bitmaps: nine-slice compositions, strips, frames,
// transparent copies and regions cut from colour-keyed bitmaps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/Surface.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/GdiHandles.h"
#include "classlib/SysUtils.h"
#include "skin/WinSkinForm.h"

using testsupport::DibSurface;

namespace {

using TPixelFn = std::function<COLORREF(int x, int y)>;

// A 24-bit picture whose pixel (x, y) is Pixel(x, y).
TOwned<TBitmap> Picture(int Width, int Height, const TPixelFn& Pixel) {
  // The format and size are set before the canvas handle is taken, so the handle drawn on belongs
  // to the finished 24-bit bitmap. The caller owns the result.
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(Width, Height);
  HDC dc = b->GetCanvas()->GetHandle();
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) SetPixelV(dc, x, y, Pixel(x, y));
  return b;
}

// GetPixel gives CLR_INVALID for a point outside the bitmap, which equals no RGB value, so a
// result that is too small shows up as a mismatch.
COLORREF PixelOf(TBitmap* b, int x, int y) { return GetPixel(b->GetCanvas()->GetHandle(), x, y); }

// Frames of 9 x 9 in 3 x 3 blocks: block (column, row) of frame f has its own colour.
COLORREF Block(int Frame, int Column, int Row) { return RGB(40 * Column + 20, 40 * Row + 20, 100 * Frame); }
// Frames count from 1. Side by side, x = 13 lies in frame 1 + 13 / 9 = 2, column (13 % 9) / 3 = 1.
// RGB keeps the low byte, so frame 3 has blue 300 - 256 = 44, still distinct from 100 and 200.
TOwned<TBitmap> NineSlices(int Frames, bool Stacked) {
  return Picture(Stacked ? 9 : 9 * Frames, Stacked ? 9 * Frames : 9,
                 [&](int x, int y) { return Block(1 + (Stacked ? y / 9 : x / 9), (x % 9) / 3, (y % 9) / 3); });
}
// The caps are as wide as one block, so a cut at a margin falls on a colour boundary and an error
// of one pixel changes the colour.
constexpr TSkinMargins Threes{3, 3, 3, 3};

// Which block the nine-slice rule puts at (x, y) of a W x H target with 3-pixel caps.
int BlockIndex(int v, int size) { return v < 3 ? 0 : v >= size - 3 ? 2 : 1; }

TEST(SkinDraw, NineSliceStretchesEdgesAndCentreAndKeepsCornersOfTheChosenFrame) {
  // At 20 wide, columns 0 to 2 are the left cap, 3 to 16 the centre and 17 to 19 the right cap. At
  // 6 x 6 BlockIndex never gives 1, so the four corners fill the target.
  struct Case {
    const char* What;
    bool Stacked;
    int Frame, W, H;
  } cases[] = {
      {"side by side, frame 2", false, 2, 20, 15},
      {"stacked, frame 2", true, 2, 17, 23},
      {"side by side, frame 1, caps exactly fit", false, 1, 6, 6},
  };
  for (const Case& c : cases) {
    auto image = NineSlices(3, c.Stacked);
    // The rectangle starts at (5, 5), but the built bitmap has just the rectangle's size, and its
    // pixel (0, 0) is the element's top left corner.
    auto built = BuildSkinElement(Rect(5, 5, 5 + c.W, 5 + c.H), image.get(), Threes, c.Frame, 3, false, c.Stacked);
    ASSERT_EQ(built->GetWidth(), c.W) << c.What;
    ASSERT_EQ(built->GetHeight(), c.H) << c.What;
    // Mismatches are counted and checked once, so a wrong composition gives one failure per case
    // instead of hundreds.
    int wrong = 0;
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x)
        wrong += PixelOf(built.get(), x, y) != Block(c.Frame, BlockIndex(x, c.W), BlockIndex(y, c.H));
    EXPECT_EQ(wrong, 0) << c.What;
  }
}

TEST(SkinDraw, CapsThatDoNotFitTheTargetAreDropped) {
  auto image = NineSlices(1, false);
  // Row 4 lies in the middle band, rows 3 to 5, of a target 9 high, so the probes along it depend
  // on the left and right caps alone.
  const int mid = 4;
  // Six pixels keep both 3-pixel caps; five drop them and the centre spans the width.
  auto kept = BuildSkinElement(Rect(0, 0, 6, 9), image.get(), Threes, 1, 1, false, false);
  EXPECT_EQ(PixelOf(kept.get(), 2, mid), Block(1, 0, 1));
  EXPECT_EQ(PixelOf(kept.get(), 3, mid), Block(1, 2, 1));
  auto dropped = BuildSkinElement(Rect(0, 0, 5, 9), image.get(), Threes, 1, 1, false, false);
  // The caps need 3 + 3 = 6 pixels and the target has 5. Column 2 would belong to the left cap if
  // that were kept; here it shows the centre.
  EXPECT_EQ(PixelOf(dropped.get(), 2, mid), Block(1, 1, 1));
  // Rows too: five high drops the top and bottom caps.
  auto flat = BuildSkinElement(Rect(0, 0, 9, 5), image.get(), Threes, 1, 1, false, false);
  // Row 2 would be the last row of the top cap if the caps were kept.
  EXPECT_EQ(PixelOf(flat.get(), 4, 2), Block(1, 1, 1));
}

TEST(SkinDraw, TiledCentreOverhangIsCoveredByTheRightAndBottomSides) {
  // The centre block's first column and row are marked, so each tile's start shows.
  const COLORREF mark = RGB(250, 250, 0);
  auto image = Picture(9, 9, [&](int x, int y) {
    const bool centre = x >= 3 && x < 6 && y >= 3 && y < 6;
    return centre && (x == 3 || y == 3) ? mark : Block(1, x / 3, y / 3);
  });
  // A centre 7 wide and 5 high: tiles start at 3, 6, 9 (and 3, 6), the last overhanging.
  auto built = BuildSkinElement(Rect(0, 0, 13, 11), image.get(), Threes, 1, 1, true, false);
  const int row = 4;  // inside the first tile row, below its marked row
  // Columns 3, 6 and 9 start tiles. The tile at 9 would run to column 11, but the right side
  // begins at 13 - 3 = 10 and has to be on top from there.
  struct Probe {
    int X;
    COLORREF Expected;
  } probes[] = {{3, mark}, {4, Block(1, 1, 1)}, {6, mark}, {9, mark}, {9, mark}, {10, Block(1, 2, 1)},
                {12, Block(1, 2, 1)}};
  for (const Probe& p : probes) EXPECT_EQ(PixelOf(built.get(), p.X, row), p.Expected) << "x " << p.X;
  EXPECT_EQ(PixelOf(built.get(), 4, 6), mark) << "second tile row";
  // The second tile row covers rows 6 to 8, while the bottom side begins at 11 - 3 = 8. Row 8
  // therefore shows which of the two was drawn last.
  EXPECT_EQ(PixelOf(built.get(), 4, 8), Block(1, 1, 2)) << "bottom side over the overhang";
  EXPECT_EQ(PixelOf(built.get(), 11, 9), Block(1, 2, 2)) << "bottom-right corner";
}

TEST(SkinDraw, StripsRepeatOrStretchTheMiddleBetweenTheirCaps) {
  // A 9-pixel frame: left cap 2 (red), middle 4 marked at its first column, right cap 3.
  const COLORREF left = RGB(200, 0, 0), mid = RGB(0, 200, 0), start = RGB(0, 0, 200), right = RGB(200, 200, 0);
  auto colour = [&](int x) { return x < 2 ? left : x < 6 ? (x == 2 ? start : mid) : right; };
  auto image = Picture(18, 5, [&](int x, int) { return colour(x % 9); });
  DibSurface surface(40, 10, RGB(1, 2, 3));
  DrawSkinStrip(surface.Canvas(), Rect(10, 2, 25, 8), image.get(), TSkinMargins{2, 0, 3, 0}, 2, 2, false, false);
  // Pieces at 2, 6 and 10 of the 15 columns; the right cap covers the last one's end.
  const COLORREF expected[15] = {left, left, start, mid, mid, mid, start, mid,
                                 mid,  mid,  start, mid, right, right, right};
  for (int x = 0; x < 15; ++x) EXPECT_EQ(surface.Pixel(10 + x, 5), expected[x]) << "strip x " << x;
  EXPECT_EQ(surface.Pixel(10, 1), RGB(1, 2, 3)) << "above the target";

  // Caps that take the whole frame: the caps alone, and the call returns.
  DibSurface capsOnly(20, 4, RGB(1, 2, 3));
  // The caps use 4 + 5 = 9 columns and leave a middle 0 wide, so a loop that advanced by the
  // middle's width would never end. Column 11 is the last of the right cap and shows frame column
  // 8.
  DrawSkinStrip(capsOnly.Canvas(), Rect(0, 0, 12, 4), image.get(), TSkinMargins{4, 0, 5, 0}, 1, 2, false, false);
  EXPECT_EQ(capsOnly.Pixel(0, 1), left);
  EXPECT_EQ(capsOnly.Pixel(11, 1), right);

  // Stretched: the middle widened, or the whole frame when it is wider than the target.
  DibSurface stretched(40, 4, RGB(1, 2, 3));
  // The middle's 4 columns spread over 21 - 2 - 3 = 16, from 2 to 17. Column 10 comes from (10 -
  // 2) / 4 = 2 columns into the middle, past its marked start, and column 18 is the first of the
  // right cap.
  StretchSkinStrip(stretched.DC(), Rect(0, 0, 21, 4), image.get(), TSkinMargins{2, 0, 3, 0}, 1, 2, false);
  EXPECT_EQ(stretched.Pixel(1, 1), left);
  EXPECT_EQ(stretched.Pixel(10, 1), mid);
  EXPECT_EQ(stretched.Pixel(18, 1), right);
  // The target's 4 columns are fewer than the frame's 9, so the frame is squeezed as a whole and
  // its two end colours stay at the two ends.
  StretchSkinStrip(stretched.DC(), Rect(30, 0, 34, 4), image.get(), TSkinMargins{2, 0, 3, 0}, 1, 2, false);
  EXPECT_EQ(stretched.Pixel(30, 1), left);
  EXPECT_EQ(stretched.Pixel(33, 1), right);
}

TEST(SkinDraw, FramesAreStretchedOrCentredAtTheirOwnSize) {
  // Frame f's pixel (x, y) names f, x and y.
  auto image = Picture(30, 10, [](int x, int y) { return RGB((x % 10) * 20, y * 20, 50 * (1 + x / 10)); });
  DibSurface surface(40, 40, RGB(1, 2, 3));
  // Each source pixel becomes 2 x 2, so (19, 19) shows source pixel (9, 9), whose colour is 9 * 20
  // = 180 twice, with blue 50 * 3 = 150 for frame 3.
  DrawSkinFrame(surface.DC(), Rect(0, 0, 20, 20), image.get(), 3, 3, false);
  EXPECT_EQ(surface.Pixel(0, 0), RGB(0, 0, 150));
  EXPECT_EQ(surface.Pixel(19, 19), RGB(180, 180, 150));
  // Larger than the target: centred at a negative offset, (4 - 10) / 2 = -3.
  DibSurface small(4, 4, RGB(1, 2, 3));
  DrawSkinFrameCentred(small.DC(), Rect(0, 0, 4, 4), image.get(), 2, 3, false);
  // With the frame starting at -3, target pixel (0, 0) shows source pixel (3, 3): 3 * 20 = 60, and
  // blue 100 for frame 2.
  EXPECT_EQ(small.Pixel(0, 0), RGB(60, 60, 100));
  // The target is 15 x 13, so the offsets are (15 - 10) / 2 = 2 and (13 - 10) / 2 = 1, rounded
  // down. It lies clear of the frame drawn earlier, so column 21 still has the surface's fill.
  DrawSkinFrameCentred(surface.DC(), Rect(20, 20, 35, 33), image.get(), 1, 3, false);
  EXPECT_EQ(surface.Pixel(22, 21), RGB(0, 0, 50)) << "at (20 + 2, 20 + 1)";
  EXPECT_EQ(surface.Pixel(21, 21), RGB(1, 2, 3));
}

TEST(SkinDraw, InvertedTargetsDrawNothing) {
  auto image = NineSlices(1, false);
  // Right is less than left and bottom less than top. StretchBlt mirrors an image when given a
  // negative extent, so such a size must be stopped before it reaches GDI.
  const TRect inverted = Rect(20, 20, 10, 10);
  const std::vector<std::pair<const char*, std::function<void(DibSurface&)>>> calls = {
      {"element", [&](DibSurface& s) { DrawSkinElement(s.DC(), inverted, image.get(), Threes, 1, 1, false, false, false); }},
      {"strip", [&](DibSurface& s) { DrawSkinStrip(s.Canvas(), inverted, image.get(), Threes, 1, 1, false, false); }},
      {"stretched strip", [&](DibSurface& s) { StretchSkinStrip(s.DC(), inverted, image.get(), Threes, 1, 1, false); }},
      {"frame", [&](DibSurface& s) { DrawSkinFrame(s.DC(), inverted, image.get(), 1, 1, false); }},
      {"centred frame", [&](DibSurface& s) { DrawSkinFrameCentred(s.DC(), inverted, image.get(), 1, 1, false); }},
      {"transparent", [&](DibSurface& s) { DrawTransparent(s.DC(), inverted, image.get(), SkinKeyColour); }},
      {"zero width", [&](DibSurface& s) { DrawSkinElement(s.DC(), Rect(5, 5, 5, 15), image.get(), Threes, 1, 1, false, false, false); }},
  };
  for (const auto& [what, call] : calls) {
    DibSurface surface(30, 30, RGB(1, 2, 3));
    call(surface);
    // The whole 30 x 30 surface is counted, so a mirrored picture between 10 and 20 would be
    // noticed as well as one placed at 20.
    EXPECT_EQ(surface.Count(RGB(1, 2, 3), 0, 0, 30, 30), 900) << what;
  }
}

TEST(SkinDraw, KeyColouredPixelsLeaveTheDestinationOnBothPlatformFamilies) {
  const COLORREF ink = RGB(10, 120, 30);
  auto image = Picture(6, 4, [&](int x, int y) { return x == 2 || y == 3 ? RGB(255, 0, 255) : ink; });
  // The platform is a global that other code reads. It is put back after the loop, and the checks
  // inside are EXPECT rather than ASSERT so that a failure still reaches that line.
  const int nt = Win32Platform;
  for (int platform : {VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS}) {
    Win32Platform = platform;
    DibSurface surface(10, 10, RGB(1, 2, 3));
    DrawTransparent(surface.DC(), Rect(2, 2, 8, 6), image.get(), SkinKeyColour);
    EXPECT_EQ(surface.Pixel(2, 2), ink) << platform;
    EXPECT_EQ(surface.Pixel(4, 2), RGB(1, 2, 3)) << platform;
    EXPECT_EQ(surface.Pixel(7, 4), ink) << platform;
    EXPECT_EQ(surface.Pixel(7, 5), RGB(1, 2, 3)) << platform;
    // Five columns are free of the key and three rows are, which gives 5 * 3 = 15 ink pixels. A
    // larger or smaller count means that pixels were lost or painted outside.
    EXPECT_EQ(surface.Count(ink, 0, 0, 10, 10), 15) << platform;
    // Through an element drawn transparent.
    DibSurface element(10, 10, RGB(1, 2, 3));
    // Empty margins make the whole frame the centre, and the target has the picture's own size, so
    // nothing is scaled and the count of ink pixels stays 15.
    DrawSkinElement(element.DC(), Rect(0, 0, 6, 4), image.get(), TSkinMargins{}, 1, 1, true, false, false);
    EXPECT_EQ(element.Count(ink, 0, 0, 10, 10), 15) << platform;
  }
  Win32Platform = nt;
}

namespace {

// An 8-bit DIB section of four colours in which white is index 2, not all bits set.
struct TPaletteSurface {
  HDC DC = CreateCompatibleDC(nullptr);
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  TPaletteSurface(int Width, int Height, COLORREF Fill) {
    // BITMAPINFO declares room for a single colour, so this struct puts four entries straight
    // after the header, where CreateDIBSection looks for them.
    struct {
      BITMAPINFOHEADER Header;
      RGBQUAD Colours[4];
    } info{};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = Width;
    // A negative height makes the rows run from the top down.
    info.Header.biHeight = -Height;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = 8;
    info.Header.biClrUsed = 4;
    // The table holds the ink and the ground exactly, so reading a pixel back gives the very
    // values the test compares. The key colour is absent because it must never reach the target.
    const COLORREF colours[4] = {RGB(0, 0, 0), RGB(10, 120, 30), RGB(255, 255, 255), RGB(1, 2, 3)};
    // RGBQUAD stores blue first, then green and red, the reverse of COLORREF.
    for (int i = 0; i < 4; ++i)
      info.Colours[i] = {GetBValue(colours[i]), GetGValue(colours[i]), GetRValue(colours[i]), 0};
    void* bits = nullptr;
    Bitmap = CreateDIBSection(DC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    Old = SelectObject(DC, Bitmap);
    const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(Fill)));
    const RECT r{0, 0, Width, Height};
    FillRect(DC, &r, brush.Get());
  }
  // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected into a
  // DC.
  ~TPaletteSurface() {
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
};

// Paint and erase messages are answered without drawing, so the window's content is what the test
// puts there. ValidateRect clears the update region; otherwise WM_PAINT would keep coming and the
// message loop would not end.
LRESULT CALLBACK SilentWindowProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_PAINT) {
    ValidateRect(Window, nullptr);
    return 0;
  }
  if (Msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(Window, Msg, WParam, LParam);
}

}  // namespace

// The copy takes a different way on each kind of target; each keeps the target's pixels
// under the key and nowhere else, in the target's own coordinates and clip.
TEST(SkinDraw, TransparentCopiesKeepTheTargetUnderTheKeyOnEveryKindOfDC) {
  const COLORREF ink = RGB(10, 120, 30), ground = RGB(1, 2, 3);
  // Key pixels in column 2 and row 3.
  auto image = Picture(6, 4, [&](int x, int y) { return x == 2 || y == 3 ? RGB(255, 0, 255) : ink; });
  // Run creates its target, hands the DC to Draw, then gives Check a way to read pixels. Passing
  // both in as callbacks keeps the target alive until the checks are done.
  struct TCase {
    const char* Name;
    std::function<void(const std::function<void(HDC)>& Draw, const std::function<void(const TPixelFn&)>& Check)> Run;
  };
  const TCase cases[] = {
      {"a 24-bit memory DC",
       [&](auto Draw, auto Check) {
         DibSurface surface(10, 10, ground);
         Draw(surface.DC());
         Check([&](int x, int y) { return surface.Pixel(x, y); });
       }},
      {"an 8-bit memory DC whose white is not all bits set",
       [&](auto Draw, auto Check) {
         TPaletteSurface surface(10, 10, ground);
         Draw(surface.DC);
         GdiFlush();
         Check([&](int x, int y) { return GetPixel(surface.DC, x, y); });
       }},
      {"a window's DC",
       [&](auto Draw, auto Check) {
         WNDCLASSA wc{};
         wc.lpfnWndProc = SilentWindowProc;
         wc.hInstance = GetModuleHandleA(nullptr);
         wc.lpszClassName = "SkinDrawSilent";
         RegisterClassA(&wc);
         // A popup without a border has a client area equal to its 10 x 10 size. Being topmost
         // keeps ordinary windows from covering it, since covered pixels could not be read back.
         HWND window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE,
                                       40, 40, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
         ASSERT_NE(window, nullptr);
         // Messages left over from creating the window are handled before the ground is filled in,
         // so they cannot disturb it later.
         MSG msg;
         while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
         HDC dc = GetDC(window);
         const TGdiObject<HBRUSH> brush(CheckGdi(CreateSolidBrush(ground)));
         const RECT all{0, 0, 10, 10};
         FillRect(dc, &all, brush.Get());
         Draw(dc);
         Check([&](int x, int y) { return GetPixel(dc, x, y); });
         ReleaseDC(window, dc);
         DestroyWindow(window);
       }},
  };
  for (const TCase& c : cases) {
    // Drawn at (2, 2) through an origin moved by (1, 1), with the clip leaving out the
    // picture's last column (the target's column 7).
    c.Run(
        [&](HDC DC) {
          // The saved state is restored before Check runs, so the pixels are read in plain device
          // coordinates without the clip.
          const int saved = SaveDC(DC);
          SetViewportOrgEx(DC, 1, 1, nullptr);
          // The clip is given in logical points after the origin has moved: -1 to 6 becomes device
          // columns 0 up to but not including 7.
          IntersectClipRect(DC, -1, -1, 6, 9);
          DrawTransparent(DC, Rect(1, 1, 7, 5), image.get(), SkinKeyColour);
          RestoreDC(DC, saved);
        },
        [&](const TPixelFn& Pixel) {
          EXPECT_EQ(Pixel(2, 2), ink) << c.Name;
          EXPECT_EQ(Pixel(4, 2), ground) << c.Name << ": key column";
          EXPECT_EQ(Pixel(6, 4), ink) << c.Name;
          EXPECT_EQ(Pixel(6, 5), ground) << c.Name << ": key row";
          EXPECT_EQ(Pixel(7, 2), ground) << c.Name << ": clipped away";
          EXPECT_EQ(Pixel(1, 1), ground) << c.Name << ": outside";
          int inked = 0;
          for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) inked += Pixel(x, y) == ink;
          // The visible picture columns are 2 to 6. Without key column 4 that leaves 4 columns in
          // 3 rows, so 12 pixels.
          EXPECT_EQ(inked, 12) << c.Name;
        });
  }
}

// A region from rectangles, one at a time.
TGdiObject<HRGN> RegionOf(const std::vector<RECT>& Rects) {
  // CombineRgn needs an existing destination region, so the union starts from an empty one. No
  // rectangles therefore give an empty region, not a null handle.
  TGdiObject<HRGN> region(CreateRectRgn(0, 0, 0, 0));
  for (const RECT& r : Rects) {
    TGdiObject<HRGN> part(CreateRectRgnIndirect(&r));
    CombineRgn(region.Get(), region.Get(), part.Get(), RGN_OR);
  }
  return region;
}

TEST(SkinDraw, RegionsCoverEveryPixelOutsideTheKeyRange) {
  const COLORREF fuchsia = RGB(255, 0, 255), ink = RGB(0, 0, 0);
  struct Case {
    const char* What;
    int W, H;
    TPixelFn Pixel;
    int X, Y, Tolerance;
    std::vector<RECT> Expected;
  } cases[] = {
      {"a key column splits each row", 5, 2, [&](int x, int) { return x == 2 ? fuchsia : ink; }, 0, 0, 0,
       {{0, 0, 2, 2}, {3, 0, 5, 2}}},
      {"moved by (X, Y)", 3, 2, [&](int x, int) { return x == 0 ? fuchsia : ink; }, 10, 20, 0, {{11, 20, 13, 22}}},
      {"tolerance widens upwards only", 4, 2,
       [&](int x, int) {
         // With tolerance 1 the second colour still counts as key. The third has red one below the
         // key and the fourth has green two above it, so both stay in the region.
         const COLORREF row[4] = {RGB(255, 0, 255), RGB(255, 1, 255), RGB(254, 0, 255), RGB(255, 2, 255)};
         return row[x];
       },
       0, 0, 1, {{2, 0, 4, 2}}},
      {"a key row adds nothing", 3, 3, [&](int, int y) { return y == 1 ? fuchsia : ink; }, 0, 0, 0,
       {{0, 0, 3, 1}, {0, 2, 3, 3}}},
      {"one row", 4, 1, [&](int x, int) { return x == 1 ? fuchsia : ink; }, 0, 0, 0, {{0, 0, 1, 1}, {2, 0, 4, 1}}},
      {"only key pixels: empty", 4, 3, [&](int, int) { return fuchsia; }, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    auto image = Picture(c.W, c.H, c.Pixel);
    TGdiObject<HRGN> region(CreateRegionFromBitmap(image.get(), c.X, c.Y, SkinKeyColour, c.Tolerance, c.Tolerance,
                                                   c.Tolerance));
    ASSERT_TRUE(region) << c.What;
    // EqualRgn compares the area covered, so it does not matter whether rows were added one by one
    // or as taller rectangles.
    EXPECT_TRUE(EqualRgn(region.Get(), RegionOf(c.Expected).Get())) << c.What;
    // The picture was made with 24 bits, so this shows that the call converts the caller's own
    // bitmap in place.
    EXPECT_EQ(image->GetPixelFormat(), pf32bit) << c.What;
  }
}

TEST(SkinDraw, RegionsOfManyBatchesEqualTheRectanglesTheyHold) {
  // Every other column is key: 60 runs a row, 3000 rectangles in all.
  const int w = 120, h = 50;
  // The pattern moves by one column after row 25: even columns are ink above, odd ones below. Both
  // halves must be right, so losing or repeating a part of the rows changes the region.
  auto image = Picture(w, h, [](int x, int y) { return (x + y / 25) % 2 ? RGB(255, 0, 255) : RGB(9, 9, 9); });
  std::vector<RECT> rects;
  for (int y = 0; y < h; ++y)
    for (int x = (y / 25) % 2 ? 1 : 0; x < w; x += 2) rects.push_back(RECT{x, y, x + 1, y + 1});
  ASSERT_GT(rects.size(), 2000u);
  // The expected region is joined one rectangle at a time, so it does not depend on how the tested
  // function groups them.
  TGdiObject<HRGN> region(CreateRegionFromBitmap(image.get(), 0, 0, SkinKeyColour, 0, 0, 0));
  EXPECT_TRUE(EqualRgn(region.Get(), RegionOf(rects).Get()));
}

TEST(SkinDraw, ParentBackgroundLandsAtTheControlsClientOrigin) {
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetColor(TColor(RGB(200, 0, 0)));
  form->SetBounds(100, 100, 200, 150);
  // The green square at (30, 40) in the form lies at (10, 10) in the panel, whose corner is at
  // (20, 30). Pixel (9, 9) is just outside it and must show the form's colour.
  form->OnPaint = [&](TObject*) {
    form->GetCanvas()->GetBrush()->SetColor(TColor(RGB(0, 200, 0)));
    form->GetCanvas()->FillRect(Rect(30, 40, 35, 45));
  };
  auto* panel = NewObject<TPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(20, 30, 60, 40);
  DibSurface surface(60, 40, RGB(1, 2, 3));
  PaintParentBackground(panel, surface.DC());
  EXPECT_EQ(surface.Pixel(0, 0), RGB(200, 0, 0));
  EXPECT_EQ(surface.Pixel(10, 10), RGB(0, 200, 0));
  EXPECT_EQ(surface.Pixel(9, 9), RGB(200, 0, 0));
  // A control without a parent: nothing.
  TOwned<TPanel> orphan(NewObject<TPanel>(nullptr));
  DibSurface untouched(10, 10, RGB(1, 2, 3));
  PaintParentBackground(orphan.get(), untouched.DC());
  EXPECT_EQ(untouched.Count(RGB(1, 2, 3), 0, 0, 10, 10), 100);
}

TEST(SkinDraw, WindowTextAndClassAreReadAsTheyStand) {
  // Byte E4 is the letter U+00E4 in code page 1252, so the wide text expected below depends on an
  // ANSI code page that maps it so.
  HWND window = CreateWindowExA(0, "STATIC", "Skin \xE4 text", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(window);
  EXPECT_EQ(WindowTextAnsiOf(window), "Skin \xE4 text");
  EXPECT_EQ(WindowTextOf(window), L"Skin \u00E4 text");
  // The system may report its own spelling of the class name instead of the one used to create the
  // window, so case is ignored.
  EXPECT_EQ(LowerCase(WindowClassOf(window)), "static");
  DestroyWindow(window);
}

// Nothing is started here, so the bitmap has to exist already from start-up work done before the
// test runs.
TEST(SkinDraw, TheWorkBitmapExistsOnceTheSkinStarted) { EXPECT_NE(SkinWorkBitmap(), nullptr); }

}  // namespace
