// The tone generator's table against computing the sine of every sample.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench/Bench.h"
#include "engine/ZelFXGen.h"

// A minute of 44.1 kHz 16-bit stereo 1000 Hz sine at full scale, both channels alike,
// against a loop that calls sin() for every frame. The table's period is 99999 of its
// entries, so the plain loop plays the same 1000.01 Hz.
BENCHMARK(ToneGenerator) {
  constexpr int32_t rate = 44100, frames = 60 * rate;
  TOwned<TZelGenerator> gen(NewObject<TZelGenerator>(nullptr));
  gen->SetSampleRate(rate);
  gen->SetBitLength(b16Bit);
  gen->SetMode(mStereo);
  gen->SetFrequency(1000);
  gen->Opened();
  std::vector<int16_t> ours(size_t(frames) * 2), plain(size_t(frames) * 2);
  const double omega = 2 * 3.14159265358979323846 * 1000.0 / rate * 100000.0 / 99999.0;
  auto generate = [&] {
    gen->Started();
    gen->Generate(ours.data(), int32_t(ours.size() * 2));
    DoNotOptimize(ours[12345]);
  };
  auto sine = [&] {
    for (int32_t n = 0; n < frames; ++n) {
      const int16_t v = int16_t(std::lrint(std::sin(omega * n) * 32767));
      plain[2 * n] = plain[2 * n + 1] = v;
    }
    DoNotOptimize(plain[12345]);
  };
  generate();
  sine();
  for (size_t i = 0; i < ours.size(); ++i)
    if (std::abs(ours[i] - plain[i]) > 4) throw std::runtime_error("the generator's sine differs from sin()");
  bench.Compare("60 s stereo 16-bit", generate, sine);
}
