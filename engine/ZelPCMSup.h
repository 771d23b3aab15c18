// Stateless routines on PCM wave data (tag 1): 8-bit samples unsigned with silence at
// 128, 16-bit samples signed little-endian, channels interleaved left, right. Format
// tests and builders, the level-crossing search, gain with clipping, sample-kind and
// rate conversion, and the peak and minimum/maximum scans.
//
// Four-channel data are valid PCM: gain and the peak and min/max scans count the even
// channels of a frame as left and the odd ones as right; the level search and the
// conversion take mono and stereo only. A trailing partial frame is never touched.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstdint>

// Tag 1, 8 or 16 bits, 1, 2 or 4 channels, 4000 .. 100000 samples per second.
bool IsValidPCMFormat(const WAVEFORMATEX* F);
WAVEFORMATEX& BuildPCMFormat(WAVEFORMATEX& F, int Bits, int Channels, int Rate);

// Direction: 0 none, 1 upward, 2 downward (through -Level). Channel 0 tests both
// channels of stereo data, 1 only the left, 2 only the right. Level is a percentage of
// full scale. The byte offset of the first sample past the crossing, or -1. The last
// pair of samples (of frames for 8-bit stereo, two pairs for 16-bit stereo) is not
// tested. Mono and stereo only.
int32_t FindLevelCrossing(const WAVEFORMATEX* F, const void* Data, int32_t Bytes, int32_t Level,
                          int Direction, int Channel);

// Multiplies every sample by its channel's factor / 16384 in place, saturating. True
// when a sample clipped; nothing is done (false) for unity factors or non-PCM data.
bool ApplyGain(const WAVEFORMATEX* F, void* Data, int32_t Bytes, int32_t LeftFactor,
               int32_t RightFactor);

int32_t SaturateByte(int32_t V);
int32_t SaturateWord(int32_t V);

// Converts SrcBytes of SrcBits samples to DstBits (8 or 16): equal sizes copy; 16 to 8
// cuts toward zero. Returns the bytes written (0 for other sizes).
int32_t Convert8And16Bit(int DstBits, void* Dst, int SrcBits, int32_t SrcBytes, const void* Src);

// Exactly the bytes PCMConvertFormat writes for SrcBytes; -1 unless both formats are
// PCM with 1 or 2 channels, 8 or 16 bits and a non-zero rate. EIntOverflow when the
// result does not fit 32 bits.
int32_t PCMConvertSize(int32_t SrcBytes, const WAVEFORMATEX* SrcFormat, const WAVEFORMATEX* DstFormat);
// Converts the whole frames of SrcBytes between sample kinds and rates, dropping or
// repeating frames (no filtering). Dst holds PCMConvertSize bytes. Returns the bytes
// written, -1 for an unsupported format, SrcBytes itself when it is 0 or less.
int32_t PCMConvertFormat(int32_t SrcBytes, const void* Src, const WAVEFORMATEX* SrcFormat, void* Dst,
                         const WAVEFORMATEX* DstFormat);

// Per channel the sample of largest magnitude (first on ties), as stored (8-bit: the
// unsigned byte). Mono gives the same sample twice; empty data 0.
void FindPeakSamples(int32_t& Right, int32_t& Left, int32_t Bytes, const void* Data, const WAVEFORMATEX* F);
// Per channel the minimum and maximum (first occurrences) in time order: First is the
// one that came first. Empty data give 128 (8-bit) or 0 (16-bit). Mono: right = left.
void FindMinMaxSamples(int32_t& RightSecond, int32_t& RightFirst, int32_t& LeftSecond, int32_t& LeftFirst,
                       int32_t Bytes, const void* Data, const WAVEFORMATEX* F);
