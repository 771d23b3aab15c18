/*
 * Plays the device's part in a chain by passing one wave header, owned by the driver and reused by
 * Pull and Push, to its neighbours. Each call points the header at FBlock, which the next call
 * overwrites. The loop fields stay in the header, so SetLoops applies to the pulls that follow.
 */
#include "ChainDriver.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

IMPLEMENT_CLASS_PROPS(TChainDriver, TZelCustomSoundComponent)

std::vector<TPropInfo> TChainDriver::PublishedProps() {
  return {PublishInput<TChainDriver>(), PublishOutput<TChainDriver>(), PublishBufferSize<TChainDriver>()};
}

TChainDriver::TChainDriver(TComponent* AOwner) : TZelCustomSoundComponent(AOwner), FHeader(new TZelBufferHeader{}) {}

TChainDriver::~TChainDriver() { delete FHeader; }

void TChainDriver::SetLoops(int32_t Count) {
  FHeader->LoopEnabled = -1;
  FHeader->LoopCount = Count;
  FHeader->LoopsLeft = Count;
}

TChainDriver::TPulled TChainDriver::Pull() {
  FBlock.assign(size_t(GetBufferSize()), 0);
  PWaveHdr h = FHeader;
  h->lpData = reinterpret_cast<LPSTR>(FBlock.data());
  h->dwBufferLength = DWORD(FBlock.size());
  // Cleared before each pull, so that the count and the mark read afterwards belong to this pull
  // alone.
  h->dwBytesRecorded = 0;
  h->LoopedMark = 0;
  TPulled pulled;
  TZelDSPComponent::BufferLoad(h, pulled.More);
  h->dwBufferLength = h->dwBytesRecorded;
  pulled.Bytes.assign(FBlock.begin(), FBlock.begin() + std::min<size_t>(h->dwBytesRecorded, FBlock.size()));
  pulled.Looped = h->LoopedMark == -1;
  return pulled;
}

std::vector<uint8_t> TChainDriver::PullAll(int Limit) {
  std::vector<uint8_t> all;
  for (int i = 0; i < Limit; ++i) {
    TPulled p = Pull();
    // Bytes are added before More is tested, since the last pull may still bring some.
    all.insert(all.end(), p.Bytes.begin(), p.Bytes.end());
    if (!p.More) break;
  }
  return all;
}

void TChainDriver::Push(const std::vector<uint8_t>& Bytes) {
  FBlock = Bytes;
  PWaveHdr h = FHeader;
  h->lpData = reinterpret_cast<LPSTR>(FBlock.data());
  h->dwBufferLength = DWORD(FBlock.size());
  h->dwBytesRecorded = DWORD(FBlock.size());
  if (TZelDSPComponent* output = GetOutput()) output->BufferReady(h);
}

}  // namespace testsupport
