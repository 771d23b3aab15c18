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

void TMemorySource::BufferLoad(PWaveHdr lpWaveHdr, bool& MoreBuffers) {
  ++Pulls;
  if (BeforePull) BeforePull();
  inherited::BufferLoad(lpWaveHdr, MoreBuffers);
  const size_t n = std::min<size_t>(lpWaveHdr->dwBufferLength, FData.size() - FPosition);
  if (n) std::memcpy(lpWaveHdr->lpData, FData.data() + FPosition, n);
  FPosition += n;
  lpWaveHdr->dwBytesRecorded = DWORD(n);
  MoreBuffers = FPosition < FData.size();
}

}  // namespace testsupport
