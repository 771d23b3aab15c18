// The DIB canvas: its primitives and palette probed pixel by pixel on 8- and 24-bit DIBs.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Bitmap.h"
#include "displays/ZelDIBCv.h"

namespace {

// Adds nothing to its base but a class name of its own, which the canvas puts in front of an error
// message checked further down.
class TProbeDisplay : public TZelDIBGraphicControl {
  DECLARE_CLASS(TProbeDisplay, TZelDIBGraphicControl)
  using TZelDIBGraphicControl::TZelDIBGraphicControl;
};
IMPLEMENT_CLASS(TProbeDisplay, TZelDIBGraphicControl)

TOwned<TProbeDisplay> NewDisplay(int width, int height, int bits) {
  TOwned<TProbeDisplay> d(NewObject<TProbeDisplay>(nullptr));
  // The bounds give the DIB its size, so pixel coordinates in the tests run from 0 to width - 1
  // and height - 1.
  d->SetBounds(0, 0, width, height);
  d->SetBitsPerPixel(bits);
  return d;
}

// Draws on a fresh, black canvas and gives what it holds as rows of '#' (value) and '.'
// (black), read through DIBGetPixel.
std::vector<std::string> Picture(TZelDIBCanvas* canvas, uint32_t value, const std::function<void()>& draw) {
  // The DIB functions take no canvas: they work on the one between BeginDraw and EndDraw. That is
  // why draw needs no argument and why the pixels are read back before EndDraw.
  canvas->BeginDraw();
  canvas->SetDrawPixel(0);
  DIBClear();
  canvas->SetDrawPixel(value);
  draw();
  std::vector<std::string> rows;
  for (int y = 0; y < canvas->GetHeight(); ++y) {
    std::string row;
    for (int x = 0; x < canvas->GetWidth(); ++x) {
      const int32_t p = DIBGetPixel(x, y);
      // A '?' stands for a pixel that is neither black nor the drawn value, so a wrong colour
      // fails the comparison as surely as a wrong place.
      row += p == 0 ? '.' : p == int32_t(value) ? '#' : '?';
    }
    rows.push_back(row);
  }
  canvas->EndDraw();
  return rows;
}

struct TPrimitiveCase {
  const char* Name;
  std::function<void()> Draw;
  std::vector<std::string> Expected;  // 10 x 6
};

// The cases hold no canvas and so serve both depths. Lines leave out the end with the larger x, or
// the larger y if vertical: (4,0) to (0,4) sets (0,4) but not (4,0), and the two joined lines
// leave their corner (3,5) black. Dots step by gap + 1, so a gap of 2 sets 0, 3, 6 and 9. Ellipses
// do include their extremes: radius 3 around x = 4 covers 1 to 7.
const std::vector<TPrimitiveCase>& PrimitiveCases() {
  static const std::vector<TPrimitiveCase> cases = {
      {"horizontal line leaves out its end", [] { DIBLine(1, 1, 5, 1); },
       {"..........", ".####.....", "..........", "..........", "..........", ".........."}},
      {"a line is ordered by x", [] { DIBLine(5, 1, 1, 1); },
       {"..........", ".####.....", "..........", "..........", "..........", ".........."}},
      {"vertical line", [] { DIBLine(2, 4, 2, 0); },
       {"..#.......", "..#.......", "..#.......", "..#.......", "..........", ".........."}},
      {"diagonal drawn from the left end", [] { DIBLine(4, 0, 0, 4); },
       {"..........", "...#......", "..#.......", ".#........", "#.........", ".........."}},
      {"steep line", [] { DIBLine(0, 0, 2, 5); },
       {"#.........", "#.........", ".#........", ".#........", "..#.......", ".........."}},
      {"line across the clip edge", [] { DIBLine(-3, 2, 3, 2); },
       {"..........", "..........", "###.......", "..........", "..........", ".........."}},
      {"diagonal leaving the bitmap", [] { DIBLine(7, 3, 13, 9); },
       {"..........", "..........", "..........", ".......#..", "........#.", ".........#"}},
      {"line wholly outside", [] { DIBLine(-5, -5, -1, -1); },
       {"..........", "..........", "..........", "..........", "..........", ".........."}},
      {"line to and line to", [] { DIBMoveTo(0, 5), DIBLineTo(3, 5), DIBLineTo(3, 2); },
       {"..........", "..........", "...#......", "...#......", "...#......", "###......."}},
      {"span from min to max", [] { DIBHLine(6, 2, 3); },
       {"..........", "..........", "..........", "..####....", "..........", ".........."}},
      {"dashes 4 on 4 off", [] { DIBDashHLine(0, 10, 0); },
       {"####....##", "..........", "..........", "..........", "..........", ".........."}},
      {"dots with a gap", [] { DIBDotHLine(0, 10, 0, 2); },
       {"#..#..#..#", "..........", "..........", "..........", "..........", ".........."}},
      {"a gap below 1 counts as 1", [] { DIBDotHLine(0, 10, 1, 0); },
       {"..........", "#.#.#.#.#.", "..........", "..........", "..........", ".........."}},
      {"vertical dashes and dots", [] { DIBDashVLine(0, 6, 0), DIBDotVLine(6, 0, 2, 1), DIBVLine(1, 3, 4); },
       {"#.#.......", "#...#.....", "#.#.#.....", "#.........", "..#.......", ".........."}},
      {"frame", [] { DIBFrameRect(Rect(1, 1, 5, 4)); },
       {"..........", ".####.....", ".#..#.....", ".####.....", "..........", ".........."}},
      {"fill with corners in any order", [] { DIBFillRect(Rect(5, 4, 1, 1)); },
       {"..........", ".####.....", ".####.....", ".####.....", "..........", ".........."}},
      {"every second row", [] { DIBFillRectLines(Rect(7, 0, 10, 6), true); },
       {".......###", "..........", ".......###", "..........", ".......###", ".........."}},
      {"filled ellipse", [] { DIBFillEllipse(4, 2, 3, 2); },
       {"....#.....", "..#####...", ".#######..", "..#####...", "....#.....", ".........."}},
      {"no ellipse below radius 1", [] { DIBFillEllipse(4, 2, 0, 2); },
       {"..........", "..........", "..........", "..........", "..........", ".........."}},
      {"arc through its end points", [] { DIBArc(4, 4, 4, 4, 0, 90); },
       {"....###...", "......##..", ".......##.", "........#.", "........#.", ".........."}},
      {"xor twice leaves nothing", [] { DIBXorLine(0, 0, 9, 5), DIBXorLine(0, 0, 9, 5); },
       {"..........", "..........", "..........", "..........", "..........", ".........."}},
      {"xor rectangle over a filled one", [] { DIBFillRect(Rect(0, 0, 4, 2)), DIBXorRect(Rect(2, 0, 6, 3)); },
       {"##..##....", "##..##....", "..####....", "..........", "..........", ".........."}},
  };
  return cases;
}

TEST(ZelDIBCanvas, PrimitivesDrawTheirPixelsOnBothDepths) {
  for (int bits : {8, 24}) {
    TOwned<TProbeDisplay> d = NewDisplay(10, 6, bits);
    TZelDIBCanvas* canvas = d->GetDIBCanvas();
    // White is 255 at 8 bits and 0xFFFFFF at 24, so all bits are set and an xor on black gives the
    // same value as plain drawing.
    const uint32_t value = canvas->ColorToPixel(clWhite);
    for (const TPrimitiveCase& c : PrimitiveCases())
      EXPECT_EQ(Picture(canvas, value, c.Draw), c.Expected) << c.Name << ", " << bits << " bits";
  }
}

TEST(ZelDIBCanvas, PixelsAreStoredBottomUpAndBlueGreenRed) {
  TOwned<TProbeDisplay> d = NewDisplay(4, 3, 24);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  canvas->BeginDraw();
  canvas->SetDrawColor(TColor(RGB(10, 20, 30)));
  DIBSetPixel(1, 0, canvas->ColorToPixel(TColor(RGB(10, 20, 30))));
  // Reading gives the colour back in COLORREF order, whatever the order of the bytes in memory.
  // Outside the bitmap, as in the next two checks, the result is -1, which no stored pixel can
  // equal.
  EXPECT_EQ(DIBGetPixel(1, 0), int32_t(RGB(10, 20, 30)));
  EXPECT_EQ(DIBGetPixel(4, 0), -1);
  EXPECT_EQ(DIBGetPixel(0, -1), -1);
  canvas->EndDraw();
  // Row 0 is the last row in memory; a row is 12 bytes, already a multiple of 4.
  const uint8_t* p = canvas->GetDIBBits() + 2 * 12 + 3;
  // Offset 27 is two rows of 12 bytes plus one pixel of 3, that is x = 1 in the topmost row.
  EXPECT_EQ(p[0], 30);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 10);

  TOwned<TProbeDisplay> e = NewDisplay(3, 2, 8);
  EXPECT_EQ(e->GetDIBCanvas()->ColorToPixel(clBlack), 0u);
  EXPECT_EQ(e->GetDIBCanvas()->ColorToPixel(clWhite), 255u);
  e->GetDIBCanvas()->BeginDraw();
  // 77 is the character 'M', which lets the expected memory be written as a string.
  e->GetDIBCanvas()->SetDrawPixel(77);
  DIBHLine(0, 3, 0);
  e->GetDIBCanvas()->EndDraw();
  // Rows of 3 bytes are padded to 4.
  const uint8_t* q = e->GetDIBCanvas()->GetDIBBits();
  // The upper row is second in memory, so the four blank bytes of the lower row come first. Both
  // strings are built with an explicit length, because the zero bytes would otherwise end them.
  EXPECT_EQ(std::string(q, q + 8), std::string("\0\0\0\0MMM\0", 8));
}

TEST(ZelDIBCanvas, ColumnCopyAndInvertOnEightBits) {
  TOwned<TProbeDisplay> d = NewDisplay(4, 6, 8);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  const uint8_t column[] = {11, 12, 13, 14, 15, 16};
  canvas->BeginDraw();
  DIBCopyColumn(5, -1, 1, column);  // clipped at the top, still aligned with its first row
  DIBCopyColumn(0, 6, 2, column);
  canvas->SetDrawPixel(0x0F);
  DIBInvertVLine(0, 2, 3);
  // The first copy runs from row -1 up to, not including, row 5. Value 11 belongs to row -1 and is
  // lost, row 0 gets 12, row 4 gets 16, and row 5 stays black. The second copy fits and puts 16 in
  // row 5.
  EXPECT_EQ(DIBGetPixel(1, 0), 12);
  EXPECT_EQ(DIBGetPixel(1, 4), 16);
  EXPECT_EQ(DIBGetPixel(1, 5), 0);
  EXPECT_EQ(DIBGetPixel(2, 5), 16);
  // Rows 0 and 1 of column 3 were black and now hold the complement of the draw value, 0xFF - 0x0F
  // = 0xF0. Row 2 is the excluded end.
  EXPECT_EQ(DIBGetPixel(3, 1), 0xF0);
  EXPECT_EQ(DIBGetPixel(3, 2), 0);
  canvas->EndDraw();
}

TEST(ZelDIBCanvas, BlockCopiesOverlapCorrectlyAndClip) {
  for (int bits : {8, 24}) {
    TOwned<TProbeDisplay> d = NewDisplay(6, 6, bits);
    TZelDIBCanvas* canvas = d->GetDIBCanvas();
    // Numbers the pixels 1 to 36 row by row, so any value read back tells which pixel it was
    // copied from. It runs again before the second copy, as the first one has overwritten part of
    // the pattern.
    auto fill = [&] {
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) DIBSetPixel(x, y, uint32_t(1 + y * 6 + x));
    };
    canvas->BeginDraw();
    fill();
    // Down and right by one inside the same bitmap.
    DIBCopyBlock(0, 0, 4, 4, 1, 1, canvas->GetDIBBits());
    // Source and target share the rows and columns 1 to 3. Copied forward in place, a pixel would
    // be overwritten before it was read, and the pattern would repeat itself along the diagonal.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(DIBGetPixel(x + 1, y + 1), 1 + y * 6 + x) << bits << " bits at " << x << "," << y;
    EXPECT_EQ(DIBGetPixel(0, 0), 1);
    fill();
    // Up and left, and a block hanging over the edges: only the part inside moves.
    DIBCopyBlock(2, 2, 10, 10, 0, 0, canvas->GetDIBBits());
    // The source starts at (2,2), so (0,0) gets 15 and (3,3) gets the last pixel, 36. (4,4) would
    // need (6,6), which is outside, and keeps its own 29.
    EXPECT_EQ(DIBGetPixel(0, 0), 1 + 2 * 6 + 2);
    EXPECT_EQ(DIBGetPixel(3, 3), 1 + 5 * 6 + 5);
    EXPECT_EQ(DIBGetPixel(4, 4), 1 + 4 * 6 + 4);
    canvas->EndDraw();
  }
}

// A control without any area still gets a DIB of 1 x 1, so drawing has a pixel to work on: (0,0)
// can be read, and (1,0) is already outside.
TEST(ZelDIBCanvas, ZeroSizeStillGivesOnePixel) {
  TOwned<TProbeDisplay> d = NewDisplay(0, 0, 8);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  canvas->BeginDraw();
  EXPECT_EQ(DIBGetPixel(0, 0), 0);
  EXPECT_EQ(DIBGetPixel(1, 0), -1);
  canvas->EndDraw();
  BITMAP bm{};
  ASSERT_TRUE(GetObjectA(canvas->GetDIBHandle(), sizeof(bm), &bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
}

std::vector<RGBQUAD> ColorTable(TZelDIBCanvas* canvas) {
  std::vector<RGBQUAD> table(256);
  // GetDIBColorTable reads from a device context with the DIB selected into it, hence GetHandle
  // and not the bitmap handle. It returns the number of entries read, so 256 means a complete
  // table.
  EXPECT_EQ(GetDIBColorTable(canvas->GetHandle(), 0, 256, table.data()), 256u);
  return table;
}

// RGBQUAD stores blue first and has a reserved byte. As a COLORREF the entry can be compared with
// RGB values directly.
COLORREF Rgb(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

TEST(ZelDIBCanvas, AnimatedColoursTakeTheTopOfThePalette) {
  TOwned<TProbeDisplay> d = NewDisplay(4, 4, 8);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  canvas->SetAnimatedCount(24);
  // The animated entries end at 246, so 24 of them start at 247 - 24 = 223, and the nine entries
  // above them are left alone.
  EXPECT_EQ(canvas->AnimatedIndex(0), 223);
  std::vector<RGBQUAD> table = ColorTable(canvas);
  // Each animated entry holds a colour found nowhere else in the table.
  for (int i = 223; i <= 246; ++i)
    for (int k = 0; k < 256; ++k)
      if (k != i) {
        EXPECT_NE(Rgb(table[i]), Rgb(table[k])) << i << " vs " << k;
      }
  PALETTEENTRY entry{};
  GetPaletteEntries(canvas->GetPaletteHandle(), 230, 1, &entry);
  // PC_RESERVED marks a palette entry for animation, and GDI then does not match other windows'
  // colours to it.
  EXPECT_EQ(entry.peFlags, PC_RESERVED);

  // Animated colour 3 is entry 223 + 3 = 226. It has to change both in the DIB's colour table and
  // in the palette, which are separate objects.
  canvas->SetAnimatedColor(3, TColor(RGB(200, 100, 50)));
  EXPECT_EQ(Rgb(ColorTable(canvas)[226]), RGB(200, 100, 50));
  GetPaletteEntries(canvas->GetPaletteHandle(), 226, 1, &entry);
  EXPECT_EQ(RGB(entry.peRed, entry.peGreen, entry.peBlue), RGB(200, 100, 50));

  // A batch writes once, at its outermost end.
  canvas->BeginAnimation();
  canvas->BeginAnimation();
  canvas->SetAnimatedColor(0, TColor(RGB(1, 2, 3)));
  canvas->SetAnimatedColor(23, TColor(RGB(4, 5, 6)));
  // The inner end writes nothing yet; the new colours reach the table with the matching outer
  // call. A colour set before the batch, entry 226, comes through unchanged.
  canvas->EndAnimation();
  EXPECT_NE(Rgb(ColorTable(canvas)[223]), RGB(1, 2, 3));
  canvas->EndAnimation();
  table = ColorTable(canvas);
  EXPECT_EQ(Rgb(table[223]), RGB(1, 2, 3));
  EXPECT_EQ(Rgb(table[246]), RGB(4, 5, 6));
  EXPECT_EQ(Rgb(table[226]), RGB(200, 100, 50));

  // A pixel drawn with an animated index shows the new colour when copied out.
  canvas->BeginDraw();
  // The pixels store index 246 and not a colour, so what is seen depends on the table at the
  // moment of reading.
  canvas->SetDrawPixel(uint32_t(canvas->AnimatedIndex(23)));
  DIBClear();
  canvas->EndDraw();
  EXPECT_EQ(GetPixel(canvas->GetHandle(), 1, 1), RGB(4, 5, 6));

  EXPECT_THROW(canvas->SetAnimatedCount(237), EZelDIBError);
  // With 24 animated colours the valid indexes are 0 to 23.
  EXPECT_THROW(canvas->SetAnimatedColor(24, clRed), EZelDIBError);
  try {
    canvas->SetAnimatedColor(-1, clRed);
  } catch (const EZelDIBError& e) {
    EXPECT_STREQ(e.what(), "Invalidate animated color index");
  }
  canvas->SetAnimatedCount(0);
  // With no animated colours the index is one past the end of the 256-entry table.
  EXPECT_EQ(canvas->AnimatedIndex(0), 256);
}

TEST(ZelDIBCanvas, ACustomPaletteFillsOnlyTheEntriesItHas) {
  TOwned<TProbeDisplay> d = NewDisplay(4, 4, 8);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  // Twenty entries, followed by bytes that must never reach the table.
  std::vector<uint8_t> block(offsetof(LOGPALETTE, palPalEntry) + 256 * sizeof(PALETTEENTRY), 0xEE);
  // LOGPALETTE declares a single entry, so the palette is laid over a byte block with room for
  // 256. The filler 0xEE would show up as a grey in the table if more than palNumEntries entries
  // were read.
  auto* pal = reinterpret_cast<LOGPALETTE*>(block.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = 20;
  for (int i = 0; i < 20; ++i) pal->palPalEntry[i] = PALETTEENTRY{BYTE(i * 10), 7, 9, 0};
  canvas->SetCustomPalette(pal);
  const std::vector<RGBQUAD> table = ColorTable(canvas);
  EXPECT_EQ(Rgb(table[0]), RGB(0, 0, 0));  // a system colour stays
  // Entry i carries red i * 10, which ties every entry to its place: 10 gives 100 and 19, the
  // last, gives 190.
  EXPECT_EQ(Rgb(table[10]), RGB(100, 7, 9));
  EXPECT_EQ(Rgb(table[19]), RGB(190, 7, 9));
  for (int i = 20; i < 246; ++i) EXPECT_NE(Rgb(table[i]), RGB(0xEE, 0xEE, 0xEE)) << i;
}

TOwned<TBitmap> Tile(int width, int height, COLORREF corner, COLORREF rest) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(pf24bit);
  b->SetSize(width, height);
  b->GetCanvas()->GetBrush()->SetColor(TColor(rest));
  b->GetCanvas()->FillRect(Rect(0, 0, width, height));
  // Set after the fill, which would paint over it. This one pixel marks where a copy of the
  // picture begins.
  b->GetCanvas()->SetPixels(0, 0, TColor(corner));
  return b;
}

TEST(ZelDIBCanvas, BackgroundIsTiledOrStretched) {
  TOwned<TProbeDisplay> d = NewDisplay(40, 20, 24);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  canvas->SetStretchBackGround(false);
  TOwned<TBitmap> tile = Tile(16, 16, RGB(255, 0, 0), RGB(0, 0, 255));
  canvas->SetBackGroundBitmap(tile.get());
  canvas->BeginDraw();
  // The vertical extent comes before the horizontal one: 20 rows, 40 columns. The background bits
  // are laid out like the DIB itself, so the whole area can be copied one to one.
  DIBCopyBlock(0, 0, 20, 40, 0, 0, canvas->GetBackGroundBits());
  // Three copies across, two down: a red corner at each.
  int corners = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) corners += DIBGetPixel(x, y) == int32_t(RGB(255, 0, 0));
  // 40 columns need three tiles of 16 and 20 rows need two, the last ones cut off; 3 * 2 = 6.
  EXPECT_EQ(corners, 6);
  for (int y : {0, 16})
    for (int x : {0, 16, 32}) EXPECT_EQ(DIBGetPixel(x, y), int32_t(RGB(255, 0, 0))) << x << "," << y;
  EXPECT_EQ(DIBGetPixel(1, 0), int32_t(RGB(0, 0, 255)));
  canvas->EndDraw();

  // Stretched, a 2 x 2 picture's corner pixel covers a quarter.
  canvas->SetStretchBackGround(true);
  TOwned<TBitmap> small = Tile(2, 2, RGB(255, 0, 0), RGB(0, 0, 255));
  canvas->SetBackGroundBitmap(small.get());
  canvas->BeginDraw();
  DIBCopyBlock(0, 0, 20, 40, 0, 0, canvas->GetBackGroundBits());
  // Two pixels stretched over 40 x 20 cover 20 columns and 10 rows each, so the red quarter ends
  // at (19,9), and the neighbours to its right and below are blue.
  EXPECT_EQ(DIBGetPixel(19, 9), int32_t(RGB(255, 0, 0)));
  EXPECT_EQ(DIBGetPixel(20, 9), int32_t(RGB(0, 0, 255)));
  EXPECT_EQ(DIBGetPixel(19, 10), int32_t(RGB(0, 0, 255)));
  canvas->EndDraw();
}

TEST(ZelDIBCanvas, AnEightBitBackgroundBringsItsColoursIntoThePalette) {
  TOwned<TProbeDisplay> d = NewDisplay(8, 8, 8);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  // Both colours lie exactly on a ramp of 3, 3 and 2 bits: 224, 96, 32 and 160 are multiples of
  // 32, and 64 and 192 are multiples of 64. They can therefore be found without rounding.
  TOwned<TBitmap> tile = Tile(4, 4, RGB(224, 96, 64), RGB(32, 160, 192));
  canvas->SetBackGroundBitmap(tile.get());
  const std::vector<RGBQUAD> table = ColorTable(canvas);
  canvas->BeginDraw();
  DIBCopyBlock(0, 0, 8, 8, 0, 0, canvas->GetBackGroundBits());
  // With a 4 x 4 picture on an 8 x 8 DIB, (3,3) has the second colour whether the picture is tiled
  // or stretched.
  const int32_t corner = DIBGetPixel(0, 0), rest = DIBGetPixel(3, 3);
  canvas->EndDraw();
  // A picture without a table of its own brings a 3-3-2 ramp: both colours are in it.
  EXPECT_EQ(Rgb(table[size_t(corner)]), RGB(224, 96, 64)) << corner;
  EXPECT_EQ(Rgb(table[size_t(rest)]), RGB(32, 160, 192)) << rest;
}

bool DrawingLockIsFree() {
  std::atomic<bool> free{false};
  // The lock is tried from a second thread, because a lock that its holder may enter again would
  // look free from the thread that is drawing. If the attempt succeeds the lock is given back at
  // once, so asking changes nothing.
  std::thread t([&] {
    if (DrawingLock().TryEnter()) {
      free = true;
      DrawingLock().Leave();
    }
  });
  t.join();
  return free;
}

TEST(ZelDIBCanvas, ARefusedRebuildWhileDrawingChangesNothing) {
  TOwned<TProbeDisplay> d = NewDisplay(5, 5, 8);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  canvas->BeginDraw();
  EXPECT_FALSE(DrawingLockIsFree());
  try {
    canvas->SetBitsPerPixel(24);
    ADD_FAILURE() << "no error";
  } catch (const EZelDIBError& e) {
    EXPECT_STREQ(e.what(), "TProbeDisplay: Attempt to create new DIB while initialized for drawing");
  }
  // Changing the number of animated colours is refused for as long as drawing goes on, just like
  // changing the depth.
  EXPECT_THROW(canvas->SetAnimatedCount(5), EZelDIBError);
  canvas->EndDraw();
  EXPECT_TRUE(DrawingLockIsFree());
  // The properties must still describe the DIB that exists. The section's own header is read as
  // well, so neither the field nor the bitmap can have moved on alone.
  EXPECT_EQ(canvas->GetBitsPerPixel(), 8);
  EXPECT_EQ(canvas->GetAnimatedCount(), 0);
  DIBSECTION section{};
  ASSERT_TRUE(GetObjectA(canvas->GetDIBHandle(), sizeof(section), &section));
  EXPECT_EQ(section.dsBmih.biBitCount, 8);

  try {
    // An unsupported depth is refused even when nothing is being drawn, and the old depth stays in
    // force.
    canvas->SetBitsPerPixel(16);
    ADD_FAILURE() << "no error";
  } catch (const EZelDIBError& e) {
    EXPECT_STREQ(e.what(), "Bitlength not supported yet");
  }
  EXPECT_EQ(canvas->GetBitsPerPixel(), 8);
}

TEST(ZelDIBCanvas, AFailingEventNeverLeavesTheDrawingLockHeld) {
  TOwned<TProbeDisplay> d = NewDisplay(5, 5, 24);
  TZelDIBCanvas* canvas = d->GetDIBCanvas();
  canvas->OnChanging = [](TObject*) { throw std::runtime_error("changing"); };
  EXPECT_THROW(canvas->BeginDraw(), std::runtime_error);
  // BeginDraw has failed, so no EndDraw will follow; the lock must be free already and the canvas
  // not in its drawing state.
  EXPECT_TRUE(DrawingLockIsFree());
  EXPECT_FALSE(canvas->GetDrawing());
  canvas->OnChanging = nullptr;
  canvas->OnChange = [](TObject*) { throw std::runtime_error("changed"); };
  canvas->BeginDraw();
  // Here drawing had begun properly. EndDraw passes the handler's error on but still finishes its
  // own work, so it must not be called a second time.
  EXPECT_THROW(canvas->EndDraw(), std::runtime_error);
  EXPECT_TRUE(DrawingLockIsFree());
  EXPECT_FALSE(canvas->GetDrawing());
  canvas->OnChange = nullptr;
  // Drawing goes on as before.
  canvas->BeginDraw();
  canvas->SetDrawColor(clRed);
  DIBSetPixel(0, 0, canvas->ColorToPixel(clRed));
  EXPECT_EQ(DIBGetPixel(0, 0), int32_t(RGB(255, 0, 0)));
  canvas->EndDraw();
}

}  // namespace
