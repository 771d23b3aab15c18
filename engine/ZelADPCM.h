// Microsoft ADPCM (WAVE format tag 2): the decoder of its blocks, the test for its
// standard format record and the format suggestions between it and PCM.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

// The format record of Microsoft ADPCM with its seven coefficient pairs.
#pragma pack(push, 1)
struct TZelMsAdpcmFormat {
  WAVEFORMATEX Format;
  uint16_t SamplesPerBlock;
  uint16_t NumCoef;
  int16_t Coef[7][2];
};
#pragma pack(pop)
static_assert(sizeof(TZelMsAdpcmFormat) == 50);

// The record's extra bytes: samples per block, the count and the seven pairs.
constexpr int MsAdpcmExtraBytes = 32;

// Tag 2, 4 bits per sample, 1 to 4 channels, room for the coefficients (cbSize at
// least 32) and the seven standard coefficient pairs.
bool IsMsAdpcmFormat(const WAVEFORMATEX* Format);
// A block layout that decodes within its block: a full header per channel (7 bytes)
// and 2 .. (nBlockAlign - 7 * channels) * 2 / channels + 2 samples per block.
bool IsMsAdpcmBlockLayoutValid(const WAVEFORMATEX* Format);

// From a valid PCM source: the Microsoft ADPCM format for Channels and Rate (the
// source's when 0 or less). From a Microsoft ADPCM source: PCM of Bits (16 when 0 or
// less), Channels and Rate. Anything else: false. Dst holds the whole ADPCM record.
bool SuggestAdpcmFormat(const WAVEFORMATEX* Src, TZelMsAdpcmFormat& Dst, int Bits, int Rate, int Channels);

// Decodes whole and partial blocks of Bytes at Input into 8- or 16-bit PCM of DstFormat
// at Output, never writing beyond OutputCapacity bytes; the bytes written. A block
// starts only with its full header; 0 when a block names a predictor beyond the
// format's coefficients, and for a source that fails IsMsAdpcmFormat, the block layout
// test or has more than two channels.
int32_t DecodeMsAdpcmBlocks(const WAVEFORMATEX* SrcFormat, const WAVEFORMATEX* DstFormat, const void* Input,
                            int32_t Bytes, void* Output, int32_t OutputCapacity);
