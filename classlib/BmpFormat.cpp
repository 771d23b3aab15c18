/*
 * Turns BMP data, from a stream or from memory, into an uncompressed TDib and writes a TDib back
 * out as a BMP. Both readers wrap their input in a Source and share one Read, which takes the
 * headers, masks, colour table and pixels strictly in order, since a Source only moves forward.
 * Whatever the input layout, the result has its rows bottom-up and its run-length coding expanded,
 * so the writing side needs neither a negative height nor a coder. Malformed input ends in
 * EInvalidGraphic, and no partial picture is returned.
 */
#include "BmpFormat.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Exceptions.h"
#include "Streams.h"

namespace {

constexpr int64_t kMaxSide = 0x10000;
// Bounds the decoded size as well as the sides: 65536 x 65536 at 32 bits passes the side check but
// would need 16 GiB.
constexpr int64_t kMaxImageBytes = int64_t(128) << 20;

[[noreturn]] void Invalid(const std::string& Why) { throw EInvalidGraphic("Bitmap image is not valid: " + Why); }

uint16_t U16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
// The top byte is widened to unsigned before the shift; as a promoted int, 0x80 or more would be
// shifted into the sign bit.
uint32_t U32(const uint8_t* P) { return uint32_t(P[0] | P[1] << 8 | P[2] << 16 | uint32_t(P[3]) << 24); }

// Reads count bytes from the source or fails as truncated.
struct Source {
  // One of stream and memory is set, and it selects the branch in Read and Skip.
  TStream* stream = nullptr;
  const uint8_t* memory = nullptr;
  int64_t size = 0;      // bytes available from the start
  int64_t position = 0;  // relative to the start

  void Read(void* Buffer, int64_t Count, const char* What) {
    // Tested before any byte is copied, so a failed read leaves both the buffer and the position
    // as they were.
    if (Count < 0 || position + Count > size) Invalid(std::string("truncated ") + What);
    if (memory) std::memcpy(Buffer, memory + position, size_t(Count));
    else stream->ReadBuffer(Buffer, int32_t(Count));
    position += Count;
  }
  void Skip(int64_t Count, const char* What) {
    if (Count < 0 || position + Count > size) Invalid(std::string("truncated ") + What);
    // Memory needs no seek because Read indexes it by position; a stream has to be moved along
    // with the count.
    if (stream) stream->Seek(Count, soCurrent);
    position += Count;
  }
};

bool ValidMask(DWORD Mask) {
  // A zero mask would keep the shift loop below running for ever.
  if (!Mask) return false;
  while (!(Mask & 1)) Mask >>= 1;
  // With the low zeros shifted out, a solid run of ones shares no bit with its successor: 0xF800
  // becomes 0x1F, and 0x1F & 0x20 is 0. 0xF00F gives 0xF00F & 0xF010 = 0xF000 and is refused.
  return (Mask & (Mask + 1)) == 0;  // contiguous
}

// Expands run-length coded rows (bottom-up) into dib.Bits; runs past the right edge are
// cut, and every read is checked against the coded data.
void DecodeRle(TDib& dib, const std::vector<uint8_t>& Code, bool Four) {
  const int stride = dib.Stride();
  const int width = dib.Width, height = dib.Height;
  size_t p = 0;
  int x = 0, y = 0;
  // Stores one pixel and steps right. x advances even when the pixel is cut, so the rest of an
  // overlong run is dropped instead of wrapping into the next row.
  auto put = [&](int Value) {
    if (x < width && y < height) {
      uint8_t* row = &dib.Bits[size_t(y) * stride];
      if (Four) {
        uint8_t& b = row[x / 2];
        // The even pixel of a pair sits in the high nibble; the other nibble is kept.
        b = (x & 1) ? uint8_t((b & 0xF0) | (Value & 0x0F)) : uint8_t((b & 0x0F) | (Value << 4));
      } else {
        row[x] = uint8_t(Value);
      }
    }
    ++x;
  };
  while (y < height) {
    if (p + 2 > Code.size()) return;  // no end-of-bitmap mark: the rest stays index 0
    const int count = Code[p], value = Code[p + 1];
    p += 2;
    if (count) {
      // In 4-bit coding the value holds two alternating pixels: count 5 with value 0x12 gives 1,
      // 2, 1, 2, 1.
      for (int i = 0; i < count; ++i) put(Four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    // A zero count makes the second byte an escape: 0 ends the row, 1 ends the picture, 2 moves
    // the position, and 3 or more announces that many literal pixels.
    if (value == 0) {
      x = 0, ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (p + 2 > Code.size()) Invalid("truncated run-length data");
      // The pixels jumped over keep index 0 from the cleared buffer. A jump beyond the last row
      // ends the loop.
      x += Code[p], y += Code[p + 1];
      p += 2;
    } else {
      const size_t bytes = Four ? (size_t(value) + 1) / 2 : size_t(value);
      if (p + bytes > Code.size()) Invalid("truncated run-length data");
      for (int i = 0; i < value; ++i) {
        const int b = Code[p + (Four ? i / 2 : i)];
        put(Four ? ((i & 1) ? b & 0x0F : b >> 4) : b);
      }
      // Literal runs are padded to an even length: 5 pixels at 4 bits take 3 bytes and p moves by
      // 4. If the final pad byte is absent, p lands past the end and the check at the top of the
      // loop stops there.
      p += (bytes + 1) & ~size_t(1);
    }
  }
}

// fileHeader: whether the source starts with BITMAPFILEHEADER (a file) or with the
// info header (a packed DIB, pixels right behind the colour table).
TDib Read(Source& Src, bool FileHeader) {
  int64_t offBits = -1;
  if (FileHeader) {
    uint8_t fh[14];
    Src.Read(fh, 14, "file header");
    if (fh[0] != 'B' || fh[1] != 'M') Invalid("no BM signature");
    offBits = U32(fh + 10);
  }
  // Sized for the largest header accepted below. The first 4 bytes give the header's own length,
  // which must be checked before the remainder is read into this buffer.
  uint8_t h[124] = {};
  Src.Read(h, 4, "info header");
  const uint32_t headerSize = U32(h);
  const bool core = headerSize == 12;
  if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
      headerSize != 108 && headerSize != 124)
    Invalid("unknown header size " + std::to_string(headerSize));
  Src.Read(h + 4, headerSize - 4, "info header");

  TDib dib;
  int64_t width, height;
  int planes;
  uint32_t compression = BI_RGB, clrUsed = 0, sizeImage = 0;
  if (core) {
    width = U16(h + 4);
    height = U16(h + 6);
    planes = U16(h + 8);
    dib.BitCount = U16(h + 10);
  } else {
    // Read as signed because a negative height marks top-down rows; held in 64 bits so that
    // negating the lowest 32-bit value cannot overflow.
    width = int32_t(U32(h + 4));
    height = int32_t(U32(h + 8));
    planes = U16(h + 12);
    dib.BitCount = U16(h + 14);
    compression = U32(h + 16);
    sizeImage = U32(h + 20);
    clrUsed = U32(h + 32);
  }
  const int bits = dib.BitCount;
  if (planes != 1) Invalid(std::to_string(planes) + " planes");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    Invalid("unsupported depth of " + std::to_string(bits) + " bits");
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    Invalid("dimensions " + std::to_string(width) + " x " + std::to_string(height) + " out of range");
  dib.Width = int(width);
  dib.Height = int(height);
  const int64_t imageBytes = int64_t(dib.Stride()) * height;
  if (imageBytes > kMaxImageBytes) Invalid("image too large");

  bool rle = false;
  bool masksBehind = false;
  switch (compression) {
    case BI_RGB:
      break;
    case BI_RLE8:
    case BI_RLE4:
      // DecodeRle fills rows from the bottom up, so a top-down coded image is refused.
      if (bits != (compression == BI_RLE8 ? 8 : 4) || topDown) Invalid("run-length coding with a wrong layout");
      rle = true;
      break;
    case BI_BITFIELDS:
      // A 64-byte header has other fields at offset 40, where the larger headers accepted here
      // keep their masks.
      if ((bits != 16 && bits != 32) || headerSize == 64) Invalid("bit fields with a wrong depth");
      dib.Compression = BI_BITFIELDS;
      masksBehind = headerSize < 52;
      break;
    default:
      Invalid("unsupported compression " + std::to_string(compression));
  }
  if (dib.Compression == BI_BITFIELDS) {
    uint8_t m[12];
    // Behind a 40-byte header the masks are separate data. Reading them moves the position, so the
    // colour table is then looked for after them.
    if (masksBehind) Src.Read(m, 12, "colour masks");
    else std::memcpy(m, h + 40, 12);
    for (int i = 0; i < 3; ++i) dib.Masks[i] = U32(m + 4 * i);
    for (int i = 0; i < 3; ++i) {
      if (!ValidMask(dib.Masks[i]) || (bits == 16 && dib.Masks[i] > 0xFFFF)) Invalid("bad colour mask");
      for (int j = 0; j < i; ++j)
        if (dib.Masks[i] & dib.Masks[j]) Invalid("overlapping colour masks");
    }
  }

  // The colour table: a full one below 9 bits, an optional one above.
  const int entrySize = core ? 3 : 4;
  const int64_t tableStart = Src.position;
  int64_t colors;
  if (bits <= 8) {
    // A zero count means the full table, such as 16 entries at 4 bits.
    colors = clrUsed ? int64_t(clrUsed) : int64_t(1) << bits;
    if (colors > (int64_t(1) << bits))
      Invalid(std::to_string(clrUsed) + " colours for " + std::to_string(bits) + " bits");
    // Old OS/2 files sometimes carry a shorter table: take what fits before the pixels.
    if (core && offBits > tableStart && (offBits - tableStart) / 3 < colors && (offBits - tableStart) / 3 >= 2)
      colors = (offBits - tableStart) / 3;
  } else {
    colors = clrUsed;
    // Above 8 bits the table is only read past; its entries are not kept in the dib.
    if (colors > 256) Invalid(std::to_string(clrUsed) + " colours in the optional table");
  }
  const int64_t tableEnd = tableStart + colors * entrySize;
  if (!FileHeader) offBits = tableEnd;
  // The source cannot go back, so pixels must not start before the table ends. This also keeps the
  // Skip count below from being negative.
  if (offBits < tableEnd) Invalid("pixel data offset " + std::to_string(offBits) + " inside the headers");
  if (offBits > Src.size) Invalid("pixel data offset " + std::to_string(offBits) + " past the end");

  std::vector<uint8_t> table(size_t(colors * entrySize));
  if (!table.empty()) Src.Read(table.data(), int64_t(table.size()), "colour table");
  if (bits <= 8) {
    // Always the full 2^bits entries, with those not supplied left black, so every index a pixel
    // can hold has a colour.
    dib.Colors.assign(size_t(1) << bits, RGBQUAD{0, 0, 0, 0});
    for (int64_t i = 0; i < colors; ++i) {
      const uint8_t* e = &table[size_t(i * entrySize)];
      dib.Colors[size_t(i)] = RGBQUAD{e[0], e[1], e[2], 0};
    }
  }
  Src.Skip(offBits - Src.position, "gap before the pixels");

  // Sizes are checked against the data present before anything is allocated for them.
  const int64_t available = Src.size - Src.position;
  if (rle) {
    // A zero image size is allowed, in which case everything left in the source is taken as code.
    const int64_t codeSize = sizeImage ? int64_t(sizeImage) : available;
    if (codeSize > available) Invalid("truncated run-length data");
    std::vector<uint8_t> code(static_cast<size_t>(codeSize));
    Src.Read(code.data(), codeSize, "run-length data");
    dib.Bits.assign(size_t(imageBytes), 0);
    DecodeRle(dib, code, compression == BI_RLE4);
  } else {
    if (imageBytes > available) Invalid("truncated pixel data");
    dib.Bits.assign(size_t(imageBytes), 0);
    Src.Read(dib.Bits.data(), imageBytes, "pixel data");
    if (topDown) {
      const size_t stride = size_t(dib.Stride());
      std::vector<uint8_t> row(stride);
      // Swaps rows from the outside in to make the image bottom-up; with 5 rows, 0 and 4 then 1
      // and 3 change places and row 2 stays.
      for (int64_t y = 0; y < height / 2; ++y) {
        uint8_t* a = &dib.Bits[size_t(y) * stride];
        uint8_t* b = &dib.Bits[size_t(height - 1 - y) * stride];
        std::memcpy(row.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row.data(), stride);
      }
    }
  }
  return dib;
}

void Put16(uint8_t* P, uint32_t V) { P[0] = uint8_t(V), P[1] = uint8_t(V >> 8); }
void Put32(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V), P[1] = uint8_t(V >> 8), P[2] = uint8_t(V >> 16), P[3] = uint8_t(V >> 24);
}

}  // namespace

// Builds the header in one block with what must follow it directly: three masks for bit fields,
// otherwise the colour table.
std::vector<uint8_t> TDib::Info() const {
  const size_t extra = Compression == BI_BITFIELDS ? 12 : Colors.size() * 4;
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + extra, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = Width;
  // A positive height declares the rows bottom-up, matching how Read leaves Bits.
  h->biHeight = Height;
  h->biPlanes = 1;
  h->biBitCount = WORD(BitCount);
  h->biCompression = Compression;
  h->biSizeImage = DWORD(Stride()) * DWORD(Height);
  h->biClrUsed = BitCount <= 8 ? DWORD(Colors.size()) : 0;
  if (Compression == BI_BITFIELDS) std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), Masks, 12);
  else if (!Colors.empty()) std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), Colors.data(), Colors.size() * 4);
  return info;
}

TDib ReadBmp(TStream& Stream) {
  Source src;
  src.stream = &Stream;
  const int64_t start = Stream.GetPosition();
  // Measured from the current position, so a BMP may begin in the middle of a stream and its pixel
  // offset still counts from its own first byte.
  src.size = Stream.GetSize() - start;
  return Read(src, true);
}

TDib ReadPackedDib(const void* Data, size_t Size) {
  Source src;
  // The caller's memory is read in place and must stay valid during the call; the returned dib has
  // its own copy.
  src.memory = static_cast<const uint8_t*>(Data);
  src.size = int64_t(Size);
  return Read(src, false);
}

// Writes a 40-byte info header and plain pixels whatever form the picture was read from.
void WriteBmp(TStream& Stream, const TDib& Dib) {
  const bool fields = Dib.Compression == BI_BITFIELDS;
  const uint32_t tableBytes = fields ? 12 : uint32_t(Dib.Colors.size() * 4);
  // File header, info header, then table or masks: 1078 for 256 colours, 66 with bit fields.
  const uint32_t offBits = 14 + 40 + tableBytes;
  const uint32_t imageBytes = uint32_t(Dib.Stride()) * uint32_t(Dib.Height);
  uint8_t head[54] = {};
  head[0] = 'B', head[1] = 'M';
  Put32(head + 2, offBits + imageBytes);
  Put32(head + 10, offBits);
  Put32(head + 14, 40);
  Put32(head + 18, uint32_t(Dib.Width));
  Put32(head + 22, uint32_t(Dib.Height));
  Put16(head + 26, 1);
  Put16(head + 28, uint16_t(Dib.BitCount));
  Put32(head + 30, Dib.Compression);
  Put32(head + 34, imageBytes);
  // The colour count is always spelt out: readers that size a packed DIB by biClrUsed
  // alone then see the whole table.
  Put32(head + 46, Dib.BitCount <= 8 ? uint32_t(Dib.Colors.size()) : 0);
  Stream.WriteBuffer(head, 54);
  if (fields) {
    uint8_t m[12];
    for (int i = 0; i < 3; ++i) Put32(m + 4 * i, Dib.Masks[i]);
    Stream.WriteBuffer(m, 12);
  } else if (tableBytes) {
    std::vector<uint8_t> table(tableBytes);
    for (size_t i = 0; i < Dib.Colors.size(); ++i) {
      table[i * 4] = Dib.Colors[i].rgbBlue;
      table[i * 4 + 1] = Dib.Colors[i].rgbGreen;
      table[i * 4 + 2] = Dib.Colors[i].rgbRed;
      table[i * 4 + 3] = 0;
    }
    Stream.WriteBuffer(table.data(), int32_t(tableBytes));
  }
  if (imageBytes) Stream.WriteBuffer(Dib.Bits.data(), int32_t(imageBytes));
}
