// The skin archive's decoder: LZSS over a 4096-byte ring with adaptive Huffman coding
// of literals and match lengths (LZHUF). Free of Win32.
#pragma once

#include <cstdint>
#include <functional>

#include "classlib/Exceptions.h"

DECLARE_EXCEPTION(ElzhException, Exception);

class TLZH {
 public:
  // Fills buffer with up to count bytes of the packed stream; fewer at its end.
  using TReadProc = std::function<int32_t(uint8_t* Buffer, int32_t Count)>;
  // Takes count bytes of the unpacked data.
  using TWriteProc = std::function<void(const uint8_t* Buffer, int32_t Count)>;

  // An unpacked size above this is refused: no skin comes near it, and a lying size
  // must not make us allocate or spin through gigabytes.
  static constexpr uint32_t MaxUnpackedSize = 64u << 20;

  // Writes exactly unpackedSize bytes. ElzhException when the size is above
  // MaxUnpackedSize or the packed stream ends before that many bytes are decoded.
  void Decode(uint32_t UnpackedSize, const TWriteProc& Write, const TReadProc& Read);

  // The algorithm's fixed parameters; the packer uses the same.
  static constexpr int RingSize = 4096;
  static constexpr int MaxMatch = 60;
  static constexpr int Threshold = 2;
  static constexpr int CharCount = 256 - Threshold + MaxMatch;  // 314 symbols
  static constexpr int TreeSize = CharCount * 2 - 1;            // 627 nodes
  static constexpr int Root = TreeSize - 1;
  static constexpr uint16_t MaxFreq = 0x8000;
  // The upper six bits of a match position: the code's first byte indexes these.
  static const uint8_t DecodeCode[256];
  static const uint8_t DecodeLength[256];

  // The adaptive Huffman tree of the symbols (literals, then match lengths 3..60):
  // frequencies in ascending order, a node's sons at Son and Son + 1, a leaf's son
  // holding its symbol + TreeSize. The packer codes with the same tree.
  struct THuffTree {
    uint16_t Freq[TreeSize + 1];
    int16_t Prnt[TreeSize + CharCount];
    int16_t Son[TreeSize];
    void StartHuff();
    void Update(int C);

   private:
    void Reconst();
  };

 private:
  int DecodeChar();
  int DecodePosition();
  void Refill();
  int GetBit();
  int GetByte();

  THuffTree FTree;
  uint16_t FBitBuffer = 0;
  int FBitCount = 0;
  // Bytes supplied as zeros after the packed stream ended.
  int FPastEnd = 0;
  const TReadProc* FRead = nullptr;
  uint8_t FInput[4096];
  int32_t FInputPos = 0;
  int32_t FInputLen = 0;
};
