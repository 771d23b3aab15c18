// The BMP reader: well-formed variants decode to the right pixels; malformed files of
// every kind raise EInvalidGraphic without reading past the data.
#include "classlib/BmpFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "BmpFixture.h"
#include "classlib/Bitmap.h"
#include "classlib/Exceptions.h"

namespace {

using gfxtest::BmpLayout;
using gfxtest::MakeBmp;

// Decodes BMP bytes from memory through TBitmap::LoadFromStream and checks the pixels, the pixel
// format, the stream position or the exception that results. The tests describe a file as a
// BmpLayout, turn it into bytes with MakeBmp and pass them to Load, which returns a new bitmap and
// lets any exception through to the caller. Tests that need the stream afterwards, or a bitmap
// that is already filled, call LoadFromStream themselves. A table covers known kinds of damage,
// and a fixed pseudo-random sequence covers combinations of it.
TOwned<TBitmap> Load(const std::vector<uint8_t>& bytes) {
  TOwned<TStream> stream(gfxtest::StreamOf(bytes));
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  bitmap->LoadFromStream(*stream);
  return bitmap;
}

// A case passes only if EInvalidGraphic is raised with the expected words in its message, so a
// file refused for the wrong reason fails too. Failures are recorded without leaving the loop, and
// the remaining cases still run.
TEST(BmpFormat, MalformedFilesRaiseInvalidGraphic) {
  struct Case {
    const char* name;
    BmpLayout layout;
    std::string expect;  // part of the message
  };
  // Each case starts from the valid default layout and changes only what it names, which keeps the
  // other fields from causing the refusal.
  auto layout = [](auto change) {
    BmpLayout s;
    change(s);
    return s;
  };
  // Some cases depend on arithmetic. 1000 x 1000 at 24 bits needs 3,000,000 bytes, but only 16
  // follow. 60000 x 60000 is refused for its total of 10.8 billion bytes, while 100000 is refused
  // as a dimension. With 16 table entries of 4 bytes the pixels cannot start before 14 + 40 + 64 =
  // 118, so offset 62 lies inside the table. The masks 0xF800 and 0x0FE0 share bit 0x0800.
  const std::vector<Case> cases = {
      {"header size unknown", layout([](BmpLayout& s) { s.headerSize = 99; }), "header size"},
      {"two planes", layout([](BmpLayout& s) { s.planes = 2; }), "planes"},
      {"seven bits", layout([](BmpLayout& s) { s.bitCount = 7; }), "depth"},
      {"zero width", layout([](BmpLayout& s) { s.width = 0; }), "dimensions"},
      {"negative width", layout([](BmpLayout& s) { s.width = -5; }), "dimensions"},
      {"zero height", layout([](BmpLayout& s) { s.height = 0; }), "dimensions"},
      {"lowest height", layout([](BmpLayout& s) { s.height = INT32_MIN; }), "dimensions"},
      {"huge dimensions", layout([](BmpLayout& s) { s.width = 100000, s.height = 100000; }), "dimensions"},
      {"huge image", layout([](BmpLayout& s) { s.width = 60000, s.height = 60000; }), "too large"},
      {"size lies about the data", layout([](BmpLayout& s) { s.width = 1000, s.height = 1000, s.pixelsGiven = true, s.pixels.assign(16, 0); }), "truncated"},
      {"truncated pixels", layout([](BmpLayout& s) { s.cut = 1; }), "truncated"},
      {"truncated header", layout([](BmpLayout& s) { s.pixelsGiven = true, s.cut = 30; }), "truncated"},
      {"8 bits with 300 colours", layout([](BmpLayout& s) { s.bitCount = 8, s.clrUsed = 300; }), "colours"},
      {"1 bit with 3 colours", layout([](BmpLayout& s) { s.bitCount = 1, s.clrUsed = 3; }), "colours"},
      {"24 bits with 100000 colours", layout([](BmpLayout& s) { s.clrUsed = 100000, s.colorsWritten = 0; }), "colours"},
      {"colour table cut short", layout([](BmpLayout& s) { s.bitCount = 8, s.colorsWritten = 10, s.pixelsGiven = true; }), ""},
      {"offset inside the headers", layout([](BmpLayout& s) { s.offBits = 10; }), "offset"},
      {"offset inside the table", layout([](BmpLayout& s) { s.bitCount = 4, s.offBits = 14 + 40 + 8; }), "offset"},
      {"offset past the end", layout([](BmpLayout& s) { s.offBits = 100000; }), "offset"},
      {"run-length coding at 24 bits", layout([](BmpLayout& s) { s.compression = BI_RLE8; }), "run-length"},
      {"run-length coding top-down", layout([](BmpLayout& s) { s.bitCount = 8, s.compression = BI_RLE8, s.height = -2; }), "run-length"},
      {"run-length size lies", layout([](BmpLayout& s) { s.bitCount = 8, s.compression = BI_RLE8, s.sizeImage = 5000, s.pixelsGiven = true, s.pixels = {0, 1}; }), "truncated"},
      {"run-length size of 4 GB", layout([](BmpLayout& s) { s.bitCount = 8, s.compression = BI_RLE8, s.sizeImage = 0xFFFFFFF0u, s.pixelsGiven = true, s.pixels = {0, 1}; }), "truncated"},
      {"absolute run past the data", layout([](BmpLayout& s) { s.bitCount = 8, s.compression = BI_RLE8, s.pixelsGiven = true, s.pixels = {0, 40, 1, 2}; }), "run-length"},
      {"bit fields at 24 bits", layout([](BmpLayout& s) { s.compression = BI_BITFIELDS, s.masks = {0xFF, 0xFF00, 0xFF0000}; }), "bit fields"},
      {"zero mask", layout([](BmpLayout& s) { s.bitCount = 32, s.compression = BI_BITFIELDS, s.masks = {0, 0xFF00, 0xFF}; }), "mask"},
      {"overlapping masks", layout([](BmpLayout& s) { s.bitCount = 16, s.compression = BI_BITFIELDS, s.masks = {0xF800, 0x0FE0, 0x1F}; }), "mask"},
      {"gapped mask", layout([](BmpLayout& s) { s.bitCount = 16, s.compression = BI_BITFIELDS, s.masks = {0xF801, 0x07E0, 0x1E}; }), "mask"},
      {"JPEG inside", layout([](BmpLayout& s) { s.compression = 4; }), "compression"},
  };
  for (const Case& c : cases) {
    try {
      Load(MakeBmp(c.layout));
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message.find(c.expect), std::string::npos) << c.name << ": " << e.Message;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(BmpFormat, NotABitmapAtAll) {
  // The last array is longer than the 14-byte file header, so its length alone does not rule it
  // out; it does not begin with BM.
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{'B'}, std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}) {
    EXPECT_THROW(Load(bytes), EInvalidGraphic);
  }
}

TEST(BmpFormat, AValidFixtureLoadsAndABadOneLeavesTheBitmapAsItWas) {
  TOwned<TBitmap> bitmap = Load(MakeBmp(BmpLayout{}));
  EXPECT_EQ(bitmap->GetWidth(), 2);
  EXPECT_EQ(bitmap->GetPixelFormat(), pf24bit);
  EXPECT_EQ(bitmap->GetCanvas()->GetPixels(0, 0), TColor(RGB(0x5A, 0x5A, 0x5A)));
  BmpLayout bad;
  // The headers stay intact and 13 of the 16 pixel bytes remain, so the failure comes late. The
  // reader must not have touched the bitmap's old contents by then.
  bad.cut = 3;
  TOwned<TStream> stream(gfxtest::StreamOf(MakeBmp(bad)));
  EXPECT_THROW(bitmap->LoadFromStream(*stream), EInvalidGraphic);
  EXPECT_EQ(bitmap->GetWidth(), 2);
  EXPECT_EQ(bitmap->GetCanvas()->GetPixels(1, 1), TColor(RGB(0x5A, 0x5A, 0x5A)));
}

TEST(BmpFormat, RunLengthCodedRowsDecode) {
  // 8 bits, 6 x 3: row 0 (bottom) a run of 4 x index 1 then absolute 2,3; row 1 a
  // delta to (2, 2); row 2 two of index 3 from x = 2, then end of bitmap.
  BmpLayout s;
  s.width = 6, s.height = 3, s.bitCount = 8, s.compression = BI_RLE8, s.pixelsGiven = true;
  // An absolute run is padded to an even length, so its three values are followed by a zero that
  // is no code. The delta counts from the start of row 1, where the end-of-line code left the
  // position: (0, 1) plus (2, 1) is (2, 2).
  s.pixels = {4, 1, 0, 3, 2, 3, 9, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1};
  TOwned<TBitmap> b = Load(MakeBmp(s));
  // Reads the raw index, which works because 8-bit rows hold one byte per pixel. Scan lines count
  // from the top, so row 0 of the file is y = 2 here.
  auto index = [&](int x, int y) { return static_cast<uint8_t*>(b->GetScanLine(y))[x]; };
  const int bottom = 2;
  EXPECT_EQ(index(0, bottom), 1);
  EXPECT_EQ(index(3, bottom), 1);
  EXPECT_EQ(index(4, bottom), 2);
  EXPECT_EQ(index(5, bottom), 3);  // the absolute run's third value is cut at the edge
  // Pixels that the delta jumps over keep index 0.
  EXPECT_EQ(index(0, 0), 0);
  EXPECT_EQ(index(2, 0), 3);
  EXPECT_EQ(index(3, 0), 3);
  EXPECT_EQ(index(4, 0), 0);
  EXPECT_EQ(index(0, 1), 0);

  // 4 bits: a run alternates the two nibbles.
  BmpLayout f;
  f.width = 5, f.height = 1, f.bitCount = 4, f.compression = BI_RLE4, f.pixelsGiven = true;
  f.pixels = {5, 0x12, 0, 1};
  TOwned<TBitmap> four = Load(MakeBmp(f));
  const uint8_t* row = static_cast<uint8_t*>(four->GetScanLine(0));
  EXPECT_EQ(row[0], 0x12);
  EXPECT_EQ(row[1], 0x12);
  // Five pixels fill two and a half bytes; the low nibble lies past the width and is not checked.
  EXPECT_EQ(row[2] & 0xF0, 0x10);
}

TEST(BmpFormat, TopDownCoreAndV5HeadersLoad) {
  // Top-down 24 bits: the first row in the file is the top.
  BmpLayout t;
  t.width = 1, t.height = -2, t.pixelsGiven = true;
  // Each row is one blue, green, red triple and a padding byte.
  t.pixels = {0, 0, 255, 0, 255, 0, 0, 0};
  TOwned<TBitmap> top = Load(MakeBmp(t));
  EXPECT_EQ(top->GetCanvas()->GetPixels(0, 0), clRed);
  EXPECT_EQ(top->GetCanvas()->GetPixels(0, 1), clBlue);

  // OS/2 core header, 8 bits, RGB triples.
  BmpLayout c;
  c.headerSize = 12, c.width = 2, c.height = 1, c.bitCount = 8, c.pixelsGiven = true;
  c.pixels = {3, 1, 0, 0};
  TOwned<TBitmap> core = Load(MakeBmp(c));
  EXPECT_EQ(core->GetPixelFormat(), pf8bit);
  // Index 3 picks the fixture's entry 3, stored as blue 3 * 7, green 3 * 13, red 3 * 29.
  EXPECT_EQ(core->GetCanvas()->GetPixels(0, 0), TColor(RGB(3 * 29, 3 * 13, 3 * 7)));

  // A V5 header with 32-bit bit fields inside it.
  BmpLayout v;
  // At 124 bytes the header has room for the masks at offset 40, so none follow it.
  v.headerSize = 124, v.width = 1, v.height = 1, v.bitCount = 32, v.compression = BI_BITFIELDS;
  v.masks = {0xFF0000, 0xFF00, 0xFF};
  v.pixelsGiven = true;
  // Read low byte first this is 0x00102030, and the red mask 0xFF0000 takes 0x10 from it.
  v.pixels = {0x30, 0x20, 0x10, 0};
  TOwned<TBitmap> v5 = Load(MakeBmp(v));
  EXPECT_EQ(v5->GetPixelFormat(), pf32bit);
  EXPECT_EQ(v5->GetCanvas()->GetPixels(0, 0), TColor(RGB(0x10, 0x20, 0x30)));

  // 16 bits with 5-6-5 masks behind a 40-byte header.
  BmpLayout h;
  h.width = 1, h.height = 1, h.bitCount = 16, h.compression = BI_BITFIELDS, h.masks = {0xF800, 0x07E0, 0x001F};
  h.pixelsGiven = true;
  // The first two bytes form 0xF800, all five red bits set; the full 31 must widen to 255, not to
  // 248.
  h.pixels = {0x00, 0xF8, 0, 0};
  TOwned<TBitmap> b565 = Load(MakeBmp(h));
  EXPECT_EQ(b565->GetPixelFormat(), pf16bit);
  EXPECT_EQ(GetRValue(b565->GetCanvas()->GetPixels(0, 0)), 255);
}

TEST(BmpFormat, ALoadedBitmapLeavesTheStreamBehindItsData) {
  std::vector<uint8_t> bytes = MakeBmp(BmpLayout{});
  const size_t size = bytes.size();
  // The reader must stop at the end of the image and leave this byte for whoever reads the stream
  // next.
  bytes.push_back(0xEE);
  TOwned<TStream> stream(gfxtest::StreamOf(bytes));
  TOwned<TBitmap> bitmap(NewObject<TBitmap>());
  bitmap->LoadFromStream(*stream);
  EXPECT_EQ(stream->GetPosition(), int64_t(size));
}

TEST(BmpFormat, MutatedFilesLoadOrRaiseInvalidGraphic) {
  // Valid fixtures of several layouts, then bytes changed at random (behind the
  // dimensions, which the table above covers) and files cut short.
  std::vector<std::vector<uint8_t>> seeds;
  BmpLayout rle8;
  // The table has only 6 entries, so a changed index byte can point past its end.
  rle8.width = 9, rle8.height = 5, rle8.bitCount = 8, rle8.compression = BI_RLE8, rle8.clrUsed = 6, rle8.pixelsGiven = true;
  rle8.pixels = {3, 1, 0, 4, 1, 2, 3, 4, 0, 0, 0, 2, 3, 1, 2, 5, 0, 0, 9, 2, 0, 1};
  seeds.push_back(MakeBmp(rle8));
  BmpLayout rle4 = rle8;
  // The same codes are read again as pairs of 4-bit indexes.
  rle4.bitCount = 4, rle4.compression = BI_RLE4;
  seeds.push_back(MakeBmp(rle4));
  BmpLayout indexed;
  indexed.width = 7, indexed.height = 3, indexed.bitCount = 4;
  seeds.push_back(MakeBmp(indexed));
  BmpLayout fields;
  fields.width = 3, fields.height = -2, fields.bitCount = 16, fields.compression = BI_BITFIELDS;
  fields.masks = {0xF800, 0x07E0, 0x001F};
  seeds.push_back(MakeBmp(fields));
  BmpLayout core;
  core.headerSize = 12, core.width = 3, core.height = 2, core.bitCount = 1;
  seeds.push_back(MakeBmp(core));

  // A fixed start value repeats the same files on every run, so a failing round can be reproduced.
  uint32_t random = 12345;
  // The product wraps at 32 bits by design. The lowest 8 bits are dropped because they repeat
  // after short periods in this kind of generator.
  auto next = [&] { return random = random * 1103515245u + 12345u, (random >> 8) & 0xFFFFFF; };
  int loaded = 0, refused = 0;
  for (const auto& seed : seeds) {
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> bytes = seed;
      const int changes = 1 + int(next() % 4);
      for (int i = 0; i < changes; ++i) {
        // Offset 26 is 14 bytes of file header plus the size, width and height fields of 4 bytes
        // each. In the core layout it is the end of the 12-byte header, so there only the table
        // and pixels change.
        const size_t at = 26 + next() % (bytes.size() - 26);
        bytes[at] = uint8_t(next() % 4 == 0 ? 0xFF : next());
      }
      // About one file in five is cut, keeping at least the 14-byte file header.
      if (next() % 5 == 0) bytes.resize(14 + next() % (bytes.size() - 14));
      try {
        Load(bytes);
        ++loaded;
      } catch (const EInvalidGraphic&) {
        ++refused;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "round " << round << ": " << e.what();
      }
    }
  }
  // Both outcomes must occur, otherwise a reader that refused or accepted everything would pass.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
