// The tone generator: its tables, the buffers it fills as a source, the spectra of its
// wave forms beside sox's, and amplitude and frequency modulation of real wave files
// pumped by the trigger.
#include <gtest/gtest.h>

#include <windows.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Exceptions.h"
#include "classlib/FormReader.h"
#include "engine/ZelFFT.h"
#include "engine/ZelFXGen.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWavOut.h"
#include "engine/ZelWave.h"
#include "tests/support/Pump.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/WaveFiles.h"

using namespace testsupport;

namespace {

constexpr double Pi = 3.14159265358979323846;
// The length is 16384 points, so at 44100 Hz one bin is 2.69 Hz wide and 1000 Hz falls at bin
// 371.5. The tests turn a frequency into a bin with f * FFTLength / 44100.
constexpr int FFTOrder = 14, FFTLength = 1 << FFTOrder;

// Returns a generator ready to be pulled, with no chain around it: Opened and Started are called
// by hand, as a chain would do. The settings come first because the table is built at open from
// the sample size and wave form set by then.
TOwned<TZelGenerator> MakeGenerator(TZelBits Bits, TZelMode Mode, int32_t Rate, TZelWaveForm Form,
                                    double Frequency = 1000) {
  TOwned<TZelGenerator> g{NewObject<TZelGenerator>(nullptr)};
  g->SetBitLength(Bits);
  g->SetMode(Mode);
  g->SetSampleRate(Rate);
  g->SetWaveForm(Form);
  g->SetFrequency(Frequency);
  g->Opened();
  g->Started();
  return g;
}

// What one pull gave: the bytes the generator says it recorded, and the flag BufferLoad sets when
// more sound is to come.
struct Pulled {
  std::vector<uint8_t> Bytes;
  bool More = false;
};

// One pull of Capacity bytes into a buffer that held Stale bytes before.
Pulled Pull(TZelGenerator* G, size_t Capacity, uint8_t Stale = 0xA5) {
  // The stale fill is neither 16-bit nor 8-bit silence, so a byte that BufferLoad counts as
  // recorded but never writes shows up in the comparisons.
  std::vector<uint8_t> data(Capacity, Stale);
  TZelBufferHeader h{};
  h.lpData = reinterpret_cast<LPSTR>(data.data());
  h.dwBufferLength = DWORD(Capacity);
  Pulled p;
  G->BufferLoad(&h, p.More);
  // Cut to what the generator reports, so the size of Bytes tests dwBytesRecorded. The header
  // points into data, so this has to wait until BufferLoad has returned.
  data.resize(h.dwBytesRecorded);
  p.Bytes = std::move(data);
  return p;
}

// Joins little-endian byte pairs and lets the int16_t cast restore the sign: 01 80 becomes 0x8001,
// which is -32767. An odd last byte is dropped, so 2001 bytes give 1000 samples.
std::vector<int> Samples16(const std::vector<uint8_t>& Bytes) {
  std::vector<int> s(Bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(Bytes[2 * i] | Bytes[2 * i + 1] << 8);
  return s;
}

// Takes every Channels-th sample from Index on. Index must be below Channels, and the input should
// hold whole frames or the channels come out with different lengths.
std::vector<int> Channel(const std::vector<int>& Interleaved, int Channels, int Index) {
  std::vector<int> c;
  for (size_t i = size_t(Index); i < Interleaved.size(); i += size_t(Channels)) c.push_back(Interleaved[i]);
  return c;
}

// ---- Spectra ------------------------------------------------------------------------
// Power of each bin (0 .. N/2 - 1) of FFTLength samples from Start, under a 4-term
// Blackman-Harris window (side lobes 92 dB down), through the engine's FFT.
std::vector<double> PowerSpectrum(const std::vector<double>& X, size_t Start = 0) {
  // Made on the first call and shared by all later ones. X must hold at least Start + FFTLength
  // samples, as the loop below reads them unchecked.
  static const TZelFFTPlanPtr plan{CreateFFT(FFTOrder)};
  // The transform works in place on this 16-byte aligned block, which has to be given back with
  // _aligned_free rather than free.
  float* data = static_cast<float*>(_aligned_malloc(FFTLength * sizeof(float), 16));
  for (int n = 0; n < FFTLength; ++n) {
    const double w = 0.35875 - 0.48829 * std::cos(2 * Pi * n / FFTLength) + 0.14128 * std::cos(4 * Pi * n / FFTLength) -
                     0.01168 * std::cos(6 * Pi * n / FFTLength);
    data[n] = float(X[Start + size_t(n)] * w);
  }
  DoRealFFT(plan.get(), data, 1);
  std::vector<double> power(FFTLength / 2);
  // Bin k lies in data[2k] and data[2k + 1] as real and imaginary part. Bin 0 of a real signal has
  // no imaginary part, so the loop starts at 1 and data[0] alone gives the power at DC.
  for (int k = 1; k < FFTLength / 2; ++k) power[k] = double(data[2 * k]) * data[2 * k] + double(data[2 * k + 1]) * data[2 * k + 1];
  power[0] = double(data[0]) * data[0];
  _aligned_free(data);
  return power;
}

// The floor of 1e-30 turns a ratio of zero into -300 dB instead of minus infinity.
double Db(double PowerRatio) { return 10 * std::log10(std::max(PowerRatio, 1e-30)); }

// The bin of largest power within Width bins of Bin.
int PeakNear(const std::vector<double>& P, double Bin, int Width = 4) {
  // Bin is cut to a whole number, so the upper side reaches one bin further: 371.5 with a width of
  // 4 searches 367 to 376. Both ends are held inside the spectrum, and of equal peaks the lowest
  // bin wins.
  const int from = std::max(0, int(Bin) - Width), to = std::min(int(P.size()) - 1, int(Bin) + Width + 1);
  int best = from;
  for (int k = from; k <= to; ++k)
    if (P[k] > P[best]) best = k;
  return best;
}

// The power of a line: its peak bin with Width bins on either side (the window's main
// lobe is 4 bins wide on each side).
double LinePower(const std::vector<double>& P, int Peak, int Width = 1) {
  double sum = 0;
  // With the default width part of the main lobe stays outside the sum. That does for comparing
  // two lines, but a line's share of the total power needs a width that covers the lobe.
  for (int k = std::max(0, Peak - Width); k <= std::min(int(P.size()) - 1, Peak + Width); ++k) sum += P[k];
  return sum;
}

std::vector<double> AsDouble(const std::vector<int>& S, int Offset = 0) {
  std::vector<double> d(S.size());
  for (size_t i = 0; i < S.size(); ++i) d[i] = S[i] - Offset;
  return d;
}

// sox's rendering of a wave form: 16-bit mono at 44100 Hz.
std::vector<int> SoxSynth(const std::string& What, double Seconds) {
  // The same file has two names: sox writes it under the Unix path and ReadBytes opens it under
  // the Windows one. The raw format has no header, so its bytes go straight to Samples16.
  TUnixFile raw("gen.raw", "gen-");
  const std::string cmd = "sox -q -n -r 44100 -c 1 -b 16 -e signed -t raw " + raw.Unix + " synth " +
                          std::to_string(Seconds) + " " + What;
  // A failed run gives an empty vector, which callers must catch by checking the size before they
  // take a spectrum.
  if (RunUnix(cmd) != 0) return {};
  const std::string bytes = ReadBytes(raw.Windows);
  return Samples16(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Count is in samples, two bytes each, all made in a single pull. The default amplitude of 16384
// is the highest the generator accepts and leaves the table's values unscaled.
std::vector<int> Generated(TZelWaveForm Form, double Frequency, size_t Count, int32_t Amplitude = 16384) {
  auto g = MakeGenerator(b16Bit, mMono, 44100, Form, Frequency);
  g->SetAmplitude(Amplitude);
  return Samples16(Pull(g.get(), Count * 2).Bytes);
}

// Rising zero crossings per second of one channel.
double CrossingRate(const std::vector<int>& S, int Rate) {
  // A tone that begins at 0 has no negative sample before it, so its start is not counted. The
  // result moves in steps of Rate / size, which sets the tolerance a caller can ask for; S must
  // not be empty.
  int crossings = 0;
  for (size_t i = 1; i < S.size(); ++i) crossings += S[i - 1] < 0 && S[i] >= 0;
  return double(crossings) * Rate / double(S.size());
}

// ---- The table ----------------------------------------------------------------------

TEST(Generator, TableHoldsOnePeriodOfEachWaveForm) {
  // The period is 100000 entries, so 25000 is a quarter of it. The cases sit on the edges: the
  // square stays low up to and including entry 50000, and the sawtooths change sign between 50000
  // and 50001. A triangle moves 32767 / 25000 = 1.31 per entry, so one entry after its trough it
  // reads -32766. Entries are signed for 8 bits too, with a peak of 127 and no offset of 128.
  struct Case {
    TZelWaveForm form;
    TZelBits bits;
    int32_t index;
    int expected;
  } cases[] = {
      {wfSine, b16Bit, 0, 0},           {wfSine, b16Bit, 25000, 32767},    {wfSine, b16Bit, 50000, 0},
      {wfSine, b16Bit, 75000, -32767},  {wfSine, b8Bit, 25000, 127},       {wfSine, b8Bit, 75000, -127},
      {wfSine, b16Bit, 2268, 4654},  // Round(sin(2 pi 0.02268) x 32767) = Round(4653.6)
      {wfSquare, b16Bit, 0, -32767},    {wfSquare, b16Bit, 50000, -32767}, {wfSquare, b16Bit, 50001, 32767},
      {wfSquare, b8Bit, 50000, -127},   {wfSquare, b8Bit, 99999, 127},
      {wfTriangle, b16Bit, 0, 0},       {wfTriangle, b16Bit, 25000, 32767}, {wfTriangle, b16Bit, 50000, 0},
      {wfTriangle, b16Bit, 75000, -32767}, {wfTriangle, b16Bit, 75001, -32766}, {wfTriangle, b8Bit, 25000, 127},
      {wfTriangle, b8Bit, 75000, -127},
      {wfSawtoothPos, b16Bit, 0, 0},    {wfSawtoothPos, b16Bit, 50000, 32767}, {wfSawtoothPos, b16Bit, 50001, -32767},
      {wfSawtoothPos, b16Bit, 99999, -1}, {wfSawtoothPos, b8Bit, 50000, 127},
      {wfSawtoothNeg, b16Bit, 0, 0},    {wfSawtoothNeg, b16Bit, 50000, -32767}, {wfSawtoothNeg, b16Bit, 50001, 32767},
      {wfSawtoothNeg, b16Bit, 99999, 1}, {wfSawtoothNeg, b8Bit, 50001, 127},
  };
  for (const Case& c : cases) {
    auto g = MakeGenerator(c.bits, mMono, 44100, c.form);
    EXPECT_EQ(g->TableEntry(c.index), c.expected) << "form " << c.form << ", bits " << c.bits << ", entry " << c.index;
  }
}

// Walks one generator through open, changes while open, close, changes while closed, and open
// again. Entry 25000 tells the states apart: 32767 for a 16-bit sine, 127 for an 8-bit one and
// -127 for an 8-bit square.
TEST(Generator, TableIsBuiltWhenTheChainOpensAndFollowsTheFormat) {
  TOwned<TZelGenerator> g{NewObject<TZelGenerator>(nullptr)};
  g->SetBitLength(b16Bit);
  EXPECT_FALSE(g->GetTableReady());
  EXPECT_EQ(g->TableEntry(25000), 0) << "the table is empty until the chain opens";
  g->Opened();
  EXPECT_EQ(g->TableEntry(25000), 32767);
  g->SetBitLength(b8Bit);
  EXPECT_EQ(g->TableEntry(25000), 127) << "a new sample size rebuilds an open table";
  g->SetWaveForm(wfSquare);
  EXPECT_EQ(g->TableEntry(25000), -127);
  g->Closed();
  // The table still holds the square here; the new form is only noted until Opened builds it.
  g->SetWaveForm(wfSine);
  EXPECT_EQ(g->TableEntry(25000), -127) << "a closed generator rebuilds at the next open";
  g->Opened();
  EXPECT_EQ(g->TableEntry(25000), 127);
}

TEST(Generator, NoiseTableIsUniformOverItsRange) {
  for (TZelBits bits : {b8Bit, b16Bit}) {
    const int a = bits == b16Bit ? 32767 : 127;
    auto g = MakeGenerator(bits, mMono, 44100, wfNoise);
    // Both start outside the allowed range on the far side, so the first entry replaces them and a
    // table stuck at one value cannot pass.
    int lowest = a, highest = -a - 1;
    // The mean may stray by a / 100, about five and a half of its standard errors, so a sound
    // random table practically never fails.
    double sum = 0;
    for (int32_t i = 0; i < TZelGenerator::TableLength; ++i) {
      const int v = g->TableEntry(i);
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
      sum += v;
    }
    // 100000 draws reach both ends of 255 values, and come near those of 65534.
    EXPECT_GE(lowest, -a) << bits;
    EXPECT_LE(highest, a - 1) << bits;
    // For 16 bits a / 500 is 65, so the extremes may miss the ends by up to 65. For 8 bits it is
    // 0, and the two checks demand exactly -127 and 126.
    EXPECT_LT(lowest, -a + a / 500 + 1) << bits;
    EXPECT_GT(highest, a - 1 - a / 500 - 1) << bits;
    // The standard error of the mean of 100000 uniform values is a / 548.
    EXPECT_LT(std::abs(sum / TZelGenerator::TableLength), a / 100.0) << bits;
  }
}

// ---- The source ---------------------------------------------------------------------

TEST(Generator, SourceFillsEveryPullAndStepsThroughTheTable) {
  auto g = MakeGenerator(b16Bit, mMono, 44100, wfSine);
  const Pulled first = Pull(g.get(), 4096);
  EXPECT_TRUE(first.More) << "a source never runs dry";
  ASSERT_EQ(first.Bytes.size(), 4096u) << "the whole capacity";
  const std::vector<int> s = Samples16(first.Bytes);
  EXPECT_EQ(s[0], 0) << "the first sample is Table[0]";
  EXPECT_EQ(s[1], g->TableEntry(2268)) << "the step is 2267.57 entries at 1000 Hz";
  EXPECT_EQ(s[2], g->TableEntry(4535));
  // The phase wraps by 99999, one less than the table's length. After 2048 steps of 2267.57 it has
  // gone 4643990.93 entries, which is 46 wraps and a rest of 44036.93.
  EXPECT_NEAR(g->GetPhase(), std::fmod(2048 * 1000.0 * 100000 / 44100, 99999.0), 1e-6);
  // Two bytes are one sample. The phase is then near entry 44037, where the sine is well away from
  // 0, so a 0 would mean that the pull had started over.
  EXPECT_NE(Samples16(Pull(g.get(), 2).Bytes)[0], 0) << "the next pull goes on";
  g->Stopped();
  g->Started();
  EXPECT_EQ(Samples16(Pull(g.get(), 2).Bytes)[0], 0) << "every start begins at the table's start";

  // 11025 Hz steps exactly a quarter of the table: 0, peak, 0, -peak.
  g->SetFrequency(11025);
  // Half of 16384 halves the tone: 32767 / 2 = 16383.5, cut toward zero on both sides, hence 16383
  // and -16383.
  g->SetAmplitude(8192);
  // The new frequency does not reset the phase; this stop and start does, so that the four samples
  // fall on entries 0, 25000, 50000 and 75000.
  g->Stopped();
  g->Started();
  EXPECT_EQ(Samples16(Pull(g.get(), 8).Bytes), (std::vector<int>{0, 16383, 0, -16383}));

  // A step of half an entry: the phase's halves go to the even entry.
  auto half = MakeGenerator(b16Bit, mMono, 12500, wfSine, 0.0625);
  // The step is 0.0625 x 100000 / 12500 = 0.5 exactly, so the phases are 0, 0.5, 1, 1.5 and so on.
  // 0.5 goes to entry 0, 1.5 and 2.5 both to 2, and 3.5 to 4. Neighbouring entries of the sine
  // differ by about 2 here, so rounding halves up would show.
  std::vector<int> expected;
  for (int32_t entry : {0, 0, 1, 2, 2, 2, 3, 4}) expected.push_back(half->TableEntry(entry));
  EXPECT_EQ(Samples16(Pull(half.get(), 16).Bytes), expected);
}

TEST(Generator, LayoutsOfEachSampleSizeAndChannel) {
  // Stereo with one channel chosen: the other is silent, not the buffer's old bytes.
  struct Case {
    TZelBits bits;
    TZelMode mode;
    TZelChannel channel;
    bool enabled;
  } cases[] = {
      {b16Bit, mMono, chBoth, true},     {b16Bit, mStereo, chBoth, true}, {b16Bit, mStereo, chLeft, true},
      {b16Bit, mStereo, chRight, true},  {b8Bit, mMono, chBoth, true},    {b8Bit, mStereo, chBoth, true},
      {b8Bit, mStereo, chLeft, true},    {b8Bit, mStereo, chRight, true}, {b8Bit, mStereo, chBoth, false},
      {b16Bit, mStereo, chRight, false}, {b8Bit, mMono, chBoth, false},   {b16Bit, mMono, chBoth, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bits " << c.bits << ", mode " << c.mode << ", channel " << c.channel
                                      << ", enabled " << c.enabled);
    auto g = MakeGenerator(c.bits, c.mode, 44100, wfSine, 3000);
    g->SetChannel(c.channel);
    g->SetEnabled(c.enabled);
    const int channels = c.mode == mStereo ? 2 : 1, silence = c.bits == b8Bit ? 128 : 0;
    EXPECT_EQ(g->GetSilence(), silence);
    // 2001 bytes are 1000 frames and one byte over for 16-bit mono and 8-bit stereo, and 500
    // frames and one byte for 16-bit stereo. For 8-bit mono they divide evenly, and the check of
    // the last byte is skipped.
    const Pulled p = Pull(g.get(), 2001);  // a partial frame at the end
    ASSERT_EQ(p.Bytes.size(), 2001u);
    EXPECT_TRUE(p.More);
    std::vector<int> all = c.bits == b16Bit ? Samples16(p.Bytes) : std::vector<int>(p.Bytes.begin(), p.Bytes.end());
    if (2001 % (channels * (c.bits == b16Bit ? 2 : 1))) {
      EXPECT_EQ(p.Bytes.back(), silence) << "the partial frame is silent";
    }
    // Drops the odd byte that 8-bit stereo leaves, so both channels have the same length. For 16
    // bits Samples16 has already dropped it.
    all.resize(all.size() / channels * channels);
    for (int ch = 0; ch < channels; ++ch) {
      const std::vector<int> samples = Channel(all, channels, ch);
      // The comparison relies on the enumeration's order: chLeft is 1 and stands for index 0,
      // chRight is 2 and stands for index 1.
      const bool sounding = c.enabled && (c.channel == chBoth || c.channel - 1 == ch);
      const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
      if (!sounding) {
        EXPECT_EQ(*lo, silence) << "channel " << ch;
        EXPECT_EQ(*hi, silence) << "channel " << ch;
        continue;
      }
      const int a = c.bits == b16Bit ? 32767 : 127;
      EXPECT_EQ(samples[0], silence) << "channel " << ch << " starts at the table's 0";
      // One percent is allowed because a 3000 Hz tone steps 6803 entries per sample and need not
      // land on the peak itself.
      EXPECT_GE(*hi, silence + a * 99 / 100) << "channel " << ch;
      EXPECT_LE(*lo, silence - a * 99 / 100) << "channel " << ch;
      // CrossingRate looks for changes of sign, so 8-bit samples have to be moved from around 128
      // to around 0. Its tolerance below is two crossings over the length: 88.2 Hz for 1000
      // frames, 176.4 Hz for 500.
      std::vector<int> centred;
      for (int v : samples) centred.push_back(v - silence);
      EXPECT_NEAR(CrossingRate(centred, 44100), 3000, 2 * 44100.0 / centred.size()) << "channel " << ch;
    }
  }
}

TEST(Generator, SettingsAreClampedAndFormatsChecked) {
  TOwned<TZelGenerator> g{NewObject<TZelGenerator>(nullptr)};
  EXPECT_EQ(g->GetSampleRate(), 11025);
  EXPECT_EQ(g->GetBitLength(), b8Bit);
  EXPECT_EQ(g->GetAmplitude(), 16384);
  struct RateCase {
    int32_t set, expected;
  } rates[] = {{100000, 88200}, {1, 8000}, {-5, 8000}, {22050, 22050}};
  for (const RateCase& c : rates) {
    g->SetSampleRate(c.set);
    EXPECT_EQ(g->GetSampleRate(), c.expected) << c.set;
    EXPECT_EQ(g->GetWaveFormat()->nSamplesPerSec, DWORD(c.expected)) << "the format follows";
  }
  // NAN is unequal to every number, itself included, so the setter must turn it into a real value.
  // It ends at the lower limit, like zero and the negatives.
  struct FrequencyCase {
    double set, expected;
  } frequencies[] = {{0, 0.01}, {-3, 0.01}, {1e9, 100000}, {440.5, 440.5}, {NAN, 0.01}};
  for (const FrequencyCase& c : frequencies) {
    g->SetFrequency(c.set);
    EXPECT_EQ(g->GetFrequency(), c.expected) << c.set;
  }
  struct AmplitudeCase {
    int32_t set, expected;
  } amplitudes[] = {{20000, 16384}, {-1, 0}, {8212, 8212}};
  for (const AmplitudeCase& c : amplitudes) {
    g->SetAmplitude(c.set);
    g->SetDryAmplitude(c.set);
    EXPECT_EQ(g->GetAmplitude(), c.expected) << c.set;
    EXPECT_EQ(g->GetDryAmplitude(), c.expected) << c.set;
  }
  // Set to stereo first, so that the ignored call has a known mode to leave in place.
  g->SetMode(mStereo);
  g->SetMode(mMultiChannel);
  EXPECT_EQ(g->GetMode(), mStereo) << "more than two channels are ignored";
  EXPECT_EQ(g->GetWaveFormat()->nChannels, 2);

  // A format from upstream becomes the generator's own.
  WAVEFORMATEX f;
  g->SetWaveFormat(&BuildPCMFormat(f, 16, 1, 32000));
  EXPECT_EQ(g->GetSampleRate(), 32000);
  EXPECT_EQ(g->GetBitLength(), b16Bit);
  EXPECT_EQ(g->GetMode(), mMono);
  EXPECT_EQ(g->GetSilence(), 0);

  // A copy of the accepted PCM format with nothing but the tag changed, so the refusal can rest on
  // the tag alone.
  WAVEFORMATEX adpcm = f;
  adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
  try {
    g->SetWaveFormat(&adpcm);
    ADD_FAILURE() << "a non-PCM format is refused";
  } catch (const EZelGeneratorError& e) {
    EXPECT_EQ(e.Message, "Invalid WaveFormat");
  }
  EXPECT_EQ(g->GetWaveFormat()->wFormatTag, WAVE_FORMAT_PCM) << "the refused format is not stored";
  // The same call now goes through, which shows that the design state decides and not the format.
  g->SetDesigning(true);
  g->SetWaveFormat(&adpcm);
  EXPECT_EQ(g->GetWaveFormat()->wFormatTag, WAVE_FORMAT_ADPCM) << "while designing it is stored";
}

TEST(Generator, TheMainWindowsStoredFormSetsItUp) {
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  // The generator names its Output before that object appears in the text, so the link can be made
  // no earlier than when the reader has met both. Mode is left out on purpose of the check below:
  // it must read as mono without being stored.
  ReadComponentText(form.get(), R"(object Form: TComponent
  object ZelGenerator1: TZelGenerator
    BitLength = b16Bit
    SampleRate = 44100
    WaveForm = wfNoise
    Modulation = moFM
    Channel = chRight
    Frequency = 1000.000000000000000000
    Amplitude = 8212
    DryAmplitude = 100
    Enabled = False
    Output = ZelWaveOut1
  end
  object ZelWaveOut1: TZelWaveOut
    BufferSize = 6144
    Input = ZelGenerator1
  end
end
)");
  auto* gen = dynamic_cast<TZelGenerator*>(form->FindComponent("ZelGenerator1"));
  auto* out = dynamic_cast<TZelWaveOut*>(form->FindComponent("ZelWaveOut1"));
  // A missing component and one of another class both give null here, and the checks that follow
  // would dereference it.
  ASSERT_TRUE(gen && out);
  EXPECT_EQ(gen->GetBitLength(), b16Bit);
  EXPECT_EQ(gen->GetSampleRate(), 44100);
  EXPECT_EQ(gen->GetMode(), mMono);
  EXPECT_EQ(gen->GetWaveForm(), wfNoise);
  EXPECT_EQ(gen->GetModulation(), moFM);
  EXPECT_EQ(gen->GetChannel(), chRight);
  EXPECT_EQ(gen->GetFrequency(), 1000.0);
  EXPECT_EQ(gen->GetAmplitude(), 8212);
  EXPECT_EQ(gen->GetDryAmplitude(), 100);
  EXPECT_FALSE(gen->GetEnabled());
  EXPECT_EQ(gen->GetOutput(), out);
  ASSERT_NE(out->GetWaveFormat(), nullptr) << "the format reached the output once loaded";
  EXPECT_EQ(out->GetWaveFormat()->nSamplesPerSec, 44100u);
  EXPECT_EQ(out->GetWaveFormat()->wBitsPerSample, 16);
  EXPECT_EQ(out->GetWaveFormat()->nChannels, 1);
}

// ---- Spectra ------------------------------------------------------------------------

TEST(Generator, SinesPeakInTheirBinsWithSpursFarBelow) {
  // The three tones lie near both ends and in the lower middle of the spectrum, at bins 7.4, 371.5
  // and 7430.5 of 8192.
  for (double f : {20.0, 1000.0, 20000.0}) {
    const std::vector<double> p = PowerSpectrum(AsDouble(Generated(wfSine, f, FFTLength)));
    const double bin = f * FFTLength / 44100;
    const int peak = int(std::max_element(p.begin(), p.end()) - p.begin());
    EXPECT_NEAR(peak, bin, 1.0) << f << " Hz";
    // Bins within 8 of the tone are left out, twice the half width of the window's main lobe, so
    // the tone's own skirt is not taken for a spur. Bin 0 counts for the two higher tones, so a
    // constant offset would fail there.
    double spur = 0;
    for (int k = 0; k < int(p.size()); ++k)
      if (std::abs(k - bin) > 8) spur = std::max(spur, p[k]);
    EXPECT_LT(Db(spur / p[peak]), -60) << f << " Hz";
  }
}

TEST(Generator, HarmonicsOfTheWaveFormsMatchSox) {
  struct Case {
    TZelWaveForm form;
    const char* sox;
    int step;        // 2: odd harmonics only
    double falloff;  // the n-th harmonic's amplitude is 1/n^falloff
  } cases[] = {{wfSquare, "square", 2, 1}, {wfTriangle, "triangle", 2, 2}, {wfSawtoothPos, "sawtooth", 1, 1}};
  const double f = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sox);
    const std::vector<int> theirs = SoxSynth(std::string(c.sox) + " " + std::to_string(f), 0.5);
    ASSERT_GE(theirs.size(), size_t(FFTLength)) << "sox made no " << c.sox;
    const std::vector<double> ours = PowerSpectrum(AsDouble(Generated(c.form, f, FFTLength)));
    const std::vector<double> peer = PowerSpectrum(AsDouble(theirs));
    const double bin = f * FFTLength / 44100;
    // Each side is measured against its own first harmonic, so a difference in overall level or
    // polarity between sox and the generator does not matter.
    const int ourFirst = PeakNear(ours, bin), peerFirst = PeakNear(peer, bin);
    for (int n = 1; n <= 9; ++n) {
      const int ourPeak = PeakNear(ours, n * bin), peerPeak = PeakNear(peer, n * bin);
      const double ourLevel = Db(LinePower(ours, ourPeak) / LinePower(ours, ourFirst));
      const double peerLevel = Db(LinePower(peer, peerPeak) / LinePower(peer, peerFirst));
      // With a step of 2 the even harmonics are passed over, as these forms have none to compare.
      // With a step of 1 both remainders are 0 and each harmonic is checked.
      if (n % c.step != 1 % c.step) continue;
      EXPECT_EQ(ourPeak, peerPeak) << "harmonic " << n;
      EXPECT_NEAR(ourLevel, peerLevel, 0.5) << "harmonic " << n;
      // For the third harmonic this gives -9.5 dB for the square and -19.1 dB for the triangle.
      EXPECT_NEAR(ourLevel, -20 * c.falloff * std::log10(double(n)), 0.5) << "harmonic " << n;
    }
  }
}

TEST(Generator, NoiseIsFlatLikeSoxsWhiteNoise) {
  constexpr int frames = 8;
  // Mean power per octave band from 172 Hz up, over frames transforms.
  auto bands = [](const std::vector<double>& x) {
    std::vector<double> power(FFTLength / 2, 0.0);
    for (int f = 0; f < frames; ++f) {
      const std::vector<double> p = PowerSpectrum(x, size_t(f) * FFTLength);
      for (size_t k = 0; k < p.size(); ++k) power[k] += p[k];
    }
    std::vector<double> result;
    // Bands run from bins 64..127 up to 4096..8191, seven in all, and the last ends exactly at the
    // end of the spectrum. A band starting at low has low bins, so dividing by low gives the mean
    // per bin, which is level for white noise.
    for (int low = 64; low < FFTLength / 2; low *= 2)
      result.push_back(std::accumulate(power.begin() + low, power.begin() + 2 * low, 0.0) / low);
    return result;
  };
  const std::vector<int> ours = Generated(wfNoise, 1000, size_t(frames) * FFTLength);
  // 3 seconds are 132300 samples, just over the 131072 that eight transforms read.
  const std::vector<int> theirs = SoxSynth("whitenoise", 3.0);
  ASSERT_GE(theirs.size(), size_t(frames) * FFTLength) << "sox made no noise";
  const auto [lo, hi] = std::minmax_element(ours.begin(), ours.end());
  EXPECT_GE(*lo, -32767);
  EXPECT_LE(*hi, 32766);
  EXPECT_LT(std::abs(std::accumulate(ours.begin(), ours.end(), 0.0) / ours.size()), 300) << "the mean is near 0";
  for (const auto& [name, x] : {std::pair{"ours", &ours}, std::pair{"sox", &theirs}}) {
    const std::vector<double> b = bands(AsDouble(*x));
    const double mean = std::accumulate(b.begin(), b.end(), 0.0) / b.size();
    // Each band is set against the mean of its own source's bands, so the loudness of the two
    // noises need not agree.
    for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(Db(b[i] / mean), 0, 3) << name << ", octave band " << i;
  }
}

// ---- Modulation ---------------------------------------------------------------------

TEST(Generator, AmplitudeModulationScalesAndClips) {
  // At 11025 Hz and 44100 Hz the sine's samples are 0, +peak, 0, -peak.
  struct Case {
    TZelBits bits;
    int32_t amplitude, dry;
    int x;
    std::vector<int> expected;
  } cases[] = {
      {b16Bit, 16384, 0, 30000, {0, 29999, 0, -29999}},
      {b16Bit, 8192, 0, 30000, {0, 14999, 0, -14999}},
      {b16Bit, 16384, 16384, 30000, {30000, 32767, 30000, 1}},
      {b16Bit, 16384, 16384, -30000, {-30000, -32768, -30000, -1}},
      {b16Bit, 0, 8192, -30000, {-15000, -15000, -15000, -15000}},
      {b8Bit, 16384, 0, 100, {0, 99, 0, -99}},
      {b8Bit, 16384, 16384, 100, {100, 127, 100, 1}},
      {b8Bit, 16384, 16384, -100, {-100, -128, -100, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bits " << c.bits << ", amplitude " << c.amplitude << ", dry " << c.dry
                                      << ", x " << c.x);
    auto g = MakeGenerator(c.bits, mMono, 44100, wfSine, 11025);
    g->SetAmplitude(c.amplitude);
    g->SetDryAmplitude(c.dry);
    std::vector<int> out;
    if (c.bits == b16Bit) {
      std::vector<int16_t> data(4, int16_t(c.x));
      // The data is changed in place and the second argument is a length in bytes, so four 16-bit
      // samples are 8.
      g->ModulateAM(data.data(), 8);
      out.assign(data.begin(), data.end());
    } else {
      // 8-bit samples are stored around 128, so the offset goes on before the call and comes off
      // after it.
      std::vector<uint8_t> data(4, uint8_t(c.x + 128));
      g->ModulateAM(data.data(), 4);
      for (uint8_t b : data) out.push_back(int(b) - 128);
    }
    EXPECT_EQ(out, c.expected);
  }
  // Stereo: one tone value per frame, and a chosen channel leaves the other alone.
  for (TZelChannel channel : {chBoth, chLeft, chRight}) {
    auto g = MakeGenerator(b16Bit, mStereo, 44100, wfSine, 11025);
    g->SetChannel(channel);
    // Eight samples are four frames. Were the tone to advance per sample instead of per frame, the
    // left channel would meet the sine at 0 and 50000 alone and come out all zero.
    std::vector<int16_t> data(8, 30000);
    g->ModulateAM(data.data(), 16);
    const std::vector<int> left{0, 29999, 0, -29999}, untouched(4, 30000);
    const std::vector<int> all(data.begin(), data.end());
    EXPECT_EQ(Channel(all, 2, 0), channel == chRight ? untouched : left) << channel;
    EXPECT_EQ(Channel(all, 2, 1), channel == chLeft ? untouched : left) << channel;
  }
}

TEST(Generator, FrequencyModulationMovesThePitchWithTheInput) {
  // A constant input x moves the tone from f to f (1 + x / 32768); 8-bit input counts
  // as (b - 128) x 256.
  struct Case {
    // An 8-bit 192 counts as (192 - 128) x 256 = 16384, and 1 + 16384 / 32768 = 1.5 moves 1000 Hz
    // to 1500 Hz, the same as the 16-bit case.
    TZelBits bits;
    int input;  // as stored
    double factor;
  } cases[] = {{b16Bit, 0, 1.0},  {b16Bit, 16384, 1.5}, {b16Bit, -16384, 0.5},
               {b8Bit, 128, 1.0}, {b8Bit, 192, 1.5},    {b8Bit, 64, 0.5}};
  for (const Case& c : cases) {
    auto g = MakeGenerator(c.bits, mMono, 44100, wfSine, 1000);
    g->SetModulation(moFM);
    std::vector<int> out;
    if (c.bits == b16Bit) {
      // One full second of input, so the crossing rate is simply the number of crossings and the
      // tolerance of 2 Hz means two of them.
      std::vector<int16_t> data(44100, int16_t(c.input));
      g->ModulateFM(data.data(), 88200);
      out.assign(data.begin(), data.end());
    } else {
      std::vector<uint8_t> data(44100, uint8_t(c.input));
      g->ModulateFM(data.data(), 44100);
      for (uint8_t b : data) out.push_back(int(b) - 128);
    }
    const int a = c.bits == b16Bit ? 32767 : 127;
    EXPECT_NEAR(CrossingRate(out, 44100), 1000 * c.factor, 2) << c.bits << ", " << c.input;
    // Holds for the input of plain silence as well, so the input steers the pitch and does not
    // scale the loudness.
    EXPECT_GE(*std::max_element(out.begin(), out.end()), a * 99 / 100) << "the tone itself replaces the input";
  }
}

// file -> generator (modulating) -> trigger -> sink.
struct ModulatedFile {
  // Members are set up in the order they are declared: Form has to exist before the components
  // that take it as owner, and Boxes before the handler that fills it.
  TUnixFile Wav{"carrier.wav", "gen-"};
  TOwned<TComponent> Form{NewObject<TComponent>(nullptr)};
  TZelWaveFile* File = NewObject<TZelWaveFile>(Form.get());
  TZelGenerator* Gen = NewObject<TZelGenerator>(Form.get());
  TZelTrigger* Trigger = NewObject<TZelTrigger>(Form.get());
  TRecordingSink* Sink = NewObject<TRecordingSink>(Form.get());
  // Raised in the OnStop handler and read by the waiting loop, so it is atomic in case the two run
  // on different threads.
  std::atomic<int> Stops{0};
  // A failure on the trigger's thread ends in a message box: kept here, not shown.
  std::vector<std::string> Boxes;
  // Installed before the constructor's body runs, so failures while the chain is wired are caught
  // too. The handler holds this object's address, and so must be taken out again before the object
  // goes.
  TMessageBoxHandler Previous = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT) {
    Boxes.push_back(Text);
    return IDOK;
  });
  // Sox holds the effects that make the sound, such as a synth command. The generator's rate and
  // sample size are not set here: they have to reach it from the file through the chain.
  explicit ModulatedFile(const std::string& Sox) {
    EXPECT_EQ(RunUnix("sox -q -n -r 44100 -c 1 -b 16 " + Wav.Unix + " " + Sox), 0);
    File->GetWave()->SetFileName(Wav.Windows);
    Gen->SetInput(File);
    Trigger->SetInput(Gen);
    Trigger->SetOutput(Sink);
    Trigger->SetBufferSize(4096);
    Trigger->OnStop = [this](TObject*) { ++Stops; };
  }
  ~ModulatedFile() {
    // Closed while the handler is still in place, so a failure during the close lands in Boxes,
    // and before the members that the trigger uses are destroyed.
    Trigger->Close();
    SetMessageBoxHandler(Previous);
  }
  std::vector<int> Run() {
    Trigger->Start();
    EXPECT_TRUE(PumpUntil([&] { return Stops > 0; })) << "the trigger stops at the file's end";
    // Waits a little longer so that a second stop, if one came, would be counted by the check that
    // follows.
    PumpFor(30);
    EXPECT_EQ(Stops, 1);
    // The message is built just when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    return Samples16(Sink->Bytes());
  }
};

TEST(Generator, ModulatorOverAFileGivesSidebandsAndStopsAtItsEnd) {
  struct Case {
    int32_t dry;
    // A tone multiplied by another splits into two sidebands of half its amplitude each. The full
    // dry carrier is therefore twice as high as either sideband, which is 6.02 dB. With dry at 0
    // this field is not read.
    double carrierDb;  // the 5 kHz line against the 4 kHz one
  } cases[] = {{0, -200}, {16384, 6.02}};
  for (const Case& c : cases) {
    // At half volume the dry carrier and the modulated part add up to about full scale at most, so
    // clipping does not add lines of its own.
    ModulatedFile m("synth 0.75 sine 5000 vol 0.5");
    m.Gen->SetFrequency(1000);
    m.Gen->SetDryAmplitude(c.dry);
    const std::vector<int> out = m.Run();
    EXPECT_EQ(out.size(), 33075u) << "every sample of the file, once";
    ASSERT_GE(out.size(), size_t(FFTLength));
    // Reads samples 8000 to 24383 of 33075, well clear of the file's beginning and end.
    const std::vector<double> p = PowerSpectrum(AsDouble(out), 8000);
    const double bin = double(FFTLength) / 44100;
    const int lowerPeak = PeakNear(p, 4000 * bin), upperPeak = PeakNear(p, 6000 * bin);
    const double lower = LinePower(p, lowerPeak), upper = LinePower(p, upperPeak);
    // Taken at the computed bin, 1858, and not searched for: without the dry signal there is no
    // peak to find, and a search would pick up some neighbour.
    const double carrier = LinePower(p, int(std::lround(5000 * bin)));
    const double total = std::accumulate(p.begin(), p.end(), 0.0);
    EXPECT_NEAR(Db(lower / upper), 0, 0.5) << "dry " << c.dry;
    if (c.dry == 0) {
      // Five bins on either side take in the whole main lobe, which this share of the total needs;
      // the narrower sums above leave part of it out.
      EXPECT_GT((LinePower(p, lowerPeak, 5) + LinePower(p, upperPeak, 5)) / total, 0.999)
          << "all of the sound is in the sidebands";
      EXPECT_LT(Db(carrier / lower), -60) << "no carrier";
    } else {
      EXPECT_NEAR(Db(carrier / lower), c.carrierDb, 0.5) << "the dry carrier is back";
    }
  }
}

}  // namespace
