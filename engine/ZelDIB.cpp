/*
 * Finds its way through packed DIBs by their header: small helpers read either header kind, and
 * from them come the offsets of the colour table and the pixels, the total size, the palette and
 * the drawing. The choice between the kinds rests on biSize alone. Most functions follow the
 * header fields unchecked, so a block from outside has to pass IsValidPackedDIB before it reaches
 * them. DrawDIB joins the parts: it makes a palette from the DIB, realizes it and stretches the
 * pixels.
 */
#include "ZelDIB.h"

#include <cstring>
#include <initializer_list>

#include "classlib/GdiHandles.h"

namespace {

// Both header kinds begin with their size as a DWORD, so biSize can be read before the kind is
// known.
bool IsCoreHeader(const BITMAPINFOHEADER* Header) { return Header->biSize < sizeof(BITMAPINFOHEADER); }

const BITMAPCOREHEADER* Core(const BITMAPINFOHEADER* Header) {
  return reinterpret_cast<const BITMAPCOREHEADER*>(Header);
}

int64_t DIBWidth(const BITMAPINFOHEADER* Header) {
  return IsCoreHeader(Header) ? Core(Header)->bcWidth : Header->biWidth;
}

// Rows, whatever the orientation.
int64_t DIBRows(const BITMAPINFOHEADER* Header) {
  // The core height is an unsigned WORD and has no top-down form.
  if (IsCoreHeader(Header)) return Core(Header)->bcHeight;
  // Widened first, so that negating the lowest 32-bit value does not overflow.
  const int64_t h = Header->biHeight;
  return h < 0 ? -h : h;
}

DWORD Compression(const BITMAPINFOHEADER* Header) {
  return IsCoreHeader(Header) ? BI_RGB : Header->biCompression;
}

int ColorEntryBytes(const BITMAPINFOHEADER* Header) {
  return IsCoreHeader(Header) ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
}

// The three masks stand behind a plain Windows header; longer headers hold them.
int MaskBytes(const BITMAPINFOHEADER* Header) {
  return !IsCoreHeader(Header) && Header->biSize == sizeof(BITMAPINFOHEADER) &&
                 Header->biCompression == BI_BITFIELDS
             ? 3 * sizeof(DWORD)
             : 0;
}

// A 40-byte header with BI_BITFIELDS puts the table at offset 52, after 12 bytes of masks.
int64_t TableOffset(const BITMAPINFOHEADER* Header) { return int64_t(Header->biSize) + MaskBytes(Header); }

int64_t BitsOffset(const BITMAPINFOHEADER* Header) {
  // An 8-bit DIB with a full table has its pixels at 40 + 256 * 4 = 1064, or at 12 + 256 * 3 = 780
  // with a core header.
  return TableOffset(Header) + int64_t(DIBColorCount(Header)) * ColorEntryBytes(Header);
}

int64_t ComputedImageBytes(const BITMAPINFOHEADER* Header) {
  return ((DIBWidth(Header) * DIBBitCount(Header) + 31) / 32) * 4 * DIBRows(Header);
}

bool IsUncompressed(const BITMAPINFOHEADER* Header) {
  const DWORD c = Compression(Header);
  return c == BI_RGB || c == BI_BITFIELDS;
}

// An uncompressed DIB holds every row whatever biSizeImage says (0 is legal for it);
// a compressed one holds biSizeImage bytes.
int64_t ImageBytes(const BITMAPINFOHEADER* Header) {
  const int64_t stated = IsCoreHeader(Header) ? 0 : Header->biSizeImage;
  if (!IsUncompressed(Header)) return stated;
  const int64_t computed = ComputedImageBytes(Header);
  return stated > computed ? stated : computed;
}

bool IsPaletteDevice(HDC DC) { return DC && (GetDeviceCaps(DC, RASTERCAPS) & RC_PALETTE) != 0; }

// A LOGPALETTE with room for 256 entries.
struct TLogPalette {
  // Same order and types as LOGPALETTE, which declares just one entry, so a pointer to this can be
  // cast to it.
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[256];
};

// RGBQUAD stores blue first: {0, 0, 128, 0} is dark red.
const RGBQUAD kStandardColors[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},   {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0}, {255, 255, 255, 0},
};

// (red, green, blue) of the static colours a true-colour display stands for.
const PALETTEENTRY kStaticLow[10] = {
    {0, 0, 0, 0},     {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0}, {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
};
// These go to entries 246 to 255.
const PALETTEENTRY kStaticHigh[10] = {
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0}, {255, 255, 255, 0},
};

}  // namespace

// A row of 3 pixels at 24 bits has 72 bits: 103 / 32 = 3 words, 12 bytes.
int32_t DIBRowBytes(int32_t Bits) { return ((Bits + 31) / 32) * 4; }

int DIBBitCount(const BITMAPINFOHEADER* Header) {
  return IsCoreHeader(Header) ? Core(Header)->bcBitCount : Header->biBitCount;
}

int32_t DIBColorCount(const BITMAPINFOHEADER* Header) {
  if (!IsCoreHeader(Header) && Header->biClrUsed != 0) return int32_t(Header->biClrUsed);
  const int bits = DIBBitCount(Header);
  return bits <= 8 ? 1 << bits : 0;
}

uint32_t PackedDIBSize(const BITMAPINFOHEADER* Header) {
  return uint32_t(BitsOffset(Header) + ImageBytes(Header));
}

const void* DIBBitsPointer(const BITMAPINFOHEADER* Header) {
  return reinterpret_cast<const uint8_t*>(Header) + BitsOffset(Header);
}

void* DIBBitsPointer(BITMAPINFOHEADER* Header) {
  return reinterpret_cast<uint8_t*>(Header) + BitsOffset(Header);
}

bool IsValidPackedDIB(const void* Block, size_t BlockSize) {
  // Twelve bytes hold the size field and a whole core header. A longer header is checked against
  // BlockSize before its other fields are read.
  if (!Block || BlockSize < sizeof(BITMAPCOREHEADER)) return false;
  const auto* h = static_cast<const BITMAPINFOHEADER*>(Block);
  const DWORD headerSize = h->biSize;
  // Sizes between the two would be taken for a core header by IsCoreHeader, so they are refused
  // here.
  if (headerSize != sizeof(BITMAPCOREHEADER) && headerSize < sizeof(BITMAPINFOHEADER)) return false;
  if (headerSize > BlockSize) return false;
  const int bits = DIBBitCount(h);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (IsCoreHeader(h) ? Core(h)->bcPlanes != 1 : h->biPlanes != 1) return false;
  // Each row takes at least one byte: this also keeps the size arithmetic in range.
  if (DIBWidth(h) <= 0 || DIBRows(h) <= 0 || DIBWidth(h) > int64_t(BlockSize) * 8 ||
      DIBRows(h) > int64_t(BlockSize))
    return false;
  switch (Compression(h)) {
    case BI_RGB: break;
    // The size of run-length data cannot be computed from the dimensions, so it must be stated,
    // and such bitmaps exist bottom-up only.
    case BI_RLE8: if (bits != 8 || h->biSizeImage == 0 || h->biHeight < 0) return false; break;
    case BI_RLE4: if (bits != 4 || h->biSizeImage == 0 || h->biHeight < 0) return false; break;
    case BI_BITFIELDS: if (bits != 16 && bits != 32) return false; break;
    default: return false;
  }
  // Limits the table before its size enters BitsOffset: at most 2 to the power of bits, or 256
  // entries above 8 bits.
  if (!IsCoreHeader(h) && h->biClrUsed > (bits <= 8 ? (1u << bits) : 256u)) return false;
  return BitsOffset(h) + ImageBytes(h) <= int64_t(BlockSize);
}

LOGPALETTE* CreateIdentityPalette() {
  // GPTR zeroes the block, which leaves entries 10 to 245 zero.
  auto* p = static_cast<TLogPalette*>(GlobalAlloc(GPTR, sizeof(TLogPalette)));
  if (!p) return nullptr;
  p->palVersion = 0x300;
  p->palNumEntries = 256;
  TScreenDC screen;
  // Only a palette display of up to 8 bits per pixel has static entries to read; others get the
  // fixed tables.
  if (IsPaletteDevice(screen.Get()) && GetDeviceCaps(screen.Get(), BITSPIXEL) * GetDeviceCaps(screen.Get(), PLANES) <= 8) {
    GetSystemPaletteEntries(screen.Get(), 0, 10, p->palPalEntry);
    GetSystemPaletteEntries(screen.Get(), 246, 10, p->palPalEntry + 246);
  } else {
    std::memcpy(p->palPalEntry, kStaticLow, sizeof(kStaticLow));
    std::memcpy(p->palPalEntry + 246, kStaticHigh, sizeof(kStaticHigh));
  }
  // The system's flags mean nothing to a palette of our own.
  for (int i : {0, 246})
    for (int k = 0; k < 10; ++k) p->palPalEntry[i + k].peFlags = 0;
  return reinterpret_cast<LOGPALETTE*>(p);
}

BITMAPINFOHEADER* CreateDIBInfo(int Bits, int Orientation, int Width, bool WithImage, int Height) {
  if (Width < 1) Width = 1;
  if (Height < 1) Height = 1;
  if (Bits > 8) Bits = 24;
  const int64_t image = WithImage ? ((int64_t(Width) * Bits + 31) / 32) * 4 * Height : 0;
  const int64_t total = int64_t(sizeof(BITMAPINFOHEADER)) + 256 * sizeof(RGBQUAD) + image;
  // The sizes are computed in 64 bits, so a request too large for 32 bits is seen here and not
  // wrapped.
  if (image > INT32_MAX || total > INT32_MAX) return nullptr;
  auto* h = static_cast<BITMAPINFOHEADER*>(GlobalAlloc(GPTR, SIZE_T(total)));
  if (!h) return nullptr;
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = Width;
  h->biHeight = Orientation * Height;
  h->biPlanes = 1;
  h->biBitCount = WORD(Bits);
  h->biCompression = BI_RGB;
  h->biSizeImage = DWORD(image);
  // DIBBitsPointer counts only the declared colours: the pixels of a 4-bit DIB start at 40 + 16 *
  // 4 = 104, inside the room kept for 256 entries.
  h->biClrUsed = Bits == 4 ? 16 : Bits == 8 ? 256 : 0;
  auto* table = reinterpret_cast<RGBQUAD*>(h + 1);
  for (int i = 0; i < 256; ++i) table[i] = kStandardColors[i % 16];
  return h;
}

HPALETTE CreatePaletteFromDIB(const BITMAPINFOHEADER* Header) {
  if (!Header) return nullptr;
  TLogPalette lp{};
  lp.palVersion = 0x300;
  int32_t n = DIBColorCount(Header);
  // TLogPalette holds no more than 256 entries, whatever biClrUsed says.
  if (n > 256) n = 256;
  if (n > 0) {
    TScreenDC screen;
    lp.palNumEntries = WORD(n);
    // On a palette display a 16-colour DIB gets the first and last eight system entries instead of
    // its own table.
    if (n == 16 && IsPaletteDevice(screen.Get()) && GetDeviceCaps(screen.Get(), SIZEPALETTE) >= 16) {
      const int size = GetDeviceCaps(screen.Get(), SIZEPALETTE);
      GetSystemPaletteEntries(screen.Get(), 0, 8, lp.palPalEntry);
      GetSystemPaletteEntries(screen.Get(), UINT(size - 8), 8, lp.palPalEntry + 8);
      for (int i = 0; i < 16; ++i) lp.palPalEntry[i].peFlags = 0;
    } else {
      const auto* table = reinterpret_cast<const uint8_t*>(Header) + TableOffset(Header);
      // Core tables advance by 3 bytes an entry, the others by 4.
      const int step = ColorEntryBytes(Header);
      for (int32_t i = 0; i < n; ++i, table += step) {
        // The table stores blue, green, red.
        lp.palPalEntry[i] = {table[2], table[1], table[0], 0};
      }
    }
  } else if (DIBBitCount(Header) == 24) {
    lp.palNumEntries = 256;
    // Red takes the low three bits, green the next three, blue the top two. Entry 77 gives red 5 *
    // 32 = 160, green 1 * 32 = 32 and blue 1 * 64 = 64.
    for (int i = 0; i < 256; ++i)
      lp.palPalEntry[i] = {BYTE((i % 8) * 32), BYTE(((i / 8) % 8) * 32), BYTE((i / 64) * 64), 0};
  } else {
    // Reached by 16 and 32-bit DIBs without a table; DrawDIB then draws with no palette of its
    // own.
    return nullptr;
  }
  return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&lp));
}

void DrawDIB(const BITMAPINFOHEADER* Header, HDC DC, const RECT& Rect) {
  if (!Header || !DC) return;
  const TGdiObject<HPALETTE> palette(CreatePaletteFromDIB(Header));
  HPALETTE oldPalette = nullptr;
  if (palette) {
    // TRUE selects it as a background palette, so it maps to colours already present before it
    // claims entries.
    oldPalette = SelectPalette(DC, palette.Get(), TRUE);
    RealizePalette(DC);
  }
  // When shrinking, this mode drops surplus rows and columns instead of combining them with the
  // kept ones.
  SetStretchBltMode(DC, COLORONCOLOR);
  StretchDIBits(DC, Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top, 0, 0,
                int(DIBWidth(Header)), int(DIBRows(Header)), DIBBitsPointer(Header),
                reinterpret_cast<const BITMAPINFO*>(Header), DIB_RGB_COLORS, SRCCOPY);
  // A palette must not be deleted while a DC has it selected, so the old one goes back before this
  // one's owner leaves scope.
  if (palette) SelectPalette(DC, oldPalette, TRUE);
}
