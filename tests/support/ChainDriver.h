// A device for chain tests that needs no sound card: it opens, starts, stops and closes
// its segment like any device, pulls buffers from its Input and pushes buffers to its
// Output when the test says so, on the calling thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/ZelDSPObj.h"

namespace testsupport {

class TChainDriver : public TZelCustomSoundComponent {
  DECLARE_CLASS(TChainDriver, TZelCustomSoundComponent)

  explicit TChainDriver(TComponent* AOwner);
  ~TChainDriver() override;
  static std::vector<TPropInfo> PublishedProps();

  // What one pull brought.
  struct TPulled {
    std::vector<uint8_t> Bytes;
    bool More = false;
    bool Looped = false;  // the source rewound while filling it
  };
  // Asks the source to rewind at its end Count times (0: for ever) from now on.
  void SetLoops(int32_t Count);
  // One pull of up to the buffer size, as a playing device makes it.
  TPulled Pull();
  // Pulls until a pull says no more follow (at most Limit pulls); the bytes together.
  std::vector<uint8_t> PullAll(int Limit = 100000);
  // One buffer pushed downstream.
  void Push(const std::vector<uint8_t>& Bytes);

  int32_t GetLoopsLeft() const { return FHeader->LoopsLeft; }

 private:
  PWaveHdr FHeader;
  std::vector<uint8_t> FBlock;
};

}  // namespace testsupport
