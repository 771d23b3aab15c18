// Colour reduction: row access to device-independent bitmaps, lookups from a 24-bit
// colour to a palette index, error-diffusion ditherers, the octree quantiser, fixed
// palettes, and ReduceBitmapColors, which turns any bitmap into an 8-bit one with a
// palette of the chosen kind. Also the small routines the whole GIF unit shares.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Exceptions.h"
#include "classlib/Object.h"

// How ReduceBitmapColors chooses the palette (the values are stored as bytes).
enum TColorReduction : uint8_t {
  ReduceNone = 0,                // a 24-bit copy
  ReduceSystem20 = 1,            // the 20 stock system colours
  ReduceHalftone = 2,            // the system's halftone palette for the screen
  ReduceSystemGray4 = 3,         // 0, 128, 192, 255
  ReduceMonochrome = 4,          // black and white
  ReduceGray256 = 5,             // 256 greys
  ReduceWeb216 = 6,              // the 216-colour cube
  ReduceQuantize = 7,            // an octree palette of 2^bits colours
  ReduceQuantizeWithSystem = 8,  // 236 octree colours inside the 20 system colours
  ReduceToPalette = 9,           // a palette the caller gives
};

enum TDitherMode : uint8_t {
  DitherNearest = 0,
  DitherFloydSteinberg = 1,
  DitherStucki = 2,
  DitherSierra = 3,
  DitherJarvisJudiceNinke = 4,
  DitherStevensonArce = 5,
  DitherBurkes = 6,
};

// ---- Shared routines ----

// 216 entries; entry 36r + 6g + b is (51r, 51g, 51b).
HPALETTE CreateWeb216Palette();
// EOutOfResources with the system's text for the last error ("Out of system resources"
// when there is none).
[[noreturn]] void RaiseLastGDIError();
// Value when it is not zero; otherwise RaiseLastGDIError.
template <class T>
T CheckGDIHandle(T Value) {
  if (!Value) RaiseLastGDIError();
  return Value;
}
// Bytes of a row of Count pixels padded to Alignment bits (32 for DIB rows).
int64_t AlignedRowBytes(int64_t Count, int BitsPerPixel, int Alignment);

// Fixed palettes (entries flagged PC_NOCOLLAPSE), and the system's halftone palette for
// the screen. Owned by the caller.
HPALETTE CreateGray256Palette();
HPALETTE CreateMonochromePalette();
HPALETTE CreateSystemGray4Palette();
HPALETTE CreateScreenHalftonePalette();

// ---- Row access ----

class TDIB {
 public:
  TDIB(TBitmap* Bitmap, TPixelFormat PixelFormat) : FBitmap(Bitmap), FPixelFormat(PixelFormat) {}
  virtual ~TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;
  // The first pixel of a row, row 0 at the top.
  virtual uint8_t* RowAddress(int Row) = 0;

 protected:
  TBitmap* FBitmap;  // not owned
  TPixelFormat FPixelFormat;
};

// The bitmap's own scan lines, after it has converted itself to the pixel format.
class TDIBReader : public TDIB {
 public:
  TDIBReader(TBitmap* Bitmap, TPixelFormat PixelFormat);
  uint8_t* RowAddress(int Row) override;
  int Width() const { return FBitmap->GetWidth(); }
  int Height() const { return FBitmap->GetHeight(); }
};

// Rows of a new 8- or 24-bit DIB in memory of its own; Commit hands them to the bitmap
// as a BMP stream (an 8-bit DIB carries the palette's entries as its colour table).
class TDIBWriter : public TDIB {
 public:
  // GIFException "Unsupported PixelFormat" or "Invalid image dimensions".
  TDIBWriter(TBitmap* Bitmap, HPALETTE Palette, int Width, int Height, TPixelFormat PixelFormat);
  ~TDIBWriter() override;
  // Allocates on first use: EOutOfMemory "Failed to allocate memory for GIF DIB".
  uint8_t* RowAddress(int Row) override;
  // Loads the bitmap from the rows; a writer that made none leaves it untouched.
  void Commit();

 private:
  void Allocate();
  void FreeMemory();

  std::vector<uint8_t> FInfo;  // BITMAPINFOHEADER and, for 8 bits, 256 RGBQUADs
  HGLOBAL FRows = nullptr;
  uint8_t* FBits = nullptr;  // the rows, locked
  size_t FRowsSize = 0;
  size_t FRowBytes = 0;
  HPALETTE FPalette;  // not owned
  int FHeight;
  int FWidth;
};

// ---- Colour lookups ----

// Maps a colour to a palette index; the colour becomes that entry's colour.
class TColorLookup {
 public:
  virtual ~TColorLookup() = default;
  virtual int NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) = 0;
  // How many colours the lookup can return; 0: unusable.
  int Colors() const { return FColors; }

 protected:
  int FColors = 0;
};

// Nearest by the sum of channel distances, remembered per cell of 5 bits a channel: the
// first colour of a cell decides for every later colour of the cell.
class TFastColorLookup : public TColorLookup {
 public:
  explicit TFastColorLookup(HPALETTE Palette);
  int NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) override;

 private:
  std::array<PALETTEENTRY, 256> FEntries{};
  std::vector<int16_t> FInverse;  // 32768 cells, -1: not decided yet
};

// The system's nearest palette index.
class TSlowColorLookup : public TColorLookup {
 public:
  explicit TSlowColorLookup(HPALETTE Palette);
  int NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) override;

 private:
  std::vector<PALETTEENTRY> FEntries;
  HPALETTE FPalette;  // not owned
};

// The 216-colour cube, each channel stepped by (c + 3) div 51: not the nearest step,
// as browsers map it.
class TNetscapeColorLookup : public TColorLookup {
 public:
  TNetscapeColorLookup() { FColors = 216; }
  int NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) override;
};

class TGrayScaleLookup : public TColorLookup {
 public:
  TGrayScaleLookup() { FColors = 256; }
  int NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) override;
};

class TMonochromeLookup : public TColorLookup {
 public:
  TMonochromeLookup() { FColors = 2; }
  int NearestIndex(uint8_t& Red, uint8_t& Green, uint8_t& Blue) override;
};

// ---- Ditherers ----

// Maps a row's pixels in serpentine order: call MapPixel for the pixels from Column()
// stepping by Direction() until the row is done, then EndRow. Even rows run left to
// right, odd rows right to left. This base maps to the nearest colour.
class TDitherEngine {
 public:
  TDitherEngine(int Width, TColorLookup* Lookup) : FLookup(Lookup), FWidth(Width) {}
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;
  // The palette index of the pixel at Column(); the colour becomes the entry's colour.
  virtual int MapPixel(uint8_t& Red, uint8_t& Green, uint8_t& Blue);
  virtual void EndRow();
  // Passes the pixel at Column() by without mapping it: it spreads no error.
  virtual void Skip() { FColumn += FDirection; }
  int Column() const { return FColumn; }
  int Direction() const { return FDirection; }

 protected:
  int FDirection = 1;
  int FColumn = 0;
  TColorLookup* FLookup;  // not owned
  int FWidth;
};

class TFloydSteinbergDitherer : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int Width, TColorLookup* Lookup);
  int MapPixel(uint8_t& Red, uint8_t& Green, uint8_t& Blue) override;
  void EndRow() override;
  void Skip() override;

 private:
  // Per channel: the next row's errors (a margin entry each side) and the three errors
  // still on their way into it.
  struct TChannel {
    std::vector<int32_t> Row;
    int32_t Carried = 0;
    int32_t Below = 0;
    int32_t BelowBehind = 0;
  };
  int Diffuse(TChannel& Channel, uint8_t Input, uint8_t& Mapped);
  std::array<TChannel, 3> FChannels;
  int32_t* FPointer[3];
};

// One weighted share of a pixel's error: Row rows below, Offset pixels ahead in the
// row's direction.
struct TKernelTap {
  int Row;
  int Offset;
  int Weight;
};

// Error diffusion over several rows by a table of taps. Each error row has Reach
// entries of margin on each side, so spreading never tests for the row's ends.
class TKernelDitherer : public TDitherEngine {
 public:
  int MapPixel(uint8_t& Red, uint8_t& Green, uint8_t& Blue) override;
  void EndRow() override;
  void Skip() override;

 protected:
  TKernelDitherer(int Width, TColorLookup* Lookup, int Rows, int Reach, int Divisor,
                  std::span<const TKernelTap> Taps);

 private:
  int Diffuse(int Channel, uint8_t Input, uint8_t& Mapped);
  int FRows;
  int FReach;
  int FDivisor;
  std::span<const TKernelTap> FTaps;
  std::vector<int32_t> FStore;
  // Per channel, the rows from the current one down: where each starts, and its entry
  // of the current column.
  std::vector<int32_t*> FRowStarts;
  std::vector<int32_t*> FPointers;
};

// The kernels of three rows.
class T5by3Ditherer : public TKernelDitherer {
 protected:
  T5by3Ditherer(int Width, TColorLookup* Lookup, int Divisor, std::span<const TKernelTap> Taps)
      : TKernelDitherer(Width, Lookup, 3, 2, Divisor, Taps) {}
};

class TStuckiDitherer : public T5by3Ditherer {
 public:
  TStuckiDitherer(int Width, TColorLookup* Lookup);
};

class TSierraDitherer : public T5by3Ditherer {
 public:
  TSierraDitherer(int Width, TColorLookup* Lookup);
};

class TJaJuNiDitherer : public T5by3Ditherer {
 public:
  TJaJuNiDitherer(int Width, TColorLookup* Lookup);
};

class TSteveArcheDitherer : public TKernelDitherer {
 public:
  TSteveArcheDitherer(int Width, TColorLookup* Lookup);
};

class TBurkesDitherer : public TKernelDitherer {
 public:
  TBurkesDitherer(int Width, TColorLookup* Lookup);
};

// The ditherer of a mode; nullptr for a mode it does not know.
std::unique_ptr<TDitherEngine> NewDitherer(TDitherMode Mode, int Width, TColorLookup* Lookup);

// ---- Octree quantiser ----

struct TOctreeNode {
  bool Leaf = false;
  uint32_t PixelCount = 0;
  // Sums of 64 bits: a leaf of more than 16.8 million white pixels still averages right.
  uint64_t RedSum = 0;
  uint64_t GreenSum = 0;
  uint64_t BlueSum = 0;
  TOctreeNode* NextReducible = nullptr;
  std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

// Builds a palette of at most MaxColors colours from the pixels added, merging the
// deepest nodes as it goes so that the tree never holds more than MaxColors + 1 leaves.
class TColorQuantizer {
 public:
  TColorQuantizer(int MaxColors, int ColorBits);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;
  // Every pixel of a 24-bit bitmap, rows from the top.
  void AddBitmap(TDIBReader& Reader);
  void InsertColor(uint8_t Red, uint8_t Green, uint8_t Blue);
  // One colour per leaf, the average of its pixels, in the tree's order.
  std::vector<RGBQUAD> EmitColors() const;
  int LeafCount() const { return FLeafCount; }

 private:
  void MergeDeepestNode();
  std::unique_ptr<TOctreeNode> FRoot;
  int FLeafCount = 0;
  std::array<TOctreeNode*, 8> FReducible{};
  int FMaxColors;
  int FColorBits;
};

// A palette of Count colours quantised from a 24-bit bitmap; with system colours, 236
// quantised colours between the first and last ten stock system colours (256 entries).
// Entries the quantiser could not fill are black.
HPALETTE CreateQuantizedPalette(TDIBReader& Reader, int Count, int ColorBits, bool WithSystemColors);
HPALETTE CreateQuantizedPalette(TBitmap* Bitmap, int Count, int ColorBits, bool WithSystemColors);

// ---- Reduction ----

// A new bitmap owned by the caller: a 24-bit copy for ReduceNone, otherwise an 8-bit
// bitmap with the method's palette, dithered by the mode. Palette is used by
// ReduceToPalette, Bits (clamped to 1..8) by ReduceQuantize. An unknown method or mode,
// or a palette without entries, gives an empty bitmap. The source is not changed.
TOwned<TBitmap> ReduceBitmapColors(TBitmap* Source, TColorReduction Method, TDitherMode Dither,
                                   HPALETTE Palette, int Bits);
