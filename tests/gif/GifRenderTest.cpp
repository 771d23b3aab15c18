// Showing GIF frames: the rendered bitmap and mask read back through GDI, the dithered
// rendering against plain error diffusion, placing and tiling on the target, the
// transparent blit on both paths, empty frames and screens, and the import of bitmaps
// (from ImageMagick, read as Pillow reads them) and icons as frames.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/Surface.h"
#include "../support/UnixProcess.h"
#include "classlib/Icon.h"
#include "classlib/Metafile.h"
#include "classlib/Streams.h"
#include "gif/GifGraphic.h"
#include "gif/GifRender.h"
#include "gif/GifStreams.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Joins the pieces in the order given. An empty piece adds nothing, so a test can leave out an
// optional block by passing TBytes{} in its place.
TBytes Cat(std::initializer_list<TBytes> Parts) {
  TBytes all;
  for (const TBytes& p : Parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A header with the given global table (r, g, b triples; none when empty).
TBytes Header(int Width, int Height, const TBytes& Table) {
  const int colors = int(Table.size() / 3);
  // The packed byte stores bits - 1 in three-bit fields, so bits may not fall to 0 even for an
  // empty table. With bits = 2 it becomes 0x80 | 0x10 | 0x01 = 0x91.
  const int bits = std::max(1, BitsForColors(colors));
  TBytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(Width), uint8_t(Width >> 8), uint8_t(Height), uint8_t(Height >> 8),
              uint8_t(colors ? 0x80 | ((bits - 1) << 4) | (bits - 1) : 0), 0, 0};
  if (colors) {
    b.insert(b.end(), Table.begin(), Table.end());
    // GIF knows only table sizes that are powers of two. Three colours with bits = 2 get one more
    // black triple, otherwise a reader would take the first bytes of the next block for colours.
    b.resize(b.size() + size_t(3 * ((1 << bits) - colors)), 0);
  }
  return b;
}

// Builds an image descriptor, the local table if there is one, and the compressed pixels. Pixels
// must hold Width * Height indices, rows top-down.
TBytes Frame(int Left, int Top, int Width, int Height, const TBytes& Pixels, const TBytes& Local = {}) {
  const int colors = int(Local.size() / 3);
  const int bits = std::max(1, BitsForColors(colors));
  TBytes b = {0x2C, uint8_t(Left), uint8_t(Left >> 8), uint8_t(Top), uint8_t(Top >> 8), uint8_t(Width), uint8_t(Width >> 8),
              uint8_t(Height), uint8_t(Height >> 8), uint8_t(colors ? 0x80 | (bits - 1) : 0)};
  if (colors) {
    b.insert(b.end(), Local.begin(), Local.end());
    b.resize(b.size() + size_t(3 * ((1 << bits) - colors)), 0);
  }
  TOwned<TMemoryStream> data(NewObject<TMemoryStream>());
  // The same 8 and 256 go in whatever the size of the table, so a test can write indices that its
  // table does not have, such as 9 or 200 on four entries.
  WriteImageData(*data, TGIFCompression::LZW, 8, 256, Pixels.data(), false, Height, Width);
  const auto* p = static_cast<const uint8_t*>(data->GetMemory());
  b.insert(b.end(), p, p + data->GetSize());
  return b;
}

// A graphic control extension: a block of 4 bytes closed by a zero, with the delay low byte first.
// It applies to the frame that follows it, and Transparent counts only when bit 0 of Packed is
// set.
TBytes Gce(uint8_t Packed, uint16_t Delay, uint8_t Transparent) {
  return {0x21, 0xF9, 4, Packed, uint8_t(Delay), uint8_t(Delay >> 8), Transparent, 0};
}

const TBytes Trailer = {0x3B};

TOwned<TGIFImage> ImageOf(const TBytes& Bytes) {
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  stream->WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
  // Writing leaves the position at the end of the stream; without going back to the start the
  // loader would find nothing to read.
  stream->SetPosition(0);
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  image->LoadFromStream(*stream);
  return image;
}

// Indices and colour table of an 8-bit bitmap as GDI gives them back.
struct TReadBack {
  // Bits is the depth of the bitmap itself as GetObject reports it, while the indices below are
  // asked for at 8 bits whatever that depth is.
  int Width = 0, Height = 0, Bits = 0;
  std::vector<uint8_t> Indices;  // rows top-down
  std::vector<RGBQUAD> Table;
};

TReadBack ReadBack(TBitmap* Bitmap) {
  TReadBack r;
  BITMAP info{};
  GetObjectA(Bitmap->GetHandle(), sizeof info, &info);
  r.Width = info.bmWidth;
  r.Height = info.bmHeight;
  r.Bits = info.bmBitsPixel;
  // For 8 bits a pixel GetDIBits writes the colour table straight behind the header, so the block
  // needs room for 256 entries there.
  std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = r.Width;
  // A negative height asks for the rows top-down; with a positive one the bottom row would come
  // first and no longer line up with the test's pixels.
  header->biHeight = -r.Height;
  header->biPlanes = 1;
  header->biBitCount = 8;
  // DIB rows are padded to whole 32-bit words: a width of 7 takes 8 bytes, one of 23 takes 24.
  const int stride = (r.Width + 3) & ~3;
  std::vector<uint8_t> rows(size_t(stride) * r.Height);
  // GetDIBits needs a bitmap that is not selected into a device context, so the bitmap's own
  // context is let go first.
  Bitmap->FreeContext();
  const TScreenDC screen;
  GetDIBits(screen.Get(), Bitmap->GetHandle(), 0, UINT(r.Height), rows.data(), reinterpret_cast<BITMAPINFO*>(header),
            DIB_RGB_COLORS);
  // Copies only the Width bytes of each row, so that the padding does not get into the comparison.
  for (int y = 0; y < r.Height; ++y) r.Indices.insert(r.Indices.end(), &rows[size_t(y) * stride], &rows[size_t(y) * stride] + r.Width);
  auto* table = reinterpret_cast<RGBQUAD*>(header + 1);
  r.Table.assign(table, table + 256);
  return r;
}

// The mask's bits, 1 for a transparent pixel, rows top-down.
std::vector<int> MaskBits(HBITMAP Mask, int Width, int Height) {
  // GetBitmapBits gives rows padded to 16 bits, unlike the 32 bits of a DIB. A width of 19 gives
  // (19 + 15) / 16 * 2 = 4 bytes.
  const int rowBytes = (Width + 15) / 16 * 2;
  std::vector<uint8_t> bytes(size_t(rowBytes) * Height);
  GetBitmapBits(Mask, LONG(bytes.size()), bytes.data());
  std::vector<int> bits;
  // The leftmost pixel is the highest bit of its byte, so x = 5 is bit 2 of byte 0 and x = 8 is
  // bit 7 of byte 1.
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) bits.push_back((bytes[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1);
  return bits;
}

const TBytes Four = {200, 0, 0, 0, 200, 0, 0, 0, 200, 250, 250, 250};  // red, green, blue, white

// ---- Rendering ----

TEST(GifRender, RenderedBitmapHoldsThePixelsAndTheTable) {
  TBytes pixels(7 * 5);
  // The term i / 7 is the row number and shifts the pattern from row to row: the first row starts
  // 0, 3, 2, 1 and the second starts with 2. Swapped or upside-down rows therefore show, and the
  // odd width of 7 brings row padding into play.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + i / 7) % 4);
  // A global table, and a local one that overrides it.
  for (const bool local : {false, true}) {
    // The header carries Four in both rounds. The second round passes only if the frame's own
    // table wins over it.
    const TBytes table = local ? TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} : Four;
    TOwned<TGIFImage> image = ImageOf(Cat({Header(7, 5, Four), Frame(0, 0, 7, 5, pixels, local ? table : TBytes{}), Trailer}));
    TBitmap* bitmap = image->GetImages()->FrameAt(0)->FrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    const TReadBack r = ReadBack(bitmap);
    EXPECT_EQ(r.Width, 7);
    EXPECT_EQ(r.Height, 5);
    EXPECT_EQ(r.Indices, pixels) << "local " << local;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(r.Table[i].rgbRed, table[size_t(i) * 3]) << i;
      EXPECT_EQ(r.Table[i].rgbGreen, table[size_t(i) * 3 + 1]) << i;
      EXPECT_EQ(r.Table[i].rgbBlue, table[size_t(i) * 3 + 2]) << i;
    }
    // Made once and kept.
    EXPECT_EQ(image->GetImages()->FrameAt(0)->FrameBitmap(), bitmap);
  }
}

TEST(GifRender, MaskMarksTheTransparentPixels) {
  // 19 wide: the mask rows are padded to whole 16-bit words.
  TBytes pixels(19 * 3, 1);
  // The chosen pixels are the first and last of a row, one inside a byte, and the first of the
  // second and third bytes, so a wrong bit order or row length shows.
  for (int i : {0, 5, 18, 19 + 8, 19 + 16, 38 + 3}) pixels[size_t(i)] = 2;
  TOwned<TGIFImage> image = ImageOf(Cat({Header(19, 3, Four), Gce(1, 0, 2), Frame(0, 0, 19, 3, pixels), Trailer}));
  TGIFSubImage* frame = image->GetImages()->FrameAt(0);
  ASSERT_TRUE(frame->HasTransparencyMask());
  std::vector<int> expected;
  for (uint8_t p : pixels) expected.push_back(p == 2);
  EXPECT_EQ(MaskBits(frame->GetMask(), 19, 3), expected);

  // No pixel holds the transparent index: no mask, and the frame paints opaque.
  TOwned<TGIFImage> none = ImageOf(Cat({Header(19, 3, Four), Gce(1, 0, 3), Frame(0, 0, 19, 3, pixels), Trailer}));
  TGIFSubImage* plain = none->GetImages()->FrameAt(0);
  EXPECT_FALSE(plain->HasTransparencyMask());
  testsupport::DibSurface surface(19, 3, RGB(1, 2, 3));
  // Transparency is asked for here, yet with no mask every pixel of the surface must be covered;
  // the count of the background colour below checks that.
  plain->PaintTo(surface.Canvas(), TRect{0, 0, 19, 3}, false, true);
  EXPECT_EQ(surface.Pixel(0, 0), RGB(0, 0, 200));
  EXPECT_EQ(surface.Pixel(1, 0), RGB(0, 200, 0));
  EXPECT_EQ(surface.Count(RGB(1, 2, 3), 0, 0, 19, 3), 0);
}

// Floyd-Steinberg over whole-picture error rows, rows in serpentine order; transparent
// pixels take no part.
std::vector<int> ReferenceDither(const std::vector<std::array<int, 3>>& Colors, const std::vector<bool>& Skip, int W, int H,
                                 int TransparentEntry) {
  // Pixels that are skipped later keep TransparentEntry, since nothing else is written for them.
  std::vector<int> out(size_t(W) * H, TransparentEntry);
  // Errors are kept in sixteenths. The extra row at the end takes what the last picture row passes
  // down, so the loop needs no check for the bottom.
  std::vector<std::array<int, 3>> error(size_t(W) * (H + 1), {0, 0, 0});
  TNetscapeColorLookup lookup;
  // Each tap is a row step, a column step and a weight. The weights add up to 16, so the error is
  // passed on whole except at the sides.
  const int taps[4][3] = {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}};
  for (int y = 0; y < H; ++y) {
    // Odd rows run from right to left, and d turns the taps round with them: the 7 then goes to
    // the left neighbour.
    const int d = y % 2 == 0 ? 1 : -1;
    for (int i = 0; i < W; ++i) {
      const int x = d > 0 ? i : W - 1 - i;
      // A transparent pixel spreads no error, and what its neighbours passed to it is dropped.
      if (Skip[size_t(y) * W + x]) continue;
      int wanted[3];
      // The division truncates towards zero, so adding 8 first does not round both signs alike: an
      // error of 24 gives 2, one of -24 gives -1. The comparison is exact, so another rounding
      // here would change the expected indices.
      for (int c = 0; c < 3; ++c)
        wanted[c] = std::clamp(Colors[size_t(y) * W + x][c] + (error[size_t(y) * W + x][c] + 8) / 16, 0, 255);
      uint8_t r = uint8_t(wanted[0]), g = uint8_t(wanted[1]), b = uint8_t(wanted[2]);
      // NearestIndex also replaces r, g and b with the colour of the entry it found; the error
      // below is the difference to that colour.
      out[size_t(y) * W + x] = lookup.NearestIndex(r, g, b);
      const int e[3] = {wanted[0] - r, wanted[1] - g, wanted[2] - b};
      for (const auto& t : taps) {
        const int tx = x + t[1] * d;
        // Error that would leave the picture at the left or right is lost and not given to another
        // pixel.
        if (tx < 0 || tx >= W) continue;
        for (int c = 0; c < 3; ++c) error[size_t(y + t[0]) * W + tx][c] += e[c] * t[2];
      }
    }
  }
  return out;
}

TEST(GifRender, DitheredRenderingIsPlainErrorDiffusionOnTheCube) {
  const int w = 23, h = 9;
  TBytes table;
  for (int i = 0; i < 16; ++i) table.insert(table.end(), {uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t(i * 29 % 256)});
  TBytes pixels(size_t(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 5 + i / 3) % 16);
  for (const bool transparent : {false, true}) {
    TOwned<TGIFImage> image =
        ImageOf(Cat({Header(w, h, table), transparent ? Gce(1, 0, 3) : TBytes{}, Frame(0, 0, w, h, pixels), Trailer}));
    // Takes the automatic choice out of the flags; the assertion then makes sure the image really
    // dithers, as otherwise the comparison would run against an undithered bitmap.
    image->PaintFlags &= ~PaintAutoDither;
    ASSERT_TRUE(image->DithersNow());
    TBitmap* bitmap = image->GetImages()->FrameAt(0)->FrameBitmap();
    ASSERT_NE(bitmap, nullptr);
    const TReadBack r = ReadBack(bitmap);
    std::vector<std::array<int, 3>> colors;
    std::vector<bool> skip;
    for (uint8_t p : pixels) {
      colors.push_back({table[p * 3], table[p * 3 + 1], table[p * 3 + 2]});
      skip.push_back(transparent && p == 3);
    }
    // Bytes 9 to 11 are entry 3 of the table, the transparent one: (51, 216, 87). Under
    // transparent pixels the bitmap must hold the cube entry nearest to it, with no error added.
    // The copies are needed because NearestIndex changes its arguments.
    uint8_t tr = table[9], tg = table[10], tb = table[11];
    const int entry = TNetscapeColorLookup().NearestIndex(tr, tg, tb);
    const std::vector<int> expected = ReferenceDither(colors, skip, w, h, entry);
    EXPECT_EQ(std::vector<int>(r.Indices.begin(), r.Indices.end()), expected) << "transparent " << transparent;
    // The table is the cube.
    EXPECT_EQ(r.Table[215].rgbRed, 255);
    // Entry 215 is the last of 6 * 6 * 6 colours. Entry 43 is 36 + 6 + 1, one step up in every
    // channel, and a step is 51.
    EXPECT_EQ(r.Table[43].rgbGreen, 51);
  }
}

// The painted frame is the first one, with the pixels 0 and 9 above 2 and 200. Apart from the
// transparent pixel no colour is checked, only that painting does not throw.
TEST(GifRender, PixelsPastTheTableAndEmptyTablesAreReadSafely) {
  // Pixel 9 and transparent index 200 on a four-entry table; then no table at all, which
  // only the cube can show.
  const TBytes pixels = {0, 9, 2, 200};
  for (const TBytes& table : {Four, TBytes{}}) {
    TOwned<TGIFImage> image = ImageOf(Cat({Header(2, 2, table), Gce(1, 0, 200), Frame(0, 0, 2, 2, pixels), Trailer}));
    for (const bool dither : {false, true}) {
      image->PaintFlags = dither ? PaintDither | PaintTransparent : PaintTransparent;
      // A frame keeps the bitmap it has made, so both are released; otherwise the dithered round
      // could paint what the plain round left behind.
      image->GetImages()->FrameAt(0)->ReleaseBitmap();
      image->GetImages()->FrameAt(0)->ReleaseMask();
      testsupport::DibSurface surface(2, 2, RGB(1, 2, 3));
      if (table.empty() && !dither) {
        // Written with try and catch so that the message can be checked as well as the type.
        try {
          image->Draw(surface.Canvas(), TRect{0, 0, 2, 2});
          ADD_FAILURE() << "a frame without any table was painted";
        } catch (const GIFException& e) {
          EXPECT_EQ(e.Message, "No global or local color table defined");
        }
        continue;
      }
      EXPECT_NO_THROW(image->Draw(surface.Canvas(), TRect{0, 0, 2, 2})) << table.size() << " dither " << dither;
      // Pixel (1, 1) is the one with index 200. It counts as transparent although the table has no
      // such entry.
      EXPECT_EQ(surface.Pixel(1, 1), RGB(1, 2, 3)) << "the transparent pixel stays";

    }
  }
}

// ---- Placing and tiling ----

TEST(GifRender, FramesMapOntoTheTargetRectangle) {
  // Target is where the whole screen goes, Expected where the frame must land in it. In the first
  // case a screen 40 wide goes onto 80, so the edges 10 and 20 of the frame become 20 and 40. The
  // second adds an offset and a height that is doubled as well.
  struct TCase {
    int ScreenW, ScreenH, Left, Top, Width, Height;
    TRect Target, Expected;
  } cases[] = {
      {40, 10, 10, 0, 10, 10, {0, 0, 80, 10}, {20, 0, 40, 10}},
      {40, 10, 10, 0, 10, 10, {5, 7, 85, 27}, {25, 7, 45, 27}},
      {3, 3, 1, 1, 1, 1, {0, 0, 10, 10}, {3, 3, 7, 7}},  // 3.33 and 6.67 round to the nearest
      {16, 16, 0, 0, 16, 16, {0, 0, 8, 8}, {0, 0, 8, 8}},
  };
  for (const TCase& c : cases) {
    TBytes pixels(size_t(c.Width) * c.Height, 1);
    TOwned<TGIFImage> image = ImageOf(Cat({Header(c.ScreenW, c.ScreenH, Four), Frame(c.Left, c.Top, c.Width, c.Height, pixels), Trailer}));
    const TRect r = image->GetImages()->FrameAt(0)->MapToTarget(c.Target);
    EXPECT_EQ(r.left, c.Expected.left);
    EXPECT_EQ(r.top, c.Expected.top);
    EXPECT_EQ(r.right, c.Expected.right);
    EXPECT_EQ(r.bottom, c.Expected.bottom);
  }
}

TEST(GifRender, TilesCoverTheRectangleAtTheFramesSize) {
  // A 16 x 16 frame whose top-left pixel is blue: one blue pixel per tile.
  TBytes pixels(16 * 16, 1);
  pixels[0] = 2;
  // The count is the tiles begun in each direction: 40 x 20 needs 3 across and 2 down, 17 x 16
  // already needs 2 across. A tile cut off at the right or bottom still shows its top-left pixel
  // and is counted.
  struct TCase {
    TRect Target;
    int Tiles;
  } cases[] = {{{0, 0, 40, 20}, 6}, {{0, 0, 16, 16}, 1}, {{0, 0, 17, 16}, 2}, {{4, 4, 36, 20}, 2}};
  for (const TCase& c : cases) {
    for (const bool transparent : {false, true}) {
      // No pixel has the transparent index 3, so both ways of painting must give the same count.
      TOwned<TGIFImage> image = ImageOf(Cat({Header(16, 16, Four), Gce(1, 0, 3), Frame(0, 0, 16, 16, pixels), Trailer}));
      testsupport::DibSurface surface(64, 64, RGB(9, 9, 9));
      image->GetImages()->FrameAt(0)->PaintTo(surface.Canvas(), c.Target, true, transparent);
      // Counts over the whole surface and not just the target, so a tile begun outside the
      // rectangle is noticed too.
      EXPECT_EQ(surface.Count(RGB(0, 0, 200), 0, 0, 64, 64), c.Tiles) << c.Target.right << " transparent " << transparent;
    }
  }
}

TEST(GifRender, EmptyFramesAndScreensPaintNothing) {
  // A 0 x 0 frame on a 0 x 0 screen; a cleared frame on a real screen.
  for (const bool zeroScreen : {true, false}) {
    TOwned<TGIFImage> image = zeroScreen ? ImageOf(Cat({Header(0, 0, Four), Frame(0, 0, 0, 0, {}), Trailer}))
                                         : ImageOf(Cat({Header(8, 8, Four), Frame(0, 0, 8, 8, TBytes(64, 1)), Trailer}));
    ASSERT_EQ(image->GetFrameCount(), 1);
    // Clearing empties the frame but leaves it in the list, so painting still comes across it.
    if (!zeroScreen) image->GetImages()->FrameAt(0)->ClearFrame();
    ASSERT_TRUE(image->GetImages()->FrameAt(0)->IsEmpty());
    EXPECT_EQ(image->GetImages()->FrameAt(0)->FrameBitmap(), nullptr);
    testsupport::DibSurface surface(8, 8, RGB(9, 9, 9));
    // Tiling matters here because a tile of size zero would give a tiling loop no step to advance
    // by.
    for (uint16_t flags : {uint16_t(0), uint16_t(PaintTile), uint16_t(PaintTile | PaintTransparent)}) {
      image->PaintFlags = flags;
      image->Draw(surface.Canvas(), TRect{0, 0, 8, 8});
      image->GetImages()->FrameAt(0)->PaintTo(surface.Canvas(), TRect{0, 0, 8, 8}, flags & PaintTile, true);
    }
    EXPECT_EQ(surface.Count(RGB(9, 9, 9), 0, 0, 8, 8), 64);
  }
}

// ---- Transparent blit ----

TEST(GifRender, TransparentBlitKeepsTheDestinationUnderTransparentPixels) {
  // Same size takes MaskBlt, a stretched blit the two-pass mask way.
  const int w = 8, h = 6;
  TBytes pixels(size_t(w) * h, 0);
  // Every third pixel is transparent, the others are green or blue. Since 8 is no multiple of 3,
  // the pattern shifts from row to row.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 3 == 0) ? 3 : uint8_t(i % 3);
  TOwned<TGIFImage> image = ImageOf(Cat({Header(w, h, Four), Gce(1, 0, 3), Frame(0, 0, w, h, pixels), Trailer}));
  TGIFSubImage* frame = image->GetImages()->FrameAt(0);
  ASSERT_TRUE(frame->HasTransparencyMask());
  TBitmap* bitmap = frame->FrameBitmap();
  for (const int scale : {1, 2, 3}) {
    // Leaves a border of two pixels on each side, where a blit that goes too far would change the
    // pattern.
    testsupport::DibSurface surface(w * scale + 4, h * scale + 4);
    // A pattern: every pixel a colour of its own.
    for (int y = 0; y < h * scale + 4; ++y)
      for (int x = 0; x < w * scale + 4; ++x) SetPixel(surface.DC(), x, y, RGB(x * 5, y * 7, 77));
    // GDI uses the text and background colours when it turns a one-bit mask into colours, so the
    // blit may have to change them. Unusual values show whether it puts them back.
    SetTextColor(surface.DC(), RGB(1, 2, 3));
    SetBkColor(surface.DC(), RGB(4, 5, 6));
    HDC maskDC = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(maskDC, frame->GetMask());
    TransparentStretchBlit(surface.DC(), 2, 2, w * scale, h * scale, bitmap->GetCanvas()->GetHandle(), 0, 0, w, h, maskDC, 0, 0);
    // The mask has to leave the context before the context is deleted, and before it can be
    // selected into another one in the next round.
    SelectObject(maskDC, old);
    DeleteDC(maskDC);
    EXPECT_EQ(GetTextColor(surface.DC()), RGB(1, 2, 3)) << scale;
    EXPECT_EQ(GetBkColor(surface.DC()), RGB(4, 5, 6)) << scale;
    int wrong = 0;
    for (int y = 0; y < h * scale + 4; ++y)
      for (int x = 0; x < w * scale + 4; ++x) {
        COLORREF expected = RGB(x * 5, y * 7, 77);
        // Gives the frame pixel behind a surface pixel: at scale 3, x = 7 shows column (7 - 2) / 3
        // = 1. Division truncates towards zero, so x = 1 would also give column 0 at scale 2; that
        // is why the condition below tests x >= 2 and y >= 2 itself.
        const int fx = (x - 2) / scale, fy = (y - 2) / scale;
        if (x >= 2 && y >= 2 && fx < w && fy < h) {
          const uint8_t p = pixels[size_t(fy) * w + fx];
          if (p != 3) expected = RGB(Four[p * 3], Four[p * 3 + 1], Four[p * 3 + 2]);
        }
        // Counts the wrong pixels and reports once, where a check per pixel could flood the
        // output.
        wrong += surface.Pixel(x, y) != expected;
      }
    EXPECT_EQ(wrong, 0) << "scale " << scale;
  }
}

// ---- Import ----

const std::string ReducePeers = std::string("/usr/bin/python3 ") + SONARWICK_GIF_TEST_DIR + "/reducepeers.py";

class GifImport : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share one set of files. The process
  // id in the name keeps runs at the same time apart.
  static void SetUpTestSuite() {
    Folder = testsupport::UnixTempPath("gif-import-" + std::to_string(GetCurrentProcessId()));
    ASSERT_EQ(testsupport::RunUnix(ReducePeers + " fixtures " + Folder, 120000), 0);
  }
  // A file that cannot be opened gives an empty vector, which shows up as a failed comparison in
  // the test.
  static std::vector<uint8_t> Bytes(const std::string& Name) {
    std::ifstream in(testsupport::WindowsPathOfUnix(Folder + "/" + Name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static TOwned<TBitmap> Load(const std::string& Name) {
    TOwned<TBitmap> bitmap(NewObject<TBitmap>());
    bitmap->LoadFromFile(testsupport::WindowsPathOfUnix(Folder + "/" + Name + ".bmp"));
    return bitmap;
  }
  // The colour of every pixel of a frame through its table.
  static std::vector<uint8_t> ColorsOf(TGIFSubImage* Frame) {
    std::vector<uint8_t> rgb;
    TGIFColorMap* map = Frame->EffectiveColorMap();
    for (int y = 0; y < Frame->GetHeight(); ++y)
      for (int x = 0; x < Frame->GetWidth(); ++x) {
        const TGIFColor c = map->Data()[Frame->PixelAt(x, y)];
        rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
      }
    return rgb;
  }
  static inline std::string Folder;
};

TEST_F(GifImport, BitmapsOfEveryPaletteDepthReadAsPillowReadsThem) {
  for (const char* name : {"rose1", "rose4", "rose8"}) {
    TOwned<TBitmap> source = Load(name);
    TOwned<TGIFImage> image(NewObject<TGIFImage>());
    image->Assign(source.get());
    ASSERT_EQ(image->GetFrameCount(), 1) << name;
    TGIFSubImage* frame = image->GetImages()->FrameAt(0);
    EXPECT_EQ(frame->GetWidth(), 70);
    EXPECT_EQ(frame->GetHeight(), 46);
    EXPECT_EQ(ColorsOf(frame), Bytes(std::string(name) + ".rgb")) << name;
  }
}

TEST_F(GifImport, TrueColourBitmapsGoThroughTheReduction) {
  TOwned<TBitmap> source = Load("rose24");
  const std::vector<uint8_t> rgb = Bytes("rose24.rgb");
  // Web216 gives the cube entry of every pixel.
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  image->Assign(source.get());
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    uint8_t r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    // Called only for its effect on r, g and b, which become the colour of the cube entry; the
    // index is not needed.
    TNetscapeColorLookup().NearestIndex(r, g, b);
    expected.insert(expected.end(), {r, g, b});
  }
  EXPECT_EQ(ColorsOf(image->GetImages()->FrameAt(0)), expected);
  // Unreduced, the rose has more colours than a table holds.
  TOwned<TGIFImage> full(NewObject<TGIFImage>());
  full->ReduceMethod = ReduceNone;
  std::vector<std::pair<TProgressStage, int>> stages;
  // Keeps only the reports of the conversion, so that progress from other steps cannot become the
  // last entry checked below.
  full->OnProgress = [&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const TRect&, const std::string& Text) {
    if (Text == "Converting...") stages.push_back({Stage, Percent});
  };
  try {
    full->AddFrame(source.get());
    ADD_FAILURE() << "no overflow";
  } catch (const GIFException& e) {
    EXPECT_EQ(e.Message, "Color table overflow");
  }
  ASSERT_FALSE(stages.empty());
  // The progress must be closed even though the import threw: the last report is the ending one,
  // at 0 percent.
  EXPECT_EQ(stages.back(), std::make_pair(psEnding, 0));
}

TEST(GifImportMade, TwentyFourBitsWithFewColoursKeepThemExactly) {
  TOwned<TBitmap> source(NewObject<TBitmap>());
  source->SetPixelFormat(pf24bit);
  source->SetSize(20, 10);
  const COLORREF colors[] = {RGB(10, 20, 30), RGB(200, 100, 50), RGB(1, 2, 3)};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) source->GetCanvas()->SetPixels(x, y, TColor(colors[(x / 3 + y) % 3]));
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  image->ReduceMethod = ReduceNone;
  image->AddFrame(source.get());
  TGIFSubImage* frame = image->GetImages()->FrameAt(0);
  EXPECT_EQ(frame->GetColorMap()->GetCount(), 3);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const TGIFColor c = frame->GetColorMap()->Data()[frame->PixelAt(x, y)];
      ASSERT_EQ(RGB(c.Red, c.Green, c.Blue), colors[(x / 3 + y) % 3]) << x << "," << y;
    }
}

TEST(GifImportMade, OneBitBitmapGivesItsTwoColoursAndMaskedBitmapsBecomeTransparent) {
  TOwned<TBitmap> source(NewObject<TBitmap>());
  source->SetPixelFormat(pf1bit);
  source->SetSize(9, 3);
  source->GetCanvas()->GetBrush()->SetColor(clWhite);
  source->GetCanvas()->FillRect(TRect{0, 0, 9, 3});
  source->GetCanvas()->SetPixels(4, 1, clBlack);
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  image->AddFrame(source.get());
  TGIFSubImage* frame = image->GetImages()->FrameAt(0);
  ASSERT_EQ(frame->GetColorMap()->GetCount(), 2);
  // The order of the two entries is left open, so they are looked up by colour; the assertions
  // below rule out a negative result before the indices are used.
  const int black = frame->GetColorMap()->FindColor(clBlack), white = frame->GetColorMap()->FindColor(clWhite);
  ASSERT_GE(black, 0);
  ASSERT_GE(white, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(frame->PixelAt(x, y), (x == 4 && y == 1) ? black : white);

  // The same bitmap transparent (its bottom-left pixel's colour): white becomes an added
  // black entry marked transparent.
  source->SetTransparent(true);
  TOwned<TGIFImage> masked(NewObject<TGIFImage>());
  masked->AddFrame(source.get());
  TGIFSubImage* m = masked->GetImages()->FrameAt(0);
  ASSERT_TRUE(m->GetTransparent());
  ASSERT_NE(m->GetGraphicControlExtension(), nullptr);
  const int t = m->TransparentIndex();
  // The two colours of the bitmap stay in the table and the transparent entry comes on top.
  EXPECT_EQ(m->GetColorMap()->GetCount(), 3);
  EXPECT_EQ(m->PixelAt(0, 0), t);
  // The added entry is black like the drawn pixel, so only the index tells them apart. Had the
  // existing black entry been marked instead, the drawn pixel would vanish.
  EXPECT_NE(m->PixelAt(4, 1), t);
}

// Transparency needs an entry of its own, and a table of 256 colours has no room for one. The
// import must then keep all the colours and give up the mask.
TEST(GifImportMade, FullTableGetsNoMaskAndOversizedBitmapsAreRefused) {
  TOwned<TBitmap> source(NewObject<TBitmap>());
  source->SetPixelFormat(pf8bit);
  source->SetSize(16, 16);
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = 256;
  // Red equals the index, so the red of an imported pixel tells which source entry it came from.
  for (int i = 0; i < 256; ++i) log->palPalEntry[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  const TGdiObject<HPALETTE> palette(CreatePalette(log));
  source->SetPalette(palette.Get());
  for (int y = 0; y < 16; ++y) {
    auto* row = static_cast<uint8_t*>(source->GetScanLine(y));
    // Every index from 0 to 255 occurs exactly once, so no entry can be taken as unused.
    for (int x = 0; x < 16; ++x) row[x] = uint8_t(y * 16 + x);
  }
  source->SetTransparent(true);
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  image->AddFrame(source.get());
  TGIFSubImage* frame = image->GetImages()->FrameAt(0);
  EXPECT_EQ(frame->GetColorMap()->GetCount(), 256);
  EXPECT_FALSE(frame->GetTransparent());
  // An opaque frame must not be left with a graphic control extension either.
  EXPECT_EQ(frame->GetExtensions()->ItemCount(), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const TGIFColor c = frame->GetColorMap()->Data()[frame->PixelAt(x, y)];
      EXPECT_EQ(c.Red, uint8_t(y * 16 + x));
    }

  TOwned<TBitmap> wide(NewObject<TBitmap>());
  wide->SetPixelFormat(pf1bit);
  // GIF stores a width in 16 bits, so 65535 is the largest and this is one more.
  wide->SetSize(65536, 1);
  try {
    image->AddFrame(wide.get());
    ADD_FAILURE() << "accepted";
  } catch (const GIFException&) {
  }
  // Only the earlier frame may be there: the refused import must not leave a half-made one in the
  // list.
  EXPECT_EQ(image->GetFrameCount(), 1);
}

TEST(GifImportMade, ImportOnARenderedFrameReadsItsOwnTable) {
  TBytes pixels(4 * 4, 1);
  TOwned<TGIFImage> image = ImageOf(Cat({Header(4, 4, Four), Frame(0, 0, 4, 4, pixels, Four), Trailer}));
  TGIFSubImage* frame = image->GetImages()->FrameAt(0);
  // Makes the frame build its bitmap and palette from the old table before the import, so that
  // anything kept from them would show in the checks after it.
  ASSERT_NE(frame->FrameBitmap(), nullptr);
  frame->FramePalette();
  TOwned<TBitmap> source(NewObject<TBitmap>());
  source->SetPixelFormat(pf8bit);
  source->SetSize(3, 2);
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = 2;
  log->palPalEntry[0] = {10, 20, 30, 0};
  log->palPalEntry[1] = {40, 50, 60, 0};
  const TGdiObject<HPALETTE> palette(CreatePalette(log));
  source->SetPalette(palette.Get());
  for (int y = 0; y < 2; ++y) {
    auto* row = static_cast<uint8_t*>(source->GetScanLine(y));
    row[0] = row[2] = 0;
    row[1] = 1;
  }
  // Assigns to the frame itself and not to the image, so the frame stays and its size, pixels and
  // table are replaced.
  frame->Assign(source.get());
  ASSERT_EQ(frame->GetWidth(), 3);
  EXPECT_EQ(frame->PixelAt(1, 1), 1);
  EXPECT_EQ(frame->PixelAt(0, 1), 0);
  // In the old table entry 1 is (0, 200, 0), so a blue of 60 can only come from the new palette.
  EXPECT_EQ(frame->GetColorMap()->Data()[1].Blue, 60);
  ASSERT_NE(frame->FrameBitmap(), nullptr);
}

TEST(GifImportMade, IconsBringTheirMask) {
  // A 16 x 16 icon: red with a transparent left half.
  std::vector<uint8_t> andBits(16 * 2, 0), xorBits(16 * 16 * 4, 0);
  for (int y = 0; y < 16; ++y) {
    // Sets the AND bits of the left 8 pixels. Together with colour bits of zero this leaves the
    // screen as it is, which is how an icon marks transparency.
    andBits[size_t(y) * 2] = 0xFF;
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &xorBits[(size_t(y) * 16 + x) * 4];
      // The alpha byte stays 0 in the whole icon, so the transparency has to come from the AND
      // mask.
      if (x >= 8) p[2] = 255;  // BGRA
    }
  }
  HICON handle = CreateIcon(nullptr, 16, 16, 1, 32, andBits.data(), xorBits.data());
  ASSERT_NE(handle, nullptr);
  TOwned<TIcon> icon(NewObject<TIcon>());
  icon->SetHandle(handle);
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  image->AddFrame(icon.get());
  TGIFSubImage* frame = image->GetImages()->FrameAt(0);
  ASSERT_TRUE(frame->GetTransparent());
  const int t = frame->TransparentIndex();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      if (x < 8) {
        EXPECT_EQ(frame->PixelAt(x, y), t) << x << "," << y;
      } else {
        const TGIFColor c = frame->GetColorMap()->Data()[frame->PixelAt(x, y)];
        EXPECT_EQ(RGB(c.Red, c.Green, c.Blue), RGB(255, 0, 0)) << x << "," << y;
      }
    }
}

TEST(GifImportMade, MetafilesBecomeTransparentWhereTheyDrawNothing) {
  // A 20 x 10 metafile that fills its left half with green and draws nothing elsewhere.
  const TScreenDC screen;
  // CreateEnhMetaFile takes its frame in hundredths of a millimetre, while HORZSIZE is in
  // millimetres. On a screen 320 mm and 1280 pixels wide, 20 pixels become 20 * 32000 / 1280 =
  // 500.
  const int mmX = GetDeviceCaps(screen.Get(), HORZSIZE) * 100, pxX = GetDeviceCaps(screen.Get(), HORZRES);
  const int mmY = GetDeviceCaps(screen.Get(), VERTSIZE) * 100, pxY = GetDeviceCaps(screen.Get(), VERTRES);
  const RECT frame{0, 0, MulDiv(20, mmX, pxX), MulDiv(10, mmY, pxY)};
  HDC recorder = CreateEnhMetaFileA(screen.Get(), nullptr, &frame, nullptr);
  ASSERT_NE(recorder, nullptr);
  const TGdiObject<HBRUSH> green(CreateSolidBrush(RGB(0, 160, 0)));
  // FillRect leaves out the right and bottom edges, so columns 0 to 9 are painted.
  const RECT left{0, 0, 10, 10};
  FillRect(recorder, &left, green.Get());
  TOwned<TMetafile> metafile(NewObject<TMetafile>());
  metafile->SetHandle(CloseEnhMetaFile(recorder));
  // The size goes from pixels to hundredths of a millimetre and back, and rounding may cost a
  // pixel.
  ASSERT_NEAR(metafile->GetWidth(), 20, 1);
  ASSERT_NEAR(metafile->GetHeight(), 10, 1);
  TOwned<TGIFImage> image(NewObject<TGIFImage>());
  // The colour cube has steps of 51 and does not hold a green of 160, so a reduction to it would
  // break the exact comparison below.
  image->ReduceMethod = ReduceNone;
  image->AddFrame(metafile.get());
  TGIFSubImage* f = image->GetImages()->FrameAt(0);
  ASSERT_TRUE(f->GetTransparent());
  const int t = f->TransparentIndex();
  for (int x : {0, 5, 9}) {
    const TGIFColor c = f->GetColorMap()->Data()[f->PixelAt(x, 4)];
    EXPECT_EQ(RGB(c.Red, c.Green, c.Blue), RGB(0, 160, 0)) << x;
  }
  // Starts at 11 and leaves out column 10, where the edge of the fill may land when the size is
  // off by a pixel.
  for (int x = 11; x < f->GetWidth(); ++x) EXPECT_EQ(f->PixelAt(x, 4), t) << x;
}

}  // namespace
