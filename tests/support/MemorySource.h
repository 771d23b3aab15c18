// A chain source that serves bytes held in memory, for tests of the devices that pull
// (the trigger pump, the sound card's output) while no file source exists to drive them.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ZelDSPObj.h"

namespace testsupport {

class TMemorySource : public TZelDSPComponent {
  DECLARE_CLASS(TMemorySource, TZelDSPComponent)
  using TZelDSPComponent::TZelDSPComponent;
  static std::vector<TPropInfo> PublishedProps();

  // The format of the data: PCM of these bits, channels and rate.
  void SetPCM(int Bits, int Channels, int Rate);
  // The bytes to serve, from the start.
  void SetData(std::vector<uint8_t> Bytes);
  // Each pull takes up to dwBufferLength bytes; the pull that takes the final bytes
  // says that no more follow, as a file source does. When the puller asks for a loop,
  // the end rewinds to the start within the same pull while loops are left, and the
  // header is marked as holding the rewind.
  void BufferLoad(PWaveHdr LpWaveHdr, bool& MoreBuffers) override;
  // A flush (a reset of the device) starts the data again.
  void Flushed() override { FPosition = 0; }

  // Runs at the start of every pull (on the pulling thread): tests block or fail there.
  std::function<void()> BeforePull;
  std::atomic<int> Pulls{0};

 private:
  std::vector<uint8_t> FData;
  size_t FPosition = 0;
};

}  // namespace testsupport
