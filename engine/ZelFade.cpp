#include "ZelFade.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "classlib/Exceptions.h"
#include "classlib/SysUtils.h"

IMPLEMENT_CLASS(TZelFadeList, TZelObject)

void TZelFadeList::Error(const char* Message, int32_t Data) const { throw EListError(Format(Message, {Data})); }

void TZelFadeList::Clear() {
  FCount = 0;
  SetCapacity(0);
}

void TZelFadeList::SetCapacity(int32_t Value) {
  if (Value < FCount || Value > MaxCapacity) Error("List capacity out of bounds (%d)", Value);
  try {
    FItems.resize(size_t(Value));
    FItems.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    OutOfMemoryError();
  }
}

void TZelFadeList::Grow() {
  const int32_t capacity = GetCapacity();
  SetCapacity(capacity + (capacity < 5 ? 4 : capacity <= 8 ? 8 : 16));
}

void TZelFadeList::Add(const TZelFadePoint& Point) {
  if (FCount == GetCapacity()) Grow();
  FItems[size_t(FCount++)] = Point;
}

const TZelFadePoint& TZelFadeList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= FCount) Error("List index out of bounds (%d)", Index);
  return FItems[size_t(Index)];
}

void TZelFadeList::SetItem(int32_t Index, const TZelFadePoint& Value) {
  if (Index < 0 || Index >= FCount) Error("List index out of bounds (%d)", Index);
  FItems[size_t(Index)] = Value;
}

void TZelFadeList::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  auto* other = dynamic_cast<TZelFadeList*>(Source);
  if (!other) {
    inherited::Assign(Source);
    return;
  }
  if (other == this) return;
  Clear();
  SetCapacity(other->FCount);
  for (int32_t i = 0; i < other->FCount; ++i) {
    TZelFadePoint p = other->FItems[size_t(i)];
    p.Reserved = 0;
    Add(p);
  }
}

void TZelFadeList::AssignEnvelope(TPersistent* Source) {
  if (!Source) Clear();
  else inherited::Assign(Source);
}

void TZelFadeList::AssignToEnvelope(TPersistent* /*Dest*/) {}

int32_t TZelFadeList::FindInsertIndex(int32_t Pos) const {
  if (FCount == 0) return -1;
  const auto first = FItems.begin(), last = first + FCount;
  return int32_t(std::upper_bound(first, last, Pos, [](int32_t P, const TZelFadePoint& A) { return P < A.Position; }) -
                 first);
}

int32_t TZelFadeList::InterpolateAt(int32_t Pos) const {
  int32_t i = FindInsertIndex(Pos);
  if (i <= 0) return 0;
  i = std::min(i, FCount - 1);
  if (i <= 0) return 0;
  const TZelFadePoint &a = FItems[size_t(i - 1)], &b = FItems[size_t(i)];
  if (a.Position >= b.Position) return 0;
  // The differences of 32-bit values need 33 bits, their product up to 66: exact in 64
  // bits for every list a fade can hold, in extended precision beyond.
  const int64_t rise = int64_t(b.Volume) - a.Volume, run = int64_t(b.Position) - a.Position;
  const int64_t offset = int64_t(Pos) - a.Position;
  int64_t step;
  if (int64_t product; !__builtin_mul_overflow(rise, offset, &product)) step = product / run;
  else step = int64_t((long double)rise * offset / run);
  return int32_t(std::clamp<int64_t>(a.Volume + step, INT32_MIN, INT32_MAX));
}

void TZelFadeList::Sort() {
  int32_t h = 1;
  while (h <= FCount / 9) h = 3 * h + 1;
  for (; h > 0; h /= 3) {
    for (int32_t i = h; i < FCount; ++i) {
      const TZelFadePoint p = FItems[size_t(i)];
      int32_t j = i;
      for (; j >= h && FItems[size_t(j - h)].Position > p.Position; j -= h) FItems[size_t(j)] = FItems[size_t(j - h)];
      FItems[size_t(j)] = p;
    }
  }
}

// ---- Applying a fade list -----------------------------------------------------------

namespace {

constexpr int32_t Unity = 0x4000, GainLimit = 0xFFFF;

int32_t LimitGain(int32_t Gain) { return std::clamp(Gain, -GainLimit, GainLimit); }

// One channel's gain over a segment: from G0 towards G1 in N samples, by (G1 - G0) div N
// a sample, the remainder spread evenly by an error term, so that G1 is reached exactly
// after the N-th sample. A segment longer than 2^30 samples is ramped as if it were
// 2^30 long (it ends after hours, and reaching its point sets the target anyway), so
// the error term fits 32 bits.
class TRamp {
 public:
  TRamp(int32_t From, int32_t To, int64_t Length) : FGain(From), FTarget(To) {
    const int32_t length = int32_t(std::min<int64_t>(Length, int64_t(1) << 30));
    const int32_t difference = To - From;  // gains are within +-0xFFFF
    FLength = length;
    FError = length / 2;
    FStep = difference / length;
    FRest = (difference < 0 ? -difference : difference) % length;
    FSign = difference < 0 ? -1 : 1;
  }
  int32_t Gain() const { return FGain; }
  bool Flat() const { return FGain == FTarget; }
  // Never more than unity and never negative: no product can leave the sample's range.
  bool Attenuates() const { return FGain >= 0 && FTarget >= 0 && FGain <= Unity && FTarget <= Unity; }
  bool SameAs(const TRamp& Other) const {
    return FGain == Other.FGain && FTarget == Other.FTarget && FLength == Other.FLength && FError == Other.FError;
  }
  // Without a branch: the error's sign decides the extra unit step.
  void Advance() {
    FError -= FRest;
    const int32_t below = FError >> 31;  // all ones when negative
    FError += FLength & below;
    FGain += FStep + (FSign & below);
  }

 private:
  template <int Bits, int Channels, bool Clip>
  friend void RampShared(uint8_t* P, int32_t Frames, TRamp* Ramps);
  template <int Bits, bool Clip>
  friend void RampPair(uint8_t* P, int32_t Frames, TRamp* Ramps);
  int32_t FGain, FTarget, FLength, FError, FStep, FRest, FSign;
};

template <int Bits>
int32_t LoadSample(const uint8_t* P) {
  if constexpr (Bits == 8) {
    return int32_t(*P) - 128;
  } else {
    int16_t s;
    std::memcpy(&s, P, 2);
    return s;
  }
}

template <int Bits, bool Clip = true>
void StoreSample(uint8_t* P, int32_t V) {
  if constexpr (Clip) V = Bits == 8 ? std::clamp(V, -128, 127) : std::clamp(V, -32768, 32767);
  if constexpr (Bits == 8) {
    *P = uint8_t(V + 128);
  } else {
    const int16_t s = int16_t(V);
    std::memcpy(P, &s, 2);
  }
}

template <int Bits>
int32_t Scaled(const uint8_t* P, int32_t Gain) {
  return (LoadSample<Bits>(P) * Gain) >> 14;
}

// Gains stay within +-0xFFFF, so a gain times a 16-bit sample fits 32 bits. The ramp
// is copied to a local: the sample stores could otherwise alias it. Every channel
// follows the one ramp (mono, or both channels alike).
template <int Bits, int Channels, bool Clip>
void RampShared(uint8_t* P, int32_t Frames, TRamp* Ramps) {
  constexpr int sampleBytes = Bits / 8;
  TRamp ramp = Ramps[0];
  for (int32_t f = 0; f < Frames; ++f, P += Channels * sampleBytes) {
    for (int c = 0; c < Channels; ++c) {
      uint8_t* sample = P + c * sampleBytes;
      StoreSample<Bits, Clip>(sample, Scaled<Bits>(sample, ramp.FGain));
    }
    ramp.Advance();
  }
  for (int c = 0; c < Channels; ++c) Ramps[c] = ramp;
}

// Two channels with their own ramps, stepping side by side in the lanes of one register.
template <int Bits, bool Clip>
void RampPair(uint8_t* P, int32_t Frames, TRamp* Ramps) {
  constexpr int sampleBytes = Bits / 8;
  using TPair = int32_t __attribute__((vector_size(8)));
  TPair gain = {Ramps[0].FGain, Ramps[1].FGain}, error = {Ramps[0].FError, Ramps[1].FError};
  const TPair length = {Ramps[0].FLength, Ramps[1].FLength}, rest = {Ramps[0].FRest, Ramps[1].FRest};
  const TPair step = {Ramps[0].FStep, Ramps[1].FStep}, sign = {Ramps[0].FSign, Ramps[1].FSign};
  for (int32_t f = 0; f < Frames; ++f, P += 2 * sampleBytes) {
    StoreSample<Bits, Clip>(P, Scaled<Bits>(P, gain[0]));
    StoreSample<Bits, Clip>(P + sampleBytes, Scaled<Bits>(P + sampleBytes, gain[1]));
    // TRamp::Advance in both lanes.
    error -= rest;
    const TPair below = error >> 31;
    error += length & below;
    gain += step + (sign & below);
  }
  for (int c = 0; c < 2; ++c) {
    Ramps[c].FGain = gain[c];
    Ramps[c].FError = error[c];
  }
}

// One channel of frames held at one gain: untouched at unity, silent at 0.
template <int Bits>
void HoldChannel(uint8_t* P, int32_t Frames, int32_t Stride, int32_t Gain) {
  if (Gain == Unity) return;
  for (int32_t f = 0; f < Frames; ++f, P += Stride)
    StoreSample<Bits>(P, Gain == 0 ? 0 : Scaled<Bits>(P, Gain));
}

template <int Bits, int Channels>
void ApplySegment(uint8_t* P, int32_t Frames, TRamp* Ramps) {
  bool flat = true, attenuates = true;
  for (int c = 0; c < Channels; ++c) {
    flat = flat && Ramps[c].Flat();
    attenuates = attenuates && Ramps[c].Attenuates();
  }
  if (flat) {
    // Unity stays untouched and zero becomes silence, without a ramp per sample.
    for (int c = 0; c < Channels; ++c)
      HoldChannel<Bits>(P + c * (Bits / 8), Frames, Channels * (Bits / 8), Ramps[c].Gain());
    return;
  }
  if (Channels == 2 && !Ramps[0].SameAs(Ramps[1])) {
    if (attenuates) RampPair<Bits, false>(P, Frames, Ramps);
    else RampPair<Bits, true>(P, Frames, Ramps);
  } else {
    if (attenuates) RampShared<Bits, Channels, false>(P, Frames, Ramps);
    else RampShared<Bits, Channels, true>(P, Frames, Ramps);
  }
}

void ApplySegment(int Bits, int Channels, uint8_t* P, int32_t Frames, TRamp* Ramps) {
  if (Frames <= 0) return;
  if (Bits == 8) {
    if (Channels == 1) ApplySegment<8, 1>(P, Frames, Ramps);
    else ApplySegment<8, 2>(P, Frames, Ramps);
  } else {
    if (Channels == 1) ApplySegment<16, 1>(P, Frames, Ramps);
    else ApplySegment<16, 2>(P, Frames, Ramps);
  }
}

}  // namespace

void ApplyFadeList(const WAVEFORMATEX* Format, void* Buffer, int32_t Bytes, TZelFadeList* List) {
  if (!Format || !Buffer || Bytes <= 0 || !List) return;
  const int bits = Format->wBitsPerSample, channels = Format->nChannels;
  if (Format->wFormatTag != WAVE_FORMAT_PCM || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return;
  const int32_t frame = channels * bits / 8;
  auto* data = static_cast<uint8_t*>(Buffer);
  const int32_t wholeFrames = Bytes / frame;
  const int32_t count = List->GetCount();
  int32_t gains[2] = {LimitGain(List->GetLeftGain()), LimitGain(List->GetRightGain())};
  int32_t index = std::max(List->FindInsertIndex(List->GetPosition()) - 1, 0);
  int32_t done = 0;  // bytes of the buffer behind the position
  while (done < Bytes && index < count) {
    const TZelFadePoint& point = List->GetItem(index);
    const int32_t target[2] = {LimitGain(point.LeftGain), LimitGain(point.RightGain)};
    const int64_t toPoint = int64_t(point.Position) - List->GetPosition();
    if (toPoint == 0) std::copy(target, target + 2, gains);
    const int32_t c = int32_t(std::min<int64_t>(Bytes - done, toPoint));
    if (c > 0) {
      // Frames are counted from the buffer's start; each belongs to the segment in
      // which its first byte lies.
      const int32_t first = int32_t((int64_t(done) + frame - 1) / frame);
      const int32_t last = int32_t(std::min<int64_t>((int64_t(done) + c + frame - 1) / frame, wholeFrames));
      const int64_t toPointFrames = (done + toPoint + frame - 1) / frame - first;
      TRamp ramps[2] = {TRamp(gains[0], target[0], std::max<int64_t>(toPointFrames, 1)),
                        TRamp(gains[1], target[1], std::max<int64_t>(toPointFrames, 1))};
      ApplySegment(bits, channels, data + first * frame, last - first, ramps);
      if (c == toPoint) {
        std::copy(target, target + 2, gains);
      } else {
        gains[0] = ramps[0].Gain();
        gains[1] = ramps[1].Gain();
      }
      done += c;
      List->SetPosition(int32_t(List->GetPosition() + c));
    }
    if (List->GetPosition() >= point.Position) ++index;
  }
  List->SetReadIndex(index);
  List->SetLeftGain(gains[0]);
  List->SetRightGain(gains[1]);
}
