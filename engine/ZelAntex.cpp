/*
 * Turns 4-bit codes into 16-bit samples by adding a signed difference to a running value. The
 * differences are computed once into two tables from the step sizes, and the template flag Clamped
 * selects both the table and the way the sum is bounded. A decode call copies the channel state
 * into a coder, runs its bytes through Decode, writes samples low byte first and stores the state
 * back, so calls for one stream must come in stream order.
 */
#include "ZelAntex.h"

#include <algorithm>
#include <array>

// The header's extern declaration gives this constexpr array external linkage; without it a
// constexpr array would be local to this source.
constexpr int16_t AntexStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

namespace {

using TDiffTable = std::array<std::array<int16_t, 8>, 89>;

// Code is the three magnitude bits, without the sign. Step index 0 (step 7) with code 3 gives 7 *
// 7 / 8 = 6; index 88 with code 7 gives 61438, beyond 16 bits, where the two tables part: 32767
// when clamped, -4098 when wrapped.
constexpr int32_t ExactDiff(int StepIndex, int Code) {
  return (2 * Code + 1) * int32_t(AntexStepTable[StepIndex]) / 8;
}

// The clamping variant: exactly (2n + 1) / 8 of the step, limited to 32767.
constexpr TDiffTable MakeClampedTable() {
  TDiffTable t{};
  for (int i = 0; i < 89; ++i)
    for (int n = 0; n < 8; ++n) t[size_t(i)][size_t(n)] = int16_t(std::min<int32_t>(32767, ExactDiff(i, n)));
  return t;
}

// The wrapping variant: the same rule without the limit, taken modulo 2^16; its rows 0,
// 40 and 88 differ from the rule by up to 2, as that codec's own table has them.
constexpr TDiffTable MakeWrappingTable() {
  TDiffTable t{};
  for (int i = 0; i < 89; ++i)
    for (int n = 0; n < 8; ++n) t[size_t(i)][size_t(n)] = int16_t(uint16_t(ExactDiff(i, n)));
  t[0] = {0, 2, 4, 6, 8, 10, 12, 13};
  t[40] = {42, 126, 211, 295, 380, 464, 548, 633};
  t[88] = {4096, 12288, 20479, 28671, -28673, -20481, -12290, -4098};
  return t;
}

const TDiffTable WrappingDiff = MakeWrappingTable();
const TDiffTable ClampedDiff = MakeClampedTable();
const int IndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The working state lives in locals for the call and goes back to State at its end.
template <bool Clamped>
struct TChannelCoder {
  int32_t Index, Value, Last;
  // A stored index outside the table is pulled into 0 .. 88 here, since Decode indexes without a
  // check.
  explicit TChannelCoder(const TZelAntexChannel& C)
      : Index(std::clamp<int32_t>(C.StepIndex, 0, 88)), Value(C.Value), Last(C.LastNibble) {}
  void Store(TZelAntexChannel& C) const {
    C.StepIndex = int16_t(Index);
    C.Value = int16_t(Value);
    C.LastNibble = int16_t(Last);
  }
  // Bit 3 is the sign, the low three bits the size. From value 0 and index 0, code 7 gives 13 and
  // moves the index to 8; code 15 gives -13. At value 32000, a difference of 1000 ends at 32767
  // when clamped and at -32536 when wrapped.
  inline int16_t Decode(uint32_t Code) {
    const TDiffTable& table = Clamped ? ClampedDiff : WrappingDiff;
    int32_t d = table[size_t(Index)][Code & 7];
    if (Code & 8) d = -d;
    if constexpr (Clamped) Value = std::clamp(Value + d, int32_t(-32768), int32_t(32767));
    else Value = int16_t(uint16_t(uint32_t(Value + d)));
    // The index moves after the difference is taken, so a code affects the step of the next
    // sample, not its own.
    Index = std::clamp(Index + IndexStep[Code & 7], 0, 88);
    Last = int32_t(Code);
    return int16_t(Value);
  }
};

inline void Put(uint8_t*& Out, int16_t Sample) {
  Out[0] = uint8_t(Sample);
  Out[1] = uint8_t(uint16_t(Sample) >> 8);
  Out += 2;
}

template <bool Clamped>
int32_t DecodeMono(TZelAntexState& State, int32_t Count, void* Output, const void* Input) {
  if (Count <= 0) return 0;
  TChannelCoder<Clamped> c(State.Channel[0]);
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
  for (int32_t i = 0; i < Count; ++i) {
    Put(out, c.Decode(in[i] >> 4));
    Put(out, c.Decode(in[i] & 15));
  }
  c.Store(State.Channel[0]);
  return Count * 4;
}

template <bool Clamped>
int32_t DecodeStereo(TZelAntexState& State, int32_t Count, void* Output, const void* Input) {
  if (Count <= 0) return 0;
  TChannelCoder<Clamped> left(State.Channel[0]), right(State.Channel[1]);
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
  for (int32_t i = 0; i < Count; ++i) {
    Put(out, left.Decode(in[i] & 15));
    Put(out, right.Decode(in[i] >> 4));
  }
  left.Store(State.Channel[0]);
  right.Store(State.Channel[1]);
  return Count * 4;
}

}  // namespace

int16_t AntexDiff(int StepIndex, int Code) { return WrappingDiff[size_t(std::clamp(StepIndex, 0, 88))][size_t(Code & 7)]; }
int16_t AntexEDiff(int StepIndex, int Code) { return ClampedDiff[size_t(std::clamp(StepIndex, 0, 88))][size_t(Code & 7)]; }

// Output must have room for Count * 4 bytes; nothing here checks it. A Count of 0 or less returns
// 0 and leaves the state alone.
int32_t DecodeAntexMono(TZelAntexState& State, int32_t Count, void* Output, const void* Input) {
  return DecodeMono<false>(State, Count, Output, Input);
}
int32_t DecodeAntexStereo(TZelAntexState& State, int32_t Count, void* Output, const void* Input) {
  return DecodeStereo<false>(State, Count, Output, Input);
}
int32_t DecodeAntexEMono(TZelAntexState& State, int32_t Count, void* Output, const void* Input) {
  return DecodeMono<true>(State, Count, Output, Input);
}
int32_t DecodeAntexEStereo(TZelAntexState& State, int32_t Count, void* Output, const void* Input) {
  return DecodeStereo<true>(State, Count, Output, Input);
}
