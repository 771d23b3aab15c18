// Stream items: colour tables (growth, search, padding, sorting by use, GDI palettes),
// the lenient header, the trailer, item lists and files; header fields as giflib reads
// them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"
#include "classlib/GdiHandles.h"
#include "classlib/Streams.h"
#include "gif/GifItems.h"
#include "gif/GifStreams.h"

namespace {

// The picture's side: one frame's pixels on whichever table is tested.
class TStubImage : public IGIFImage {
 public:
  // Messages and senders are kept in parallel, so entry n of one vector belongs to entry n of the
  // other. A severity other than 1 fails the running test from in here.
  void Warning(TPersistent* Sender, int Severity, const std::string& Message) override {
    Warnings.push_back(Message);
    Senders.push_back(Sender);
    EXPECT_EQ(Severity, 1);
  }
  TGIFVersion GetImageVersion() override { return Version; }
  int GetImageColorResolution() override { return ColorResolution; }
  int GetImageBitsPerPixel() override { return BitsPerPixel; }
  // Follows Pixels: zero frames while it is empty, otherwise one. The table asks this when it
  // sorts, which is how the test below gets an image without frames.
  int GetFrameCount() override { return Pixels.empty() ? 0 : 1; }
  // Adds to the counters it is given and never clears them. A pixel value may lie past the table's
  // last entry, so Usage is indexed by any byte value and not just by valid entries.
  void CountColorUsage(TGIFUsageArray& Usage) override {
    for (uint8_t p : Pixels) ++Usage[p].Count;
  }
  // Rewrites the pixels in place, reading each old value as an index into Map. The call count lets
  // a test tell a needless remap from none, even when the pixels come out the same.
  void RemapColors(const TGIFColorRemap& Map) override {
    ++Remaps;
    for (uint8_t& p : Pixels) p = Map[p];
  }
  void ColorMapChanged() override { ++Changes; }

  std::vector<std::string> Warnings;
  std::vector<TPersistent*> Senders;
  TGIFVersion Version = gv89a;
  int ColorResolution = 7;
  int BitsPerPixel = 8;
  std::vector<uint8_t> Pixels;
  int Remaps = 0;
  int Changes = 0;
};

// Packs red into the lowest byte and blue into the third: Rgb(1, 2, 3) is 0x030201.
TColor Rgb(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

// Copies the whole stream from its first byte, whatever its current position.
std::vector<uint8_t> Bytes(TMemoryStream& stream) {
  const auto* data = static_cast<const uint8_t*>(stream.GetMemory());
  return std::vector<uint8_t>(data, data + stream.GetSize());
}

// The caller owns the result and wraps it in a TOwned. Writing leaves the position at the end, so
// it is set back to 0 for the reader under test.
TMemoryStream* StreamOf(const std::vector<uint8_t>& bytes) {
  auto* stream = NewObject<TMemoryStream>();
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), int32_t(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// Turns a raised Exception into "Class: message", and a normal return into an empty string.
// Something thrown that is not an Exception passes through and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& error) {
    return std::string(error.ClassName()) + ": " + error.Message;
  }
  return "";
}

struct TTables {
  // Must stay above Header, which is built with its address. Members are destroyed in reverse
  // order, so the image also outlives the header that points to it.
  TStubImage Image;
  TOwned<TGIFHeader> Header{NewObject<TGIFHeader>(&Image)};
  TGIFColorMap& Table() { return *Header->GetColorMap(); }
  void Fill(int count) {
    // Red alone tells the entries apart for counts up to 256. Entry 7, for instance, is (7, 248,
    // 3).
    for (int i = 0; i < count; ++i) Table().AppendColor(Rgb(i, 255 - i, i / 2));
  }
};

TEST(GifColorMap, BitsPerPixelAndPadding) {
  struct TCase {
    int Colors;
    int Bits;
    size_t Written;  // bytes of the table in a file
  };
  // A table that isn't empty takes 3 << Bits bytes: 5 colours need 3 bits, so 8 entries and 24
  // bytes. One colour still takes 1 bit and is written as two entries, while an empty table writes
  // nothing.
  const TCase cases[] = {{0, 0, 0},  {1, 1, 6},     {2, 1, 6},     {3, 2, 12},   {4, 2, 12},
                         {5, 3, 24}, {128, 7, 384}, {129, 8, 768}, {256, 8, 768}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Colors);
    TTables t;
    t.Fill(c.Colors);
    EXPECT_EQ(t.Table().BitsPerPixel(), c.Bits);
    TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
    t.Table().WriteTable(*stream);
    const std::vector<uint8_t> bytes = Bytes(*stream);
    // Stops the test on a wrong size, because the loops below index into the bytes.
    ASSERT_EQ(bytes.size(), c.Written);
    for (int i = 0; i < c.Colors; ++i) {
      EXPECT_EQ(bytes[size_t(3 * i)], i);
      EXPECT_EQ(bytes[size_t(3 * i + 1)], 255 - i);
    }
    // With 5 colours the entries fill bytes 0 to 14, and bytes 15 to 23 must be zero.
    for (size_t i = size_t(3 * c.Colors); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "padding is black";
  }
  // The plain calculation is not capped at 8 bits, although a table holds at most 256 colours.
  EXPECT_EQ(BitsForColors(257), 9);
  TTables empty;
  EXPECT_EQ(empty.Table().MakePalette(), nullptr);
}

TEST(GifColorMap, ReserveRoundsTheCapacity) {
  // The step is not 16 throughout: 200 becomes 224, a multiple of 32, rather than 208. Nor does
  // the capacity double, which would give 256. A request for 300 is cut to 256 without an error.
  const std::pair<int, int> cases[] = {{5, 16}, {16, 16}, {17, 32}, {200, 224}, {256, 256}, {300, 256}};
  for (const auto& [asked, capacity] : cases) {
    TTables t;
    t.Table().Reserve(asked);
    EXPECT_EQ(t.Table().GetCapacity(), capacity) << asked;
  }
  TTables t;
  t.Table().Reserve(100);
  t.Table().Reserve(20);
  EXPECT_EQ(t.Table().GetCapacity(), 128) << "a smaller request keeps the capacity";
  // 33 entries fit into the 128 reserved, so appending must leave the capacity alone.
  t.Fill(33);
  EXPECT_EQ(t.Table().GetCapacity(), 128);
}

TEST(GifColorMap, FindAppendRemove) {
  TTables t;
  // Red stands at 2 and at 7, so the index found shows the direction of the search.
  for (int i = 0; i < 8; ++i) t.Table().AppendColor(i == 2 || i == 7 ? clRed : Rgb(i, i, i));
  EXPECT_EQ(t.Table().FindColor(clRed), 7) << "unsorted: the last match";
  // Only sets the flag and moves no entry: grey 3 is still found at index 3 below. What changes is
  // which of two equal colours is found.
  t.Table().SetSorted(true);
  EXPECT_EQ(t.Table().FindColor(clRed), 2) << "sorted: the first match";
  EXPECT_EQ(t.Table().FindColor(clBlue), -1);
  EXPECT_EQ(t.Table().AppendColorOnce(Rgb(3, 3, 3)), 3);
  // Blue is not in the table yet, so it goes to the end as the ninth entry. The sorted flag is off
  // afterwards, so code that wants it must set it after filling the table.
  EXPECT_EQ(t.Table().AppendColorOnce(clBlue), 8);
  EXPECT_FALSE(t.Table().GetSorted());

  // The appends above may have notified the image already, so the removal is measured against the
  // count at this point.
  const int changes = t.Image.Changes;
  // Later entries move down by one. Eight of nine remain, which makes 7 the last valid index and 8
  // the first bad one.
  t.Table().RemoveColor(0);
  EXPECT_EQ(t.Table().GetCount(), 8);
  EXPECT_EQ(t.Table().ColorAt(0), Rgb(1, 1, 1));
  EXPECT_EQ(t.Image.Changes, changes + 1);
  EXPECT_EQ(ErrorOf([&] { t.Table().RemoveColor(8); }), "GIFException: Invalid color index");
  EXPECT_EQ(ErrorOf([&] { t.Table().RemoveColor(-1); }), "GIFException: Invalid color index");

  // A bad index warns and gives entry 0; on an empty table it raises as well.
  EXPECT_EQ(t.Table().ColorAt(99), Rgb(1, 1, 1));
  // Exactly one message: the two failed removals raised without also warning the image.
  EXPECT_EQ(t.Image.Warnings, std::vector<std::string>{"Invalid color index"});
  EXPECT_EQ(t.Image.Senders[0], &t.Table());
  TTables empty;
  EXPECT_EQ(ErrorOf([&] { empty.Table().ColorAt(0); }), "GIFException: Color table is empty");

  TTables full;
  full.Fill(256);
  EXPECT_EQ(ErrorOf([&] { full.Table().AppendColor(clWhite); }), "GIFException: Color table overflow");
  // The failed append must leave the full table as it was.
  EXPECT_EQ(full.Table().GetCount(), 256);
}

// The unit's conversion takes the bytes as they stand; the class library's resolves
// system colours.
TEST(GifColorMap, ColorsAreNotResolved) {
  // A system colour carries its index in the low byte and a marker in the top byte. The conversion
  // takes the low byte as red and drops the marker, so converting back gives COLOR_WINDOW and not
  // clWindow.
  const TGIFColor window = gif::ColorToRGB(clWindow);
  EXPECT_EQ(window.Red, COLOR_WINDOW);
  EXPECT_EQ(window.Green, 0);
  EXPECT_EQ(window.Blue, 0);
  EXPECT_EQ(gif::RGBToColor(window), COLOR_WINDOW);
  EXPECT_EQ(gif::RGBToColor(gif::ColorToRGB(Rgb(1, 2, 3))), Rgb(1, 2, 3));
}

TEST(GifColorMap, SortByUsage) {
  struct TCase {
    const char* Name;
    int Colors;
    std::vector<uint8_t> Pixels;
    std::vector<int> Order;  // old index of each entry after the sort
    std::vector<uint8_t> Remapped;
    int Remaps;
  };
  // Entries are ordered by falling use and unused ones are dropped. In "reordered" the counts are
  // 1, 2 and 3, so old entry 2 comes first and pixel value 2 becomes 0. In "last two unused" the
  // pixels keep their values, yet the image is still remapped once because the table shrank.
  const TCase cases[] = {
      {"falling already", 4, {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, {0, 1, 2, 3}, {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, 0},
      {"last two unused", 4, {0, 1, 1, 0, 0}, {0, 1}, {0, 1, 1, 0, 0}, 1},
      {"reordered", 3, {2, 2, 2, 0, 1, 1}, {2, 1, 0}, {0, 0, 0, 2, 1, 1}, 1},
      // A value past the table keeps its value.
      {"value past the table", 2, {1, 1, 9}, {1}, {0, 0, 9}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTables t;
    t.Fill(c.Colors);
    std::vector<TColor> before;
    // The sort rearranges the table in place, so the old colours are saved first for comparison.
    for (int i = 0; i < c.Colors; ++i) before.push_back(t.Table().ColorAt(i));
    t.Image.Pixels = c.Pixels;
    const int changes = t.Image.Changes;
    // True means the table is now in order, not that something moved: the first case returns true
    // without a remap.
    EXPECT_TRUE(t.Table().SortByUsage());
    EXPECT_TRUE(t.Table().GetSorted());
    EXPECT_EQ(t.Image.Remaps, c.Remaps);
    EXPECT_EQ(t.Image.Pixels, c.Remapped);
    ASSERT_EQ(t.Table().GetCount(), int(c.Order.size()));
    for (size_t i = 0; i < c.Order.size(); ++i) EXPECT_EQ(t.Table().ColorAt(int(i)), before[size_t(c.Order[i])]);
    // The change notice goes with the remap: none when the order already held, otherwise exactly
    // one.
    EXPECT_EQ(t.Image.Changes, changes + c.Remaps);
  }
  TTables noFrames;
  noFrames.Fill(3);
  EXPECT_FALSE(noFrames.Table().SortByUsage()) << "the global table of an image without frames";
  EXPECT_FALSE(noFrames.Table().GetSorted());

  // A frame's own table sorts by its own pixels.
  TStubImage image, frame;
  // The trailer serves only as the item the local table belongs to. Pixels are counted in frame,
  // while warnings reach image through this owner.
  TOwned<TGIFTrailer> owner(NewObject<TGIFTrailer>(&image));
  TOwned<TGIFLocalColorMap> local(NewObject<TGIFLocalColorMap>(owner.get(), &frame));
  local->AppendColor(clRed);
  local->AppendColor(clLime);
  // Value 1 occurs twice and value 0 once, so lime moves to the front and the two pixel values
  // swap.
  frame.Pixels = {1, 1, 0};
  EXPECT_TRUE(local->SortByUsage());
  EXPECT_EQ(local->ColorAt(0), clLime);
  EXPECT_EQ(frame.Pixels, (std::vector<uint8_t>{0, 0, 1}));
  // Called for its warning alone, as index 5 is past the two entries. The sender is the table
  // itself and not the trailer that owns it.
  local->ColorAt(5);
  EXPECT_EQ(image.Warnings, std::vector<std::string>{"Invalid color index"});
  EXPECT_EQ(image.Senders[0], local.get());
}

TEST(GifColorMap, AssignCopiesTables) {
  TTables a, b;
  a.Fill(40);
  a.Table().SetSorted(true);
  b.Table().Assign(&a.Table());
  EXPECT_EQ(b.Table().GetCount(), 40);
  EXPECT_EQ(b.Table().GetCapacity(), 64);
  EXPECT_TRUE(b.Table().GetSorted());
  EXPECT_EQ(b.Table().ColorAt(39), a.Table().ColorAt(39));
  // The target had no notices before, so copying 40 entries tells its image once and not once for
  // each colour.
  EXPECT_EQ(b.Image.Changes, 1);

  a.Header->SetWidth(320);
  a.Header->SetAspectRatio(49);
  b.Header->Assign(a.Header.get());
  EXPECT_EQ(b.Header->GetWidth(), 320);
  EXPECT_EQ(b.Header->GetAspectRatio(), 49);
  TTables c;
  // A width other than zero, so that the clearing shows.
  c.Header->SetWidth(9);
  c.Header->Assign(&a.Table());
  EXPECT_EQ(c.Header->GetWidth(), 0) << "a table clears the header first";
  EXPECT_EQ(c.Table().GetCount(), 40);

  TOwned<TStringList> foreign(NewObject<TStringList>());
  // The message names the run-time classes of both objects, hence TGIFGlobalColorMap although
  // Table() returns a TGIFColorMap.
  EXPECT_EQ(ErrorOf([&] { a.Table().Assign(foreign.get()); }),
            "EConvertError: Cannot assign a TStringList to a TGIFGlobalColorMap");
}

// Through GDI: the entries become a palette of PC_NOCOLLAPSE entries and come back.
TEST(GifColorMap, PalettesRoundTripThroughGdi) {
  TTables t;
  t.Fill(200);
  TGdiObject<HPALETTE> palette(t.Table().MakePalette());
  ASSERT_NE(palette.Get(), nullptr);
  PALETTEENTRY entries[256];
  // Asks for 256 entries, the size of the array. The result is the number the palette really has,
  // so unused slots of a fixed-size palette would show here.
  ASSERT_EQ(GetPaletteEntries(palette.Get(), 0, 256, entries), 200u);
  EXPECT_EQ(entries[7].peFlags, PC_NOCOLLAPSE);
  EXPECT_EQ(entries[7].peGreen, 248);
  TTables back;
  back.Table().ReadPalette(palette.Get());
  ASSERT_EQ(back.Table().GetCount(), 200);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(back.Table().ColorAt(i), t.Table().ColorAt(i)) << i;

  // The colour table of a DIB section selected into a DC.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD));
  // BITMAPINFO declares room for one colour only, so the header and its 16 colours are laid out by
  // hand in one byte buffer.
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  *header = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
  auto* colors = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
  // RGBQUAD stores blue, green, red. Entry 5 is therefore blue 5, green 10, red 15, which must
  // come back as Rgb(15, 10, 5) with no channels swapped.
  for (int i = 0; i < 16; ++i) colors[i] = {BYTE(i), BYTE(2 * i), BYTE(3 * i), 0};
  void* bits = nullptr;
  TGdiObject<HBITMAP> dib(
      CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_NE(dib.Get(), nullptr);
  // GDI reads a colour table from the DIB section selected into a DC, not from the bitmap handle,
  // so the bitmap has to be selected first.
  TMemoryDC dc(nullptr, dib.Get());
  // The table still holds 200 colours from the palette. A count of 16 shows that reading replaces
  // the entries and does not append to them.
  back.Table().ReadDIBColors(dc.Get());
  ASSERT_EQ(back.Table().GetCount(), 16);
  EXPECT_EQ(back.Table().ColorAt(5), Rgb(15, 10, 5));
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Copies up to the terminating zero and leaves it out, so the text itself can't contain a zero
// byte.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

TEST(GifHeader, LoadsLeniently) {
  // Sizes are stored low byte first: 0x40, 0x01 is 0x0140, or 320. In 0xF1 the top bit announces a
  // table and the low three bits hold 1, giving 2 << 1 = 4 entries. Background index 2 and aspect
  // byte 0x31 follow.
  const std::vector<uint8_t> screen = {0x40, 0x01, 0xF0, 0x00, 0xF1, 0x02, 0x31};  // 320×240, 4 colours
  const std::vector<uint8_t> table = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::string Error;
  };
  // The signature may start up to 4 bytes into the stream, and only its "GIF" part counts, in
  // either case. Input that is too short gives "Premature end of data" instead of a signature
  // error. In "\x04GIF" the escape ends at G, which is not a hex digit.
  const TCase cases[] = {
      {"GIF89a", Concat({Text("GIF89a"), screen, table}), ""},
      {"lower case", Concat({Text("gif87a"), screen, table}), ""},
      {"any version", Concat({Text("GIFxyz"), screen, table}), ""},
      {"4 bytes in", Concat({Text("\x01\x02\x03\x04GIF89a"), screen, table}), ""},
      {"5 bytes in", Concat({Text("\x01\x02\x03\x04\x05GIF89a"), screen, table}), "Invalid GIF signature"},
      {"no signature", Concat({Text("PNG89a----"), screen, table}), "Invalid GIF signature"},
      {"cut signature", Text("GIF"), "Premature end of data"},
      {"cut descriptor", Concat({Text("GIF89a"), {0x40, 0x01}}), "Premature end of data"},
      {"cut table", Concat({Text("GIF89a"), screen, {1, 2, 3}}), "Premature end of data"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTables t;
    TOwned<TMemoryStream> stream(StreamOf(c.Bytes));
    const std::string error = ErrorOf([&] { t.Header->LoadFromStream(*stream); });
    if (!c.Error.empty()) {
      EXPECT_EQ(error, "GIFException: " + c.Error);
      // After a failed load the header's fields are not checked.
      continue;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(t.Header->GetWidth(), 320);
    EXPECT_EQ(t.Header->GetHeight(), 240);
    EXPECT_EQ(t.Header->GetBackgroundColorIndex(), 2);
    EXPECT_EQ(t.Header->GetAspectRatio(), 0x31);
    EXPECT_EQ(t.Table().GetCount(), 4);
    // Background index 2 selects the third entry of the table, bytes 7, 8, 9.
    EXPECT_EQ(t.Header->BackgroundColor(), Rgb(7, 8, 9));
    // The input ends with the table, so the loader must have read all of it and nothing beyond.
    EXPECT_EQ(stream->GetPosition(), stream->GetSize());
  }
  // Without a table: the old one goes.
  TTables t;
  // Puts entries in the table first, so the load has something to remove. The packed byte 0x70 has
  // its top bit clear, which means no table follows.
  t.Fill(5);
  TOwned<TMemoryStream> stream(StreamOf(Concat({Text("GIF87a"), {1, 0, 1, 0, 0x70, 0, 0}})));
  t.Header->LoadFromStream(*stream);
  EXPECT_EQ(t.Table().GetCount(), 0);
}

TEST(GifHeader, SavesTheImagesVersionAndFields) {
  struct TCase {
    const char* Name;
    TGIFVersion Version;
    int Colors;
    bool Sorted;
    std::string Expected;  // signature, then the packed fields in hex
  };
  // The packed byte is 0x80 for a table, 0x70 for the stub's resolution of 7, 0x08 for sorted, and
  // bits minus one at the bottom. Three sorted colours give 0x80 + 0x70 + 0x08 + 1 = f9. Without a
  // table the bottom bits come from the image's 8 bits per pixel, giving 77.
  const TCase cases[] = {
      {"87a with 3 colours", gv87a, 3, false, "GIF87a f1"},
      {"89a, sorted", gv89a, 3, true, "GIF89a f9"},
      {"no table: the image's depth", gv89a, 0, false, "GIF89a 77"},
      {"one colour", gv87a, 1, false, "GIF87a f0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTables t;
    t.Image.Version = c.Version;
    t.Fill(c.Colors);
    // Set after the fill, since an append can clear the flag.
    t.Table().SetSorted(c.Sorted);
    // Two different bytes, so a swapped byte order would show in bytes 6 and 7.
    t.Header->SetWidth(0x1234);
    t.Header->SetHeight(7);
    t.Header->SetBackgroundColorIndex(1);
    TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
    t.Header->SaveToStream(*stream);
    const std::vector<uint8_t> bytes = Bytes(*stream);
    ASSERT_GE(bytes.size(), 13u);
    char packed[8];
    std::snprintf(packed, sizeof packed, " %02x", bytes[10]);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6) + packed, c.Expected);
    // 13 bytes of signature and screen descriptor, then the padded table: 3 colours take 2 bits,
    // so 3 << 2 = 12 bytes and 25 in all.
    EXPECT_EQ(bytes.size(), 13u + (c.Colors ? 3u << BitsForColors(c.Colors) : 0u));
    EXPECT_EQ(bytes[6], 0x34);
    EXPECT_EQ(bytes[7], 0x12);
    EXPECT_EQ(bytes[11], 1);

    TTables back;
    stream->SetPosition(0);
    back.Header->LoadFromStream(*stream);
    EXPECT_EQ(back.Header->GetWidth(), 0x1234);
    // The file holds only the padded size, so 3 colours come back as 4.
    EXPECT_EQ(back.Table().GetCount(), c.Colors ? 1 << BitsForColors(c.Colors) : 0);
  }
  // An image without a version writes nothing.
  TTables t;
  t.Image.Version = gvUnknown;
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  EXPECT_EQ(ErrorOf([&] { t.Header->SaveToStream(*stream); }), "GIFException: Unsupported GIF version");
  // The version must be checked before the first byte goes out, or a failed save would leave part
  // of a header in the stream.
  EXPECT_EQ(stream->GetSize(), 0);
}

TEST(GifHeader, RequiredVersion) {
  TTables t;
  t.Fill(4);
  EXPECT_EQ(t.Header->RequiredVersion(), gv87a);
  t.Table().SetSorted(true);
  EXPECT_EQ(t.Header->RequiredVersion(), gv89a);
  // Switched off again so that the aspect ratio alone must account for the newer version.
  t.Table().SetSorted(false);
  t.Header->SetAspectRatio(1);
  EXPECT_EQ(t.Header->RequiredVersion(), gv89a);
  TOwned<TGIFTrailer> trailer(NewObject<TGIFTrailer>(&t.Image));
  EXPECT_EQ(trailer->RequiredVersion(), gv87a);
}

TEST(GifTrailer, WarnsOnAStrangeByteOnly) {
  // An empty stream counts as a missing trailer and is accepted in silence. Only a byte that is
  // present and wrong brings a warning, and even that does not raise.
  const std::pair<std::vector<uint8_t>, std::vector<std::string>> cases[] = {
      {{';'}, {}}, {{}, {}}, {{'!'}, {"Invalid Image trailer"}}};
  for (const auto& [bytes, warnings] : cases) {
    TStubImage image;
    TOwned<TGIFTrailer> trailer(NewObject<TGIFTrailer>(&image));
    TOwned<TMemoryStream> stream(StreamOf(bytes));
    trailer->LoadFromStream(*stream);
    EXPECT_EQ(image.Warnings, warnings);
  }
  TStubImage image;
  TOwned<TGIFTrailer> trailer(NewObject<TGIFTrailer>(&image));
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  trailer->SaveToStream(*stream);
  EXPECT_EQ(Bytes(*stream), std::vector<uint8_t>{';'});
}

// An item that counts its own end and writes one byte.
class TCountedItem : public TGIFItem {
  DECLARE_CLASS(TCountedItem, TGIFItem)
  using TGIFItem::TGIFItem;
  ~TCountedItem() override { ++Freed; }
  void SaveToStream(TStream& Stream) override { Stream.WriteBuffer(&Mark, 1); }
  void LoadFromStream(TStream& Stream) override { Stream.ReadBuffer(&Mark, 1); }
  uint8_t Mark = 0;
  // Shared by the whole class because the items are gone when it is read. A test that uses it has
  // to reset it first.
  static int Freed;
};
int TCountedItem::Freed = 0;
IMPLEMENT_CLASS(TCountedItem, TGIFItem)

class TTestList : public TGIFList {
 public:
  using TGIFList::TGIFList;
  // Does nothing here: the test fills the list through AppendItem.
  void LoadFromStream(TStream&, TObject*) override {}
};

TEST(GifList, OwnsItsItems) {
  TStubImage image;
  // Holds the class as a value, so items can be created without naming their type.
  const TGIFItemClass itemClass = GIFItemClassOf<TCountedItem>();
  EXPECT_STREQ(itemClass.Info->Name(), "TCountedItem");
  TCountedItem::Freed = 0;
  {
    TOwned<TTestList> list(NewObject<TTestList>(&image));
    for (uint8_t mark : {'a', 'b', 'c', 'd'}) {
      TGIFItem* item = itemClass.Create(&image);
      EXPECT_EQ(item->GetImage(), &image);
      static_cast<TCountedItem*>(item)->Mark = mark;
      // Append returns the new item's index: 0 for 'a' up to 3 for 'd'. From here the list owns
      // the item.
      EXPECT_EQ(list->AppendItem(item), mark - 'a');
    }
    TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
    list->SaveToStream(*stream);
    EXPECT_EQ(Bytes(*stream), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));

    // Deleting frees the item, here 'b', and leaves 'a', 'c' and 'd'.
    list->DeleteItem(1);
    EXPECT_EQ(TCountedItem::Freed, 1);
    // Until RemoveItem runs, both the list and this pointer own 'a'. The removal has to follow, or
    // the item would be freed twice at the end of the block.
    TOwned<TGIFItem> taken(list->ItemAt(0));
    list->RemoveItem(taken.get());
    EXPECT_EQ(TCountedItem::Freed, 1) << "a removed item is not freed";
    EXPECT_EQ(list->ItemCount(), 2);
    list->ReportWarning(1, "list warning");
    EXPECT_EQ(image.Senders.back(), list.get());
  }
  // All four, once each: 'b' by DeleteItem, 'a' by its own pointer, 'c' and 'd' with the list.
  EXPECT_EQ(TCountedItem::Freed, 4);
}

TEST(GifItem, SavesAndLoadsFiles) {
  TStubImage image;
  TOwned<TGIFHeader> header(NewObject<TGIFHeader>(&image));
  header->GetColorMap()->AppendColor(clRed);
  header->SetWidth(77);
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::string name = testsupport::WindowsPathOfUnix(
      testsupport::UnixTempPath("gif-header-" + std::to_string(GetCurrentProcessId()) + ".bin"));
  header->SaveToFileName(name);
  header->SaveToFileName(name);  // replaces the file
  TOwned<TGIFHeader> back(NewObject<TGIFHeader>(&image));
  back->LoadFromFileName(name);
  EXPECT_EQ(back->GetWidth(), 77);
  EXPECT_EQ(back->GetColorMap()->ColorAt(0), clRed);
  // Finding the name at position 0 is a prefix test. Only the exception's class is compared, as
  // the rest of the text is not fixed here.
  EXPECT_EQ(ErrorOf([&] { back->LoadFromFileName(name + ".missing"); }).rfind("EFOpenError", 0), 0u);
  DeleteFileA(name.c_str());
}

// giflib reads back what the header writes: size, background, aspect, sort flag and the
// entries of the table.
TEST(GifHeader, GiflibReadsTheFields) {
  TStubImage image;
  TOwned<TGIFHeader> header(NewObject<TGIFHeader>(&image));
  // Six colours are padded to eight, so entries 6 and 7 are written as black.
  for (int i = 0; i < 6; ++i) header->GetColorMap()->AppendColor(Rgb(10 * i, 20 * i, 30 * i));
  header->GetColorMap()->SetSorted(true);
  header->SetWidth(300);
  header->SetHeight(2);
  header->SetBackgroundColorIndex(5);
  header->SetAspectRatio(49);
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  header->SaveToStream(*stream);
  // An image descriptor for one pixel at the origin without a table of its own. The stream must
  // run in file order: header, descriptor, image data, trailer.
  const uint8_t frame[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
  stream->WriteBuffer(frame, sizeof frame);
  const uint8_t pixel = 4;
  WriteImageData(*stream, TGIFCompression::LZW, 3, 8, &pixel, false, 1, 1);
  TOwned<TGIFTrailer> trailer(NewObject<TGIFTrailer>(&image));
  trailer->SaveToStream(*stream);

  // The base name for both files: the GIF written here and the text dump made from it.
  const std::string unixName = testsupport::UnixTempPath("gif-fields-" + std::to_string(GetCurrentProcessId()));
  stream->SaveToFile(testsupport::WindowsPathOfUnix(unixName + ".gif"));
  // Needs giflib's gifbuild on the Unix side, where -d prints a GIF as text. Without a successful
  // run there is nothing to search, so the test stops.
  ASSERT_EQ(testsupport::RunUnix("gifbuild -d " + unixName + ".gif > " + unixName + ".txt"), 0);
  TOwned<TStringList> lines(NewObject<TStringList>());
  lines->LoadFromFile(testsupport::WindowsPathOfUnix(unixName + ".txt"));
  const std::string text = lines->GetText();
  // Entry 5 is (10 * 5, 20 * 5, 30 * 5), printed as 050 100 150. Black at index 7 is the last
  // padding entry, which shows that giflib sees the table at its full eight entries.
  for (const char* expected : {"screen width 300", "screen height 2", "screen background 5", "pixel aspect byte 49",
                               "sort flag on", "rgb 050 100 150 is 5", "rgb 000 000 000 is 7"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
}

}  // namespace
