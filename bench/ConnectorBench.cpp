// The display connector's own cost: its hand-out path against handing the same frames
// to the same display by plain calls, and its share of one core at the live rate.
#include <windows.h>

#include <cstring>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Component.h"
#include "displays/ZelConect.h"
#include "engine/ZelPCMSup.h"

namespace {

// Looks at one byte of each frame and nothing more.
class TTrivialDisplay : public TComponent, public TZelFrameDisplay {
  DECLARE_CLASS(TTrivialDisplay, TComponent)
  using TComponent::TComponent;

  TZelDisplayKind Kind = dkLevel;
  int32_t FrameBytes = 200;
  uint32_t Sum = 0;

  TZelDisplayKind GetDisplayKind() const override { return Kind; }
  void ApplyWaveFormat(const WAVEFORMATEX*) override {}
  void ProcessFrame(const void* Data) override { Sum += *static_cast<const uint8_t*>(Data); }
  void ResetDisplay() override {}
  int32_t GetFrameSize() const override { return FrameBytes; }
};
IMPLEMENT_CLASS(TTrivialDisplay, TComponent)

constexpr int32_t kBlock = 8192;

// A connector for 44100 Hz 16-bit stereo that hands out only when asked, as fast as
// asked (no pacing), and a block of that sound in a chain buffer.
struct TRig {
  TOwned<TZelConnector> Connector{NewObject<TZelConnector>(nullptr)};
  std::vector<TOwned<TTrivialDisplay>> Displays;
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(sizeof(TZelBufferHeader) + kBlock);
  PWaveHdr Header = reinterpret_cast<PWaveHdr>(Buffer.data());

  TRig() {
    Connector->SetRealTime(false);
    Connector->SetAutoTrigger(false);
    Connector->SetSynchronize(false);
    Connector->SetBufferSize(kBlock);
    WAVEFORMATEX format{};
    BuildPCMFormat(format, 16, 2, 44100);
    Connector->SetWaveFormat(&format);
    Header->lpData = reinterpret_cast<LPSTR>(Header + 1);
    Header->dwBufferLength = Header->dwBytesRecorded = kBlock;
    for (int32_t i = 0; i < kBlock; ++i) Header->lpData[i] = char(i * 7);
  }
  TTrivialDisplay* Add(TZelConnectorSlot Slot, TZelDisplayKind Kind, int32_t FrameBytes) {
    Displays.emplace_back(NewObject<TTrivialDisplay>(nullptr));
    Displays.back()->Kind = Kind;
    Displays.back()->FrameBytes = FrameBytes;
    Connector->SetSlot(Slot, Displays.back().get());
    return Displays.back().get();
  }
  void Start() {
    Connector->Opened();
    Connector->Started();
  }
};

}  // namespace

// One block of 8192 bytes handed out as 40 level-bar frames of 200 bytes: store, then a
// pass per frame, against copying the block and calling the display 40 times.
BENCHMARK(ConnectorHandOut) {
  TRig rig;
  TTrivialDisplay* level = rig.Add(slLevel1, dkLevel, 200);
  rig.Start();
  std::vector<uint8_t> copy(kBlock);
  bench.Compare(
      "40 frames of one block",
      [&] {
        rig.Connector->BufferReady(rig.Header);
        for (int i = 0; i < 40; ++i) rig.Connector->Refresh();
        DoNotOptimize(level->Sum);
      },
      [&] {
        std::memcpy(copy.data(), rig.Header->lpData, kBlock);
        for (int i = 0; i < 40; ++i) level->ProcessFrame(copy.data() + 200 * i);
        DoNotOptimize(level->Sum);
      });
}

// The live rate: a block of 46.4 ms of sound arrives, and the pump makes about one pass
// a millisecond, 46 per block, with a level bar (40 frames), an oscilloscope (8) and a
// spectrum (2) attached; against waiting out the block's duration, so the ratio is the
// connector's share of one core.
BENCHMARK(ConnectorLiveShare) {
  TRig rig;
  rig.Add(slLevel1, dkLevel, 200);
  rig.Add(slOscope1, dkOscope, 1024);
  rig.Add(slSpectrum1, dkSpectrum, 4096);
  rig.Start();
  const double duration = double(kBlock) / 176400;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  bench.Compare(
      "one 8192-byte block, 46 passes",
      [&] {
        rig.Connector->BufferReady(rig.Header);
        for (int i = 0; i < 46; ++i) rig.Connector->Refresh();
        DoNotOptimize(rig.Displays[0]->Sum);
      },
      [&] {
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        do QueryPerformanceCounter(&now);
        while (double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart) < duration);
      });
}
