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

int16_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Store16(uint8_t* p, int32_t v) {
  const int16_t s = int16_t(v);
  std::memcpy(p, &s, 2);
}

// A sample as a signed value of its own kind: 8-bit data are read unsigned.
template <int Bits>
int32_t Sample(const uint8_t* p) {
  if constexpr (Bits == 8) return *p;
  else return Load16(p);
}

// ---- Level crossing -----------------------------------------------------------------

bool Crosses(int32_t s0, int32_t s1, int64_t threshold, bool upward) {
  return upward ? (s0 < threshold && threshold <= s1) : (s0 > threshold && threshold >= s1);
}

// ---- Gain ---------------------------------------------------------------------------

template <int Bits>
bool GainSamples(uint8_t* p, int32_t frames, int channels, int32_t leftFactor, int32_t rightFactor) {
  constexpr int sampleBytes = Bits / 8;
  // Factor x full scale: the products that still fit the kind after the Q14 shift.
  constexpr int64_t limit = Bits == 8 ? 2097152 : 536870912;
  bool clipped = false;
  for (int32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c, p += sampleBytes) {
      const int64_t factor = (c & 1) ? rightFactor : leftFactor;
      const int64_t v = factor * (Bits == 8 ? int32_t(*p) - 128 : int32_t(Load16(p)));
      int32_t out;
      if (v >= limit) {
        out = Bits == 8 ? 127 : 32767;
        clipped = true;
      } else if (v < -limit) {
        out = Bits == 8 ? -128 : -32768;
        clipped = true;
      } else {
        out = int32_t(v >> 14);
      }
      if constexpr (Bits == 8) *p = uint8_t(out + 128);
      else Store16(p, out);
    }
  }
  return clipped;
}

// ---- Format conversion --------------------------------------------------------------

int32_t To16(int32_t b) { return (b - 128) * 256; }
// The high byte, toward minus infinity, as an unsigned byte.
int32_t To8(int32_t s) { return (s >> 8) + 128; }

// One source frame in the destination's kind: both channels (equal for a mono target).
template <int SrcBits, int SrcChannels, int DstBits>
void ReadFrame(const uint8_t* p, int32_t& left, int32_t& right) {
  constexpr int step = SrcBits / 8;
  int32_t l = Sample<SrcBits>(p);
  int32_t r = SrcChannels == 2 ? Sample<SrcBits>(p + step) : l;
  if constexpr (SrcBits == 8 && DstBits == 16) {
    l = To16(l);
    r = To16(r);
  } else if constexpr (SrcBits == 16 && DstBits == 8) {
    l = To8(l);
    r = To8(r);
  }
  left = l;
  right = r;
}

// The mean of a stereo frame, taken in the source's kind, then turned into the
// destination's: unsigned bytes truncated, signed words toward minus infinity.
template <int SrcBits, int DstBits>
int32_t ReadMean(const uint8_t* p) {
  constexpr int step = SrcBits / 8;
  const int32_t m = (Sample<SrcBits>(p) + Sample<SrcBits>(p + step)) >> 1;
  if constexpr (SrcBits == 8 && DstBits == 16) return To16(m);
  else if constexpr (SrcBits == 16 && DstBits == 8) return To8(m);
  else return m;
}

template <int SrcBits, int SrcChannels, int DstBits, int DstChannels>
struct TFrameCopier {
  static constexpr int SrcFrame = SrcBits / 8 * SrcChannels;
  static constexpr int DstFrame = DstBits / 8 * DstChannels;

  // Reads the source frame and returns it packed as the destination frame's bytes.
  static uint32_t Pack(const uint8_t* p) {
    int32_t l, r;
    if constexpr (DstChannels == 1 && SrcChannels == 2) {
      l = r = ReadMean<SrcBits, DstBits>(p);
    } else {
      ReadFrame<SrcBits, SrcChannels, DstBits>(p, l, r);
    }
    uint32_t packed;
    if constexpr (DstBits == 8) packed = uint8_t(l) | (uint32_t(uint8_t(r)) << 8);
    else packed = uint16_t(l) | (uint32_t(uint16_t(r)) << 16);
    return packed;
  }

  static void Put(uint8_t*& d, uint32_t packed) {
    std::memcpy(d, &packed, DstFrame);  // little-endian: the first channel first
    d += DstFrame;
  }

  static int32_t Run(const uint8_t* s, int32_t frames, uint8_t* d, int64_t srcRate, int64_t dstRate) {
    uint8_t* const start = d;
    if (srcRate > dstRate) {
      int64_t acc = srcRate / 2;
      for (int32_t f = 0; f < frames; ++f, s += SrcFrame) {
        acc -= dstRate;
        if (acc < 0) {
          Put(d, Pack(s));
          acc += srcRate;
        }
      }
    } else {
      int64_t acc = dstRate / 2;
      for (int32_t f = 0; f < frames; ++f, s += SrcFrame) {
        const uint32_t packed = Pack(s);
        Put(d, packed);
        for (acc -= srcRate; acc >= 0; acc -= srcRate) Put(d, packed);
        acc += dstRate;
      }
    }
    return int32_t(d - start);
  }
};

using TConvertRoutine = int32_t (*)(const uint8_t*, int32_t, uint8_t*, int64_t, int64_t);

template <int SrcBits, int SrcChannels>
TConvertRoutine ChooseForSource(int dstBits, int dstChannels) {
  if (dstBits == 8) {
    return dstChannels == 1 ? &TFrameCopier<SrcBits, SrcChannels, 8, 1>::Run
                            : &TFrameCopier<SrcBits, SrcChannels, 8, 2>::Run;
  }
  return dstChannels == 1 ? &TFrameCopier<SrcBits, SrcChannels, 16, 1>::Run
                          : &TFrameCopier<SrcBits, SrcChannels, 16, 2>::Run;
}

TConvertRoutine ChooseConversion(const WAVEFORMATEX* Src, const WAVEFORMATEX* Dst) {
  const int db = Dst->wBitsPerSample, dc = Dst->nChannels;
  if (Src->wBitsPerSample == 8) {
    return Src->nChannels == 1 ? ChooseForSource<8, 1>(db, dc) : ChooseForSource<8, 2>(db, dc);
  }
  return Src->nChannels == 1 ? ChooseForSource<16, 1>(db, dc) : ChooseForSource<16, 2>(db, dc);
}

bool IsConvertible(const WAVEFORMATEX* F) { return IsMonoOrStereoPCM(F) && F->nSamplesPerSec != 0; }

// The frames the accumulator of the conversion writes for `frames` source frames. The
// accumulator stays within 0 .. SrcRate - 1 when decimating and within DstRate - SrcRate
// .. DstRate - 1 when repeating, which fixes the count in closed form.
uint64_t ConvertedFrames(uint64_t frames, uint64_t srcRate, uint64_t dstRate) {
  if (frames == 0) return 0;
  if (srcRate > dstRate) {
    const uint64_t taken = frames * dstRate, start = srcRate / 2;
    return taken <= start ? 0 : (taken - start + srcRate - 1) / srcRate;
  }
  return (dstRate / 2 + (frames - 1) * dstRate) / srcRate + 1;
}

// ---- Scans --------------------------------------------------------------------------

template <int Bits>
int32_t Magnitude(int32_t v) {
  if constexpr (Bits == 8) v -= 128;
  return v < 0 ? -v : v;
}

template <int Bits>
void PeakScan(const uint8_t* p, int32_t frames, int channels, int32_t& right, int32_t& left) {
  constexpr int step = Bits / 8;
  // Index 0: left (even channels), 1: right (odd channels).
  int32_t best[2] = {0, 0}, bestMagnitude[2] = {-1, -1};
  for (int32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c, p += step) {
      const int32_t v = Sample<Bits>(p), m = Magnitude<Bits>(v);
      if (m > bestMagnitude[c & 1]) {
        bestMagnitude[c & 1] = m;
        best[c & 1] = v;
      }
    }
  }
  left = best[0];
  right = channels == 1 ? best[0] : best[1];
}

template <int Bits>
void MinMaxScan(const uint8_t* p, int32_t frames, int channels, int32_t& rightSecond, int32_t& rightFirst,
                int32_t& leftSecond, int32_t& leftFirst) {
  constexpr int step = Bits / 8;
  constexpr int32_t empty = Bits == 8 ? 128 : 0;
  struct TExtremes {
    int32_t Min = 0, Max = 0;
    int64_t MinAt = -1, MaxAt = -1;
  } side[2];
  for (int32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c, p += step) {
      const int32_t v = Sample<Bits>(p);
      TExtremes& e = side[c & 1];
      if (e.MinAt < 0 || v < e.Min) e.Min = v, e.MinAt = f;
      if (e.MaxAt < 0 || v > e.Max) e.Max = v, e.MaxAt = f;
    }
  }
  auto order = [&](const TExtremes& e, int32_t& second, int32_t& first) {
    if (e.MinAt < 0) {
      first = second = empty;
    } else if (e.MinAt <= e.MaxAt) {
      first = e.Min;
      second = e.Max;
    } else {
      first = e.Max;
      second = e.Min;
    }
  };
  order(side[0], leftSecond, leftFirst);
  order(side[channels == 1 ? 0 : 1], rightSecond, rightFirst);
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
  F.nBlockAlign = WORD(Channels * Bits / 8);
  F.nAvgBytesPerSec = DWORD(F.nBlockAlign) * DWORD(Rate);
  F.cbSize = 0;
  return F;
}

int32_t FindLevelCrossing(const WAVEFORMATEX* F, const void* Data, int32_t Bytes, int32_t Level,
                          int Direction, int Channel) {
  if ((Direction != 1 && Direction != 2) || Bytes <= 0 || !Data || !IsMonoOrStereoPCM(F)) return -1;
  const bool upward = Direction == 1;
  const int64_t level = upward ? Level : -int64_t(Level);
  const int bits = F->wBitsPerSample, channels = F->nChannels;
  const int64_t threshold = bits == 8 ? Round((long double)level * 127 / 100) + 128 : level * 327;
  const int sampleBytes = bits / 8, frameBytes = sampleBytes * channels;
  const int32_t frames = Bytes / frameBytes;
  // The pairs left out at the end of the block.
  const int32_t untested = (channels == 2 && bits == 16) ? 3 : 2;
  const auto* p = static_cast<const uint8_t*>(Data);
  auto sample = [&](int32_t frame, int channel) {
    const uint8_t* s = p + frame * frameBytes + channel * sampleBytes;
    return bits == 8 ? int32_t(*s) : int32_t(Load16(s));
  };
  const bool testLeft = channels == 1 || Channel == 0 || Channel == 1;
  const bool testRight = channels == 2 && (Channel == 0 || Channel == 2);
  for (int32_t f = 0; f + untested < frames; ++f) {
    if (testLeft && Crosses(sample(f, 0), sample(f + 1, 0), threshold, upward)) return (f + 1) * frameBytes;
    if (testRight && Crosses(sample(f, 1), sample(f + 1, 1), threshold, upward))
      return (f + 1) * frameBytes + sampleBytes;
  }
  return -1;
}

bool ApplyGain(const WAVEFORMATEX* F, void* Data, int32_t Bytes, int32_t LeftFactor, int32_t RightFactor) {
  if (!IsScannablePCM(F) || !Data || Bytes <= 0) return false;
  const int channels = F->nChannels;
  if (channels == 1) RightFactor = LeftFactor;
  if (LeftFactor == 0x4000 && RightFactor == 0x4000) return false;
  const int32_t frames = Bytes / FrameBytes(F);
  auto* p = static_cast<uint8_t*>(Data);
  return F->wBitsPerSample == 8 ? GainSamples<8>(p, frames, channels, LeftFactor, RightFactor)
                                : GainSamples<16>(p, frames, channels, LeftFactor, RightFactor);
}

int32_t SaturateByte(int32_t v) { return v < -128 ? -128 : v > 127 ? 127 : v; }
int32_t SaturateWord(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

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
  if (F->wBitsPerSample == 8) PeakScan<8>(p, frames, F->nChannels, Right, Left);
  else PeakScan<16>(p, frames, F->nChannels, Right, Left);
}

void FindMinMaxSamples(int32_t& RightSecond, int32_t& RightFirst, int32_t& LeftSecond, int32_t& LeftFirst,
                       int32_t Bytes, const void* Data, const WAVEFORMATEX* F) {
  const bool byteSamples = F && F->wBitsPerSample == 8;
  RightSecond = RightFirst = LeftSecond = LeftFirst = byteSamples ? 128 : 0;
  if (!IsScannablePCM(F) || !Data || Bytes <= 0) return;
  const int32_t frames = Bytes / FrameBytes(F);
  const auto* p = static_cast<const uint8_t*>(Data);
  if (byteSamples) MinMaxScan<8>(p, frames, F->nChannels, RightSecond, RightFirst, LeftSecond, LeftFirst);
  else MinMaxScan<16>(p, frames, F->nChannels, RightSecond, RightFirst, LeftSecond, LeftFirst);
}
