/*
 * Serves a byte vector to a pulling device, one buffer at a time, from a position that carries
 * over between pulls. Setting new data rewinds that position, and a looping header makes a pull
 * wrap round and go on filling.
 */
#include "MemorySource.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

IMPLEMENT_CLASS_PROPS(TMemorySource, TZelDSPComponent)

std::vector<TPropInfo> TMemorySource::PublishedProps() { return {PublishOutput<TMemorySource>()}; }

void TMemorySource::SetPCM(int Bits, int Channels, int Rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(Channels);
  f.nSamplesPerSec = DWORD(Rate);
  f.wBitsPerSample = WORD(Bits);
  f.nBlockAlign = WORD(Channels * Bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  SetWaveFormat(&f);
}

void TMemorySource::SetData(std::vector<uint8_t> Bytes) {
  FData = std::move(Bytes);
  FPosition = 0;
}

void TMemorySource::BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) {
  ++Pulls;
  if (BeforePull) BeforePull();
  inherited::BufferLoad(LpWaveHdr, MoreBuffers);
  auto* out = reinterpret_cast<uint8_t*>(LpWaveHdr->lpData);
  DWORD filled = 0;
  for (;;) {
    const size_t n = std::min<size_t>(LpWaveHdr->dwBufferLength - filled, FData.size() - FPosition);
    if (n) std::memcpy(out + filled, FData.data() + FPosition, n);
    filled += DWORD(n);
    FPosition += n;
    MoreBuffers = FPosition < FData.size();
    // The empty check matters: looping over no data would never fill the buffer.
    if (MoreBuffers || FData.empty() || !LpWaveHdr->LoopEnabled) break;
    // LoopCount 0 loops endlessly. Otherwise LoopsLeft 2 allows two rewinds, and the third end
    // takes it to -1 and stops.
    if (LpWaveHdr->LoopCount > 0) --LpWaveHdr->LoopsLeft;
    if (LpWaveHdr->LoopCount != 0 && LpWaveHdr->LoopsLeft < 0) break;
    FPosition = 0;
    LpWaveHdr->LoopedMark = -1;
    MoreBuffers = true;
    if (filled == LpWaveHdr->dwBufferLength) break;
  }
  LpWaveHdr->dwBytesRecorded = filled;
}

}  // namespace testsupport
