/*
 * Reduces a bitmap to at most 256 palette colours. ReduceBitmapColors reads a 24-bit copy row by
 * row, picks a palette and a matching colour lookup, and lets a ditherer turn pixels into palette
 * indices for an 8-bit writer. A lookup overwrites the colour it is given with the palette's, and
 * the error-diffusing ditherers take the difference from what they asked for as the error to
 * spread. Picture-dependent palettes come from an octree that merges leaves while it reads. The
 * caller must end a row with EndRow, and the picture reaches the target bitmap at Commit.
 */
#include "GifReduce.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "classlib/GdiHandles.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"
#include "gif/GifItems.h"

// ---- Shared routines ----

namespace {

// A palette of these entries, each with the flags given.
HPALETTE MakePalette(std::span<const PALETTEENTRY> Entries) {
  // Room for 256 entries whatever the count, so callers must not pass more than that.
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(Entries.size());
  std::copy(Entries.begin(), Entries.end(), log->palPalEntry);
  return CheckGDIHandle(CreatePalette(log));
}

// PC_NOCOLLAPSE asks Windows to put the greys in unused system palette slots instead of folding
// them into similar colours already there.
HPALETTE MakeGrayPalette(std::span<const uint8_t> Levels) {
  std::vector<PALETTEENTRY> entries;
  for (uint8_t level : Levels) entries.push_back({level, level, level, PC_NOCOLLAPSE});
  return MakePalette(entries);
}

// The entries of a palette (at most 256).
std::vector<PALETTEENTRY> EntriesOf(HPALETTE Palette) {
  // GetObject yields a palette's entry count as a WORD. A null, unreadable or empty palette gives
  // an empty vector, which callers see as zero colours.
  WORD count = 0;
  if (!Palette || !GetObjectA(Palette, sizeof count, &count) || !count) return {};
  std::vector<PALETTEENTRY> entries(std::min<WORD>(count, 256));
  // Shrinks the vector to the number of entries really copied, so a failed call leaves none.
  entries.resize(GetPaletteEntries(Palette, 0, UINT(entries.size()), entries.data()));
  return entries;
}

uint8_t Clamp(int Value) { return uint8_t(std::clamp(Value, 0, 255)); }

}  // namespace

// Six levels per channel, 51 apart from 0 to 255, with blue running fastest. TNetscapeColorLookup
// computes its index as r * 36 + g * 6 + b, so this order must not change alone.
HPALETTE CreateWeb216Palette() {
  std::vector<PALETTEENTRY> entries;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) entries.push_back({BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  return MakePalette(entries);
}

void RaiseLastGDIError() {
  // Read first, since a later call could overwrite the thread's last error.
  const DWORD error = GetLastError();
  std::string text = error ? SysErrorMessage(error).substr(0, 256) : std::string();
  throw EOutOfResources(text.empty() ? "Out of system resources" : text);
}

// Rounds the row's bits up to a multiple of Alignment, then converts to bytes. Five 24-bit pixels
// aligned to 32 take 120 bits, rounded to 128, which is 16 bytes. The 64-bit type keeps wide rows
// from overflowing.
int64_t AlignedRowBytes(int64_t Count, int BitsPerPixel, int Alignment) {
  return (Count * BitsPerPixel + Alignment - 1) / Alignment * Alignment / 8;
}

HPALETTE CreateGray256Palette() {
  std::array<uint8_t, 256> levels;
  for (int i = 0; i < 256; ++i) levels[i] = uint8_t(i);
  return MakeGrayPalette(levels);
}

HPALETTE CreateMonochromePalette() {
  const uint8_t levels[] = {0, 255};
  return MakeGrayPalette(levels);
}

HPALETTE CreateSystemGray4Palette() {
  const uint8_t levels[] = {0, 128, 192, 255};
  return MakeGrayPalette(levels);
}

HPALETTE CreateScreenHalftonePalette() {
  const HDC screen = CheckGDIHandle(GetDC(nullptr));
  const HPALETTE palette = CreateHalftonePalette(screen);
  ReleaseDC(nullptr, screen);
  return palette;
}

// ---- Row access ----

TDIBReader::TDIBReader(TBitmap* Bitmap, TPixelFormat PixelFormat) : TDIB(Bitmap, PixelFormat) {
  // Converts the given bitmap in place, so a caller that must keep its bitmap's format passes a
  // copy.
  FBitmap->SetPixelFormat(PixelFormat);
}

uint8_t* TDIBReader::RowAddress(int Row) { return static_cast<uint8_t*>(FBitmap->GetScanLine(Row)); }

TDIBWriter::TDIBWriter(TBitmap* Bitmap, HPALETTE Palette, int Width, int Height, TPixelFormat PixelFormat)
    : TDIB(Bitmap, PixelFormat), FPalette(Palette), FHeight(Height), FWidth(Width) {
  // Checks only; the memory is allocated at the first RowAddress. A negative height is accepted
  // and means rows stored top-down.
  if (PixelFormat != pf8bit && PixelFormat != pf24bit) throw GIFException("Unsupported PixelFormat");
  if (Width <= 0 || Height == 0) throw GIFException("Invalid image dimensions");
}

// Rows that were not committed are dropped here, and the target bitmap keeps its previous content.
TDIBWriter::~TDIBWriter() { FreeMemory(); }

// Safe to repeat, because the pointers are nulled. It also empties FInfo, so sizes and headers
// must be used before the call.
void TDIBWriter::FreeMemory() {
  if (FRows) {
    GlobalUnlock(FRows);
    GlobalFree(FRows);
  }
  FRows = nullptr;
  FBits = nullptr;
  FInfo.clear();
}

void TDIBWriter::Allocate() {
  const int bits = FPixelFormat == pf8bit ? 8 : 24;
  // An 8-bit DIB gets the full 256-entry table even for a shorter palette; the entries left over
  // stay black from the zero fill.
  const int tableSize = bits == 8 ? 256 : 0;
  FInfo.assign(sizeof(BITMAPINFOHEADER) + tableSize * sizeof(RGBQUAD), 0);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(FInfo.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = FWidth;
  header->biHeight = FHeight;
  header->biPlanes = 1;
  header->biBitCount = WORD(bits);
  header->biCompression = BI_RGB;
  if (bits == 8) {
    const std::vector<PALETTEENTRY> entries = EntriesOf(FPalette);
    auto* table = reinterpret_cast<RGBQUAD*>(header + 1);
    for (size_t i = 0; i < entries.size(); ++i)
      table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    header->biClrUsed = 256;
    header->biClrImportant = DWORD(entries.size());
  }
  // The whole BMP stream must stay addressable by a 32-bit stream count.
  const int64_t rowBytes = AlignedRowBytes(FWidth, bits, 32);
  // Widened before std::abs, since the lowest int has no positive counterpart. A 5 by 3 picture at
  // 24 bits needs 16 * 3 = 48 bytes.
  const int64_t size = rowBytes * std::abs(int64_t(FHeight));
  const int64_t limit = INT32_MAX - int64_t(sizeof(BITMAPFILEHEADER) + FInfo.size());
  // A size over the limit skips the allocation and leaves FRows null, so it ends in the same
  // EOutOfMemory as a failed allocation or lock.
  if (size <= limit) FRows = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size));
  if (FRows) FBits = static_cast<uint8_t*>(GlobalLock(FRows));
  if (!FBits) {
    FreeMemory();
    throw EOutOfMemory("Failed to allocate memory for GIF DIB");
  }
  FRowBytes = size_t(rowBytes);
  FRowsSize = size_t(size);
}

// Row 0 is the top of the picture for either sign of the height. The block is not cleared on
// allocation, so the caller has to fill the rows it wants defined.
uint8_t* TDIBWriter::RowAddress(int Row) {
  if (!FBits) Allocate();
  if (!FBits) throw GIFException("Image has no DIB");
  if (Row < 0 || Row >= std::abs(FHeight)) throw EInvalidGraphicOperation("Scan line index out of range");
  GdiFlush();
  // A positive height means the bottom row is stored first: with height 3, row 0 is at index 2.
  const size_t index = FHeight > 0 ? size_t(FHeight - Row - 1) : size_t(Row);
  return FBits + index * FRowBytes;
}

// Hands the picture over by building a complete BMP file in memory and letting the bitmap load it.
// Without a prior RowAddress nothing happens. Afterwards the rows are gone, and another RowAddress
// would start a new block.
void TDIBWriter::Commit() {
  if (!FBits) return;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // The pixels follow both headers and the colour table: 14 + 40 + 1024 = 1078 bytes for an 8-bit
  // picture.
  file.bfOffBits = DWORD(sizeof file + FInfo.size());
  file.bfSize = DWORD(file.bfOffBits + FRowsSize);
  TOwned<TMemoryStream> stream(NewObject<TMemoryStream>());
  stream->SetSize(int64_t(file.bfSize));
  stream->WriteBuffer(&file, int32_t(sizeof file));
  stream->WriteBuffer(FInfo.data(), int32_t(FInfo.size()));
  stream->WriteBuffer(FBits, int32_t(FRowsSize));
  // The rows are already in the stream, so their memory is released before the bitmap allocates
  // its own.
  FreeMemory();
  stream->SetPosition(0);
  FBitmap->LoadFromStream(*stream);
}

// ---- Colour lookups ----

namespace {
// Keeps the top 5 bits per channel, giving 32768 cells. Pure red is cell 31, white is 31 + 992 +
// 31744 = 32767.
int CellOf(uint8_t Red, uint8_t Green, uint8_t Blue) { return (Red >> 3) + (Green >> 3) * 32 + (Blue >> 3) * 1024; }
}  // namespace

// Cells start at -1, meaning not yet resolved, and those holding a palette colour are filled at
// once. When several entries share a cell, the lowest index wins.
TFastColorLookup::TFastColorLookup(HPALETTE Palette) : FInverse(32768, -1) {
  const std::vector<PALETTEENTRY> entries = EntriesOf(Palette);
  FColors = int(entries.size());
  std::copy(entries.begin(), entries.end(), FEntries.begin());
  for (int i = 0; i < FColors; ++i) {
    int16_t& cell = FInverse[CellOf(FEntries[i].peRed, FEntries[i].peGreen, FEntries[i].peBlue)];
    if (cell < 0) cell = int16_t(i);
  }
}

// Searches once per cell and remembers the answer. The first colour to reach an open cell
// therefore decides for the other colours in it, which can differ by up to 7 per channel.
int TFastColorLookup::NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  int16_t& cell = FInverse[CellOf(Red, Green, Blue)];
  if (cell < 0) {
    // Above the largest possible distance, 3 * 255 = 765, so the first entry is taken at once; on
    // a tie the lower index stays.
    int best = 0x30000;
    int index = 0;
    for (int i = 0; i < FColors; ++i) {
      const PALETTEENTRY& e = FEntries[i];
      const int distance = std::abs(e.peRed - Red) + std::abs(e.peGreen - Green) + std::abs(e.peBlue - Blue);
      if (distance < best) best = distance, index = i;
    }
    cell = int16_t(index);
  }
  const PALETTEENTRY& chosen = FEntries[cell];
  Red = chosen.peRed, Green = chosen.peGreen, Blue = chosen.peBlue;
  return cell;
}

TSlowColorLookup::TSlowColorLookup(HPALETTE Palette) : FEntries(EntriesOf(Palette)), FPalette(Palette) {
  FColors = int(FEntries.size());
}

// Asks GDI with the palette handle at each lookup, so the palette must still exist then.
int TSlowColorLookup::NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  UINT index = GetNearestPaletteIndex(FPalette, RGB(Red, Green, Blue));
  // A failed call, or an index past the entries that were read, falls back to entry 0.
  if (index == CLR_INVALID || index >= FEntries.size()) index = 0;
  if (!FEntries.empty()) {
    Red = FEntries[index].peRed, Green = FEntries[index].peGreen, Blue = FEntries[index].peBlue;
  }
  return int(index);
}

int TNetscapeColorLookup::NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  // A level is reached from 3 below its value: 47 gives 0, 48 gives 1. The colour (100, 200, 255)
  // becomes levels 2, 3 and 5, so index 72 + 18 + 5 = 95 and colour (102, 153, 255).
  const int r = (Red + 3) / 51, g = (Green + 3) / 51, b = (Blue + 3) / 51;
  Red = uint8_t(r * 51), Green = uint8_t(g * 51), Blue = uint8_t(b * 51);
  return r * 36 + g * 6 + b;
}

int TGrayScaleLookup::NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  // The weights sum to 256, so white stays 255 after the shift. Pure red gives 77 * 255 = 19635,
  // which is grey 76. The grey value is also its index in the 256-grey palette.
  const uint8_t y = uint8_t((77 * Red + 150 * Green + 29 * Blue) >> 8);
  Red = Green = Blue = y;
  return y;
}

int TMonochromeLookup::NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  // Same weights without the shift. Grey 127 gives 32512 and turns black, grey 128 gives 32768 and
  // turns white.
  const int index = 77 * Red + 150 * Green + 29 * Blue >= 32513 ? 1 : 0;
  Red = Green = Blue = uint8_t(index * 255);
  return index;
}

// ---- Ditherers ----

int TDitherEngine::MapPixel(uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  // Plain nearest colour, no error kept. Column() moves on here, so a caller reads it before the
  // call.
  const int index = FLookup->NearestIndex(Red, Green, Blue);
  FColumn += FDirection;
  return index;
}

// Rows alternate in direction, which keeps diffused error from drifting to one side. With width 4,
// a rightward row is followed by one that starts at column 3.
void TDitherEngine::EndRow() {
  FDirection = -FDirection;
  FColumn = FDirection > 0 ? 0 : FWidth - 1;
}

// The next row's error for column c sits at entry c + 1. The entry behind the current
// column (c - direction) is complete once this pixel's share is in, so it is written
// from the registers as the pointer passes it.
TFloydSteinbergDitherer::TFloydSteinbergDitherer(int Width, TColorLookup* Lookup) : TDitherEngine(Width, Lookup) {
  // The two extra entries catch error that falls off the left and right edges.
  for (int c = 0; c < 3; ++c) {
    FChannels[c].Row.assign(size_t(Width) + 2, 0);
    FPointer[c] = FChannels[c].Row.data();
  }
}

// Spreads the error in sixteenths: 7 ahead, 3 below behind, 5 below, 1 below ahead. One row buffer
// serves both rows, because an entry is overwritten only after the pixel above it has used its
// error.
int TFloydSteinbergDitherer::MapPixel(uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  uint8_t* channel[3] = {&Red, &Green, &Blue};
  uint8_t wanted[3];
  for (int c = 0; c < 3; ++c) {
    // Error left by the row above plus 7 parts from the previous pixel, still in sixteenths; the
    // division comes at the end to lose less.
    const int32_t error = FPointer[c][FDirection] + FChannels[c].Carried;
    wanted[c] = Clamp(*channel[c] + (error + 8) / 16);
    *channel[c] = wanted[c];
  }
  const int index = TDitherEngine::MapPixel(Red, Green, Blue);
  for (int c = 0; c < 3; ++c) {
    TChannel& ch = FChannels[c];
    // Measured from the clamped value, so the amount cut off by clamping is not passed on.
    const int32_t e = wanted[c] - *channel[c];
    // Also for an error of 0: the registers must move on with the pointer.
    *FPointer[c] = ch.BelowBehind + 3 * e;
    // An error of 16 on a row's first pixel leaves 80 here and 16 in Below, and carries 112 ahead,
    // which the next pixel reads as (112 + 8) / 16 = 7.
    ch.BelowBehind = ch.Below + 5 * e;
    ch.Below = e;
    ch.Carried = 7 * e;
    FPointer[c] += FDirection;
  }
  return index;
}

// Moves on as MapPixel does with an error of 0; error waiting for the skipped pixel is dropped.
void TFloydSteinbergDitherer::Skip() {
  for (int c = 0; c < 3; ++c) {
    TChannel& ch = FChannels[c];
    *FPointer[c] = ch.BelowBehind;
    ch.BelowBehind = ch.Below;
    ch.Below = ch.Carried = 0;
    FPointer[c] += FDirection;
  }
  TDitherEngine::Skip();
}

// The last column's sum is still in a register and must be stored before the registers are
// cleared.
void TFloydSteinbergDitherer::EndRow() {
  for (int c = 0; c < 3; ++c) {
    TChannel& ch = FChannels[c];
    *FPointer[c] = ch.BelowBehind;
    ch.Carried = ch.Below = ch.BelowBehind = 0;
  }
  TDitherEngine::EndRow();
  // Needs the new direction, hence after the base call. The pointer starts one entry behind the
  // first column, so a leftward row begins at FWidth + 1.
  for (int c = 0; c < 3; ++c)
    FPointer[c] = FChannels[c].Row.data() + (FDirection > 0 ? 0 : FWidth + 1);
}

// Holds Rows error rows for each of the three channels, padded by Reach on both sides so that taps
// at the edges stay inside. Width 10, reach 2 and 3 rows make 9 rows of 14 entries. No tap may
// exceed Rows - 1 or Reach.
TKernelDitherer::TKernelDitherer(int Width, TColorLookup* Lookup, int Rows, int Reach, int Divisor,
                                 std::span<const TKernelTap> Taps)
    : TDitherEngine(Width, Lookup),
      FRows(Rows),
      FReach(Reach),
      FDivisor(Divisor),
      FTaps(Taps),
      FStore(size_t(3) * Rows * (size_t(Width) + 2 * Reach), 0),
      FRowStarts(size_t(3) * Rows),
      FPointers(size_t(3) * Rows) {
  for (size_t i = 0; i < FPointers.size(); ++i) {
    FRowStarts[i] = FStore.data() + i * (size_t(Width) + 2 * Reach);
    FPointers[i] = FRowStarts[i] + Reach;
  }
}

int TKernelDitherer::MapPixel(uint8_t& Red, uint8_t& Green, uint8_t& Blue) {
  uint8_t* channel[3] = {&Red, &Green, &Blue};
  uint8_t wanted[3];
  for (int c = 0; c < 3; ++c) {
    // Sums stay undivided until the pixel is reached, then are rounded. With Burkes, an error of
    // 16 adds 128 to the next pixel, read as (128 + 16) / 32 = 4.
    wanted[c] = Clamp(*channel[c] + (*FPointers[size_t(c) * FRows] + FDivisor / 2) / FDivisor);
    *channel[c] = wanted[c];
  }
  const int index = TDitherEngine::MapPixel(Red, Green, Blue);
  for (int c = 0; c < 3; ++c) {
    int32_t** rows = &FPointers[size_t(c) * FRows];
    // Row 0 is the current row. Multiplying by the direction mirrors the kernel, so its "ahead"
    // follows a leftward row too.
    if (const int32_t e = wanted[c] - *channel[c])
      for (const TKernelTap& tap : FTaps) rows[tap.Row][tap.Offset * FDirection] += e * tap.Weight;
  }
  for (int32_t*& pointer : FPointers) pointer += FDirection;
  return index;
}

// The pixel's pending error stays unread and is wiped with its row; neighbours get nothing from
// it.
void TKernelDitherer::Skip() {
  for (int32_t*& pointer : FPointers) pointer += FDirection;
  TDitherEngine::Skip();
}

void TKernelDitherer::EndRow() {
  TDitherEngine::EndRow();
  const size_t rowSize = size_t(FWidth) + 2 * FReach;
  const int start = FDirection > 0 ? FReach : FWidth + FReach - 1;
  for (int c = 0; c < 3; ++c) {
    int32_t** rows = &FRowStarts[size_t(c) * FRows];
    // The finished row is cleared before the rotation makes it the last of the channel's rows.
    // Only the row pointers rotate, the data stays put.
    std::fill(rows[0], rows[0] + rowSize, 0);
    std::rotate(rows, rows + 1, rows + FRows);
    for (int r = 0; r < FRows; ++r) FPointers[size_t(c) * FRows + r] = rows[r] + start;
  }
}

namespace {
// Taps are row, offset and weight. In each of these tables the weights add up to the divisor given
// to the constructor (42 here), so the whole error is passed on, apart from what lands in the
// padding.
constexpr TKernelTap StuckiTaps[] = {{0, 1, 8},  {0, 2, 4},  {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4},
                                     {1, 2, 2},  {2, -2, 1}, {2, -1, 2}, {2, 0, 4},  {2, 1, 2}, {2, 2, 1}};
constexpr TKernelTap SierraTaps[] = {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5},
                                     {1, 1, 4}, {1, 2, 2}, {2, -1, 2}, {2, 0, 3},  {2, 1, 2}};
constexpr TKernelTap JaJuNiTaps[] = {{0, 1, 7},  {0, 2, 5},  {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5},
                                     {1, 2, 3},  {2, -2, 1}, {2, -1, 3}, {2, 0, 5},  {2, 1, 3}, {2, 2, 1}};
constexpr TKernelTap SteveArcheTaps[] = {{0, 2, 32},  {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
                                         {2, -2, 12}, {2, 0, 26},  {2, 2, 12},  {3, -3, 5}, {3, -1, 12},
                                         {3, 1, 12},  {3, 3, 5}};
constexpr TKernelTap BurkesTaps[] = {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}};
}  // namespace

TStuckiDitherer::TStuckiDitherer(int Width, TColorLookup* Lookup) : T5by3Ditherer(Width, Lookup, 42, StuckiTaps) {}
TSierraDitherer::TSierraDitherer(int Width, TColorLookup* Lookup) : T5by3Ditherer(Width, Lookup, 32, SierraTaps) {}
TJaJuNiDitherer::TJaJuNiDitherer(int Width, TColorLookup* Lookup) : T5by3Ditherer(Width, Lookup, 48, JaJuNiTaps) {}
TSteveArcheDitherer::TSteveArcheDitherer(int Width, TColorLookup* Lookup)
    : TKernelDitherer(Width, Lookup, 4, 3, 200, SteveArcheTaps) {}
TBurkesDitherer::TBurkesDitherer(int Width, TColorLookup* Lookup)
    : TKernelDitherer(Width, Lookup, 2, 2, 32, BurkesTaps) {}

// The ditherer uses Lookup without taking it over, so the lookup must outlive it. An unknown mode
// gives null.
std::unique_ptr<TDitherEngine> NewDitherer(TDitherMode Mode, int Width, TColorLookup* Lookup) {
  switch (Mode) {
    case DitherNearest: return std::make_unique<TDitherEngine>(Width, Lookup);
    case DitherFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(Width, Lookup);
    case DitherStucki: return std::make_unique<TStuckiDitherer>(Width, Lookup);
    case DitherSierra: return std::make_unique<TSierraDitherer>(Width, Lookup);
    case DitherJarvisJudiceNinke: return std::make_unique<TJaJuNiDitherer>(Width, Lookup);
    case DitherStevensonArce: return std::make_unique<TSteveArcheDitherer>(Width, Lookup);
    case DitherBurkes: return std::make_unique<TBurkesDitherer>(Width, Lookup);
  }
  return nullptr;
}

// ---- Octree quantiser ----

TColorQuantizer::TColorQuantizer(int MaxColors, int ColorBits)
    : FMaxColors(std::max(MaxColors, 1)), FColorBits(std::clamp(ColorBits, 1, 8)) {}

TColorQuantizer::~TColorQuantizer() = default;

// Expects 24-bit rows, stored blue first. Merging right after an insertion keeps the tree small
// however many colours the picture has; it loops because merging a node with a single child does
// not lower the leaf count.
void TColorQuantizer::AddBitmap(TDIBReader& Reader) {
  const int width = Reader.Width();
  const int height = Reader.Height();
  for (int y = 0; y < height; ++y) {
    const uint8_t* pixel = Reader.RowAddress(y);
    for (int x = 0; x < width; ++x, pixel += 3) {
      InsertColor(pixel[2], pixel[1], pixel[0]);
      while (FLeafCount > FMaxColors) MergeDeepestNode();
    }
  }
}

// Walks down one bit per channel and level, starting at the top bit, until it meets a leaf. The
// leaf may lie above the full depth if a merge made it. Nodes created on the way go to the front
// of their level's reducible list.
void TColorQuantizer::InsertColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  std::unique_ptr<TOctreeNode>* slot = &FRoot;
  for (int depth = 0;; ++depth) {
    if (!*slot) {
      *slot = std::make_unique<TOctreeNode>();
      TOctreeNode* created = slot->get();
      if (depth == FColorBits) {
        created->Leaf = true;
        ++FLeafCount;
      } else {
        created->NextReducible = FReducible[depth];
        FReducible[depth] = created;
      }
    }
    TOctreeNode* node = slot->get();
    if (node->Leaf) {
      ++node->PixelCount;
      node->RedSum += Red;
      node->GreenSum += Green;
      node->BlueSum += Blue;
      return;
    }
    const int shift = 7 - depth;
    // Red, green and blue bits form a child number from 0 to 7. For (200, 100, 50) the first is 4
    // and the second 4 + 2 = 6.
    const int index = ((Red >> shift) & 1) * 4 + ((Green >> shift) & 1) * 2 + ((Blue >> shift) & 1);
    slot = &node->Children[index];
  }
}

// Working from the deepest level up means that a merged node's children are all leaves. Their sums
// are thus complete, and no reducible list still points to a deleted child.
void TColorQuantizer::MergeDeepestNode() {
  int level = FColorBits - 1;
  while (level > 0 && !FReducible[level]) --level;
  TOctreeNode* node = FReducible[level];
  if (!node) return;
  FReducible[level] = node->NextReducible;
  int children = 0;
  for (std::unique_ptr<TOctreeNode>& child : node->Children) {
    if (!child) continue;
    node->PixelCount += child->PixelCount;
    node->RedSum += child->RedSum;
    node->GreenSum += child->GreenSum;
    node->BlueSum += child->BlueSum;
    child.reset();
    ++children;
  }
  node->Leaf = true;
  // The children vanish and the node becomes a leaf itself: three children lower the count by 2.
  FLeafCount += 1 - children;
}

namespace {
void EmitNode(const TOctreeNode* Node, std::vector<RGBQUAD>& Colors) {
  if (!Node) return;
  if (Node->Leaf) {
    const uint64_t n = Node->PixelCount;
    auto average = [n](uint64_t Sum) { return BYTE(n ? Sum / n : 0); };
    Colors.push_back(RGBQUAD{average(Node->BlueSum), average(Node->GreenSum), average(Node->RedSum), 0});
    return;
  }
  for (const auto& child : Node->Children) EmitNode(child.get(), Colors);
}
}  // namespace

std::vector<RGBQUAD> TColorQuantizer::EmitColors() const {
  std::vector<RGBQUAD> colors;
  EmitNode(FRoot.get(), colors);
  return colors;
}

// The palette has the full requested size even if the picture has fewer colours; the rest is
// black. A picture of 5 colours with Count 16 gets 11 black entries.
HPALETTE CreateQuantizedPalette(TDIBReader& Reader, int Count, int ColorBits, bool WithSystemColors) {
  std::array<PALETTEENTRY, 256> entries{};
  int total = std::clamp(Count, 1, 256);
  int start = 0;
  if (WithSystemColors) {
    PALETTEENTRY system[20]{};
    GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, system);
    std::copy(system, system + 10, entries.begin());
    std::copy(system + 10, system + 20, entries.begin() + 246);
    // The requested count gives way to what the 20 system colours leave: they take 0 to 9 and 246
    // to 255, the picture's colours 10 to 245.
    Count = 236;
    start = 10;
    total = 256;
  }
  Count = std::clamp(Count, 1, 256 - start);
  TColorQuantizer quantizer(Count, ColorBits);
  quantizer.AddBitmap(Reader);
  std::vector<RGBQUAD> colors = quantizer.EmitColors();
  colors.resize(size_t(Count), RGBQUAD{0, 0, 0, 0});
  for (int i = 0; i < Count; ++i)
    entries[size_t(start + i)] = {colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, colors[i].rgbReserved};
  return MakePalette(std::span(entries.data(), size_t(total)));
}

HPALETTE CreateQuantizedPalette(TBitmap* Bitmap, int Count, int ColorBits, bool WithSystemColors) {
  TDIBReader reader(Bitmap, pf24bit);
  return CreateQuantizedPalette(reader, Count, ColorBits, WithSystemColors);
}

// ---- Reduction ----

namespace {

// The lookup is declared last so that it is destroyed before the palette it may use.
struct TMethodPalette {
  TGdiObject<HPALETTE> Palette;
  std::unique_ptr<TColorLookup> Lookup;
};

// An unlisted method returns without a lookup, which the caller tests for.
TMethodPalette PaletteOf(TColorReduction Method, TDIBReader& Reader, HPALETTE Given, int Bits) {
  TMethodPalette p;
  switch (Method) {
    case ReduceSystem20:
      p.Palette.Reset(CopyPalette(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE))));
      break;
    case ReduceHalftone: p.Palette.Reset(CreateScreenHalftonePalette()); break;
    case ReduceSystemGray4: p.Palette.Reset(CreateSystemGray4Palette()); break;
    case ReduceMonochrome:
      p.Palette.Reset(CreateMonochromePalette());
      p.Lookup = std::make_unique<TMonochromeLookup>();
      break;
    case ReduceGray256:
      p.Palette.Reset(CreateGray256Palette());
      p.Lookup = std::make_unique<TGrayScaleLookup>();
      break;
    case ReduceWeb216:
      p.Palette.Reset(CreateWeb216Palette());
      p.Lookup = std::make_unique<TNetscapeColorLookup>();
      break;
    case ReduceQuantize:
      // More than 8 bits would not fit an 8-bit DIB's table.
      p.Palette.Reset(CreateQuantizedPalette(Reader, 1 << std::clamp(Bits, 1, 8), 8, false));
      p.Lookup = std::make_unique<TFastColorLookup>(p.Palette.Get());
      break;
    case ReduceQuantizeWithSystem: p.Palette.Reset(CreateQuantizedPalette(Reader, 256, 8, true)); break;
    // A copy, so the caller's palette stays the caller's to free.
    case ReduceToPalette: p.Palette.Reset(CopyPalette(Given)); break;
    default: return p;
  }
  // Palettes without a lookup of their own are searched through GDI.
  if (!p.Lookup) p.Lookup = std::make_unique<TSlowColorLookup>(p.Palette.Get());
  return p;
}

}  // namespace

TOwned<TBitmap> ReduceBitmapColors(TBitmap* Source, TColorReduction Method, TDitherMode Dither, HPALETTE Palette,
                                   int Bits) {
  TOwned<TBitmap> result(NewObject<TBitmap>());
  if (Method == ReduceNone) {
    result->Assign(Source);
    result->SetPixelFormat(pf24bit);
    return result;
  }
  const int width = Source->GetWidth();
  const int height = Source->GetHeight();
  if (int64_t(width) * height > 500000) result->SetPixelFormat(pf1bit);
  // Read a copy: converting the caller's bitmap would change it (and lose any alpha).
  TOwned<TBitmap> copy(NewObject<TBitmap>());
  copy->Assign(Source);
  TDIBReader reader(copy.get(), pf24bit);
  if (Method > ReduceToPalette) return result;
  const TMethodPalette method = PaletteOf(Method, reader, Palette, Bits);
  // With no lookup, no colours or no ditherer, the result comes back without the picture instead
  // of an exception.
  if (!method.Lookup || method.Lookup->Colors() == 0) return result;
  const std::unique_ptr<TDitherEngine> ditherer = NewDitherer(Dither, width, method.Lookup.get());
  if (!ditherer) return result;
  TDIBWriter writer(result.get(), method.Palette.Get(), width, height, pf8bit);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = reader.RowAddress(y);
    uint8_t* target = writer.RowAddress(y);
    // Here i only counts pixels; the ditherer decides the column, which runs backwards on
    // alternate rows.
    for (int i = 0; i < width; ++i) {
      const int column = ditherer->Column();
      const uint8_t* pixel = source + size_t(column) * 3;
      uint8_t red = pixel[2], green = pixel[1], blue = pixel[0];
      // MapPixel changes the local colours, and only the index is stored.
      target[column] = uint8_t(ditherer->MapPixel(red, green, blue));
    }
    ditherer->EndRow();
  }
  // Must follow the last row, since the writer's destructor would discard the pixels.
  writer.Commit();
  return result;
}
