// The tone generator heard through the real device: generator -> sound-card output ->
// PulseAudio null sink -> its monitor -> sound-card input.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/ZelFXGen.h"
#include "engine/ZelWave.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "../support/Pump.h"
#include "../support/RecordingSink.h"
#include "../support/Tone.h"
#include "../support/WaveFiles.h"

using namespace testsupport;

namespace {

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& Bytes) {
  std::vector<int16_t> s(Bytes.size() / 2);
  std::memcpy(s.data(), Bytes.data(), s.size() * 2);
  return s;
}

// The stretches of the left channel where the tone sounds (10 ms windows louder than
// -40 dBFS), as [first, last) frames; silences shorter than Bridge frames do not part
// two stretches.
std::vector<std::pair<size_t, size_t>> Sounding(const std::vector<int16_t>& Interleaved, size_t Bridge) {
  const size_t window = 441, frames = Interleaved.size() / 2;
  std::vector<std::pair<size_t, size_t>> stretches;
  for (size_t w = 0; w + window <= frames; w += window) {
    double sum = 0;
    for (size_t i = w; i < w + window; ++i) sum += double(Interleaved[i * 2]) * Interleaved[i * 2];
    if (std::sqrt(2 * sum / window) < 327.68) continue;
    if (!stretches.empty() && w - stretches.back().second < Bridge) stretches.back().second = w + window;
    else stretches.emplace_back(w, w + window);
  }
  return stretches;
}

// The level of a sine with the RMS of the loudest tenth of the stretch's 10 ms windows,
// in dB of full scale. The sound server runs short most often in its first second, and
// a short run only lowers a window's level.
double SteadyLevel(const std::vector<int16_t>& Interleaved, int Channel, size_t First, size_t Last) {
  std::vector<double> levels;
  for (size_t w = First; w + 441 <= Last; w += 441) {
    double sum = 0;
    for (size_t i = w; i < w + 441; ++i) sum += double(Interleaved[2 * i + Channel]) * Interleaved[2 * i + Channel];
    levels.push_back(std::sqrt(2 * sum / 441));
  }
  if (levels.empty()) return -200;
  std::sort(levels.begin(), levels.end());
  return 20 * std::log10(levels[levels.size() * 9 / 10] / 32768);
}

TEST(GeneratorSound, TheMainWindowsToneIsHeardAtItsFrequencyAndLevelAcrossAPause) {
  // The main window's generator and output.
  TOwned<TZelGenerator> gen{NewObject<TZelGenerator>(nullptr)};
  gen->SetSampleRate(44100);
  gen->SetBitLength(b16Bit);
  gen->SetFrequency(1000);
  gen->SetAmplitude(8212);
  TOwned<TZelWaveOut> out{NewObject<TZelWaveOut>(nullptr)};
  out->SetDeviceID(MapperId);
  out->SetCallBackMode(cmThread);
  out->SetBufferSize(4096);
  out->SetTimeFormat(tfMillisecond);
  out->SetInput(gen.get());
  TOwned<TRecordingSink> played{NewObject<TRecordingSink>(nullptr)};
  out->SetOutput(played.get());

  TOwned<TZelWaveIn> in{NewObject<TZelWaveIn>(nullptr)};
  TOwned<TRecordingSink> sink{NewObject<TRecordingSink>(nullptr)};
  in->SetOutput(sink.get());
  in->SetDeviceID(MapperId);
  in->SetSampleRate(44100);
  in->SetBitLength(b16Bit);
  in->SetMode(mStereo);
  in->SetBufferSize(8192);
  in->SetCallBackMode(cmThread);

  in->Start();
  // The recording is under way once its first buffer arrives.
  ASSERT_TRUE(PumpUntil([&] { return sink->Pushes > 0; }));
  // The steps wait for what was played rather than for the clock: under load the
  // sound server may hold buffers back for a while.
  out->Start();
  ASSERT_EQ(out->GetState(), dsOpened | dsStarted);
  EXPECT_TRUE(PumpUntil([&] { return played->Pushes >= 16; }, 20000));  // 0.74 s
  out->Pause();
  const DWORD pausedAt = GetTickCount();
  PumpFor(500);
  const DWORD pause = GetTickCount() - pausedAt;
  out->Restart();
  EXPECT_TRUE(PumpUntil([&] { return played->Pushes >= 32; }, 20000));
  EXPECT_EQ(out->GetState(), dsOpened | dsStarted) << "a source never runs dry";
  out->Stop();
  PumpFor(300);
  in->Stop();
  in->Close();
  out->Close();
  out->SetInput(nullptr);
  out->SetOutput(nullptr);
  in->SetOutput(nullptr);

  // What the output played, buffer by buffer, is one unbroken tone: a fresh generator
  // makes the same bytes in one go.
  const std::vector<uint8_t> pushed = played->Bytes();
  ASSERT_GE(pushed.size(), 32u * 4096);
  TOwned<TZelGenerator> fresh{NewObject<TZelGenerator>(nullptr)};
  fresh->SetSampleRate(44100);
  fresh->SetBitLength(b16Bit);
  fresh->SetAmplitude(8212);
  fresh->Opened();
  fresh->Started();
  std::vector<uint8_t> whole(pushed.size());
  fresh->Generate(whole.data(), int32_t(whole.size()));
  EXPECT_TRUE(pushed == whole) << "no buffer lost or played twice across the pause";

  // That no buffer went missing is shown above, exactly. In the recording the sound
  // server runs short now and then for 10 to 40 ms, under a heavy load for up to 200 ms:
  // silences shorter than half the pause are its own.
  const std::vector<int16_t> recorded = AsSamples(sink->Bytes());
  const auto stretches = Sounding(recorded, 44100 / 4);
  ASSERT_EQ(stretches.size(), 2u) << "the tone, the pause, the tone again";
  // What the server holds when the output pauses plays on: under load the silence is
  // shorter than the pause by up to its latency.
  const double gap = double(stretches[1].first - stretches[0].second) / 44100;
  EXPECT_LE(gap, pause / 1000.0 + 0.1) << "the silence is the pause";
  EXPECT_GE(gap, pause / 1000.0 - 0.3) << "the silence is the pause";
  for (const auto& [first, last] : stretches) {
    const std::vector<int16_t> part(recorded.begin() + 2 * first, recorded.begin() + 2 * last);
    for (int channel : {0, 1}) {
      const ToneMeasure tone = MeasureTone(part, 2, channel, 44100);
      EXPECT_GT(tone.seconds, 0.5) << channel;
      EXPECT_NEAR(tone.frequency, 1000.0, 2.0) << channel;
      EXPECT_NEAR(SteadyLevel(recorded, channel, first, last), 20 * std::log10(8212.0 / 16384 * 32767 / 32768), 0.2)
          << channel;
    }
  }
}

// A modulator pulled by the output: the file plays to its end, each sample once, and
// the output stops by itself without an error.
TEST(GeneratorSound, AModulatedFilePlaysToItsEndAndTheOutputStops) {
  TUnixFile wav("modulated.wav", "gen-");
  ASSERT_EQ(RunUnix("sox -q -n -r 44100 -c 1 -b 16 " + wav.Unix + " synth 0.4 sine 5000 vol 0.5"), 0);
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  auto* file = NewObject<TZelWaveFile>(form.get());
  auto* gen = NewObject<TZelGenerator>(form.get());
  auto* out = NewObject<TZelWaveOut>(form.get());
  auto* played = NewObject<TRecordingSink>(form.get());
  file->GetWave()->SetFileName(wav.Windows);
  gen->SetInput(file);
  gen->SetDryAmplitude(16384);
  out->SetInput(gen);
  out->SetOutput(played);
  out->SetDeviceID(MapperId);
  out->SetCallBackMode(cmThread);
  out->SetBufferSize(4096);
  int stops = 0, errors = 0;
  out->OnStop = [&](TObject*) { ++stops; };
  out->OnError = [&](TObject*) { ++errors; };
  out->Start();
  ASSERT_TRUE(PumpUntil([&] { return stops > 0; }, 20000)) << "the output stops at the file's end";
  PumpFor(100);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(played->Bytes().size(), 17640u * 2) << "every sample of the file played once";
  out->Close();
}

}  // namespace
