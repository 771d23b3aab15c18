/*
 * Decodes Microsoft ADPCM blocks into interleaved 8- or 16-bit PCM and derives a matching format
 * in either direction between the two. DecodeMsAdpcmBlocks checks the format and its block layout,
 * then picks the DecodeBlocks instance for the output width, which feeds the codes to
 * DecodeNibble. Each block header reloads the whole channel state, so blocks decode independently
 * and nothing is carried between calls.
 */
#include "ZelADPCM.h"

#include <algorithm>
#include <cstring>

#include "engine/ZelPCMSup.h"

namespace {

// Step factors in 256ths, indexed by the raw code: small codes shrink the step (230/256), large
// ones widen it, up to three times (768/256) for code 8, which stands for -8.
const int32_t AdaptationTable[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};
// Predictor weights in 256ths. The decoder reads this table and not the one in the format record,
// which works because IsMsAdpcmFormat demands that the two are identical.
const int16_t StandardCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
constexpr int32_t MinDelta = 16;
constexpr int HeaderBytesPerChannel = 7;

const TZelMsAdpcmFormat* AsAdpcm(const WAVEFORMATEX* F) { return reinterpret_cast<const TZelMsAdpcmFormat*>(F); }

int16_t ReadWord(const uint8_t* P) { return int16_t(uint16_t(P[0] | (P[1] << 8))); }

struct TChannelState {
  int32_t Coef1, Coef2, Delta, Sample1, Sample2;
};

// One code: the prediction and the delta's adaptation cut toward zero. (For the delta
// a shift gives the same: whatever either gives below the minimum becomes the minimum.)
inline int32_t DecodeNibble(TChannelState& S, uint32_t Nibble) {
  // Moves the code's top bit into the sign bit and back, so 7 stays 7 and 15 becomes -1.
  const int32_t signedNibble = int32_t(Nibble << 28) >> 28;
  // With weights 512 and -256, previous samples 100 and 90, step 16 and code 15, the prediction is
  // (51200 - 23040) / 256 = 110 and the sample 110 - 16 = 94. The step would become 230 * 16 >> 8
  // = 14 and is raised to 16.
  int32_t sample = (S.Sample1 * S.Coef1 + S.Sample2 * S.Coef2) / 256 + signedNibble * S.Delta;
  sample = std::clamp(sample, int32_t(-32768), int32_t(32767));
  S.Sample2 = S.Sample1;
  S.Sample1 = sample;
  S.Delta = std::max((AdaptationTable[Nibble] * S.Delta) >> 8, MinDelta);
  return sample;
}

// Writes one sample and advances Out. At 8 bits the result is unsigned around 128: -32768 gives 0,
// 0 gives 128, 32767 gives 255.
template <int Bits>
inline void Put(uint8_t*& Out, int32_t Sample) {
  if constexpr (Bits == 16) {
    const int16_t v = int16_t(Sample);
    std::memcpy(Out, &v, 2);
    Out += 2;
  } else {
    *Out++ = uint8_t(Sample / 256 + 128);
  }
}

template <int Bits>
int32_t DecodeBlocks(const WAVEFORMATEX* Src, const uint8_t* In, int32_t Bytes, uint8_t* Out, int32_t Capacity) {
  const int channels = Src->nChannels;
  const int32_t align = Src->nBlockAlign;
  const int32_t perBlock = AsAdpcm(Src)->SamplesPerBlock;
  const int numCoef = AsAdpcm(Src)->NumCoef;
  const int32_t header = HeaderBytesPerChannel * channels;
  const int32_t frameBytes = channels * Bits / 8;
  uint8_t* const start = Out;
  TChannelState state[2];
  // A last block cut short is decoded as far as it goes; a remainder smaller than a header is
  // ignored.
  for (int32_t pos = 0; pos + header <= Bytes; pos += align) {
    const uint8_t* p = In + pos;
    const int32_t blockBytes = std::min(align, Bytes - pos);
    for (int c = 0; c < channels; ++c) {
      // The index selects a row of StandardCoef, so it must be in range. One bad index makes the
      // whole call return 0, even when earlier blocks were decoded.
      if (p[c] >= numCoef) return 0;
      state[c].Coef1 = StandardCoef[p[c]][0];
      state[c].Coef2 = StandardCoef[p[c]][1];
      state[c].Delta = ReadWord(p + channels + 2 * c);
      state[c].Sample1 = ReadWord(p + 3 * channels + 2 * c);
      state[c].Sample2 = ReadWord(p + 5 * channels + 2 * c);
    }
    // The header itself supplies two frames. A mono block of 256 bytes holds 2 + 249 * 2 = 500
    // frames, and SamplesPerBlock may lower that.
    int32_t frames = std::min(perBlock, 2 + (blockBytes - header) * 2 / channels);
    frames = std::min(frames, int32_t((Capacity - (Out - start)) / frameBytes));
    if (frames <= 0) break;
    // Sample2 is the older of the two header samples, so it is written first.
    for (int c = 0; c < channels; ++c) Put<Bits>(Out, state[c].Sample2);
    if (frames >= 2)
      for (int c = 0; c < channels; ++c) Put<Bits>(Out, state[c].Sample1);
    const uint8_t* codes = p + header;
    // The states in locals, which the compiler keeps in registers.
    TChannelState left = state[0];
    if (channels == 1) {
      // Two frames a byte, the high nibble first.
      int32_t f = 2;
      for (; f + 1 < frames; f += 2, ++codes) {
        Put<Bits>(Out, DecodeNibble(left, *codes >> 4));
        Put<Bits>(Out, DecodeNibble(left, *codes & 15));
      }
      if (f < frames) Put<Bits>(Out, DecodeNibble(left, *codes >> 4));
    } else {
      // A frame a byte: the high nibble is the left channel.
      TChannelState right = state[1];
      for (int32_t f = 2; f < frames; ++f, ++codes) {
        Put<Bits>(Out, DecodeNibble(left, *codes >> 4));
        Put<Bits>(Out, DecodeNibble(right, *codes & 15));
      }
    }
  }
  return int32_t(Out - start);
}

}  // namespace

bool IsMsAdpcmFormat(const WAVEFORMATEX* Format) {
  // Up to four channels count as this format here, while DecodeMsAdpcmBlocks takes at most two.
  if (!Format || Format->wFormatTag != WAVE_FORMAT_ADPCM || Format->wBitsPerSample != 4 || Format->nChannels < 1 ||
      Format->nChannels > 4 || Format->cbSize < MsAdpcmExtraBytes)
    return false;
  const TZelMsAdpcmFormat* f = AsAdpcm(Format);
  return f->NumCoef == 7 && std::memcmp(f->Coef, StandardCoef, sizeof StandardCoef) == 0;
}

bool IsMsAdpcmBlockLayoutValid(const WAVEFORMATEX* Format) {
  if (!Format || Format->nChannels < 1) return false;
  const int32_t channels = Format->nChannels, align = Format->nBlockAlign;
  const int32_t header = HeaderBytesPerChannel * channels;
  // SamplesPerBlock lies behind the base record, so cbSize has to vouch for it before it is read.
  if (Format->cbSize < MsAdpcmExtraBytes || align < header) return false;
  const int32_t perBlock = AsAdpcm(Format)->SamplesPerBlock;
  return perBlock >= 2 && perBlock <= (align - header) * 2 / channels + 2;
}

bool SuggestAdpcmFormat(const WAVEFORMATEX* Src, TZelMsAdpcmFormat& Dst, int Bits, int Rate, int Channels) {
  if (!Src) return false;
  if (Channels <= 0) Channels = Src->nChannels;
  if (Rate <= 0) Rate = int(Src->nSamplesPerSec);
  if (IsValidPCMFormat(Src)) {
    Dst = TZelMsAdpcmFormat{};
    WAVEFORMATEX& f = Dst.Format;
    f.wFormatTag = WAVE_FORMAT_ADPCM;
    f.nChannels = WORD(Channels);
    f.nSamplesPerSec = DWORD(Rate);
    f.wBitsPerSample = 4;
    int32_t align = 256 * Channels;
    // The integer quotient comes first: stereo at 44100 gives 512 * 4 = 2048 bytes a block, and
    // from that (16384 - 112) / 8 + 2 = 2036 samples per block.
    if (Rate > 11025) align *= Rate / 11000;
    f.nBlockAlign = WORD(align);
    Dst.SamplesPerBlock = uint16_t((align * 8 - Channels * 56) / (Channels * 4) + 2);
    const int32_t g = Channels * 4 * Rate / 8;
    f.nAvgBytesPerSec = DWORD(g + Channels * 7 * (g / align + 1));
    f.cbSize = MsAdpcmExtraBytes;
    Dst.NumCoef = 7;
    std::memcpy(Dst.Coef, StandardCoef, sizeof StandardCoef);
    return true;
  }
  if (IsMsAdpcmFormat(Src)) {
    Dst = TZelMsAdpcmFormat{};
    // In this direction only the base record is filled and the ADPCM fields stay zero.
    BuildPCMFormat(Dst.Format, Bits > 0 ? Bits : 16, Channels, Rate);
    return true;
  }
  return false;
}

int32_t DecodeMsAdpcmBlocks(const WAVEFORMATEX* SrcFormat, const WAVEFORMATEX* DstFormat, const void* Input,
                            int32_t Bytes, void* Output, int32_t OutputCapacity) {
  if (!IsMsAdpcmFormat(SrcFormat) || !IsMsAdpcmBlockLayoutValid(SrcFormat) || SrcFormat->nChannels > 2 ||
      !DstFormat || Bytes <= 0 || OutputCapacity <= 0)
    return 0;
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
  // Every width other than 8 is written as 16-bit samples.
  return DstFormat->wBitsPerSample == 8 ? DecodeBlocks<8>(SrcFormat, in, Bytes, out, OutputCapacity)
                                        : DecodeBlocks<16>(SrcFormat, in, Bytes, out, OutputCapacity);
}
