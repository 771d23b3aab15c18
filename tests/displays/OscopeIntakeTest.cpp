// The oscilloscope's intake and layout: the frame it asks of the connector, the values
// it takes from a frame, its settings' limits, its plot and divisions.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "OscopeSupport.h"
#include "displays/ZelConect.h"
#include "displays/ZelOscope.h"

namespace {

using testsupport::Frames16;
using testsupport::Pcm;

// A scope without a bevel and without a window: it takes frames in, draws nothing.
TOwned<TZelOscope> NewScope(int Columns, int Rows, int Bits, int Channels, int Rate = 44100) {
  // The scope gets a null owner, so the TOwned handle returned to the test is what keeps it alive.
  // With the bevel off and the scales left at their defaults, the requested bounds become the plot
  // itself: 185 by 185 gives 185 columns, which the frame sizes in later tests rely on.
  TOwned<TZelOscope> s(NewObject<TZelOscope>(nullptr));
  s->GetBevel()->SetBevelOuter(bvNone);
  s->SetBounds(0, 0, Columns, Rows);
  const WAVEFORMATEX f = Pcm(Bits, Channels, Rate);
  s->ApplyWaveFormat(&f);
  return s;
}

// Expected sizes follow two rules. Scrolling takes bytes per sample frame times the FFT length
// after rounding. Otherwise it is columns times bytes times a positive zoom, so 185 * 4 = 740,
// while a negative zoom -n divides by n + 1, adds 5 and cuts down to a multiple of four. For zoom
// -3 that is 100 / 4 = 25, then 30, then 28.
TEST(ZelOscopeIntake, FrameSizeFollowsModeZoomAndFFTLength) {
  struct TCase {
    int Bits, Channels, Columns;
    bool Scroll;
    int FFTLength, Zoom, Expected;
  } cases[] = {
      {16, 1, 100, true, 128, 1, 256},    // scroll: B * FFTLength
      {8, 2, 100, true, 300, 1, 512},     // FFTLength 300 is 256
      {16, 2, 185, false, 128, 1, 740},   // the main window's scope
      {16, 1, 186, false, 128, -1, 188},  // ((2 * 186 div 2) + 5) div 4 * 4
      {8, 1, 100, false, 128, 3, 300},   {8, 1, 100, false, 128, -3, 28},
      {16, 4, 100, false, 128, 1, 800},  // four channels: the real frame
      {16, 4, 50, true, 64, 1, 512},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Bits << " bits x" << c.Channels << " cols " << c.Columns << " zoom " << c.Zoom
                                    << " scroll " << c.Scroll);
    auto s = NewScope(c.Columns, 50, c.Bits, c.Channels);
    s->SetFFTLength(c.FFTLength);
    s->SetZoom(c.Zoom);
    s->SetScroll(c.Scroll);
    // The size is read after the last setter, so it has to reflect every setting together,
    // whichever of them changed last.
    EXPECT_EQ(s->GetFrameSize(), c.Expected);
  }
}

// Zoom n shows each nth source frame, and zoom -n shows each source frame n + 1 times. At 3,
// column 2 shows source frame 6, hence 600; at -2, columns 0 to 2 show frame 0 and columns 3 to 5
// show frame 1.
TEST(ZelOscopeIntake, ZoomPicksOrRepeatsSourceFrames) {
  struct TCase {
    int Zoom;
    std::vector<int> Expected;  // samples 0..5 in hundreds
  } cases[] = {{1, {0, 1, 2, 3, 4, 5}}, {3, {0, 3, 6, 9, 12, 15}}, {-1, {0, 0, 1, 1, 2, 2}}, {-2, {0, 0, 0, 1, 1, 1}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Zoom);
    auto s = NewScope(40, 40, 16, 1);
    s->SetZoom(c.Zoom);
    // The largest zoom here reads 40 columns * 3 = 120 source frames, so 200 frames cover each
    // case. The ramp makes a value name its own source frame: 900 can only come from frame 9.
    const auto pcm = Frames16(200, 1, [](int k) { return 100 * k; });
    s->ProcessFrame(pcm.data());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s->GetSamples()[i], 100 * c.Expected[i]) << i;
  }
  auto s = NewScope(40, 40, 16, 1);
  // Zoom is first moved to 3, so that a zero turned into 1 or -1 would show up as a change.
  s->SetZoom(3);
  s->SetZoom(0);
  EXPECT_EQ(s->GetZoom(), 3) << "zoom 0 is ignored";
}

// The first column is compared with a hand-built first sample frame. 16-bit bytes are little
// endian, so FD FF is -3. 8-bit samples are unsigned around 128: 255 becomes (255 - 128) * 256 =
// 32512. Stereo bytes are averaged before centring, so 255 and 0 give 127, then -1 * 256 = -256.
TEST(ZelOscopeIntake, SamplesBecomeSigned16BitValuesOfTheChosenChannel) {
  struct TCase {
    int Bits, Channels;
    TZelChannel Channel;
    std::vector<uint8_t> Frame;  // the first sample frame's bytes
    int Expected;
  } cases[] = {
      {16, 2, chBoth, {0xFD, 0xFF, 0x00, 0x00}, -1},  // (-3 + 0) div 2 toward zero
      {16, 2, chLeft, {0xFD, 0xFF, 0x00, 0x00}, -3},
      {16, 2, chRight, {0xFD, 0xFF, 0x10, 0x00}, 16},
      {16, 1, chRight, {0x34, 0x12}, 0x1234},  // mono ignores the channel
      {8, 1, chBoth, {128}, 0},
      {8, 1, chBoth, {255}, 32512},
      {8, 1, chBoth, {0}, -32768},
      {8, 2, chBoth, {255, 0}, -256},  // ((255 + 0) shr 1 - 128) * 256
      {8, 2, chBoth, {200, 100}, 5632},
      {8, 2, chRight, {0, 255}, 32512},
      {16, 4, chBoth, {100, 0, 44, 1, 0x0F, 0x27, 0x0F, 0x27}, 200},  // (100 + 300) / 2; channels 3, 4 unread
      {16, 4, chRight, {100, 0, 44, 1, 0x0F, 0x27, 0x0F, 0x27}, 300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Bits << " bits x" << c.Channels << " channel " << c.Channel << " -> "
                                    << c.Expected);
    auto s = NewScope(20, 20, c.Bits, c.Channels);
    s->SetChannel(c.Channel);
    // ProcessFrame receives a pointer without a length, so the buffer is sized from GetFrameSize
    // after the format is set. The filler is silence, which is 128 in unsigned 8-bit data and 0 in
    // 16-bit data.
    std::vector<uint8_t> frame(s->GetFrameSize(), c.Bits == 8 ? 128 : 0);
    std::copy(c.Frame.begin(), c.Frame.end(), frame.begin());
    s->ProcessFrame(frame.data());
    EXPECT_EQ(s->GetSamples()[0], c.Expected);
    // Four channels also report mStereo, so the mode alone does not tell how many bytes a sample
    // frame has.
    EXPECT_EQ(s->GetMode(), c.Channels == 1 ? mMono : mStereo);
  }
  // Four channels: the second column reads the second frame, at a stride of eight bytes.
  auto s = NewScope(20, 20, 16, 4);
  // Frame k carries 1000 * (k + 1), so column 1 must show 2000. A stereo stride of four bytes
  // would still land inside the first frame and give 1000.
  const auto pcm = Frames16(20, 4, [](int k) { return 1000 * (k + 1); });
  s->ProcessFrame(pcm.data());
  EXPECT_EQ(s->GetSamples()[1], 2000);
}

// Each output is (3 * value + previous input) / 4, cut toward zero, with 0 before the first
// column: 3000 / 4 = 750. Column 3 tells the input from the output as the previous value: with the
// input -3 the result is 0, whereas feeding back the filtered 247 would give 61.
TEST(ZelOscopeIntake, LowPassMixesEachValueWithThePreviousUnfilteredOne) {
  auto s = NewScope(8, 20, 16, 1);
  s->SetLowPass(true);
  const std::vector<int16_t> pcm = {1000, 1000, -3, 0, 4, 4, 4, 4};
  s->ProcessFrame(pcm.data());
  const std::vector<int> expected = {750, 1000, (1000 - 9) / 4, -3 / 4, 3, 4, 4, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s->GetSamples()[i], expected[i]) << i;
}

// A scrolling scope reduces a whole frame to two samples. For chBoth the minima and the maxima of
// the two channels are averaged separately: (-7 - 5) / 2 = -6 and (9 + 20) / 2 = 14 after
// truncation.
TEST(ZelOscopeIntake, ScrollModeTakesTheFramesExtremesInTimeOrder) {
  struct TCase {
    int Bits, Channels;
    TZelChannel Channel;
    int First, Second;
  } cases[] = {
      {16, 2, chLeft, -7, 9},  {16, 2, chRight, -5, 20}, {16, 2, chBoth, -6, 14},
      {16, 1, chRight, -7, 9}, {16, 4, chBoth, -6, 14},  {16, 4, chRight, -5, 20},
  };
  // Left: 5, -7, 9, 0 (min first); right: 1, 1, -5, 20; a third and fourth channel loud.
  const int left[] = {5, -7, 9, 0}, right[] = {1, 1, -5, 20};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Channels << " channels, channel " << c.Channel);
    auto s = NewScope(20, 20, c.Bits, c.Channels);
    s->SetChannel(c.Channel);
    s->SetScroll(true);
    // The FFT length sets how many sample frames one scroll frame spans, so 4 matches the four
    // entries of left and right.
    s->SetFFTLength(4);
    std::vector<int16_t> pcm;
    for (int k = 0; k < 4; ++k) {
      pcm.push_back(int16_t(left[k]));
      if (c.Channels >= 2) pcm.push_back(int16_t(right[k]));
      // These peaks lie far outside the first two channels, so reading them by mistake would
      // replace the expected extremes.
      if (c.Channels == 4) pcm.insert(pcm.end(), {30000, -30000});
    }
    // An assertion rather than an expectation, since ProcessFrame would read past the end of a
    // shorter vector.
    ASSERT_EQ(int(pcm.size() * 2), s->GetFrameSize());
    s->ProcessFrame(pcm.data());
    EXPECT_EQ(s->GetSamples()[0], c.First);
    EXPECT_EQ(s->GetSamples()[1], c.Second);
  }
  // Channels whose extremes came in opposite orders: minimum with minimum.
  auto both = NewScope(20, 20, 16, 2);
  both->SetScroll(true);
  both->SetFFTLength(4);
  // Interleaved, the left channel is -100, 0, 200, 0 and the right is 300, 0, -500, 0. Pairing by
  // arrival would average -100 with 300 and give 100; pairing by kind gives -300 and 250.
  const std::vector<int16_t> opposite = {-100, 300, 0, 0, 200, -500, 0, 0};
  both->ProcessFrame(opposite.data());
  EXPECT_EQ(both->GetSamples()[0], (-100 - 500) / 2);
  EXPECT_EQ(both->GetSamples()[1], (200 + 300) / 2);
  // 8 bits: unsigned extremes, averaged, then centred and scaled.
  auto s = NewScope(20, 20, 8, 2);
  s->SetScroll(true);
  s->SetFFTLength(2);
  // Both channels fall here, so the maximum comes first: 255 and 200 average to 227, giving 99 *
  // 256 = 25344, and then 0 and 101 average to 50, giving -78 * 256 = -19968.
  const uint8_t bytes[] = {255, 200, 0, 101};
  s->ProcessFrame(bytes);
  EXPECT_EQ(s->GetSamples()[0], ((255 + 200) / 2 - 128) * 256);
  EXPECT_EQ(s->GetSamples()[1], ((0 + 101) / 2 - 128) * 256);
}

// Enabled is restored before Visible is cleared, so each flag blocks the frame on its own. The
// last call shows that the same data is accepted once both are set, which rules out a bad frame as
// the reason for the zeros.
TEST(ZelOscopeIntake, FramesAreIgnoredWhileDisabledOrHidden) {
  auto s = NewScope(10, 20, 16, 1);
  const auto pcm = Frames16(10, 1, [](int) { return 500; });
  s->SetEnabled(false);
  s->ProcessFrame(pcm.data());
  EXPECT_EQ(s->GetSamples()[0], 0);
  s->SetEnabled(true);
  s->SetVisible(false);
  s->ProcessFrame(pcm.data());
  EXPECT_EQ(s->GetSamples()[0], 0);
  s->SetVisible(true);
  s->ProcessFrame(pcm.data());
  EXPECT_EQ(s->GetSamples()[0], 500);
}

TEST(ZelOscopeIntake, SettingsAreClampedOrIgnoredOutsideTheirRange) {
  TOwned<TZelOscope> s(NewObject<TZelOscope>(nullptr));
  EXPECT_EQ(s->GetWidth(), 194);
  EXPECT_EQ(s->GetHeight(), 90);
  EXPECT_EQ(s->GetColor(), clBlack);
  EXPECT_EQ(s->GetCursor(), crCross);
  EXPECT_EQ(s->GetFFTLength(), 128);
  EXPECT_EQ(s->GetSampleRate(), 11025);
  // Gain refuses values outside its range instead of clamping them: 33 and -9 leave the 4 in
  // place, while the limit -8 is accepted.
  s->SetGain(4);
  s->SetGain(33);
  s->SetGain(-9);
  EXPECT_EQ(s->GetGain(), 4);
  s->SetGain(-8);
  EXPECT_EQ(s->GetGain(), -8);
  // Setter and getter travel as member pointers, so one loop serves these properties, all on the
  // same scope. FFT lengths go down to a power of two within 1 to 4096, so 3 becomes 2 and 5000
  // becomes 4096; the others go to the nearest limit.
  struct TCase {
    void (TZelOscope::*Set)(int32_t);
    int32_t (TZelOscope::*Get)() const;
    int32_t Value, Expected;
  } cases[] = {
      {&TZelOscope::SetSteps, &TZelOscope::GetSteps, 0, 1},
      {&TZelOscope::SetSteps, &TZelOscope::GetSteps, 20, 9},
      {&TZelOscope::SetFFTLength, &TZelOscope::GetFFTLength, 300, 256},
      {&TZelOscope::SetFFTLength, &TZelOscope::GetFFTLength, 5000, 4096},
      {&TZelOscope::SetFFTLength, &TZelOscope::GetFFTLength, 0, 1},
      {&TZelOscope::SetFFTLength, &TZelOscope::GetFFTLength, 3, 2},
      {&TZelOscope::SetSampleRate, &TZelOscope::GetSampleRate, 5, 8000},
      {&TZelOscope::SetSampleRate, &TZelOscope::GetSampleRate, 96000, 88200},
      {&TZelOscope::SetZoom, &TZelOscope::GetZoom, 12, 9},
      {&TZelOscope::SetZoom, &TZelOscope::GetZoom, -12, -9},
      {&TZelOscope::SetBarWidth, &TZelOscope::GetBarWidth, 0, 1},
  };
  for (const TCase& c : cases) {
    (s.get()->*c.Set)(c.Value);
    EXPECT_EQ((s.get()->*c.Get)(), c.Expected) << c.Value;
  }
  // A format faster than the scope shows keeps 88200 Hz.
  const WAVEFORMATEX fast = Pcm(16, 2, 100000);
  // A rate of 100000 is accepted and shown as 88200, unlike the 200000 that the format test
  // expects to be refused.
  s->ApplyWaveFormat(&fast);
  EXPECT_EQ(s->GetSampleRate(), 88200);
}

TEST(ZelOscopeIntake, StoredFormsReachEveryPublishedPropertyOnce) {
  const TRegisteredClass* c = FindClass("TZelOscope");
  ASSERT_NE(c, nullptr);
  std::set<std::string> seen;
  // The second member of insert's result is false for a name already in the set, so a property
  // listed twice fails with its name.
  for (const TPropInfo* p : c->Info->AllProps()) EXPECT_TRUE(seen.insert(p->Name).second) << p->Name;
  for (const char* name : {"Align",          "Bevel",          "PopupMenu",     "BackGroundDIB",  "UseBackGroundDIB",
                           "PaletteRealize", "PaletteMapped",  "Color",         "Cursor",         "ParentColor",
                           "ParentShowHint", "ShowHint",       "Visible",       "Width",          "Height",
                           "Enabled",        "OnMouseDown",    "OnDragDrop",    "Kind",           "Effect",
                           "BitLength",      "Mode",           "Channel",       "SampleRate",     "Zoom",
                           "Steps",          "Gain",           "FFTLength",     "Scroll",         "Accelerate",
                           "LowPass",        "DrawMidLine",    "DrawGrid",      "DrawAmpScale",   "DrawTimeScale",
                           "ShowInfo",       "UseSelection",   "Locked",        "BarWidth",       "ForegroundColor",
                           "InactiveColor",  "EffectColor",    "DisabledColor", "ScaleTextColor", "ScaleLineColor",
                           "GridColor",      "BarColor",       "BarTickColor",  "SelectionColor", "SelectionDotColor",
                           "LocatorColor",   "OnGainOverflow", "OnPcmOverflow", "OnPostPaint",    "OnArrayNew",
                           "OnArrayFull",    "OnUpdate",       "OnDrawLine",    "OnSelecting",    "OnSelectEnd"})
    EXPECT_NE(c->Info->FindProp(name), nullptr) << name;
  // The object is made through the registered class, by name rather than by type, and the handle
  // takes ownership of the result.
  TOwned<TZelOscope> s(static_cast<TZelOscope*>(c->Create(nullptr)));
  EXPECT_TRUE(SetPropValue(s.get(), "Kind", TPropValue(int64_t(okMirLines))));
  EXPECT_TRUE(SetPropValue(s.get(), "Gain", TPropValue(int64_t(8))));
  // Going from 300 to 256 shows that a value set by name passes through the same rounding as
  // SetFFTLength. Enumerations and numbers both travel as int64_t.
  EXPECT_TRUE(SetPropValue(s.get(), "FFTLength", TPropValue(int64_t(300))));
  EXPECT_EQ(s->GetKind(), okMirLines);
  EXPECT_EQ(s->GetGain(), 8);
  EXPECT_EQ(s->GetFFTLength(), 256);
  TPropValue v;
  ASSERT_TRUE(GetPropValue(s.get(), "ForegroundColor", v));
  EXPECT_EQ(std::get<int64_t>(v), int64_t(clAqua));
}

TEST(ZelOscopeIntake, BadFormatsAreRefusedAndTheSettingsStay) {
  auto s = NewScope(20, 20, 16, 2);
  const int32_t frame = s->GetFrameSize();
  // Each entry starts as a valid format and gets one field changed, so a refusal can be traced to
  // that field.
  WAVEFORMATEX bad[4] = {Pcm(16, 2, 44100), Pcm(16, 2, 44100), Pcm(16, 2, 44100), Pcm(16, 2, 44100)};
  bad[0].wFormatTag = WAVE_FORMAT_ADPCM;
  bad[1].wBitsPerSample = 24;
  bad[2].nChannels = 3;
  bad[3].nSamplesPerSec = 200000;
  for (const WAVEFORMATEX& f : bad) {
    try {
      // The exception is caught by hand because its message is compared too. The checks after the
      // catch then require that a refused format changed none of the settings, including the frame
      // size derived from them.
      s->ApplyWaveFormat(&f);
      ADD_FAILURE() << "accepted";
    } catch (const EZelOscopeError& e) {
      EXPECT_EQ(e.Message, "Invalid WaveFormat");
    }
    EXPECT_EQ(s->GetBitLength(), b16Bit);
    EXPECT_EQ(s->GetMode(), mStereo);
    EXPECT_EQ(s->GetSampleRate(), 44100);
    EXPECT_EQ(s->GetFrameSize(), frame);
  }
  EXPECT_THROW(s->ApplyWaveFormat(nullptr), EZelOscopeError);
}

// The control may be smaller than its plot: at 3 by 2 it keeps its width, while the plot stays at
// 4 by 4 with its middle at row 2. The sample buffer holds 40 values more than there are columns,
// 44 here and 224 for 184 columns.
TEST(ZelOscopeIntake, LayoutKeepsRoomForScalesAndAtLeastFourColumnsAndRows) {
  TOwned<TZelOscope> s(NewObject<TZelOscope>(nullptr));
  s->GetBevel()->SetBevelOuter(bvNone);
  s->SetBounds(0, 0, 3, 2);
  EXPECT_EQ(s->GetWidth(), 3);
  EXPECT_EQ(s->GetColumns(), 4);
  EXPECT_EQ(s->GetRows(), 4);
  EXPECT_EQ(s->GetMid(), 2);
  EXPECT_EQ(s->GetSamples().size(), 44u);
  // Scales switched on grow the control to their minimum.
  s->SetDrawAmpScale(true);
  EXPECT_EQ(s->GetWidth(), 66);
  s->SetDrawTimeScale(true);
  EXPECT_EQ(s->GetHeight(), 42);
  // While the scales are on, a later resize is held to the same minimum, not just the moment of
  // switching them on.
  s->SetBounds(0, 0, 10, 10);
  EXPECT_EQ(s->GetWidth(), 66);
  EXPECT_EQ(s->GetHeight(), 42);
  // The default bevel (extent 1) and both scales.
  TOwned<TZelOscope> b(NewObject<TZelOscope>(nullptr));
  b->SetDrawAmpScale(true);
  b->SetDrawTimeScale(true);
  b->SetBounds(0, 0, 250, 230);
  // The scales and bevel take 66 of 250 pixels across and 42 of 230 down: 217 - 33 = 184 columns
  // and 189 - 1 = 188 rows.
  EXPECT_EQ(b->GetPlotRect(), (TRect{33, 1, 217, 189}));
  EXPECT_EQ(b->GetColumns(), 184);
  EXPECT_EQ(b->GetRows(), 188);
  EXPECT_EQ(b->GetSamples().size(), 224u);
}

TEST(ZelOscopeIntake, DivisionsAndEffectBandsFollowThePlot) {
  struct TCase {
    int Columns, Rows, Amp, Time;
  } cases[] = {{185, 185, 10, 16}, {400, 90, 8, 32}, {30, 50, 4, 2}, {8, 10, 2, 1}, {4, 4, 2, 1}};
  for (const TCase& c : cases) {
    auto s = NewScope(c.Columns, c.Rows, 16, 2);
    EXPECT_EQ(s->GetAmpDivisions(), c.Amp) << c.Rows;
    EXPECT_EQ(s->GetTimeDivisions(), c.Time) << c.Columns;
  }
  // Ninety rows divide evenly by three and by two: efPeak puts its bands at thirds, 30 and 60, and
  // efSplit ends its upper band at half, 45.
  auto s = NewScope(100, 90, 16, 2);
  s->SetEffect(efPeak);
  EXPECT_EQ(s->GetBandLow(), 30);
  EXPECT_EQ(s->GetBandHigh(), 60);
  s->SetEffect(efSplit);
  EXPECT_EQ(s->GetBandLow(), 0);
  EXPECT_EQ(s->GetBandHigh(), 45);
  s->SetEffect(efNone);
  EXPECT_EQ(s->GetBandHigh(), 45) << "no effect leaves the bands";
  // With efNone a resize leaves the old 45 standing. Choosing efPeak afterwards computes from the
  // new height, 60 * 2 / 3 = 40.
  s->SetBounds(0, 0, 100, 60);
  EXPECT_EQ(s->GetBandHigh(), 45);
  s->SetEffect(efPeak);
  EXPECT_EQ(s->GetBandHigh(), 40);
}

// The curve makes eight periods over columns 0 to 100 while its amplitude falls linearly by 1/101
// a column. A period is 12.5 columns, so the first crest lies near column 3.
TEST(ZelOscopeIntake, DesignTimeShowsADecayingSineAndRunTimeClearsIt) {
  auto s = NewScope(101, 40, 16, 1);
  s->SetDesigning(true);
  // The reference is read again after design mode ends, so the final loop depends on it still
  // showing the scope's current samples.
  const auto& v = s->GetSamples();
  long double a = 1;
  for (int i = 0; i < 101; ++i) {
    const long double expected = std::sin(16 * std::numbers::pi_v<long double> * i / 100) * a * 30719;
    // The tolerance allows for rounding to a whole number, at most 0.5, plus a little
    // floating-point error.
    ASSERT_NEAR(v[i], expected, 0.51) << i;
    a -= 1.0L / 101;
  }
  EXPECT_GT(v[3], 20000) << "the first crest";
  s->SetDesigning(false);
  for (int i = 0; i < 101; ++i) ASSERT_EQ(v[i], 0) << i;
}

TEST(ZelOscopeIntake, FrameDurationAndTheWaveFormat) {
  auto s = NewScope(185, 185, 16, 2);
  const WAVEFORMATEX f = s->GetWaveFormat();
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(f.nSamplesPerSec, 44100u);
  EXPECT_EQ(s->FrameDuration(), 4);  // 740 bytes at 176400 a second
  auto four = NewScope(185, 185, 16, 4);
  EXPECT_EQ(four->GetWaveFormat().nChannels, 4);
  // Twice the channels double both the frame and the byte rate, 1480 bytes at 352800 a second, so
  // the duration in whole milliseconds stays 4.
  EXPECT_EQ(four->FrameDuration(), 4);
}

// The connector steps a scrolling, accelerated scope by a quarter of its FFT length:
// with a length under four that is no sample frame, and it steps one frame instead.
int64_t gClock = 0;
// The connector gets this instead of a real clock. Nothing in the test advances gClock, so time
// stands still at 0 and the result does not depend on how fast the test runs.
int64_t Clock() { return gClock; }

// With an FFT length of 2 the quarter is 2 / 4 = 0 and a frame is 2 * 4 = 8 bytes. Pass 0 must
// show sample frames 0 and 1, pass 1 frames 1 and 2, and so on; a step of zero would repeat 0 and
// 1.
TEST(ZelOscopeIntake, TheConnectorStepsAShortAcceleratedScrollByOneSampleFrame) {
  TOwned<TZelConnector> c(NewObject<TZelConnector>(nullptr));
  c->SetClock(&Clock);
  c->SetRealTime(false);
  c->SetAutoTrigger(false);
  c->SetSynchronize(false);
  c->SetBufferSize(8192);
  const WAVEFORMATEX f = Pcm(16, 2, 44100);
  c->SetWaveFormat(&f);
  TOwned<TZelOscope> s(NewObject<TZelOscope>(nullptr));
  s->SetScroll(true);
  s->SetAccelerate(true);
  s->SetFFTLength(2);
  c->SetSlot(slOscope1, s.get());
  ASSERT_EQ(s->GetFrameSize(), 8);
  ASSERT_EQ(s->GetQuarterStep(), 0);
  // The test plays the input device's part: it opens and starts the connector before storing a
  // block, then stops and closes it in the reverse order.
  c->Opened();
  c->Started();
  // Sample frame k holds k in both channels: a frame's first extreme is where it starts.
  const auto pcm = Frames16(2048, 2, [](int k) { return k; });
  // 2048 stereo frames of four bytes fill the 8192-byte buffer exactly.
  c->StoreBlock(pcm.data(), 8192);
  for (int pass = 0; pass < 5; ++pass) {
    c->Refresh();
    EXPECT_EQ(s->GetSamples()[0], pass) << pass;
    EXPECT_EQ(s->GetSamples()[1], pass + 1) << pass;
  }
  c->Stopped();
  c->Closed();
  // Locals are destroyed in reverse order, so the scope goes before the connector. Emptying the
  // slot first keeps the connector from holding a pointer to a destroyed scope.
  c->SetSlot(slOscope1, nullptr);
}

}  // namespace
