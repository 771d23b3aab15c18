// Two 4-bit ADPCM variants of the IMA kind: tag 3, whose value wraps at 16 bits, and
// tags 0x33 and 0x206, whose value is clamped. Each input byte holds two codes; every
// code gives one 16-bit sample (4 output bytes per input byte).
#pragma once

#include <cstdint>

// Per channel: the last code, the step index and the value. A decode loads it at the
// start and stores it back at the end, so that decoding goes on across blocks; each
// stream keeps its own.
struct TZelAntexChannel {
  int16_t LastNibble;
  int16_t StepIndex;
  int16_t Value;
};
struct TZelAntexState {
  TZelAntexChannel Channel[2];
};
static_assert(sizeof(TZelAntexState) == 12);

// The 89-entry step-size table of IMA ADPCM.
extern const int16_t AntexStepTable[89];
// The differences per step index and code (0 .. 7) of the two variants.
int16_t AntexDiff(int StepIndex, int Code);
int16_t AntexEDiff(int StepIndex, int Code);

// Mono: the high nibble first. Stereo: the low nibble is the left sample. Count input
// bytes are decoded to Count * 4 output bytes, which are returned.
int32_t DecodeAntexMono(TZelAntexState& State, int32_t Count, void* Output, const void* Input);
int32_t DecodeAntexStereo(TZelAntexState& State, int32_t Count, void* Output, const void* Input);
int32_t DecodeAntexEMono(TZelAntexState& State, int32_t Count, void* Output, const void* Input);
int32_t DecodeAntexEStereo(TZelAntexState& State, int32_t Count, void* Output, const void* Input);
