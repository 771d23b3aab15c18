// Hand-made BMP files for tests: a valid file by default, every header field settable
// to a lie.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "classlib/Streams.h"

namespace gfxtest {

// Builds BMP files in memory from a description. BmpLayout defaults to a valid 2 x 2, 24-bit
// image, and MakeBmp lays it out as file header, info header, masks, colour table and pixels,
// writing numbers low byte first through Put. A header field is written as given, even when it
// contradicts the data behind it. StreamOf wraps the bytes in a rewound stream that the caller
// must free.
struct BmpLayout {
  uint32_t headerSize = 40;
  int32_t width = 2;
  int32_t height = 2;
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = BI_RGB;
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;
  int colorsWritten = -1;    // entries actually written; -1: what the header says
  int64_t offBits = -1;      // -1: right behind the table
  std::vector<uint32_t> masks;  // written behind a 40-byte header
  std::vector<uint8_t> pixels;  // -: zeros of the right size
  bool pixelsGiven = false;
  size_t cut = 0;  // bytes cut off the end
};

inline void Put(std::vector<uint8_t>& v, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(value >> (8 * i)));
}

inline std::vector<uint8_t> MakeBmp(const BmpLayout& s) {
  std::vector<uint8_t> info;
  if (s.headerSize == 12) {
    Put(info, 12, 4);
    Put(info, uint32_t(s.width), 2);
    Put(info, uint32_t(s.height), 2);
    Put(info, s.planes, 2);
    Put(info, s.bitCount, 2);
  } else {
    Put(info, s.headerSize, 4);
    Put(info, uint32_t(s.width), 4);
    Put(info, uint32_t(s.height), 4);
    Put(info, s.planes, 2);
    Put(info, s.bitCount, 2);
    Put(info, s.compression, 4);
    Put(info, s.sizeImage, 4);
    Put(info, 0, 4);
    Put(info, 0, 4);
    Put(info, s.clrUsed, 4);
    Put(info, 0, 4);
    while (info.size() < s.headerSize) info.push_back(0);
    if (s.headerSize >= 52 && !s.masks.empty())
      for (size_t i = 0; i < 3 && i < s.masks.size(); ++i) std::memcpy(&info[40 + 4 * i], &s.masks[i], 4);
  }
  if (s.headerSize < 52)
    for (uint32_t m : s.masks) Put(info, m, 4);
  int colors = s.colorsWritten;
  // A written table follows clrUsed when it is set, otherwise the depth: 4 bits give 16 entries,
  // 24 bits none.
  if (colors < 0) colors = s.clrUsed ? int(s.clrUsed) : (s.bitCount <= 8 ? 1 << s.bitCount : 0);
  const int entry = s.headerSize == 12 ? 3 : 4;
  for (int i = 0; i < colors; ++i) {
    info.push_back(uint8_t(i * 7));
    info.push_back(uint8_t(i * 13));
    info.push_back(uint8_t(i * 29));
    if (entry == 4) info.push_back(0);
  }
  std::vector<uint8_t> pixels = s.pixels;
  if (!s.pixelsGiven) {
    // Widened before negation, since INT32_MIN has no positive counterpart in 32 bits.
    const int64_t h = s.height < 0 ? -int64_t(s.height) : s.height;
    // Rows are padded to 4 bytes: 2 pixels of 24 bits make (48 + 31) / 32 * 4 = 8.
    const int64_t stride = ((int64_t(s.width) * s.bitCount + 31) / 32) * 4;
    const int64_t n = stride * h;
    // Sizes that are not positive or reach 16 MB get 16 bytes, so huge dimensions cost no memory.
    pixels.assign(n > 0 && n < (1 << 24) ? size_t(n) : 16, 0x5A);
  }
  const uint32_t offBits = s.offBits >= 0 ? uint32_t(s.offBits) : uint32_t(14 + info.size());
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  // Counted before the cut below, so a shortened file still states its full length.
  Put(file, uint32_t(14 + info.size() + pixels.size()), 4);
  Put(file, 0, 4);
  Put(file, offBits, 4);
  file.insert(file.end(), info.begin(), info.end());
  while (file.size() < offBits && s.offBits >= 0 && offBits < 4096) file.push_back(0);
  file.insert(file.end(), pixels.begin(), pixels.end());
  file.resize(file.size() - std::min(s.cut, file.size()));
  return file;
}

inline TMemoryStream* StreamOf(const std::vector<uint8_t>& bytes) {
  auto* stream = new TMemoryStream;
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), int32_t(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

}  // namespace gfxtest
