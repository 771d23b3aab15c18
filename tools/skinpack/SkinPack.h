// Writing skin archives: the unpacked image of named files and its LZHUF packing,
// coded with the same adaptive tree, bit order and position codes as the reader's
// decoder. Host code: the program itself never writes archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSkinPackFile {
  std::string Name;
  std::vector<uint8_t> Data;
};

// At most this many files: the size table of older readers holds no more.
constexpr size_t MaxSkinFiles = 1001;

// Version 20000, the name list's length, two reserved words, the names (lower case,
// CR LF between them), their sizes, then the bodies. std::invalid_argument when a name
// is empty, holds a line break or a folder, repeats another in any case, or when the
// first name is not the only one containing ".ini", or there are too many files.
std::vector<uint8_t> BuildSkinImage(const std::vector<TSkinPackFile>& files);

// The LZHUF stream of data, without the size in front.
std::vector<uint8_t> PackLzhuf(const std::vector<uint8_t>& data);

// The archive: the unpacked size, then the stream.
std::vector<uint8_t> PackSkinArchive(const std::vector<uint8_t>& image);

// The published position-code tables: the upper six bits of a position are coded in
// PositionLength bits, the top bits of PositionCode.
extern const uint8_t PositionLength[64];
extern const uint8_t PositionCode[64];
