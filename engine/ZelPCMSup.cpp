/*
 * Scales, converts and scans uncompressed 8-bit and 16-bit PCM samples held in memory blocks. The
 * functions that work on a block by its format header test that header first, turn the byte count
 * into whole frames, leaving out an incomplete last one, and then run a loop for the sample width.
 * Bytes are unsigned with silence at 128, words signed with silence at 0. No state lasts between
 * calls and the caller owns the buffers, so a target for PCMConvertFormat has to be sized first
 * with PCMConvertSize.
 */
#include "ZelPCMSup.h"

#include <cstring>

#include "classlib/Arith.h"
#include "classlib/Exceptions.h"

namespace {

bool IsPCM(const WAVEFORMATEX* F) { return F && F->wFormatTag == WAVE_FORMAT_PCM; }

// The kinds that the conversion and the level search handle.
bool IsMonoOrStereoPCM(const WAVEFORMATEX* F) {
  return IsPCM(F) && (F->nChannels == 1 || F->nChannels == 2) &&
         (F->wBitsPerSample == 8 || F->wBitsPerSample == 16);
}

// The kinds that gain and the scans handle.
bool IsScannablePCM(const WAVEFORMATEX* F) {
  return IsPCM(F) && (F->nChannels == 1 || F->nChannels == 2 || F->nChannels == 4) &&
         (F->wBitsPerSample == 8 || F->wBitsPerSample == 16);
}

int FrameBytes(const WAVEFORMATEX* F) { return F->nChannels * F->wBitsPerSample / 8; }

// Copied bytewise because a sample may lie at an odd address, where a plain int16_t read is not
// allowed.
int16_t Load16(const uint8_t* P) {
  int16_t v;
  std::memcpy(&v, P, 2);
  return v;
}
void Store16(uint8_t* P, int32_t V) {
  const int16_t s = int16_t(V);
  std::memcpy(P, &s, 2);
}

// A sample as a signed value of its own kind: 8-bit data are read unsigned.
template <int Bits>
int32_t Sample(const uint8_t* P) {
  if constexpr (Bits == 8) return *P;
  else return Load16(P);
}

// ---- Level crossing -----------------------------------------------------------------

bool Crosses(int32_t S0, int32_t S1, int64_t Threshold, bool Upward) {
  // Strict on the first sample and inclusive on the second, so a signal resting on the threshold
  // counts once: with threshold 100 going up, 90, 100, 100 crosses at the first pair and not at
  // the second.
  return Upward ? (S0 < Threshold && Threshold <= S1) : (S0 > Threshold && Threshold >= S1);
}

// ---- Gain ---------------------------------------------------------------------------

template <int Bits>
bool GainSamples(uint8_t* P, int32_t Frames, int Channels, int32_t LeftFactor, int32_t RightFactor) {
  constexpr int sampleBytes = Bits / 8;
  // Factor x full scale: the products that still fit the kind after the Q14 shift.
  constexpr int64_t limit = Bits == 8 ? 2097152 : 536870912;
  bool clipped = false;
  for (int32_t f = 0; f < Frames; ++f) {
    for (int c = 0; c < Channels; ++c, P += sampleBytes) {
      const int64_t factor = (c & 1) ? RightFactor : LeftFactor;
      // Factors are Q14, so 0x4000 is 1.0, and bytes are first centred on 0. With 0x6000 (1.5) the
      // word 20000 gives 491520000, below the limit, and comes out as 30000; 24000 gives 589824000
      // and is clipped to 32767.
      const int64_t v = factor * (Bits == 8 ? int32_t(*P) - 128 : int32_t(Load16(P)));
      int32_t out;
      if (v >= limit) {
        out = Bits == 8 ? 127 : 32767;
        clipped = true;
      } else if (v < -limit) {
        out = Bits == 8 ? -128 : -32768;
        clipped = true;
      } else {
        // Shifts toward minus infinity: at factor 0x2000 the value 1 becomes 0 but -1 stays -1.
        out = int32_t(v >> 14);
      }
      if constexpr (Bits == 8) *P = uint8_t(out + 128);
      else Store16(P, out);
    }
  }
  return clipped;
}

// ---- Format conversion --------------------------------------------------------------

int32_t To16(int32_t B) { return (B - 128) * 256; }
// The high byte, toward minus infinity, as an unsigned byte.
int32_t To8(int32_t S) { return (S >> 8) + 128; }

// One source frame in the destination's kind: both channels (equal for a mono target).
template <int SrcBits, int SrcChannels, int DstBits>
void ReadFrame(const uint8_t* P, int32_t& Left, int32_t& Right) {
  constexpr int step = SrcBits / 8;
  int32_t l = Sample<SrcBits>(P);
  int32_t r = SrcChannels == 2 ? Sample<SrcBits>(P + step) : l;
  if constexpr (SrcBits == 8 && DstBits == 16) {
    l = To16(l);
    r = To16(r);
  } else if constexpr (SrcBits == 16 && DstBits == 8) {
    l = To8(l);
    r = To8(r);
  }
  Left = l;
  Right = r;
}

// The mean of a stereo frame, taken in the source's kind, then turned into the
// destination's: unsigned bytes truncated, signed words toward minus infinity.
template <int SrcBits, int DstBits>
int32_t ReadMean(const uint8_t* P) {
  constexpr int step = SrcBits / 8;
  const int32_t m = (Sample<SrcBits>(P) + Sample<SrcBits>(P + step)) >> 1;
  if constexpr (SrcBits == 8 && DstBits == 16) return To16(m);
  else if constexpr (SrcBits == 16 && DstBits == 8) return To8(m);
  else return m;
}

template <int SrcBits, int SrcChannels, int DstBits, int DstChannels>
struct TFrameCopier {
  static constexpr int SrcFrame = SrcBits / 8 * SrcChannels;
  static constexpr int DstFrame = DstBits / 8 * DstChannels;

  // Reads the source frame and returns it packed as the destination frame's bytes.
  static uint32_t Pack(const uint8_t* P) {
    int32_t l, r;
    if constexpr (DstChannels == 1 && SrcChannels == 2) {
      l = r = ReadMean<SrcBits, DstBits>(P);
    } else {
      ReadFrame<SrcBits, SrcChannels, DstBits>(P, l, r);
    }
    // The casts cut each side to its own width; without them a negative left sample would spread
    // its sign bits over the right one. A mono target packs the value twice, and Put writes just
    // the first.
    uint32_t packed;
    if constexpr (DstBits == 8) packed = uint8_t(l) | (uint32_t(uint8_t(r)) << 8);
    else packed = uint16_t(l) | (uint32_t(uint16_t(r)) << 16);
    return packed;
  }

  static void Put(uint8_t*& D, uint32_t Packed) {
    std::memcpy(D, &Packed, DstFrame);  // little-endian: the first channel first
    D += DstFrame;
  }

  // Resamples by dropping or repeating whole frames, with no interpolation; acc carries the rate
  // error from frame to frame. The result is the number of bytes written, and D is not checked
  // against a limit.
  static int32_t Run(const uint8_t* S, int32_t Frames, uint8_t* D, int64_t SrcRate, int64_t DstRate) {
    uint8_t* const start = D;
    if (SrcRate > DstRate) {
      // Starting at half the rate takes frames from the middle of each group: from rate 4 to rate
      // 1 frames 2, 6, 10 are kept.
      int64_t acc = SrcRate / 2;
      for (int32_t f = 0; f < Frames; ++f, S += SrcFrame) {
        acc -= DstRate;
        if (acc < 0) {
          Put(D, Pack(S));
          acc += SrcRate;
        }
      }
    } else {
      // Each source frame is written at least once. From 11025 to 22050, acc goes 11025, 0,
      // -11025, so a frame is written twice; at equal rates it falls below 0 at once and the frame
      // is written once.
      int64_t acc = DstRate / 2;
      for (int32_t f = 0; f < Frames; ++f, S += SrcFrame) {
        const uint32_t packed = Pack(S);
        Put(D, packed);
        for (acc -= SrcRate; acc >= 0; acc -= SrcRate) Put(D, packed);
        acc += DstRate;
      }
    }
    return int32_t(D - start);
  }
};

using TConvertRoutine = int32_t (*)(const uint8_t*, int32_t, uint8_t*, int64_t, int64_t);

// Bits other than 8 count as 16 and channels other than 1 as stereo, so the formats must have
// passed IsConvertible before a routine is chosen.
template <int SrcBits, int SrcChannels>
TConvertRoutine ChooseForSource(int DstBits, int DstChannels) {
  if (DstBits == 8) {
    return DstChannels == 1 ? &TFrameCopier<SrcBits, SrcChannels, 8, 1>::Run
                            : &TFrameCopier<SrcBits, SrcChannels, 8, 2>::Run;
  }
  return DstChannels == 1 ? &TFrameCopier<SrcBits, SrcChannels, 16, 1>::Run
                          : &TFrameCopier<SrcBits, SrcChannels, 16, 2>::Run;
}

TConvertRoutine ChooseConversion(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst) {
  const int db = Dst->wBitsPerSample, dc = Dst->nChannels;
  if (Src->wBitsPerSample == 8) {
    return Src->nChannels == 1 ? ChooseForSource<8, 1>(db, dc) : ChooseForSource<8, 2>(db, dc);
  }
  return Src->nChannels == 1 ? ChooseForSource<16, 1>(db, dc) : ChooseForSource<16, 2>(db, dc);
}

// A source rate of 0 would divide by zero in ConvertedFrames and keep the repeating loop of Run
// from ending.
bool IsConvertible(const WAVEFORMATEX* F) { return IsMonoOrStereoPCM(F) && F->nSamplesPerSec != 0; }

// The frames the accumulator of the conversion writes for `frames` source frames. The
// accumulator stays within 0 .. SrcRate - 1 when decimating and within DstRate - SrcRate
// .. DstRate - 1 when repeating, which fixes the count in closed form.
uint64_t ConvertedFrames(uint64_t Frames, uint64_t SrcRate, uint64_t DstRate) {
  if (Frames == 0) return 0;
  if (SrcRate > DstRate) {
    const uint64_t taken = Frames * DstRate, start = SrcRate / 2;
    // Rate 4 to rate 1 with 8 frames: taken is 8, start is 2, and (8 - 2 + 3) / 4 gives 2, the
    // frames 2 and 6. Two frames or fewer give none.
    return taken <= start ? 0 : (taken - start + SrcRate - 1) / SrcRate;
  }
  return (DstRate / 2 + (Frames - 1) * DstRate) / SrcRate + 1;
}

// ---- Scans --------------------------------------------------------------------------

template <int Bits>
int32_t Magnitude(int32_t V) {
  if constexpr (Bits == 8) V -= 128;
  return V < 0 ? -V : V;
}

template <int Bits>
void PeakScan(const uint8_t* P, int32_t Frames, int Channels, int32_t& Right, int32_t& Left) {
  constexpr int step = Bits / 8;
  // Index 0: left (even channels), 1: right (odd channels).
  int32_t best[2] = {0, 0}, bestMagnitude[2] = {-1, -1};
  for (int32_t f = 0; f < Frames; ++f) {
    for (int c = 0; c < Channels; ++c, P += step) {
      const int32_t v = Sample<Bits>(P), m = Magnitude<Bits>(v);
      // The start value -1 lets the first sample in even when it is silence, and the strict test
      // keeps the earliest of equal peaks.
      if (m > bestMagnitude[c & 1]) {
        bestMagnitude[c & 1] = m;
        best[c & 1] = v;
      }
    }
  }
  Left = best[0];
  Right = Channels == 1 ? best[0] : best[1];
}

template <int Bits>
void MinMaxScan(const uint8_t* P, int32_t Frames, int Channels, int32_t& RightSecond, int32_t& RightFirst,
                int32_t& LeftSecond, int32_t& LeftFirst) {
  constexpr int step = Bits / 8;
  constexpr int32_t empty = Bits == 8 ? 128 : 0;
  struct TExtremes {
    int32_t Min = 0, Max = 0;
    int64_t MinAt = -1, MaxAt = -1;
  } side[2];
  if (Frames > 0 && (Channels == 1 || Channels == 2)) {
    // The common layouts in registers: this runs over whole files (the wave dialogs'
    // preview, the oscilloscope).
    for (int c = 0; c < Channels; ++c) {
      const int32_t v = Sample<Bits>(P + c * step);
      side[c] = TExtremes{v, v, 0, 0};
    }
    int32_t lMin = side[0].Min, lMax = lMin, rMin = side[1].Min, rMax = rMin;
    int32_t lMinAt = 0, lMaxAt = 0, rMinAt = 0, rMaxAt = 0;
    const int frameStep = step * Channels;
    for (int32_t f = 1; f < Frames; ++f) {
      const uint8_t* q = P + int64_t(f) * frameStep;
      const int32_t l = Sample<Bits>(q);
      if (l < lMin) lMin = l, lMinAt = f;
      if (l > lMax) lMax = l, lMaxAt = f;
      if (Channels == 2) {
        const int32_t r = Sample<Bits>(q + step);
        if (r < rMin) rMin = r, rMinAt = f;
        if (r > rMax) rMax = r, rMaxAt = f;
      }
    }
    side[0] = TExtremes{lMin, lMax, lMinAt, lMaxAt};
    if (Channels == 2) side[1] = TExtremes{rMin, rMax, rMinAt, rMaxAt};
  } else {
    // Reached with four channels or no frames at all; a position of -1 marks a side that has had
    // no sample yet.
    for (int32_t f = 0; f < Frames; ++f) {
      for (int c = 0; c < Channels; ++c, P += step) {
        const int32_t v = Sample<Bits>(P);
        TExtremes& e = side[c & 1];
        if (e.MinAt < 0 || v < e.Min) e.Min = v, e.MinAt = f;
        if (e.MaxAt < 0 || v > e.Max) e.Max = v, e.MaxAt = f;
      }
    }
  }
  auto order = [&](const TExtremes& E, int32_t& Second, int32_t& First) {
    // The extremes come out in the order they occurred: 5, 9, 2 has its maximum at 1 and its
    // minimum at 2, so First is 9 and Second 2. When all samples are equal, both are that value.
    if (E.MinAt < 0) {
      First = Second = empty;
    } else if (E.MinAt <= E.MaxAt) {
      First = E.Min;
      Second = E.Max;
    } else {
      First = E.Max;
      Second = E.Min;
    }
  };
  order(side[0], LeftSecond, LeftFirst);
  order(side[Channels == 1 ? 0 : 1], RightSecond, RightFirst);
}

}  // namespace

bool IsValidPCMFormat(const WAVEFORMATEX* F) {
  return IsScannablePCM(F) && F->nSamplesPerSec >= 4000 && F->nSamplesPerSec <= 100000;
}

WAVEFORMATEX& BuildPCMFormat(WAVEFORMATEX& F, int Bits, int Channels, int Rate) {
  F.wFormatTag = WAVE_FORMAT_PCM;
  F.nChannels = WORD(Channels);
  F.nSamplesPerSec = DWORD(Rate);
  F.wBitsPerSample = WORD(Bits);
  // 16 bits and 2 channels at 44100 give a block of 4 bytes and 176400 bytes a second.
  F.nBlockAlign = WORD(Channels * Bits / 8);
  F.nAvgBytesPerSec = DWORD(F.nBlockAlign) * DWORD(Rate);
  F.cbSize = 0;
  return F;
}

int32_t FindLevelCrossing(const WAVEFORMATEX* F, const void* Data, int32_t Bytes, int32_t Level,
                          int Direction, int Channel) {
  if ((Direction != 1 && Direction != 2) || Bytes <= 0 || !Data || !IsMonoOrStereoPCM(F)) return -1;
  const bool upward = Direction == 1;
  // Direction 1 looks for a rise to Level, 2 for a fall to minus Level. Widened before the
  // negation, since the lowest int32_t has no positive counterpart.
  const int64_t level = upward ? Level : -int64_t(Level);
  const int bits = F->wBitsPerSample, channels = F->nChannels;
  // Level is a percentage of full scale: 100 gives 127 + 128 = 255 for bytes and 32700 for words,
  // and downward 1 and -32700.
  const int64_t threshold = bits == 8 ? Round((long double)level * 127 / 100) + 128 : level * 327;
  const int sampleBytes = bits / 8, frameBytes = sampleBytes * channels;
  const int32_t frames = Bytes / frameBytes;
  // The pairs left out at the end of the block.
  const int32_t untested = (channels == 2 && bits == 16) ? 3 : 2;
  const auto* p = static_cast<const uint8_t*>(Data);
  auto sample = [&](int32_t Frame, int Channel) {
    const uint8_t* s = p + Frame * frameBytes + Channel * sampleBytes;
    return bits == 8 ? int32_t(*s) : int32_t(Load16(s));
  };
  // Channel 0 means either side, 1 left, 2 right; a mono block ignores it.
  const bool testLeft = channels == 1 || Channel == 0 || Channel == 1;
  const bool testRight = channels == 2 && (Channel == 0 || Channel == 2);
  for (int32_t f = 0; f + untested < frames; ++f) {
    // The result is the byte offset of the sample that reaches the threshold, not the one before
    // it. When both sides cross in the same pair, left wins.
    if (testLeft && Crosses(sample(f, 0), sample(f + 1, 0), threshold, upward)) return (f + 1) * frameBytes;
    if (testRight && Crosses(sample(f, 1), sample(f + 1, 1), threshold, upward))
      return (f + 1) * frameBytes + sampleBytes;
  }
  return -1;
}

bool ApplyGain(const WAVEFORMATEX* F, void* Data, int32_t Bytes, int32_t LeftFactor, int32_t RightFactor) {
  // False means that nothing was clipped, which includes a refused format and empty data.
  if (!IsScannablePCM(F) || !Data || Bytes <= 0) return false;
  const int channels = F->nChannels;
  // Mono data use the left factor alone, so an unused right one must not defeat the unity test
  // below.
  if (channels == 1) RightFactor = LeftFactor;
  if (LeftFactor == 0x4000 && RightFactor == 0x4000) return false;
  const int32_t frames = Bytes / FrameBytes(F);
  auto* p = static_cast<uint8_t*>(Data);
  return F->wBitsPerSample == 8 ? GainSamples<8>(p, frames, channels, LeftFactor, RightFactor)
                                : GainSamples<16>(p, frames, channels, LeftFactor, RightFactor);
}

int32_t SaturateByte(int32_t V) { return V < -128 ? -128 : V > 127 ? 127 : V; }
int32_t SaturateWord(int32_t V) { return V < -32768 ? -32768 : V > 32767 ? 32767 : V; }

int32_t Convert8And16Bit(int DstBits, void* Dst, int SrcBits, int32_t SrcBytes, const void* Src) {
  if (SrcBytes <= 0 || !Dst || !Src) return 0;
  auto* d = static_cast<uint8_t*>(Dst);
  const auto* s = static_cast<const uint8_t*>(Src);
  if (DstBits == SrcBits) {
    std::memmove(d, s, size_t(SrcBytes));
    return SrcBytes;
  }
  if (SrcBits == 16 && DstBits == 8) {
    const int32_t n = SrcBytes / 2;
    // An odd last byte is dropped. The division goes toward zero, unlike the shift in To8: -1
    // becomes 128 here and 127 there.
    for (int32_t i = 0; i < n; ++i) d[i] = uint8_t(Load16(s + 2 * i) / 256 + 128);
    return n;
  }
  if (SrcBits == 8 && DstBits == 16) {
    for (int32_t i = 0; i < SrcBytes; ++i) Store16(d + 2 * i, To16(s[i]));
    return SrcBytes * 2;
  }
  return 0;
}

int32_t PCMConvertSize(int32_t SrcBytes, const WAVEFORMATEX* SrcFormat, const WAVEFORMATEX* DstFormat) {
  if (!IsConvertible(SrcFormat) || !IsConvertible(DstFormat)) return -1;
  if (SrcBytes <= 0) return 0;
  const uint64_t frames = uint64_t(SrcBytes) / FrameBytes(SrcFormat);
  const uint64_t bytes =
      ConvertedFrames(frames, SrcFormat->nSamplesPerSec, DstFormat->nSamplesPerSec) * FrameBytes(DstFormat);
  if (bytes > uint64_t(INT32_MAX)) throw EIntOverflow("Arithmetic overflow");
  return int32_t(bytes);
}

int32_t PCMConvertFormat(int32_t SrcBytes, const void* Src, const WAVEFORMATEX* SrcFormat, void* Dst,
                         const WAVEFORMATEX* DstFormat) {
  // An empty block is answered before the formats are looked at, so 0 comes back even where a bad
  // format would otherwise give -1.
  if (SrcBytes <= 0) return SrcBytes;
  if (!IsConvertible(SrcFormat) || !IsConvertible(DstFormat) || !Src || !Dst) return -1;
  const int32_t frames = SrcBytes / FrameBytes(SrcFormat);
  return ChooseConversion(SrcFormat, DstFormat)(static_cast<const uint8_t*>(Src), frames,
                                                static_cast<uint8_t*>(Dst), SrcFormat->nSamplesPerSec,
                                                DstFormat->nSamplesPerSec);
}

void FindPeakSamples(int32_t& Right, int32_t& Left, int32_t Bytes, const void* Data, const WAVEFORMATEX* F) {
  Right = Left = 0;
  if (!IsScannablePCM(F) || !Data || Bytes <= 0) return;
  const int32_t frames = Bytes / FrameBytes(F);
  if (frames == 0) return;
  const auto* p = static_cast<const uint8_t*>(Data);
  // The results are the samples themselves, not magnitudes: a word peak of -20000 comes back
  // negative.
  if (F->wBitsPerSample == 8) PeakScan<8>(p, frames, F->nChannels, Right, Left);
  else PeakScan<16>(p, frames, F->nChannels, Right, Left);
}

void FindMinMaxSamples(int32_t& RightSecond, int32_t& RightFirst, int32_t& LeftSecond, int32_t& LeftFirst,
                       int32_t Bytes, const void* Data, const WAVEFORMATEX* F) {
  const bool byteSamples = F && F->wBitsPerSample == 8;
  RightSecond = RightFirst = LeftSecond = LeftFirst = byteSamples ? 128 : 0;
  if (!IsScannablePCM(F) || !Data || Bytes <= 0) return;
  // Zero frames need no test, since MinMaxScan then leaves both sides without a sample and reports
  // silence.
  const int32_t frames = Bytes / FrameBytes(F);
  const auto* p = static_cast<const uint8_t*>(Data);
  if (byteSamples) MinMaxScan<8>(p, frames, F->nChannels, RightSecond, RightFirst, LeftSecond, LeftFirst);
  else MinMaxScan<16>(p, frames, F->nChannels, RightSecond, RightFirst, LeftSecond, LeftFirst);
}
