// Bitmaps: scan lines, pixel formats and their conversion, palettes, transparency,
// BMP round trips at every depth, stored data, resources and the clipboard formats.
#include "classlib/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "BmpFixture.h"
#include "../support/Surface.h"
#include "classlib/Exceptions.h"
#include "classlib/Streams.h"

namespace {

using testsupport::DibSurface;

// The format is set while the bitmap is still empty, so the pixels are created in that format and
// nothing has to be converted. The caller owns the result.
TOwned<TBitmap> MakeBitmap(TPixelFormat format, int width, int height) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->SetPixelFormat(format);
  b->SetSize(width, height);
  return b;
}

// Reads colours through the canvas, row by row from the top, so pixel (x, y) lands at index y *
// width + x. Row padding and the order of palette entries do not affect a comparison of two such
// lists.
std::vector<TColor> PixelsOf(TBitmap* b) {
  std::vector<TColor> pixels;
  for (int y = 0; y < b->GetHeight(); ++y)
    for (int x = 0; x < b->GetWidth(); ++x) pixels.push_back(b->GetCanvas()->GetPixels(x, y));
  return pixels;
}

TEST(Bitmap, ScanLineZeroIsTheTopRowInBlueGreenRedOrder) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 4, 3);
  EXPECT_EQ(b->GetHandleType(), bmDIB);
  b->GetCanvas()->SetPixels(0, 0, clRed);
  // Red 1, green 2, blue 3 at x = 1 must appear as the bytes 3, 2, 1 from offset 1 * 3 = 3 of row
  // 2.
  b->GetCanvas()->SetPixels(1, 2, TColor(RGB(1, 2, 3)));
  const auto* top = static_cast<uint8_t*>(b->GetScanLine(0));
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(top[1], 0);
  EXPECT_EQ(top[2], 255);
  const auto* bottom = static_cast<uint8_t*>(b->GetScanLine(2));
  EXPECT_EQ(bottom[3], 3);
  EXPECT_EQ(bottom[4], 2);
  EXPECT_EQ(bottom[5], 1);
  // Bottom-up storage: the rows go downwards in memory.
  EXPECT_LT(b->GetScanLine(1), b->GetScanLine(0));
  // Writes through a scan line show on the canvas.
  auto* middle = static_cast<uint8_t*>(b->GetScanLine(1));
  // Pixel 2 starts at byte 2 * 3 = 6, and its first byte is blue.
  middle[6] = 0xFF, middle[7] = 0, middle[8] = 0;
  EXPECT_EQ(b->GetCanvas()->GetPixels(2, 1), clBlue);
  // Three rows make 0 to 2 the valid range; the first index past either end must throw.
  EXPECT_THROW(b->GetScanLine(3), EInvalidGraphicOperation);
  EXPECT_THROW(b->GetScanLine(-1), EInvalidGraphicOperation);
}

TEST(Bitmap, DrawingOnTheCanvasReportsAChange) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 8, 8);
  int changes = 0;
  // The handler is attached after MakeBitmap, so setting the format and size is not counted. Each
  // of the two drawing calls must then notify exactly once, with the bitmap and not its canvas as
  // sender.
  b->OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, b.get());
    ++changes;
  };
  b->GetCanvas()->FillRect(Rect(0, 0, 4, 4));
  b->GetCanvas()->LineTo(5, 5);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(b->GetModified());
}

TEST(Bitmap, NewBitmapsAreDeviceBitmapsAndScanLineMakesADib) {
  TOwned<TBitmap> b(NewObject<TBitmap>());
  EXPECT_TRUE(b->GetEmpty());
  // A width alone still leaves the bitmap empty, since it has no pixels until both dimensions are
  // above zero.
  b->SetWidth(6);
  EXPECT_TRUE(b->GetEmpty());
  b->SetHeight(5);
  EXPECT_FALSE(b->GetEmpty());
  EXPECT_EQ(b->GetHandleType(), bmDDB);
  EXPECT_EQ(b->GetPixelFormat(), pfDevice);
  b->GetCanvas()->SetPixels(5, 4, clRed);
  // Called only for its side effect: asking for a row turns the device bitmap into a DIB, whose
  // pixels can be addressed in memory. The checks below show that the drawn pixel and the white
  // background survive the change.
  b->GetScanLine(0);
  EXPECT_EQ(b->GetHandleType(), bmDIB);
  EXPECT_NE(b->GetPixelFormat(), pfDevice);
  EXPECT_EQ(b->GetCanvas()->GetPixels(5, 4), clRed);
  EXPECT_EQ(b->GetCanvas()->GetPixels(0, 0), clWhite);
}

TEST(Bitmap, ResizingKeepsThePictureAtTheTopLeft) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 4, 4);
  b->GetCanvas()->SetPixels(3, 3, clRed);
  b->SetSize(8, 6);
  EXPECT_EQ(b->GetPixelFormat(), pf24bit);
  EXPECT_EQ(b->GetCanvas()->GetPixels(3, 3), clRed);
  EXPECT_EQ(b->GetCanvas()->GetPixels(7, 5), clWhite);
  // Shrinking to 2 by 2 discards pixel (3, 3) for good. Growing again must fill that area with
  // white and not bring the old red back.
  b->SetSize(2, 2);
  b->SetSize(4, 4);
  EXPECT_EQ(b->GetCanvas()->GetPixels(3, 3), clWhite);
}

TEST(Bitmap, ConvertingKeepsColoursTheFormatCanHold) {
  // Each channel here is either 0 or 255, so even five bits per channel hold these colours
  // exactly, and all five belong to the standard sixteen colours. That is why one list can be
  // expected unchanged in every format of the loop.
  const TColor colors[] = {clRed, clLime, clBlue, clBlack, clWhite};
  for (TPixelFormat format : {pf8bit, pf15bit, pf16bit, pf32bit, pf24bit, pf4bit, pfDevice}) {
    TOwned<TBitmap> b = MakeBitmap(pf24bit, 5, 1);
    for (int x = 0; x < 5; ++x) b->GetCanvas()->SetPixels(x, 0, colors[x]);
    b->SetPixelFormat(format);
    EXPECT_EQ(b->GetPixelFormat(), format);
    EXPECT_EQ(b->GetHandleType(), format == pfDevice ? bmDDB : bmDIB);
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(b->GetCanvas()->GetPixels(x, 0), colors[x]) << "format " << format << " x=" << x;
  }
}

TEST(Bitmap, ToOneBitTheBrushColourBecomesWhiteAndAllElseBlack) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 4, 1);
  const TColor colors[] = {clRed, clLime, clWhite, clRed};
  for (int x = 0; x < 4; ++x) b->GetCanvas()->SetPixels(x, 0, colors[x]);
  // The brush colour has to be set before the conversion, which reads it to decide which pixels
  // become white. Here white itself turns black, because only red matches.
  b->GetCanvas()->GetBrush()->SetColor(clRed);
  b->SetPixelFormat(pf1bit);
  EXPECT_TRUE(b->GetMonochrome());
  const TColor expect[] = {clWhite, clBlack, clBlack, clWhite};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b->GetCanvas()->GetPixels(x, 0), expect[x]) << x;
  // The bits themselves: 1 is white.
  EXPECT_EQ(static_cast<uint8_t*>(b->GetScanLine(0))[0] & 0xF0, 0x90);

  // A device bitmap made monochrome, with the default white brush.
  TOwned<TBitmap> d(NewObject<TBitmap>());
  d->SetSize(3, 1);
  // Yellow is bright yet must turn black: the test is equality with the brush colour, not
  // brightness.
  d->GetCanvas()->SetPixels(0, 0, clYellow);
  d->GetCanvas()->SetPixels(1, 0, clWhite);
  d->GetCanvas()->SetPixels(2, 0, clBlack);
  d->SetMonochrome(true);
  EXPECT_EQ(d->GetHandleType(), bmDDB);
  EXPECT_TRUE(d->GetMonochrome());
  EXPECT_EQ(d->GetCanvas()->GetPixels(0, 0), clBlack);
  EXPECT_EQ(d->GetCanvas()->GetPixels(1, 0), clWhite);
  EXPECT_EQ(d->GetCanvas()->GetPixels(2, 0), clBlack);
  // Back to colour, clear bits take the font colour and set bits the brush colour.
  TOwned<TBitmap> back(NewObject<TBitmap>());
  // The conversion back to colour is done on a copy, because d has to stay monochrome for the
  // drawing check further down.
  back->Assign(d.get());
  back->GetCanvas()->GetFont()->SetColor(clRed);
  back->GetCanvas()->GetBrush()->SetColor(clBlue);
  back->SetMonochrome(false);
  EXPECT_FALSE(back->GetMonochrome());
  EXPECT_EQ(back->GetCanvas()->GetPixels(0, 0), clRed);
  EXPECT_EQ(back->GetCanvas()->GetPixels(1, 0), clBlue);
  // Monochrome pictures draw black and white whatever the destination's colours.
  DibSurface s(3, 1);
  // GDI paints a monochrome source in the text and background colours of the destination. Red and
  // green are set here so that they would show up in the pixels if Draw relied on them.
  SetTextColor(s.DC(), RGB(255, 0, 0));
  SetBkColor(s.DC(), RGB(0, 255, 0));
  s.Canvas()->Draw(0, 0, d.get());
  EXPECT_EQ(s.Pixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(1, 0), RGB(255, 255, 255));
}

TEST(Bitmap, PaletteIsACopyAndBecomesTheColourTable) {
  TOwned<TBitmap> b = MakeBitmap(pf8bit, 2, 1);
  EXPECT_NE(b->GetPalette(), nullptr);
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = 256;
  // Entry i is (i, i, 255 - i), so entry 10 is (10, 10, 245), a colour that is easy to tell from a
  // default palette.
  for (int i = 0; i < 256; ++i) log->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(255 - i), 0};
  HPALETTE mine = CreatePalette(log);
  b->SetPalette(mine);
  EXPECT_NE(b->GetPalette(), mine);
  // The caller still owns the handle it passed in. Deleting it before the entries are read proves
  // that the bitmap works from its own palette.
  DeleteObject(mine);
  PALETTEENTRY entry{};
  ASSERT_EQ(GetPaletteEntries(b->GetPalette(), 10, 1, &entry), 1u);
  EXPECT_EQ(entry.peRed, 10);
  EXPECT_EQ(entry.peBlue, 245);
  // Stores the palette index 10 straight into pixel 1; reading it through the canvas must then
  // look the colour up in the new table.
  static_cast<uint8_t*>(b->GetScanLine(0))[1] = 10;
  EXPECT_EQ(b->GetCanvas()->GetPixels(1, 0), TColor(RGB(10, 10, 245)));
  // A copy of the bitmap draws with the same colours.
  TOwned<TBitmap> copy(NewObject<TBitmap>());
  copy->Assign(b.get());
  EXPECT_EQ(copy->GetCanvas()->GetPixels(1, 0), TColor(RGB(10, 10, 245)));
}

TEST(Bitmap, TransparentDrawLetsTheBottomLeftColourThrough) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 4, 4);
  b->GetCanvas()->GetBrush()->SetColor(clLime);
  b->GetCanvas()->FillRect(Rect(0, 0, 4, 4));
  b->GetCanvas()->SetPixels(1, 1, clRed);
  b->GetCanvas()->SetPixels(2, 2, clYellow);
  EXPECT_EQ(b->GetTransparentMode(), tmAuto);
  // In automatic mode the colour comes from the bottom-left pixel, (0, 3) here, which the fill has
  // made lime.
  EXPECT_EQ(b->GetTransparentColor(), clLime);
  b->SetTransparent(true);

  DibSurface s(8, 8, RGB(0, 0, 255));
  s.Canvas()->Draw(2, 2, b.get());
  EXPECT_EQ(s.Pixel(3, 3), RGB(255, 0, 0));
  EXPECT_EQ(s.Pixel(4, 4), RGB(255, 255, 0));
  // Of the 64 surface pixels only the red and the yellow one are painted, leaving 62 blue. The 14
  // lime pixels of the bitmap let the background through.
  EXPECT_EQ(s.Count(RGB(0, 0, 255), 0, 0, 8, 8), 62);

  // Stretched, every source pixel covers two by two.
  s.Fill(RGB(0, 0, 255));
  s.Canvas()->StretchDraw(Rect(0, 0, 8, 8), b.get());
  // Source pixel (1, 1) lands on columns and rows 2 to 3, which makes 4 red pixels. With 4 yellow
  // ones as well, 64 - 8 = 56 stay blue.
  EXPECT_EQ(s.Count(RGB(255, 0, 0), 2, 2, 4, 4), 4);
  EXPECT_EQ(s.Count(RGB(0, 0, 255), 0, 0, 8, 8), 56);

  // A fixed colour instead; back to automatic follows the picture again.
  b->SetTransparentColor(clRed);
  EXPECT_EQ(b->GetTransparentMode(), tmFixed);
  s.Fill(RGB(0, 0, 255));
  s.Canvas()->Draw(0, 0, b.get());
  EXPECT_EQ(s.Pixel(1, 1), RGB(0, 0, 255));
  EXPECT_EQ(s.Pixel(0, 0), RGB(0, 255, 0));
  b->SetTransparentMode(tmAuto);
  EXPECT_EQ(b->GetTransparentColor(), clLime);
  // (0, 3) is the bottom-left pixel, so drawing there changes the automatic colour from lime to
  // yellow. A mask kept from the earlier draws would be out of date: the yellow pixel (2, 2) must
  // now vanish and lime must be painted.
  b->GetCanvas()->SetPixels(0, 3, clYellow);
  EXPECT_EQ(b->GetTransparentColor(), clYellow);
  s.Fill(RGB(0, 0, 255));
  s.Canvas()->Draw(0, 0, b.get());
  EXPECT_EQ(s.Pixel(2, 2), RGB(0, 0, 255));  // the mask follows the drawing
  EXPECT_EQ(s.Pixel(0, 0), RGB(0, 255, 0));
}

TEST(Bitmap, MaskHasTheTransparentPixelsSet) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 3, 2);
  // The default brush fills with white, so the bottom-left pixel makes white the transparent
  // colour. In the mask white pixels read as set and the red one as clear.
  b->GetCanvas()->FillRect(Rect(0, 0, 3, 2));
  b->GetCanvas()->SetPixels(1, 0, clRed);
  HBITMAP mask = b->GetMaskHandle();
  ASSERT_NE(mask, nullptr);
  BITMAP bm{};
  GetObjectA(mask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  // The mask is taken out of the device context before that is deleted. The mask itself is not
  // deleted here, since it still belongs to the bitmap.
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST(Bitmap, AssignMakesAnIndependentCopy) {
  TOwned<TBitmap> a = MakeBitmap(pf24bit, 3, 3);
  a->GetCanvas()->SetPixels(1, 1, clRed);
  a->SetTransparent(true);
  TOwned<TBitmap> b(NewObject<TBitmap>());
  b->Assign(a.get());
  EXPECT_EQ(b->GetPixelFormat(), pf24bit);
  EXPECT_TRUE(b->GetTransparent());
  EXPECT_EQ(b->GetCanvas()->GetPixels(1, 1), clRed);
  // Writing to the copy must not reach the source, even if both shared their pixels after Assign.
  b->GetCanvas()->SetPixels(1, 1, clBlue);
  EXPECT_EQ(a->GetCanvas()->GetPixels(1, 1), clRed);
  b->Assign(nullptr);
  EXPECT_TRUE(b->GetEmpty());
}

TEST(Bitmap, DormantAndReleasedBitmapsKeepTheirPicture) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 3, 3);
  b->GetCanvas()->SetPixels(2, 2, clRed);
  // Dormant gives up the GDI handle but keeps the picture; the next canvas access has to build a
  // new handle from it.
  b->Dormant();
  EXPECT_FALSE(b->HandleAllocated());
  EXPECT_EQ(b->GetCanvas()->GetPixels(2, 2), clRed);
  // The released handle now belongs to the caller, who deletes it below. The bitmap must carry on
  // with a handle of its own, hence the check that the two differ.
  HBITMAP released = b->ReleaseHandle();
  ASSERT_NE(released, nullptr);
  EXPECT_EQ(b->GetCanvas()->GetPixels(2, 2), clRed);
  EXPECT_NE(b->GetHandle(), released);
  DeleteObject(released);

  // A device bitmap stays one.
  TOwned<TBitmap> d(NewObject<TBitmap>());
  d->SetSize(2, 2);
  d->GetCanvas()->SetPixels(1, 1, clRed);
  d->Dormant();
  EXPECT_EQ(d->GetCanvas()->GetPixels(1, 1), clRed);
  EXPECT_EQ(d->GetHandleType(), bmDDB);
}

TEST(Bitmap, BmpRoundTripsKeepDepthAndPixels) {
  // Each colour list holds only colours its format can store exactly, so a mismatch after loading
  // points to the saving or loading and not to colour reduction.
  struct Case {
    TPixelFormat format;
    int bits;
    std::vector<TColor> colors;
  };
  const std::vector<Case> cases = {
      {pf1bit, 1, {clBlack, clWhite}},
      {pf4bit, 4, {clMaroon, clTeal, clSilver, clYellow, clWhite, clBlack}},
      {pf8bit, 8, {clRed, clLime, clBlue, clBlack, clWhite}},
      {pf24bit, 24, {TColor(RGB(1, 2, 3)), TColor(RGB(250, 128, 7)), clWhite, clBlack}},
      {pf32bit, 32, {TColor(RGB(1, 2, 3)), TColor(RGB(250, 128, 7)), clWhite, clBlack}},
  };
  for (const Case& c : cases) {
    // An odd width so that every row carries padding.
    TOwned<TBitmap> b = MakeBitmap(c.format, 13, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) b->GetCanvas()->SetPixels(x, y, c.colors[size_t(x * 3 + y) % c.colors.size()]);
    TOwned<TMemoryStream> stream(new TMemoryStream);
    b->SaveToStream(*stream);
    // The offsets read below follow the BMP layout: file size at 2, start of the pixels at 10,
    // bits per pixel at 28, image size at 34 and number of colours at 46. The multi-byte fields
    // are copied out with memcpy because they are not all aligned.
    const auto* bytes = static_cast<const uint8_t*>(stream->GetMemory());
    ASSERT_GE(stream->GetSize(), 54);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[28], c.bits) << c.bits;
    uint32_t offBits, fileSize;
    std::memcpy(&offBits, bytes + 10, 4);
    std::memcpy(&fileSize, bytes + 2, 4);
    EXPECT_EQ(fileSize, uint32_t(stream->GetSize()));
    // Rows are padded to whole 32-bit units. At 24 bits, 13 pixels take 39 bytes and the stride is
    // (312 + 31) / 32 * 4 = 40; at 1 bit it is 44 / 32 * 4 = 4.
    const uint32_t stride = ((13 * c.bits + 31) / 32) * 4;
    EXPECT_EQ(offBits + stride * 5, uint32_t(stream->GetSize()));
    // Without a colour table the pixels follow straight after the 14-byte file header and the
    // 40-byte info header.
    if (c.bits == 24) {
      EXPECT_EQ(offBits, 54u);
    }
    uint32_t clrUsed, sizeImage;
    std::memcpy(&clrUsed, bytes + 46, 4);
    std::memcpy(&sizeImage, bytes + 34, 4);
    // Formats with a palette write the full table, 2, 16 or 256 entries; the others state 0.
    EXPECT_EQ(clrUsed, c.bits <= 8 ? 1u << c.bits : 0u);
    EXPECT_EQ(sizeImage, stride * 5);

    // Saving leaves the position at the end, so the stream is rewound before loading.
    stream->SetPosition(0);
    TOwned<TBitmap> loaded(NewObject<TBitmap>());
    loaded->LoadFromStream(*stream);
    EXPECT_EQ(loaded->GetPixelFormat(), c.format);
    EXPECT_EQ(loaded->GetWidth(), 13);
    EXPECT_EQ(loaded->GetHeight(), 5);
    EXPECT_EQ(PixelsOf(loaded.get()), PixelsOf(b.get())) << c.bits << " bits";
    // Compares with the source list as well, since two bitmaps can agree and both be wrong. At (3,
    // 1) the index is 3 * 3 + 1 = 10, which for the five colours of pf8bit picks entry 0, red.
    EXPECT_EQ(loaded->GetCanvas()->GetPixels(3, 1), c.colors[10 % c.colors.size()]) << c.bits << " bits";
  }
}

TEST(Bitmap, FilesRoundTripAndAnEmptyBitmapWritesNothing) {
  TOwned<TBitmap> b = MakeBitmap(pf8bit, 4, 4);
  b->GetCanvas()->SetPixels(2, 1, clRed);
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string name = std::string(dir) + "sonarwick-bitmap-test.bmp";
  b->SaveToFile(name);
  TOwned<TBitmap> loaded(NewObject<TBitmap>());
  loaded->LoadFromFile(name);
  // The file is gone before the pixels are checked, so the loaded bitmap cannot depend on it.
  DeleteFileA(name.c_str());
  EXPECT_EQ(loaded->GetCanvas()->GetPixels(2, 1), clRed);
  EXPECT_EQ(loaded->GetPixelFormat(), pf8bit);

  TOwned<TBitmap> empty(NewObject<TBitmap>());
  TOwned<TMemoryStream> stream(new TMemoryStream);
  empty->SaveToStream(*stream);
  EXPECT_EQ(stream->GetSize(), 0);
}

TEST(Bitmap, StoredDataCarriesItsByteCount) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 2, 2);
  b->GetCanvas()->SetPixels(0, 1, clRed);
  TOwned<TMemoryStream> stream(new TMemoryStream);
  b->WriteData(*stream);
  const uint8_t trailer = 0x77;
  stream->WriteBuffer(&trailer, 1);
  int32_t size;
  std::memcpy(&size, stream->GetMemory(), 4);
  // The stream holds a 4-byte count, the BMP and the 1-byte trailer. The count covers the BMP
  // alone, hence the total less 5.
  EXPECT_EQ(size, int32_t(stream->GetSize() - 5));
  stream->SetPosition(0);
  TOwned<TBitmap> loaded(NewObject<TBitmap>());
  loaded->ReadData(*stream);
  EXPECT_EQ(loaded->GetCanvas()->GetPixels(0, 1), clRed);
  // Reading must stop right before the trailer, so that whatever is stored after the bitmap can be
  // read next.
  EXPECT_EQ(stream->GetPosition(), stream->GetSize() - 1);

  // A byte count beyond the stream, or a BMP longer than its byte count, is refused.
  size = 1 << 20;
  std::memcpy(stream->GetMemory(), &size, 4);
  stream->SetPosition(0);
  EXPECT_THROW(loaded->ReadData(*stream), EInvalidGraphic);
  // The BMP is 54 + 2 * 8 = 70 bytes long, so a count of 60 cuts into its pixels. The stream does
  // hold the remaining bytes, yet ReadData must not go past the count to fetch them.
  size = 60;
  std::memcpy(stream->GetMemory(), &size, 4);
  stream->SetPosition(0);
  EXPECT_THROW(loaded->ReadData(*stream), EInvalidGraphic);
}

TEST(Bitmap, LoadsBitmapResourcesByNameAndId) {
  // Both passes expect the same picture, once looked up by name and once by number.
  for (int pass = 0; pass < 2; ++pass) {
    TOwned<TBitmap> b(NewObject<TBitmap>());
    if (pass == 0) {
      b->LoadFromResourceName(GetModuleHandleA(nullptr), "GLYPH");
    } else {
      b->LoadFromResourceID(GetModuleHandleA(nullptr), 101);
    }
    EXPECT_EQ(b->GetWidth(), 5);
    EXPECT_EQ(b->GetHeight(), 3);
    EXPECT_EQ(b->GetPixelFormat(), pf4bit);
    EXPECT_EQ(b->GetCanvas()->GetPixels(2, 0), clRed);
    EXPECT_EQ(b->GetCanvas()->GetPixels(4, 1), clBlue);
    // Transparency was never set, so this is the automatic colour, taken from the bottom-left
    // pixel.
    EXPECT_EQ(b->GetTransparentColor(), clOlive);
  }
  TOwned<TBitmap> b(NewObject<TBitmap>());
  // Wrapping the calls lets both failing lookups share one check of the exact message, in which a
  // numeric id appears as plain digits.
  struct Missing {
    std::function<void()> Load;
    const char* Message;
  } missing[] = {
      {[&] { b->LoadFromResourceName(GetModuleHandleA(nullptr), "NO_SUCH_GLYPH"); }, "Resource NO_SUCH_GLYPH not found"},
      {[&] { b->LoadFromResourceID(GetModuleHandleA(nullptr), 4242); }, "Resource 4242 not found"},
  };
  for (const Missing& m : missing) {
    try {
      m.Load();
      ADD_FAILURE() << m.Message;
    } catch (const EResNotFound& e) {
      EXPECT_EQ(e.Message, m.Message);
    }
  }
  // Failed loads must leave the bitmap as it was, here still empty.
  EXPECT_TRUE(b->GetEmpty());
}

TEST(Bitmap, ClipboardFormatsCarryThePicture) {
  TOwned<TBitmap> b = MakeBitmap(pf24bit, 3, 2);
  b->GetCanvas()->SetPixels(2, 1, clRed);
  UINT format = 0;
  HANDLE data = nullptr;
  HPALETTE palette = nullptr;
  b->SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, UINT(CF_BITMAP));
  ASSERT_NE(data, nullptr);
  TOwned<TBitmap> back(NewObject<TBitmap>());
  back->LoadFromClipboardFormat(format, data, palette);
  // The handle is deleted before the pixels are read, so back must have made its own copy of the
  // picture.
  DeleteObject(data);
  EXPECT_EQ(back->GetWidth(), 3);
  EXPECT_EQ(back->GetCanvas()->GetPixels(2, 1), clRed);

  // A packed DIB in global memory, checked like a file.
  std::vector<uint8_t> file = gfxtest::MakeBmp(gfxtest::BmpLayout{});
  HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, file.size() - 14);
  std::memcpy(GlobalLock(global), file.data() + 14, file.size() - 14);
  GlobalUnlock(global);
  back->LoadFromClipboardFormat(CF_DIB, global, nullptr);
  EXPECT_EQ(back->GetCanvas()->GetPixels(1, 1), TColor(RGB(0x5A, 0x5A, 0x5A)));
  auto* info = static_cast<BITMAPINFOHEADER*>(GlobalLock(global));
  // Palette formats need at most 256 colours. The header must be rejected for this count before a
  // table of that size is read from the block.
  info->biClrUsed = 70000;
  GlobalUnlock(global);
  EXPECT_THROW(back->LoadFromClipboardFormat(CF_DIB, global, nullptr), EInvalidGraphic);
  GlobalFree(global);
  EXPECT_THROW(back->LoadFromClipboardFormat(CF_TEXT, global, nullptr), EInvalidGraphic);
}

}  // namespace
