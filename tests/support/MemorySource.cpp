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
  const size_t n = std::min<size_t>(LpWaveHdr->dwBufferLength, FData.size() - FPosition);
  if (n) std::memcpy(LpWaveHdr->lpData, FData.data() + FPosition, n);
  FPosition += n;
  LpWaveHdr->dwBytesRecorded = DWORD(n);
  MoreBuffers = FPosition < FData.size();
}

}  // namespace testsupport
