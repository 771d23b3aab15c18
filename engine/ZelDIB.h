// Device-independent bitmaps in packed form (header, colour masks, colour table and
// pixel bits in one block) and their palettes. The header may be a Windows header
// (BITMAPINFOHEADER or a longer version of it) or an OS/2 core header.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The bytes of one row of Bits bits, rounded up to 32-bit words.
int32_t DIBRowBytes(int32_t Bits);
int DIBBitCount(const BITMAPINFOHEADER* Header);
// biClrUsed when set, else 2^bits for 8 bits or fewer, else 0.
int32_t DIBColorCount(const BITMAPINFOHEADER* Header);
// Header, masks, colour table and pixel bits. A zero biSizeImage of an uncompressed DIB
// is computed from its width, height and bits.
uint32_t PackedDIBSize(const BITMAPINFOHEADER* Header);
// The pixel bits behind the header, the masks of a BI_BITFIELDS header and the table.
const void* DIBBitsPointer(const BITMAPINFOHEADER* Header);
void* DIBBitsPointer(BITMAPINFOHEADER* Header);
// True when a packed DIB that came from outside (a file, the clipboard) can be drawn
// safely: a known header, sane dimensions, bit count and compression, and all of it
// inside the BlockSize bytes that hold it.
bool IsValidPackedDIB(const void* Block, size_t BlockSize);

// A 256-entry LOGPALETTE with the display's twenty static colours at both ends and zero
// between. The caller frees the block with GlobalFreeMem; none when memory is short.
LOGPALETTE* CreateIdentityPalette();
// A zero-filled packed DIB header with room for 256 colour-table entries (the sixteen
// standard colours repeated) and, WithImage, for the pixels. Orientation -1 gives a
// top-down DIB; Bits above 8 become 24. The caller frees it with GlobalFreeMem; none
// when memory is short.
BITMAPINFOHEADER* CreateDIBInfo(int Bits, int Orientation, int Width, bool WithImage, int Height);
// A palette from the DIB's colour table, a 3-3-2 palette for a 24-bit DIB without one,
// else none. The caller deletes it.
HPALETTE CreatePaletteFromDIB(const BITMAPINFOHEADER* Header);
// Stretches the whole DIB into Rect of DC through its palette.
void DrawDIB(const BITMAPINFOHEADER* Header, HDC DC, const RECT& Rect);
