// The light organ's numbers and its canvas: the band bins, the levels by peak mode,
// brightness and decay, the colours a tone gives its lamp (worked out here from the FFT
// unit's output), the animated colours reserved, the lamps drawn in their indices, and
// frames on a worker thread while the main thread repaints, resizes and rebuilds.
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, whose types it uses
#include <mmreg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "../support/Pump.h"
#include "classlib/Forms.h"
#include "displays/ZelLight.h"
#include "engine/ZelFFT.h"
#include "engine/ZelPCMSup.h"

namespace {

// The tests lean on the defaults: 16-bit mono at 11025 Hz with 128 points makes frames of 256
// bytes and bins about 86 Hz wide. The length is set after the format, so each case gets exactly
// the rate and length it names.
TOwned<TZelLight> NewLight(int32_t Rate = 11025, int32_t Length = 128) {
  TOwned<TZelLight> l(NewObject<TZelLight>(nullptr));
  WAVEFORMATEX f;
  l->ApplyWaveFormat(&BuildPCMFormat(f, 16, 1, Rate));
  l->SetFFTLength(Length);
  return l;
}

// Every channel gets the same sample, interleaved. Peak must stay within 32767 for the cast to
// int16_t to hold, and the phase starts at 0 in each frame.
std::vector<int16_t> Sine(double Hz, double Peak, int32_t Rate, int32_t Length, int32_t Channels = 1) {
  std::vector<int16_t> pcm(size_t(Length) * Channels);
  for (int32_t n = 0; n < Length; ++n)
    for (int32_t c = 0; c < Channels; ++c)
      pcm[size_t(n) * Channels + c] = int16_t(std::lround(Peak * std::sin(2 * std::numbers::pi * Hz * n / Rate)));
  return pcm;
}

// GetDIBColorTable reads from a DC with the DIB selected into it, hence the BeginDraw and EndDraw
// around it. The zeroed entry reads as black if nothing is copied.
RGBQUAD TableEntry(TZelLight* L, int32_t Index) {
  RGBQUAD q{};
  TZelDIBCanvas* dib = L->GetDIBCanvas();
  dib->BeginDraw();
  GetDIBColorTable(dib->GetHandle(), UINT(Index), 1, &q);
  dib->EndDraw();
  return q;
}

// RGBQUAD stores blue first and COLORREF red first, so the fields are repacked by name instead of
// being cast.
COLORREF Entry(TZelLight* L, int32_t Index) {
  const RGBQUAD q = TableEntry(L, Index);
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// DIBGetPixel takes no canvas, so it must run between this canvas's BeginDraw and EndDraw. With 8
// bits per pixel the result is an index into the colour table, not a colour.
int32_t CanvasPixel(TZelLight* L, int X, int Y) {
  TZelDIBCanvas* dib = L->GetDIBCanvas();
  dib->BeginDraw();
  const int32_t v = DIBGetPixel(X, Y);
  dib->EndDraw();
  return v;
}

// End is exclusive and the treble stops at Length / 2 - 1, so the last bin belongs to no band. A
// start of -1 marks an empty band. 11025 / 128 and 44100 / 512 both give 86 Hz bins and so the
// same splits.
TEST(ZelLight, BandsSplitAtTheirEdgeFrequencies) {
  const struct {
    int32_t Rate, Length;
    int32_t Start[3], End[3];
  } cases[] = {
      {11025, 128, {0, 4, 13}, {4, 13, 63}},  // bins 0..3, 4..12, 13..62
      {44100, 512, {0, 4, 13}, {4, 13, 255}},
      {8000, 8, {0, -1, 1}, {0, 0, 3}},  // the middle band is empty
      {8000, 16, {0, 1, 2}, {0, 0, 7}},  // one-bin bands use their first bin only
      {8000, 4096, {0, 172, 587}, {172, 587, 2047}},
      {100000, 8, {0, -1, -1}, {0, 0, 0}},
      {100000, 4096, {0, 14, 47}, {14, 47, 2047}},
  };
  for (const auto& c : cases) {
    TOwned<TZelLight> l = NewLight(c.Rate, c.Length);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(l->GetBandStart(j), c.Start[j]) << c.Rate << "/" << c.Length << " band " << j;
      EXPECT_EQ(l->GetBandEnd(j), c.End[j]) << c.Rate << "/" << c.Length << " band " << j;
    }
  }
}

TEST(ZelLight, LevelsFollowThePeakMode) {
  TOwned<TZelLight> l = NewLight();
  // Writing the bins directly keeps the FFT and the decay out of it: ComputeLevels works on
  // exactly these numbers.
  int32_t* m = l->Magnitudes();
  std::fill_n(m, 64, 0);
  // Bass bins 0..3, middle 4..12 (one loud bin), treble 13..62 (all 10).
  m[0] = 100, m[1] = 200, m[2] = 300, m[3] = 400;
  m[8] = 900;
  // Bin 63 stays 0 because it lies past the treble's end. Were it counted, the average would be
  // 510 / 52 = 9 instead of 510 / 51 = 10.
  std::fill(m + 13, m + 63, 10);
  const struct {
    TZelLightPeakMode Mode;
    int32_t Levels[3];
  } cases[] = {
      // The band's first bin counts twice in the sums.
      {pmPeak, {400, 900, 10}},
      {pmAverage, {(100 + 1000) / 5, 900 / 10, (10 + 500) / 51}},
      {pmRMS, {273, 300, 10}},  // sqrt((100 + 300200) / 4), sqrt(900 x 900.1 / 9)
  };
  // The bins are filled once and read again in each mode, so ComputeLevels must not change them.
  // For the average, bass gives 1100 / 5 = 220 and the middle 900 / 10 = 90, its doubled first bin
  // being 0.
  for (const auto& c : cases) {
    l->SetPeakMode(c.Mode);
    l->ComputeLevels();
    for (int j = 0; j < 3; ++j) EXPECT_EQ(l->GetLevel(j), c.Levels[j]) << "mode " << c.Mode << " band " << j;
  }

  // With the middle band empty the treble's level takes the second slot.
  TOwned<TZelLight> e = NewLight(8000, 8);
  int32_t* em = e->Magnitudes();
  // At 8000 Hz and 8 points the bass is bin 0 and the treble bins 1 and 2, so the treble's peak is
  // 60.
  em[0] = 700, em[1] = 50, em[2] = 60;
  // A value no bin could give, so that a slot left alone can be told from one that was cleared or
  // recomputed.
  e->SetLevel(2, 1234);
  e->ComputeLevels();
  EXPECT_EQ(e->GetLevel(0), 700);
  EXPECT_EQ(e->GetLevel(1), 60);
  EXPECT_EQ(e->GetLevel(2), 1234) << "the third slot is left as it was";
}

// The factor is the gain / 2000, times 1, 2 or 4 by band, and the product is truncated and held to
// 0..255. So 5099 x 0.05 = 254.95 shows as 254, and a gain of 1000 turns a level of 100 into 50.
TEST(ZelLight, BrightnessScalesEachBandByItsGain) {
  TOwned<TZelLight> l = NewLight();
  const struct {
    int32_t Gain[3];
    int32_t Band, Level, Brightness;
  } cases[] = {
      {{100, 100, 100}, 0, 5100, 255},                                   // 5100 x 0.05
      {{100, 100, 100}, 0, 5099, 254}, {{100, 100, 100}, 1, 2550, 255},  // twice the factor for the middle
      {{100, 100, 100}, 2, 1275, 255},                                   // four times for the treble
      {{100, 100, 100}, 2, 1000, 200}, {{100, 100, 100}, 0, 99999, 255}, {{100, 100, 100}, 0, -500, 0},
      {{1000, 0, 0}, 0, 100, 50},      {{1000, 0, 0}, 1, 30000, 0},
  };
  for (const auto& c : cases) {
    // All three gains are set for every case, so none carries over from the case before.
    for (int j = 0; j < 3; ++j) l->SetGain(j, c.Gain[j]);
    EXPECT_EQ(l->Brightness(c.Band, c.Level), c.Brightness) << "band " << c.Band << " level " << c.Level;
  }
  // Values out of range are moved to the nearest limit without an exception.
  l->SetGain(0, 2000);
  l->SetGain(1, -5);
  EXPECT_EQ(l->GetGain(0), 1000);
  EXPECT_EQ(l->GetGain(1), 0);
  l->SetAmplitudeScale(1500);
  EXPECT_EQ(l->GetAmplitudeScale(), 1000);
  l->SetAmplitudeScale(37);
  EXPECT_EQ(l->GetAmplitudeScale(), 37);
}

TEST(ZelLight, DecayActsOnEveryBinFromFrameToFrame) {
  // 750 Hz falls at 750 / 86.13 = 8.7 bins, which makes bin 9 the loudest and the one to follow.
  const std::vector<int16_t> tone = Sine(750, 16000, 11025, 128), silence(128, 0);
  TOwned<TZelLight> plain = NewLight();
  plain->ProcessFrame(tone.data());
  const int32_t loud = plain->Magnitudes()[9];
  // A tenth of the tone is then at least 400, far more than the tolerance of 1 used below, so the
  // decay modes cannot be mistaken for one another.
  ASSERT_GT(loud, 4000);
  const struct {
    TZelDecayMode Mode;
    int32_t Decay;
    int32_t First, Second;  // bin 9 after the tone and after silence
  } cases[] = {
      {dmNone, 2, loud, 0},
      {dmStepUp, 2, loud, int32_t(float(loud) * 0.1f)},
      {dmExponential, 2, int32_t(std::floor(0.9f * float(loud))), int32_t(std::floor(0.9f * float(loud) * 0.1f))},
      {dmUniform, 2, loud, loud / 2},  // the last two frames
  };
  // Each case needs a new light, since decay depends on earlier frames. With an empty history
  // dmUniform divides by the one frame present, which is why its first value is the full tone.
  for (const auto& c : cases) {
    TOwned<TZelLight> l = NewLight();
    l->SetDecayMode(c.Mode);
    l->SetDecay(c.Decay);
    l->ProcessFrame(tone.data());
    EXPECT_NEAR(l->Magnitudes()[9], c.First, 1) << "mode " << c.Mode;
    l->ProcessFrame(silence.data());
    EXPECT_NEAR(l->Magnitudes()[9], c.Second, 1) << "mode " << c.Mode;
  }
  TOwned<TZelLight> l = NewLight();
  l->SetDecay(16);
  // Decay 16 asks for 30 frames, but the light can average no more than the rows its history
  // holds.
  EXPECT_EQ(l->AveragingLength(), std::min(30, l->HistoryRows()));
  EXPECT_GE(l->HistoryRows(), 1);
}

// What a tone's frame gives each lamp, worked out from the FFT unit's output.
struct TExpected {
  // Indexed by slot, not by band: an empty band takes no slot and the ones after it move up.
  int32_t Brightness[3];
};
TExpected Expect(const std::vector<int16_t>& Pcm, int32_t Length, const int32_t Start[3], const int32_t End[3]) {
  // The order is the base-2 logarithm of the length: 128 gives 7.
  int32_t order = 0;
  while ((1 << order) < Length) ++order;
  std::vector<int32_t> window(static_cast<size_t>(Length));
  MakeWindowTable(window.data(), fwHamming, order);
  float* data = static_cast<float*>(_aligned_malloc(sizeof(float) * size_t(Length), 16));
  // The division is done in integers, so each windowed sample loses its fraction before it becomes
  // a float. The 64-bit product leaves room for sample times window.
  for (int32_t n = 0; n < Length; ++n) data[n] = float(int64_t(Pcm[size_t(n)]) * window[size_t(n)] / 32768);
  TZelFFTPlan* plan = CreateFFT(order);
  DoRealFFT(plan, data, 1);
  FreeFFT(plan);
  std::vector<int32_t> m(size_t(Length / 2));
  for (int32_t k = 0; k < Length / 2; ++k) {
    // The transform is done in place, with real and imaginary parts side by side. Dividing by half
    // the length brings a sine back to about its own amplitude, less what the window takes, and
    // both parts are cut to whole numbers before the magnitude is formed.
    const double re = std::trunc(data[2 * k] / (Length / 2.0)), im = std::trunc(data[2 * k + 1] / (Length / 2.0));
    m[size_t(k)] = int32_t(std::sqrt(re * re + im * im));
  }
  // Memory from _aligned_malloc has to go back through _aligned_free, not free or delete.
  _aligned_free(data);
  TExpected e{};
  int32_t slot = 0;
  for (int j = 0; j < 3; ++j) {
    if (Start[j] < 0) continue;
    // Starting from the first bin gives a one-bin band its value, since its end is not above its
    // start and the loop below does not run.
    int32_t a = m[size_t(Start[j])];
    for (int32_t k = Start[j]; k < End[j]; ++k) a = std::max(a, m[size_t(k)]);
    // The gains of 100 as the light keeps them: single floats.
    const double factor = double(0.05f) * (j == 0 ? 1 : j == 1 ? 2 : 4);
    e.Brightness[slot] = int32_t(std::clamp(std::trunc(a * factor), 0.0, 255.0));
    ++slot;
  }
  return e;
}

TEST(ZelLight, EachToneLightsItsOwnLampInTheColourTable) {
  const struct {
    double Hz;
    int32_t Lamp;
  } tones[] = {{150, 0}, {750, 1}, {3000, 2}};
  for (TZelLightKind kind : {lkCircle, lkSphere}) {
    for (const auto& t : tones) {
      TOwned<TZelLight> l = NewLight();
      l->SetKind(kind);
      // The tones fall at about bins 1.7, 8.7 and 34.8, one in each of the bands 0..3, 4..12 and
      // 13..62.
      const std::vector<int16_t> pcm = Sine(t.Hz, 16000, 11025, 128);
      l->ProcessFrame(pcm.data());
      const int32_t start[3] = {0, 4, 13}, end[3] = {4, 13, 63};
      const TExpected e = Expect(pcm, 128, start, end);
      // A circle has one animated colour per lamp, a sphere a run of them per lamp with the centre
      // last. With 60 zones the centre of lamp 1 is 59 + 60 = 119.
      const int32_t zones = l->SphereZones();
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(l->GetShown(j), e.Brightness[j]) << t.Hz << " Hz, lamp " << j;
        if (j == t.Lamp) {
          EXPECT_EQ(e.Brightness[j], 255) << t.Hz << " Hz";
        } else {
          EXPECT_LT(e.Brightness[j], 32) << t.Hz << " Hz, lamp " << j;
        }
        // The centre zone of a sphere shows the full brightness.
        const int32_t index = kind == lkCircle ? j : zones - 1 + j * zones;
        const int32_t v = kind == lkCircle ? e.Brightness[j] : l->ZoneValue(zones - 1, e.Brightness[j]);
        EXPECT_NEAR(v, e.Brightness[j], 1);
        // Lamp 0 is red, 1 green and 2 yellow. The zone's own value is used here because it may
        // differ by 1 from the brightness.
        const COLORREF colours[3] = {RGB(v, 0, 0), RGB(0, v, 0), RGB(v, v, 0)};
        EXPECT_EQ(Entry(l.get(), l->GetDIBCanvas()->AnimatedIndex(index)), colours[j]) << t.Hz << " Hz, lamp " << j;
      }
    }
  }
}

TEST(ZelLight, FullScaleInputStaysLoud) {
  // A full-scale constant gives a DC term twice what 16 bits hold: held at the top,
  // not wrapped round to a quiet value.
  TOwned<TZelLight> l = NewLight();
  // Without a taper the constant keeps its full height: 128 x 32767 / 64 = 65534 before it is
  // limited.
  l->SetWindow(fwRectangular);
  const std::vector<int16_t> dc(128, 32767);
  int overflows = 0;
  l->OnPcmOverflow = [&](TObject*) { ++overflows; };
  l->ProcessFrame(dc.data());
  EXPECT_EQ(l->Magnitudes()[0], 32767);
  EXPECT_EQ(l->GetShown(0), 255);
  EXPECT_EQ(overflows, 128) << "every sample above 32766";
  const std::vector<int16_t> low(128, -32768);
  l->ProcessFrame(low.data());
  // The negative limit is -32768, so the magnitude comes out one higher than for the positive
  // constant.
  EXPECT_EQ(l->Magnitudes()[0], 32768);
}

// All 8 samples of a frame are alike, so a case counts 8 or nothing. The limit applies after
// averaging: (32767 + 32765) / 2 = 32766 is over 32765, while (32766 + 32765) / 2 is cut to 32765
// and is not.
TEST(ZelLight, OverflowsCountSamplesAtTheTop) {
  const struct {
    int32_t Bits, Channels;
    TZelChannel Channel;
    int32_t Left, Right, Overflows;
  } cases[] = {
      {16, 1, chBoth, 32767, 0, 8},     {16, 1, chBoth, 32766, 0, 0}, {16, 2, chBoth, 32767, 32765, 8},
      {16, 2, chBoth, 32766, 32765, 0},  // averages above 32765
      {16, 2, chRight, 0, 32767, 8},    {16, 4, chLeft, 32767, 0, 8}, {8, 1, chBoth, 255, 0, 8},
      {8, 1, chBoth, 254, 0, 0},        {8, 2, chBoth, 255, 254, 0},  // (255 + 254) shr 1
  };
  for (const auto& c : cases) {
    TOwned<TZelLight> l = NewLight(8000, 8);
    WAVEFORMATEX f;
    l->ApplyWaveFormat(&BuildPCMFormat(f, c.Bits, c.Channels, 8000));
    l->SetChannel(c.Channel);
    EXPECT_EQ(l->GetFrameSize(), 8 * c.Channels * c.Bits / 8);
    std::vector<uint8_t> frame(size_t(l->GetFrameSize()));
    for (int n = 0; n < 8; ++n) {
      for (int ch = 0; ch < c.Channels; ++ch) {
        // Channels past the second are at the top as well, yet the four-channel case still expects
        // 8: overflows are counted once per sample time, not once per channel.
        const int32_t v = ch == 0 ? c.Left : ch == 1 ? c.Right : 32767;
        if (c.Bits == 8) {
          frame[size_t(n * c.Channels + ch)] = uint8_t(v);
        } else {
          const int16_t s = int16_t(v);
          // Copying the bytes avoids writing through an int16_t pointer into a byte buffer.
          memcpy(&frame[size_t(2 * (n * c.Channels + ch))], &s, 2);
        }
      }
    }
    int overflows = 0;
    l->OnPcmOverflow = [&](TObject*) { ++overflows; };
    l->ProcessFrame(frame.data());
    EXPECT_EQ(overflows, c.Overflows) << c.Bits << " bits, " << c.Channels << " channels, " << c.Left;
  }
}

TEST(ZelLight, FormatsSettingsAndBadInput) {
  TOwned<TZelLight> l = NewLight();
  WAVEFORMATEX bad;
  // Everything but the tag is valid, so the tag alone causes the refusal.
  BuildPCMFormat(bad, 16, 2, 44100).wFormatTag = WAVE_FORMAT_ADPCM;
  try {
    l->ApplyWaveFormat(&bad);
    ADD_FAILURE() << "took a non-PCM format";
  } catch (const EZelLightError& e) {
    EXPECT_STREQ(e.what(), "Invalid WaveFormat");
  }
  EXPECT_EQ(l->GetSampleRate(), 11025) << "the settings are kept";
  // 128 samples of 2 bytes. Had the stereo format been taken in part, this would be 512.
  EXPECT_EQ(l->GetFrameSize(), 256);
  // The lamps change through the colour table, which a 24-bit canvas does not have.
  EXPECT_THROW(l->SetBitsPerPixel(24), EZelDIBError);
  EXPECT_EQ(l->GetBitsPerPixel(), 8);
  const struct {
    void (TZelLight::*Set)(int32_t);
    int32_t (TZelLight::*Get)() const;
    int32_t In, Out;
  } cases[] = {
      {&TZelLight::SetFFTLength, &TZelLight::GetFFTLength, 5000, 4096},
      {&TZelLight::SetFFTLength, &TZelLight::GetFFTLength, 100, 64},
      {&TZelLight::SetFFTLength, &TZelLight::GetFFTLength, 0, 8},
      {&TZelLight::SetSampleRate, &TZelLight::GetSampleRate, 4000, 8000},
      {&TZelLight::SetSampleRate, &TZelLight::GetSampleRate, 200000, 100000},
      {&TZelLight::SetDecay, &TZelLight::GetDecay, 0, 1},
      {&TZelLight::SetTriangleDist, &TZelLight::GetTriangleDist, 0, 2},
      {&TZelLight::SetZoneCount, &TZelLight::GetZoneCount, 0, 1},
  };
  // The cases share one light and run in order. An FFT length is cut down to a power of two within
  // 8..4096, and the last such case leaves it at 8, which the frame size checked further down
  // depends on.
  for (const auto& c : cases) {
    (l.get()->*c.Set)(c.In);
    EXPECT_EQ((l.get()->*c.Get)(), c.Out) << c.In;
  }
  l->SetSphereHorz(-1);
  EXPECT_EQ(l->GetSphereHorz(), 0.0f);
  l->SetMode(mMultiChannel);
  EXPECT_EQ(l->GetMode(), mStereo);
  EXPECT_EQ(l->GetFrameSize(), 8 * 4 * 2) << "four channels of 16 bits";
  // A size below the least keeps the least, and the lamp area four by four.
  l->SetBounds(0, 0, 0, 0);
  EXPECT_EQ(l->GetWidth(), 7);
  EXPECT_EQ(l->GetLampArea().right - l->GetLampArea().left, 5);
  // The properties are looked up by name at run time, so renaming or dropping one would not show
  // when compiling.
  for (const char* name : {"SampleRate", "FFTLength", "Window", "AmplitudeScale", "GainBass", "GainMiddle",
                           "GainTreble", "PeakMode", "Kind", "Arrange", "TriangleDist", "SphereHorz", "SphereVert",
                           "ZoneCount", "PaletteRealize", "PaletteMapped", "Bevel", "OnPcmOverflow"})
    EXPECT_NE(l->ClassType().FindProp(name), nullptr) << name;
  EXPECT_TRUE(l->GetPaletteRealize());
}

TEST(ZelLight, SpheresReserveThreeColoursPerZoneUpToTheCanvasLimit) {
  TOwned<TZelLight> l = NewLight();
  EXPECT_EQ(l->GetDIBCanvas()->GetAnimatedCount(), 3);
  l->SetKind(lkSphere);
  EXPECT_EQ(l->GetDIBCanvas()->GetAnimatedCount(), 180);
  l->SetZoneCount(78);
  EXPECT_EQ(l->GetDIBCanvas()->GetAnimatedCount(), 234);
  // One zone more is refused, after the largest sphere that fits has been drawn.
  try {
    l->SetZoneCount(79);
    ADD_FAILURE() << "79 zones taken";
  } catch (const EZelDIBError& e) {
    EXPECT_STREQ(e.what(), "Invalid count of animated colors");
  }
  // The new count is stored although the call threw, while the spheres keep the 78 zones last
  // drawn. 79 zones would need 237 colours.
  EXPECT_EQ(l->GetZoneCount(), 79);
  EXPECT_EQ(l->SphereZones(), 78);
  EXPECT_EQ(l->GetDIBCanvas()->GetAnimatedCount(), 234);
  const TZelLight::TLamp lamp = l->Lamp(0);
  EXPECT_EQ(CanvasPixel(l.get(), lamp.X, lamp.Y), l->GetDIBCanvas()->AnimatedIndex(77));
  l->SetKind(lkCircle);
  // The stored count is still 79, so going back to spheres asks for 237 colours again and fails
  // the same way.
  EXPECT_THROW(l->SetKind(lkSphere), EZelDIBError);
  // Resizing and frames go on without a fault.
  l->SetBounds(0, 0, 300, 100);
  const std::vector<int16_t> pcm = Sine(150, 16000, 11025, 128);
  l->ProcessFrame(pcm.data());
  EXPECT_EQ(l->GetShown(0), 255);
  l->SetZoneCount(5);
  // 3 x 5 colours: the kind is a sphere even though the call that set it threw.
  EXPECT_EQ(l->GetDIBCanvas()->GetAnimatedCount(), 15);
}

TEST(ZelLight, LampsAreDrawnInTheirAnimatedIndices) {
  // 194 x 90 less the bevel: a lamp area of 192 x 88.
  const struct {
    TZelLightArrange Arrange;
    int Width, Height;
    int32_t X[3], Y[3], R;
  } cases[] = {
      {laLine, 194, 90, {32, 96, 160}, {44, 44, 44}, 27},
      {laLine, 90, 194, {44, 44, 44}, {32, 96, 160}, 27},
      {laLine, 302, 42, {110, 150, 190}, {20, 20, 20}, 15},  // a box 3H wide
      {laTriangle, 194, 90, {74, 96, 118}, {25, 63, 25}, 17},
  };
  // A line follows the longer side in three equal cells: 192 / 3 = 64 puts the centres at 32, 96
  // and 160. In the 300 x 40 area the box is 120 wide and starts at 90, giving 110, 150 and 190.
  for (const auto& c : cases) {
    for (TZelLightKind kind : {lkCircle, lkSphere}) {
      TOwned<TZelLight> l = NewLight();
      l->SetArrange(c.Arrange);
      l->SetKind(kind);
      l->SetBounds(0, 0, c.Width, c.Height);
      TZelDIBCanvas* dib = l->GetDIBCanvas();
      const int32_t zones = l->SphereZones();
      for (int j = 0; j < 3; ++j) {
        const TZelLight::TLamp lamp = l->Lamp(j);
        EXPECT_EQ(lamp.X, c.X[j]) << c.Width << "x" << c.Height << " lamp " << j;
        EXPECT_EQ(lamp.Y, c.Y[j]) << c.Width << "x" << c.Height << " lamp " << j;
        EXPECT_EQ(lamp.R, c.R);
        const int32_t centre = kind == lkCircle ? j : zones - 1 + j * zones;
        EXPECT_EQ(CanvasPixel(l.get(), lamp.X, lamp.Y), dib->AnimatedIndex(centre)) << "kind " << kind;
        // Just inside the rim: the lamp; just outside: the background.
        const int32_t rim = CanvasPixel(l.get(), lamp.X + lamp.R - 1, lamp.Y);
        // A sphere's rim pixel may be in any zone of its own lamp. For a circle both bounds are
        // the same index, so the two checks amount to equality.
        EXPECT_GE(rim, dib->AnimatedIndex(kind == lkCircle ? j : j * zones));
        EXPECT_LE(rim, dib->AnimatedIndex(centre));
        EXPECT_EQ(CanvasPixel(l.get(), lamp.X + lamp.R + 2, lamp.Y), int32_t(dib->ColorToPixel(clBlack)));
      }
    }
  }
  // Too small for lamps: nothing but the background.
  TOwned<TZelLight> tiny = NewLight();
  tiny->SetBounds(0, 0, 20, 10);
  // A radius of 0 means that no lamp is drawn.
  EXPECT_EQ(tiny->Lamp(0).R, 0);
  EXPECT_EQ(CanvasPixel(tiny.get(), 2, 2), int32_t(tiny->GetDIBCanvas()->ColorToPixel(clBlack)));
}

TEST(ZelLight, SphereZonesDarkenOutward) {
  TOwned<TZelLight> l = NewLight();
  l->SetKind(lkSphere);
  const std::vector<int16_t> pcm = Sine(150, 16000, 11025, 128);
  l->ProcessFrame(pcm.data());
  ASSERT_EQ(l->GetShown(0), 255);
  const TZelLight::TLamp lamp = l->Lamp(0);
  TZelDIBCanvas* dib = l->GetDIBCanvas();
  // Below any red value, so the first pixel at the rim passes.
  int32_t last = -1;
  // From the rim to the centre along a radius, red never gets darker.
  for (int x = lamp.X + lamp.R - 1; x >= lamp.X; --x) {
    // The pixel gives the zone drawn there and the table gives that zone's present colour, so the
    // drawing and the palette are checked together.
    const int32_t index = CanvasPixel(l.get(), x, lamp.Y);
    const int32_t red = TableEntry(l.get(), index).rgbRed;
    EXPECT_GE(red, last) << x;
    last = red;
  }
  EXPECT_EQ(last, 255);
  EXPECT_LT(TableEntry(l.get(), CanvasPixel(l.get(), lamp.X + lamp.R - 1, lamp.Y)).rgbRed, 128);
  EXPECT_EQ(Entry(l.get(), dib->AnimatedIndex(0)), RGB(l->ZoneValue(0, 255), 0, 0));
  // Flat spheres: no zone lit at all.
  l->SetSphereVert(0);
  // ZoneValue works from the settings and the brightness passed in, so no new frame is needed.
  // Zone 59 is the centre of the default 60.
  EXPECT_EQ(l->ZoneValue(59, 255), 0);
  l->SetSphereVert(1);
  l->SetSphereHorz(0.5f);
  EXPECT_EQ(l->ZoneValue(59, 255), 255);
  EXPECT_GE(l->ZoneValue(0, 255), 0);
}

// Frames on a worker thread while the main thread repaints, resizes and switches the
// lamps' kind and zones: no deadlock, no fault.
TEST(ZelLight, WorkerFramesBesideMainThreadRebuilds) {
  TOwned<TCustomForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 260, 140);
  auto* l = NewObject<TZelLight>(form.get());
  l->SetParent(form.get());
  l->SetBounds(10, 10, 194, 90);
  WAVEFORMATEX f;
  l->ApplyWaveFormat(&BuildPCMFormat(f, 16, 1, 11025));
  form->Show();
  testsupport::PumpFor(30);

  std::atomic<bool> stop{false};
  std::atomic<int> frames{0}, failures{0};
  // The first failure's message, read only after the worker has joined.
  std::string firstFailure;
  std::thread worker([&] {
    const std::vector<int16_t> tones[3] = {Sine(150, 16000, 11025, 128), Sine(750, 16000, 11025, 128),
                                           Sine(3000, 16000, 11025, 128)};
    for (int k = 0; !stop; ++k) {
      std::string what;
      // An exception leaving a thread's function ends the whole process, so each one is caught
      // here and reported after the join.
      try {
        l->ProcessFrame(tones[k % 3].data());
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
        what = "(not an exception object)";
      }
      if (!what.empty() && failures++ == 0) firstFailure = what;
      ++frames;
    }
  });
  // The signed difference used by the loop stays right when the tick count wraps round to 0.
  const DWORD end = GetTickCount() + 1500;
  for (int k = 0; int(end - GetTickCount()) > 0; ++k) {
    // The different periods of k mix sizes, kinds, lengths and zone counts in changing
    // combinations.
    l->SetBounds(10, 10, 150 + (k % 5) * 20, 60 + (k % 3) * 20);
    l->Repaint();
    if (k % 3 == 0) l->SetKind(k % 2 ? lkSphere : lkCircle);
    if (k % 5 == 0) l->SetArrange(k % 2 ? laTriangle : laLine);
    // Neither length may exceed 128: the worker's tones hold 128 samples, and a longer frame would
    // be read past their end.
    if (k % 7 == 0) l->SetFFTLength(k % 2 ? 64 : 128);
    // Both counts stay under the 78 zones that fit, so a rebuild does not throw here.
    if (k % 4 == 2) l->SetZoneCount(k % 8 == 2 ? 40 : 60);
    testsupport::PumpFor(5);
  }
  stop = true;
  // The worker uses the light and these locals by reference, so it must have ended before they are
  // read or destroyed.
  worker.join();
  EXPECT_EQ(failures, 0) << "first: " << firstFailure;
  EXPECT_GT(frames, 100);
}

}  // namespace

// A handler that raises leaves no lock taken: another thread's frame and a rebuild on
// this one go through.
TEST(ZelLight, ARaisingHandlerFreesEveryLock) {
  TOwned<TZelLight> l = NewLight();
  // Raised from inside ProcessFrame at the first sample over the limit, while the frame is still
  // being worked on.
  l->OnPcmOverflow = [](TObject*) { throw Exception("overflow"); };
  const std::vector<int16_t> loud(128, 32767), tone = Sine(150, 16000, 11025, 128);
  EXPECT_THROW(l->ProcessFrame(loud.data()), Exception);
  // A second thread is needed because a Windows critical section lets its owner enter again. The
  // tone peaks at 16000, so the handler stays quiet, and a lock left taken would show as a join
  // that never returns.
  std::thread other([&] { l->ProcessFrame(tone.data()); });
  other.join();
  EXPECT_EQ(l->GetShown(0), 255);
  l->SetKind(lkSphere);
  EXPECT_EQ(l->GetDIBCanvas()->GetAnimatedCount(), 180);
}
