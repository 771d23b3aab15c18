// Fade lists over a minute of 16-bit stereo: a ramp against a plain gain over the same
// data, and a unity list against the ramp.
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench/Bench.h"
#include "engine/ZelFade.h"
#include "engine/ZelPCMSup.h"

namespace {

// One segment over the whole minute, from From to To on both channels.
void Ramp(TZelFadeList* List, int32_t Bytes, int32_t From, int32_t To) {
  List->Clear();
  List->Add({0, From, From, From, 0});
  List->Add({Bytes, To, To, To, 0});
  List->Add({Bytes + 1000, To, To, To, 0});
}

void Rewind(TZelFadeList* List, int32_t Gain) {
  List->SetPosition(0);
  List->SetLeftGain(Gain);
  List->SetRightGain(Gain);
}

}  // namespace

BENCHMARK(FadeList) {
  std::vector<uint8_t> data = MinuteOfPcm();
  const int32_t bytes = int32_t(data.size());
  WAVEFORMATEX format{};
  BuildPCMFormat(format, 16, 2, 44100);
  TOwned<TZelFadeList> ramp(NewObject<TZelFadeList>()), unity(NewObject<TZelFadeList>());
  // A fade-in over the whole minute; the plain gain halves.
  Ramp(ramp.get(), bytes, 0, 0x4000);
  Ramp(unity.get(), bytes, 0x4000, 0x4000);

  auto fade = [&] {
    Rewind(ramp.get(), 0);
    ApplyFadeList(&format, data.data(), bytes, ramp.get());
    DoNotOptimize(data[12345]);
  };
  auto gain = [&] {
    ApplyGain(&format, data.data(), bytes, 0x2000, 0x2000);
    DoNotOptimize(data[12345]);
  };
  auto keep = [&] {
    Rewind(unity.get(), 0x4000);
    ApplyFadeList(&format, data.data(), bytes, unity.get());
    DoNotOptimize(data[12345]);
  };
  // The ramp reaches its end gain exactly, and the unity list leaves the data alone.
  // (The data fade towards silence as the rounds go on; neither side's cost depends on
  // the values.)
  fade();
  if (ramp->GetLeftGain() != 0x4000 || ramp->GetPosition() != bytes) throw std::runtime_error("the ramp fell short");
  const std::vector<uint8_t> before = data;
  keep();
  if (data != before) throw std::runtime_error("the unity list changed the data");
  bench.Compare("ramp: 60 s stereo 16-bit vs ApplyGain", fade, gain);
  bench.Compare("unity: 60 s stereo 16-bit vs the ramp", keep, fade);

  // The general path: the channels ramp apart and above unity, so every sample is
  // clipped and each channel has its own ramp.
  TOwned<TZelFadeList> panned(NewObject<TZelFadeList>());
  panned->Add({0, 0x4000, 0x3000, 0x5000, 0});
  panned->Add({bytes, 0x4000, 0x5000, 0x3000, 0});
  panned->Add({bytes + 1000, 0x4000, 0x5000, 0x3000, 0});
  bench.Compare(
      "panned above unity vs ApplyGain",
      [&] {
        panned->SetPosition(0);
        panned->SetLeftGain(0x3000);
        panned->SetRightGain(0x5000);
        ApplyFadeList(&format, data.data(), bytes, panned.get());
        DoNotOptimize(data[12345]);
      },
      [&] {
        ApplyGain(&format, data.data(), bytes, 0x5000, 0x3000);
        DoNotOptimize(data[12345]);
      });
}
