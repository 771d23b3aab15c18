// Packed DIBs and their palettes: sizes and offsets of legal headers, validation of
// DIBs from outside, palettes, and drawing onto a real 24-bit surface.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "engine/ZelDIB.h"
#include "engine/ZelUtils.h"
#include "../support/Surface.h"

namespace {

using testsupport::DibSurface;

// A packed DIB built in a byte vector: header, optional masks, table, bits.
struct TPackedDIB {
  std::vector<uint8_t> Bytes;
  // The pointer aims into the vector's storage, so it has to be fetched again after anything that
  // resizes Bytes.
  BITMAPINFOHEADER* Header() { return reinterpret_cast<BITMAPINFOHEADER*>(Bytes.data()); }
};

// The parts are appended in the order a packed DIB needs, and nothing is checked or padded: the
// caller gives rows already filled up to four bytes and a table that fits clrUsed. biSizeImage
// stays 0 unless a test sets it.
TPackedDIB MakeDIB(int width, int height, int bits, DWORD clrUsed, std::vector<RGBQUAD> table,
                   std::vector<uint8_t> pixels, DWORD compression = BI_RGB, std::vector<DWORD> masks = {}) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = WORD(bits);
  h.biCompression = compression;
  h.biClrUsed = clrUsed;
  TPackedDIB d;
  // An empty vector contributes a zero-length range, so absent masks or an absent table leave no
  // gap.
  auto append = [&](const void* p, size_t n) {
    d.Bytes.insert(d.Bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  append(&h, sizeof h);
  append(masks.data(), masks.size() * sizeof(DWORD));
  append(table.data(), table.size() * sizeof(RGBQUAD));
  append(pixels.data(), pixels.size());
  return d;
}

struct TGlobalBlock {
  void* P;
  // The destructor also runs when an ASSERT leaves the test early, so the block is still released.
  ~TGlobalBlock() { GlobalFreeMem(P); }
};

TEST(DIBSizes, RowsHeadersAndTheStandardTable) {
  // The argument is a row's width in bits, rounded up to whole 32-bit words: 33 bits need two
  // words, hence 8 bytes.
  EXPECT_EQ(DIBRowBytes(1), 4);
  EXPECT_EQ(DIBRowBytes(32), 4);
  EXPECT_EQ(DIBRowBytes(33), 8);
  EXPECT_EQ(DIBRowBytes(0), 0);

  auto* h = CreateDIBInfo(8, -1, 100, true, 50);
  ASSERT_NE(h, nullptr);
  TGlobalBlock hold{h};
  EXPECT_EQ(h->biHeight, -50) << "top-down";
  EXPECT_EQ(h->biClrUsed, 256u);
  // A row of 100 pixels at 8 bits is already a multiple of four, so 50 rows take 100 * 50 = 5000
  // bytes.
  EXPECT_EQ(h->biSizeImage, 5000u);
  EXPECT_EQ(DIBColorCount(h), 256);
  // The 1024 is 256 table entries of 4 bytes each, between the 40-byte header and the bits.
  EXPECT_EQ(PackedDIBSize(h), 40u + 1024 + 5000);
  // The heap may round a block up, so its size is only bounded from below.
  EXPECT_GE(GlobalSizeOfMem(h), PackedDIBSize(h));
  EXPECT_EQ(static_cast<uint8_t*>(DIBBitsPointer(h)) - reinterpret_cast<uint8_t*>(h), 40 + 1024);
  const auto* table = reinterpret_cast<const RGBQUAD*>(h + 1);
  // RGBQUAD stores blue first, so {0, 255, 255, 0} is full green and full red, which makes yellow.
  const RGBQUAD darkGrey{128, 128, 128, 0}, yellow{0, 255, 255, 0};
  EXPECT_EQ(std::memcmp(&table[8], &darkGrey, 4), 0);
  EXPECT_EQ(std::memcmp(&table[16 + 11], &yellow, 4), 0) << "the sixteen colours repeat";

  // Requests that cannot be met as given are adjusted: 16 bits become 24, and a zero width or
  // height becomes 1.
  auto* small = CreateDIBInfo(16, 1, 0, false, 0);
  ASSERT_NE(small, nullptr);
  TGlobalBlock holdSmall{small};
  EXPECT_EQ(small->biBitCount, 24);
  EXPECT_EQ(small->biWidth, 1);
  EXPECT_EQ(small->biHeight, 1);
  EXPECT_EQ(small->biSizeImage, 0u);
  EXPECT_EQ(DIBColorCount(small), 0);

  auto* four = CreateDIBInfo(4, 1, 3, true, 2);
  ASSERT_NE(four, nullptr);
  TGlobalBlock holdFour{four};
  EXPECT_EQ(four->biClrUsed, 16u);
  // Three pixels at 4 bits are 12 bits, padded to 4 bytes; two rows make 8.
  EXPECT_EQ(four->biSizeImage, 8u);
  EXPECT_EQ(CreateDIBInfo(24, 1, 0x7FFFFFFF, true, 0x7FFFFFFF), nullptr) << "no room: none";
}

// Legal DIBs that leave biClrUsed or biSizeImage 0, or carry masks, have their whole
// size and the right bits; a wave file's DISP picture is written with that size.
TEST(DIBSizes, ImpliedTablesComputedImagesAndMasks) {
  // The sizes count padded rows. Three 8-bit pixels take 4 bytes, so two rows take 8; five 1-bit
  // pixels also take 4, so three rows take 12; three 24-bit pixels take 9, padded to 12.
  struct Case {
    TPackedDIB dib;
    uint32_t size;
    int bitsOffset;
    const char* what;
  } cases[] = {
      {MakeDIB(3, 2, 8, 0, std::vector<RGBQUAD>(256), std::vector<uint8_t>(8)), 40 + 1024 + 8, 40 + 1024,
       "8 bits, biClrUsed 0: 256 entries"},
      {MakeDIB(5, 3, 1, 0, std::vector<RGBQUAD>(2), std::vector<uint8_t>(12)), 40 + 8 + 12, 48, "1 bit"},
      {MakeDIB(2, 2, 4, 3, std::vector<RGBQUAD>(3), std::vector<uint8_t>(8)), 40 + 12 + 8, 52,
       "4 bits, 3 colours used"},
      {MakeDIB(3, 1, 24, 0, {}, std::vector<uint8_t>(12)), 40 + 12, 40, "24 bits: rows padded"},
      {MakeDIB(2, 2, 16, 0, {}, std::vector<uint8_t>(8), BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}), 40 + 12 + 8, 52,
       "16-bit bit fields: three masks"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(PackedDIBSize(c.dib.Header()), c.size) << c.what;
    // The bits start after the table or the masks, so three DWORD masks put them at 40 + 12 = 52.
    EXPECT_EQ(static_cast<uint8_t*>(DIBBitsPointer(c.dib.Header())) - c.dib.Bytes.data(), c.bitsOffset) << c.what;
    EXPECT_TRUE(IsValidPackedDIB(c.dib.Bytes.data(), c.dib.Bytes.size())) << c.what;
  }

  // An OS/2 core header: three-byte table entries.
  std::vector<uint8_t> core(12 + 2 * 3 + 4);
  // The one-pixel row still takes 4 bytes, so the whole block is 12 + 6 + 4 = 22 bytes.
  BITMAPCOREHEADER ch{12, 1, 1, 1, 1};
  std::memcpy(core.data(), &ch, 12);
  // The cast only fits the parameter type. Width and height are 16-bit fields in a core header, so
  // biSize has to be looked at before any other field is read.
  auto* coreHeader = reinterpret_cast<BITMAPINFOHEADER*>(core.data());
  EXPECT_EQ(DIBBitCount(coreHeader), 1);
  EXPECT_EQ(DIBColorCount(coreHeader), 2);
  EXPECT_EQ(PackedDIBSize(coreHeader), core.size());
  EXPECT_TRUE(IsValidPackedDIB(core.data(), core.size()));
}

TEST(DIBValidation, RefusesWhatCannotBeDrawnSafely) {
  // Rows of four 8-bit pixels need no padding, so the 16 pixel bytes are exactly enough and losing
  // one makes the block too short.
  auto good = [] { return MakeDIB(4, 4, 8, 0, std::vector<RGBQUAD>(256), std::vector<uint8_t>(16)); };
  struct Case {
    void (*spoil)(TPackedDIB&);
    const char* what;
  } cases[] = {
      {[](TPackedDIB& d) { d.Bytes.pop_back(); }, "one pixel byte short"},
      {[](TPackedDIB& d) { d.Bytes.resize(30); }, "header cut"},
      {[](TPackedDIB& d) { d.Header()->biSize = 20; }, "unknown header size"},
      {[](TPackedDIB& d) { d.Header()->biSize = 5000; }, "header larger than the block"},
      {[](TPackedDIB& d) { d.Header()->biWidth = 0; }, "no width"},
      {[](TPackedDIB& d) { d.Header()->biWidth = -4; }, "negative width"},
      {[](TPackedDIB& d) { d.Header()->biHeight = 0; }, "no height"},
      {[](TPackedDIB& d) { d.Header()->biHeight = 0x40000000; }, "huge height"},
      {[](TPackedDIB& d) { d.Header()->biBitCount = 3; }, "three bits"},
      {[](TPackedDIB& d) { d.Header()->biPlanes = 2; }, "two planes"},
      {[](TPackedDIB& d) { d.Header()->biClrUsed = 257; }, "more colours than 8 bits hold"},
      {[](TPackedDIB& d) { d.Header()->biCompression = 9; }, "unknown compression"},
      {[](TPackedDIB& d) { d.Header()->biCompression = BI_RLE8; }, "RLE without its size"},
      {[](TPackedDIB& d) { d.Header()->biSizeImage = 100000; }, "biSizeImage past the block"},
  };
  // The undamaged DIB has to pass first; otherwise the refusals below could have a cause other
  // than the one each case introduces.
  TPackedDIB intact = good();
  EXPECT_TRUE(IsValidPackedDIB(intact.Bytes.data(), intact.Bytes.size()));
  for (const Case& c : cases) {
    // Each case spoils a fresh DIB, so damage does not add up from one case to the next.
    TPackedDIB d = good();
    c.spoil(d);
    EXPECT_FALSE(IsValidPackedDIB(d.Bytes.data(), d.Bytes.size())) << c.what;
  }
  EXPECT_FALSE(IsValidPackedDIB(nullptr, 100));

  // A biSizeImage short of the pixels is not believed: the size covers every row.
  TPackedDIB understated = good();
  understated.Header()->biSizeImage = 4;
  EXPECT_TRUE(IsValidPackedDIB(understated.Bytes.data(), understated.Bytes.size()));
  // The result is 40 + 1024 + 16 = 1080 bytes, not the 1068 that the stated 4 would give.
  EXPECT_EQ(PackedDIBSize(understated.Header()), understated.Bytes.size());
}

TEST(DIBPalettes, IdentityAndFromTheDIB) {
  // Wine's display is true colour: the fixed static colours.
  auto* identity = CreateIdentityPalette();
  ASSERT_NE(identity, nullptr);
  TGlobalBlock hold{identity};
  // 0x300 is the version number that Windows expects in a logical palette.
  EXPECT_EQ(identity->palVersion, 0x300);
  EXPECT_EQ(identity->palNumEntries, 256);
  auto rgb = [](const PALETTEENTRY& e) { return RGB(e.peRed, e.peGreen, e.peBlue); };
  // The static colours sit at both ends, 0 to 9 and 246 to 255. Entries 10 and 245 are the first
  // and last between them and are black here.
  EXPECT_EQ(rgb(identity->palPalEntry[0]), RGB(0, 0, 0));
  EXPECT_EQ(rgb(identity->palPalEntry[9]), RGB(166, 202, 240));
  EXPECT_EQ(rgb(identity->palPalEntry[10]), RGB(0, 0, 0));
  EXPECT_EQ(rgb(identity->palPalEntry[245]), RGB(0, 0, 0));
  EXPECT_EQ(rgb(identity->palPalEntry[246]), RGB(255, 251, 240));
  EXPECT_EQ(rgb(identity->palPalEntry[255]), RGB(255, 255, 255));

  TPackedDIB rgb24 = MakeDIB(1, 1, 24, 0, {}, std::vector<uint8_t>(4));
  HPALETTE p332 = CreatePaletteFromDIB(rgb24.Header());
  ASSERT_NE(p332, nullptr);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(p332, 0, 256, e), 256u);
  // A 24-bit DIB has no table, so the palette is a 3-3-2 colour cube: red in the low three bits,
  // green in the next three, blue in the top two. Entry 255 gives 7 * 32, 7 * 32 and 3 * 64; entry
  // 9 is binary 00 001 001, which gives 32, 32 and 0.
  EXPECT_EQ(rgb(e[255]), RGB(224, 224, 192));
  EXPECT_EQ(rgb(e[9]), RGB(32, 32, 0));
  DeleteObject(p332);

  TPackedDIB table = MakeDIB(1, 1, 8, 2, {{10, 20, 30, 0}, {40, 50, 60, 0}}, std::vector<uint8_t>(4));
  HPALETTE fromTable = CreatePaletteFromDIB(table.Header());
  ASSERT_NE(fromTable, nullptr);
  // biClrUsed is 2, so the palette has two entries although 8 bits could index 256.
  ASSERT_EQ(GetPaletteEntries(fromTable, 0, 256, e), 2u);
  EXPECT_EQ(rgb(e[0]), RGB(30, 20, 10)) << "the table is blue, green, red";
  EXPECT_EQ(rgb(e[1]), RGB(60, 50, 40));
  DeleteObject(fromTable);

  // Sixteen-bit pixels without a table get no palette, unlike the 24-bit DIB above.
  TPackedDIB words = MakeDIB(1, 1, 16, 0, {}, std::vector<uint8_t>(4));
  EXPECT_EQ(CreatePaletteFromDIB(words.Header()), nullptr);
}

TEST(DIBDrawing, StretchesPalettedAndTrueColourDIBsIntoTheRectangle) {
  const COLORREF marker = RGB(1, 2, 3);
  // 2 x 2, 8 bits, bottom-up, biClrUsed and biSizeImage 0: bottom row red, green;
  // top row blue, white.
  std::vector<RGBQUAD> table(256);
  table[1] = {0, 0, 255, 0};
  table[2] = {0, 255, 0, 0};
  table[3] = {255, 0, 0, 0};
  table[4] = {255, 255, 255, 0};
  // Each row is two index bytes and two padding bytes. The first row in memory is the bottom one,
  // so 1, 2 are red and green and 3, 4 above them are blue and white.
  TPackedDIB paletted = MakeDIB(2, 2, 8, 0, table, {1, 2, 0, 0, 3, 4, 0, 0});
  // The same picture in 24 bits, top-down.
  TPackedDIB direct = MakeDIB(2, -2, 24, 0, {}, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0});
  // In the 24-bit picture each row is 6 pixel bytes and 2 of padding, with the top row first
  // because the height is negative. Both layouts have to give the same pixels.
  for (TPackedDIB* dib : {&paletted, &direct}) {
    DibSurface s(8, 6);
    s.Fill(marker);
    DrawDIB(dib->Header(), s.DC(), RECT{2, 1, 6, 5});  // each pixel becomes 2 x 2
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        COLORREF expected = marker;
        // The right and bottom edges of a RECT are exclusive, so columns 2 to 5 and rows 1 to 4
        // are painted. Everything outside has to keep the marker, which shows that drawing stays
        // inside the rectangle.
        if (x >= 2 && x < 6 && y >= 1 && y < 5) {
          // The rectangle is 4 x 4, so the source pixels change halfway, at x = 2 + 2 and y = 1 +
          // 2.
          const bool right = x >= 4, bottom = y >= 3;
          expected = bottom ? (right ? RGB(0, 255, 0) : RGB(255, 0, 0))
                            : (right ? RGB(255, 255, 255) : RGB(0, 0, 255));
        }
        EXPECT_EQ(s.Pixel(x, y), expected) << x << "," << y << (dib == &paletted ? " (8 bits)" : " (24 bits)");
      }
  }
}

}  // namespace
