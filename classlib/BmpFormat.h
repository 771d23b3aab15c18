// The Windows BMP file format: a reader that checks everything it reads against the
// data actually present, and a writer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

class TStream;

// A device-independent bitmap in memory: bottom-up rows of BI_RGB or BI_BITFIELDS
// pixels, with the masks (BI_BITFIELDS) and the colour table (8 bits or fewer: always
// 2^bits entries, so that no pixel indexes past it).
struct TDib {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  DWORD Compression = BI_RGB;
  DWORD Masks[3] = {0, 0, 0};
  std::vector<RGBQUAD> Colors;
  std::vector<uint8_t> Bits;

  int Stride() const { return ((Width * BitCount + 31) / 32) * 4; }
  // A BITMAPINFO with the masks or colour table behind the header.
  std::vector<uint8_t> Info() const;
};

// Reads a BMP file from the stream's position and leaves the stream behind the pixel
// data. Raises EInvalidGraphic for anything malformed: a bad signature or header,
// unsupported depth or compression, dimensions out of range, more colours than the
// depth allows, an offset into the headers or past the data, truncated data.
TDib ReadBmp(TStream& Stream);
// The same for a packed DIB (a bitmap resource or CF_DIB): the info header, the colour
// table and the pixels, size bytes in all.
TDib ReadPackedDib(const void* Data, size_t Size);
// Writes the file header, a 40-byte info header (biClrUsed and biSizeImage filled in;
// the three masks behind it for BI_BITFIELDS), the colour table and the rows.
void WriteBmp(TStream& Stream, const TDib& Dib);
