// The peak detector: bin values of generated sines in every sample layout it accepts,
// framing and padding, the per-bin maxima, its properties and refusals.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ZelPCMSup.h"
#include "engine/ZelPeak.h"

namespace {

const long double Pi = 3.141592653589793238462643383279502884L;

WAVEFORMATEX Pcm(int bits, int channels, int rate) {
  WAVEFORMATEX f{};
  return BuildPCMFormat(f, bits, channels, rate);
}

// Frames of interleaved samples; channel c carries amplitude amp[c] (in 16-bit units)
// of a sine at freq, other channels beyond the list full-scale noise.
std::vector<uint8_t> Sines(const WAVEFORMATEX& f, int frames, long double freq, std::vector<long double> amp) {
  std::vector<uint8_t> data(size_t(frames) * f.nBlockAlign);
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i) {
    const long double s = sinl(2 * Pi * freq * i / f.nSamplesPerSec);
    for (int c = 0; c < f.nChannels; ++c) {
      long double v;
      if (c < int(amp.size())) {
        v = amp[size_t(c)] * s;
      } else {
        noise = noise * 1103515245u + 12345u;
        v = int16_t(noise >> 16);
      }
      uint8_t* at = &data[size_t(i) * f.nBlockAlign + size_t(c) * (f.wBitsPerSample / 8)];
      if (f.wBitsPerSample == 8) {
        *at = uint8_t(std::clamp<long>(std::lround(128 + v / 256), 0, 255));
      } else {
        const int16_t w = int16_t(std::lround(v));
        std::memcpy(at, &w, 2);
      }
    }
  }
  return data;
}

class Peak : public ::testing::Test {
 protected:
  TOwned<TZelPeakDetect> det{NewObject<TZelPeakDetect>(nullptr)};
  // Pushes bytes as one buffer, as a device's push would.
  void Push(std::vector<uint8_t>& bytes) {
    TZelBufferHeader h{};
    h.lpData = reinterpret_cast<LPSTR>(bytes.data());
    h.dwBufferLength = h.dwBytesRecorded = DWORD(bytes.size());
    det->BufferReady(&h);
  }
  void Open(const WAVEFORMATEX& f) {
    det->SetWaveFormat(&f);
    det->Opened();
    det->Started();
  }
};

// A sine centred on a bin reads its amplitude times the window's mean there, in every
// layout: 8 and 16 bits, mono, stereo (either channel or their mean) and four channels
// (the first two are left and right, the others must not leak in).
TEST_F(Peak, SineOnABinReadsItsAmplitude) {
  struct Case {
    int bits, channels;
    TZelChannel channel;
    TZelFFTWindow window;
    int length;
    std::vector<long double> amp;
    long double expected;
  };
  const std::vector<Case> cases{
      {16, 1, chBoth, fwRectangular, 1024, {10000}, 10000},
      {16, 1, chBoth, fwHanning, 4096, {20000}, 10000},
      {8, 1, chBoth, fwRectangular, 1024, {25600}, 25600},
      {16, 2, chBoth, fwRectangular, 2048, {12000, 4000}, 8000},
      {16, 2, chLeft, fwRectangular, 2048, {12000, 4000}, 12000},
      {16, 2, chRight, fwRectangular, 2048, {12000, 4000}, 4000},
      {8, 2, chBoth, fwRectangular, 512, {19200, 6400}, 12800},
      {8, 2, chRight, fwHanning, 512, {19200, 6400}, 3200},
      {16, 4, chLeft, fwRectangular, 32768, {16000, 3000}, 16000},
      {16, 4, chBoth, fwRectangular, 32768, {16000, 3000}, 9500},
      {8, 4, chRight, fwRectangular, 8192, {16000, 5120}, 5120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels, length " +
                 std::to_string(c.length) + ", " + ZelChannelType.Values[c.channel] + ", " +
                 ZelFFTWindowType.Values[c.window]);
    det.reset(NewObject<TZelPeakDetect>(nullptr));
    det->SetFFTLength(c.length);
    det->SetWindow(c.window);
    det->SetChannel(c.channel);
    const WAVEFORMATEX f = Pcm(c.bits, c.channels, 44100);
    Open(f);
    const int bin = c.length / 8 + 3;
    const long double freq = (long double)bin * 44100 / c.length;
    std::vector<uint8_t> data = Sines(f, c.length, freq, c.amp);
    std::vector<int32_t> reported(size_t(c.length / 2), -1);
    det->OnPeakReady = [&](TObject*, int32_t k, int32_t v) { reported[size_t(k)] = v; };
    Push(data);
    EXPECT_EQ(det->FrequencyToBin(float(freq + 0.25L * 44100 / c.length)), bin);
    EXPECT_NEAR(det->GetPeak(bin), double(c.expected), double(c.expected) * 0.01 + 2);
    EXPECT_EQ(reported[size_t(bin)], det->GetPeak(bin));
    // Far from the sine's bin there is nothing but rounding and, for 8-bit samples,
    // their coarser steps (the Hanning window's neighbours are a half each, so look
    // further out).
    const double farLimit = c.bits == 8 ? double(c.expected) * 0.005 + 3 : 3;
    EXPECT_LE(det->GetPeak(bin / 2), farLimit);
    EXPECT_LE(det->GetPeak(bin + 40), farLimit);
  }
}

// A buffer shorter than a frame is padded with silence: 128 for 8-bit data, also after
// a 16-bit format; so silence reads 0 in every bin.
TEST_F(Peak, ShortBuffersArePaddedWithSilence) {
  det->SetFFTLength(256);
  det->SetWindow(fwRectangular);
  Open(Pcm(16, 2, 22050));
  for (const int bits : {8, 16, 8}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    det->SetWaveFormat(nullptr);
    const WAVEFORMATEX f = Pcm(bits, 1, 22050);
    det->SetWaveFormat(&f);
    std::vector<uint8_t> silence(100 * f.nBlockAlign, bits == 8 ? 128 : 0);
    std::vector<int32_t> seen;
    det->OnPeakReady = [&](TObject*, int32_t, int32_t v) { seen.push_back(v); };
    Push(silence);
    ASSERT_EQ(seen.size(), 128u) << "one frame";
    for (int32_t v : seen) EXPECT_EQ(v, 0);
  }
}

// 2.5 frames make three frames; the maxima are each bin's largest over the three and
// replace the previous buffer's.
TEST_F(Peak, FramesOfABufferAndTheirMaxima) {
  det->SetFFTLength(512);
  det->SetWindow(fwRectangular);
  const WAVEFORMATEX f = Pcm(16, 1, 44100);
  Open(f);
  const int a = 40, b = 90;
  std::vector<uint8_t> first = Sines(f, 512, a * 44100.0L / 512, {8000});
  std::vector<uint8_t> second = Sines(f, 512, b * 44100.0L / 512, {3000});
  std::vector<uint8_t> third = Sines(f, 256, a * 44100.0L / 512, {30000});  // half a frame
  std::vector<uint8_t> buffer = first;
  buffer.insert(buffer.end(), second.begin(), second.end());
  buffer.insert(buffer.end(), third.begin(), third.end());
  int calls = 0;
  det->OnPeakReady = [&](TObject*, int32_t, int32_t) { ++calls; };
  Push(buffer);
  EXPECT_EQ(calls, 3 * 256);
  EXPECT_NEAR(det->GetPeak(a), 15000, 200) << "the half frame of 30000 reads half";
  EXPECT_NEAR(det->GetPeak(b), 3000, 40);

  std::vector<uint8_t> quiet = Sines(f, 512, b * 44100.0L / 512, {1000});
  Push(quiet);
  EXPECT_LE(det->GetPeak(a), 3) << "a new buffer's maxima replace the old";
  EXPECT_NEAR(det->GetPeak(b), 1000, 20);

  // Disabled: the buffer passes unanalysed and the maxima stay.
  det->SetEnabled(false);
  Push(first);
  EXPECT_NEAR(det->GetPeak(b), 1000, 20);
  // Closed (not ready): nothing is analysed either.
  det->SetEnabled(true);
  det->Closed();
  Push(first);
  EXPECT_NEAR(det->GetPeak(b), 1000, 20);
}

TEST_F(Peak, LengthBinsAndFormats) {
  struct LengthCase {
    int32_t set, read;
  };
  for (const LengthCase& c : {LengthCase{100, 64}, {5, 8}, {40000, 32768}, {8, 8}, {16384, 16384}}) {
    det->SetFFTLength(c.set);
    EXPECT_EQ(det->GetFFTLength(), c.read) << c.set;
  }
  EXPECT_EQ(det->FrequencyToBin(697), 0) << "no format: no division by zero";
  EXPECT_EQ(det->BinWidth(), 0.0f);
  const WAVEFORMATEX f = Pcm(16, 2, 44100);
  Open(f);
  EXPECT_EQ(det->FrequencyToBin(697), 258) << "cut toward zero, not rounded";
  EXPECT_EQ(det->FrequencyToBin(30000), 8192);
  EXPECT_EQ(det->GetPeak(8192), 0);
  EXPECT_EQ(det->GetPeak(-1), 0);

  // The present length again keeps the maxima.
  std::vector<uint8_t> tone = Sines(f, 16384, 1000, {9000, 9000});
  Push(tone);
  const int32_t bin = det->FrequencyToBin(1000);
  const int32_t before = det->GetPeak(bin);
  EXPECT_GT(before, 1000);
  det->SetFFTLength(16384);
  EXPECT_EQ(det->GetPeak(bin), before);
  det->SetFFTLength(8192);
  EXPECT_EQ(det->GetPeak(bin), 0) << "a new length clears them";

  // Not valid PCM: refused, the format stays.
  WAVEFORMATEX odd = Pcm(16, 3, 44100);
  try {
    det->SetWaveFormat(&odd);
    ADD_FAILURE() << "no error";
  } catch (const EZelPeakError& e) {
    EXPECT_EQ(e.Message, "Invalid WaveFormat");
  }
  EXPECT_EQ(det->GetWaveFormat()->nChannels, 2);

  for (const char* name : {"Input", "Output", "OnPeakReady", "Enabled", "FFTLength", "Window", "Channel", "DetectPeaks"})
    EXPECT_NE(det->ClassType().FindProp(name), nullptr) << name;
}

}  // namespace
