// The needle meter's numbers: how a peak maps onto the needle, decay, the value both
// ways, DC offsets, the peak needle's hold and fall, the scale's labels, formats and
// frame sizes; and frames on a worker thread while the form repaints and resizes.
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, whose types it uses
#include <mmreg.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "../support/Pump.h"
#include "classlib/Forms.h"
#include "displays/ZelMeter.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelTimer.h"

namespace {

// The expected needles below fit a Full of 32767: 0.6 of it is 19660, and a peak of 3277, a hair
// above -20 dB, comes out at 19661.
constexpr int32_t kFull = TZelCustomMeter::Full;

// The meter is created without an owner, so the TOwned handle is what keeps it. Tests that look at
// the peak needle's hold set their own delay afterwards.
TOwned<TZelMeter> NewMeter() {
  TOwned<TZelMeter> m(NewObject<TZelMeter>(nullptr));
  m->SetPeakDelay(0);
  return m;
}

TEST(ZelMeter, PeaksMapOntoTheNeedle) {
  // The gain factor is 0 at Gain -8, 1 at 0 and 2 at 8. On the linear scale the left end is the
  // amplitude at Sensitivy: 32767 * 10^(-50/20) = 103.6, so a peak of 100 stays at 0. INT_MIN is
  // there because its magnitude does not fit an int32_t.
  const struct {
    bool LogAmp;
    int32_t Gain, Sensitivy, Peak, Needle;
    bool Overflow;
  } cases[] = {
      {true, 0, -50, 32767, kFull, true},                                        // 0 dB at the right end
      {true, 0, -50, -32767, kFull, true},  {true, 0, -50, 3277, 19661, false},  // -20 dB: 0.6 of the scale
      {true, 0, -50, 3276, 19659, false},   {true, 0, -50, 0, 0, false},
      {true, 8, -50, 20000, kFull, true},                                          // doubled beyond full scale
      {true, -8, -50, 32767, 0, false},                                            // a gain factor of 0
      {true, 0, -9, 1000, 0, false},                                               // below the left end
      {true, 0, -50, INT_MIN, kFull, true}, {false, 0, -50, 16384, 16332, false},  // (16384 - 103.6) / (32767 - 103.6)
      {false, 0, -50, 100, 0, false},                                              // below the linear scale's base
      {false, 0, -50, 32767, kFull, true},
  };
  for (const auto& c : cases) {
    // A fresh meter for each case keeps one case's level and held values out of the next.
    TOwned<TZelMeter> m = NewMeter();
    m->SetLogAmp(c.LogAmp);
    m->SetGain(c.Gain);
    m->SetSensitivy(c.Sensitivy);
    bool overflow = false;
    m->OnGainOverflow = [&](TObject*) { overflow = true; };
    // The gain and scale must be set before the level, which is turned into a needle position with
    // them. The overflow handler has to run inside this call, as the flag is read straight after
    // it.
    m->SetLevel(c.Peak);
    EXPECT_EQ(m->GetNeedle(), c.Needle) << c.Peak << " log " << c.LogAmp << " gain " << c.Gain;
    EXPECT_EQ(overflow, c.Overflow) << c.Peak;
  }
}

TEST(ZelMeter, SettersClampAndRefuse) {
  TOwned<TZelMeter> m = NewMeter();
  // Each row names a setter and its getter as member pointers, so one loop can run them all. Most
  // setters clamp to the nearest limit, while an out-of-range gain is ignored and the old value
  // stays.
  const struct {
    void (TZelCustomMeter::*Set)(int32_t);
    int32_t (TZelCustomMeter::*Get)() const;
    int32_t In, Out;
  } cases[] = {
      {&TZelCustomMeter::SetSensitivy, &TZelCustomMeter::GetSensitivy, -100, -90},
      {&TZelCustomMeter::SetSensitivy, &TZelCustomMeter::GetSensitivy, 0, -9},
      {&TZelCustomMeter::SetDecay, &TZelCustomMeter::GetDecay, 0, 1},
      {&TZelCustomMeter::SetDecay, &TZelCustomMeter::GetDecay, 17, 16},
      {&TZelCustomMeter::SetPeakDelay, &TZelCustomMeter::GetPeakDelay, 51, 50},
      {&TZelCustomMeter::SetPeakSpeed, &TZelCustomMeter::GetPeakSpeed, -1, 0},
      {&TZelCustomMeter::SetPoint1, &TZelCustomMeter::GetPoint1, 0, 1},
      {&TZelCustomMeter::SetPoint2, &TZelCustomMeter::GetPoint2, 101, 100},
      {&TZelCustomMeter::SetScaleAngle, &TZelCustomMeter::GetScaleAngle, 10, 45},
      {&TZelCustomMeter::SetScaleAngle, &TZelCustomMeter::GetScaleAngle, 200, 180},
      {&TZelCustomMeter::SetNeedleOffset, &TZelCustomMeter::GetNeedleOffset, -3, 0},
      {&TZelCustomMeter::SetNeedleWidth, &TZelCustomMeter::GetNeedleWidth, -3, 0},
      {&TZelCustomMeter::SetScaleHeight1, &TZelCustomMeter::GetScaleHeight1, -1, 0},
      {&TZelCustomMeter::SetSamples, &TZelCustomMeter::GetSamples, 0, 1},
      {&TZelCustomMeter::SetSamples, &TZelCustomMeter::GetSamples, INT_MAX, 1 << 24},
      {&TZelCustomMeter::SetGain, &TZelCustomMeter::GetGain, 33, 0},  // refused, kept
      {&TZelCustomMeter::SetGain, &TZelCustomMeter::GetGain, -9, 0},
      {&TZelCustomMeter::SetGain, &TZelCustomMeter::GetGain, 32, 32},
  };
  // All rows share one meter, so their order matters: the refused gains 33 and -9 read back 0 only
  // because the accepted 32 comes last.
  for (const auto& c : cases) {
    (m.get()->*c.Set)(c.In);
    EXPECT_EQ((m.get()->*c.Get)(), c.Out) << c.In;
  }
  // The largest frame stays a positive byte count.
  m->SetBitLength(b16Bit);
  // Samples is still 1 << 24 from the clamped INT_MAX row. Two channels of two bytes make that 4
  // << 24 = 67108864 bytes, which fits an int32_t.
  m->SetMode(mStereo);
  EXPECT_EQ(m->GetFrameSize(), 4 << 24);
}

// Decay works on the peak before it is mapped to the needle. In the uniform row three frames of
// 32767 and one of 0 average 24575, and (24575 - 103.6) / (32767 - 103.6) of full scale is 24549.
TEST(ZelMeter, DecayHoldsTheNeedleUpAfterLoudFrames) {
  const struct {
    TZelDecayMode Mode;
    int32_t Decay;
    std::vector<int32_t> In;
    int32_t Needle;  // linear, after the last frame
  } cases[] = {
      {dmNone, 3, {32767, 0}, 0},
      {dmUniform, 3, {32767, 32767, 32767, 32767, 0}, 24549},  // the last four: 3/4 of full
      {dmUniform, 3, {32767, 0}, 16331},                       // fewer at first: the two there are
      {dmStepUp, 2, {32767, 16384}, 16332},                    // the louder frame takes the value
  };
  for (const auto& c : cases) {
    TOwned<TZelMeter> m = NewMeter();
    m->SetLogAmp(false);
    m->SetDecayMode(c.Mode);
    m->SetDecay(c.Decay);
    // Only the needle after the last level is checked; the earlier levels build up what the decay
    // mode holds.
    for (int32_t p : c.In) m->SetLevel(p);
    EXPECT_EQ(m->GetNeedle(), c.Needle) << "mode " << c.Mode;
    EXPECT_EQ(m->LastPeak(), c.In.back()) << "the raw level, before decay";
  }
  // Step-up: 0.1 of the held value per frame at Decay 2.
  TOwned<TZelMeter> m = NewMeter();
  m->SetLogAmp(false);
  m->SetDecayMode(dmStepUp);
  m->SetDecay(2);
  m->SetLevel(32767);
  m->SetLevel(0);
  // The silent frame leaves 0.1 * 32767 = 3276 held, and taking off the scale's base of 103.6
  // brings the needle to 3182.
  EXPECT_EQ(m->GetNeedle(), 3182) << "3276 on the linear scale";
  // A new mode starts from nothing held.
  m->SetDecayMode(dmStepUp);
  // Setting the same mode again must also drop the held value. If it were kept, this silent frame
  // would still hold about 327, which lies above the base of 103.6, and the needle would not reach
  // 0.
  m->SetLevel(0);
  EXPECT_EQ(m->GetNeedle(), 0);
}

// A value is a percentage of full amplitude, not of needle travel: 10 percent is -20 dB, so the
// logarithmic needle stands at 0.6 of the scale. Values outside 0 to 100 are clamped, as 150 and
// -5 show.
TEST(ZelMeter, ValueReadsBackAndNeverDividesByZero) {
  TOwned<TZelMeter> m = NewMeter();
  const struct {
    bool LogAmp;
    int32_t Percent, Needle, ReadBack;
  } cases[] = {{true, 100, kFull, 100}, {true, 10, 19661, 10},    {true, 0, 0, 0},
               {false, 50, 16332, 50},  {false, 150, kFull, 100}, {false, -5, 0, 0}};
  for (const auto& c : cases) {
    m->SetLogAmp(c.LogAmp);
    m->SetValue(c.Percent);
    EXPECT_EQ(m->GetNeedle(), c.Needle) << c.Percent;
    EXPECT_EQ(m->GetValue(), c.ReadBack) << c.Percent;
  }
  m->SetLogAmp(true);
  m->SetValue(10);
  // Changing the gain leaves the needle where it is, so reading the value must undo the new gain.
  // With a factor of 0 there is nothing to divide by, and the answer is 0; with a factor of 2, 10
  // percent reads as 5.
  m->SetGain(-8);
  EXPECT_EQ(m->GetValue(), 0) << "a gain factor of 0 with the needle standing";
  m->SetGain(8);
  EXPECT_EQ(m->GetValue(), 5) << "the needle stands for half of what reached the meter";
}

// Builds one interleaved frame with Values at its start and silence after them. Values must not
// hold more than Samples * Channels entries, since the index is not checked, and any Bits other
// than 8 is written as 16-bit samples.
std::vector<uint8_t> Frame(int32_t Bits, int32_t Channels, int32_t Samples, std::vector<int32_t> Values) {
  const int32_t bytes = Bits / 8;
  // Silence is 128 in unsigned 8-bit PCM and 0 in signed 16-bit PCM.
  std::vector<uint8_t> frame(size_t(Samples) * Channels * bytes, Bits == 8 ? 128 : 0);
  for (size_t i = 0; i < Values.size(); ++i) {
    if (Bits == 8) {
      // 8-bit values are given as stored bytes, so 255 is the top, 128 the centre and 0 the
      // bottom.
      frame[i] = uint8_t(Values[i]);
    } else {
      const int16_t v = int16_t(Values[i]);
      memcpy(&frame[2 * i], &v, 2);
    }
  }
  return frame;
}

TEST(ZelMeter, AFramesPeakComesFromTheChosenChannelLessItsOffset) {
  // DCL is taken off the left or only channel and DCR off the right. With offsets 100 and -300
  // even silence gives (-100 + 300) div 2 = 100. In the row with 138, the loudest sample is the
  // silence after it: (128 - 10 - 128) * 256 = -2560.
  const struct {
    int32_t Bits, Channels;
    TZelChannel Channel;
    int32_t DCL, DCR;
    std::vector<int32_t> Samples;  // interleaved, the first frames; the rest silent
    int32_t Peak;
    bool Overflow;
  } cases[] = {
      {16, 1, chBoth, -5, 0, {100}, 105, false},  // an offset of -5 adds 5
      {16, 1, chBoth, 5, 0, {100}, 95, false},    // ... and 5 removes 5
      {16, 2, chLeft, 0, 0, {-1000, 3000}, 1000, false},
      {16, 2, chRight, 0, 0, {-1000, 3000}, 3000, false},
      {16, 2, chBoth, 0, 0, {-1000, 3000}, 1000, false},  // (-1000 + 3000) div 2
      {16, 2, chBoth, 100, -300, {0, 0}, 100, false},
      {16, 2, chBoth, 0, 0, {-32768, -32768}, 32768, true},
      // The first two of four channels, at the real stride.
      {16, 4, chRight, 0, 0, {10, 20, 30000, 30000, 40, 50}, 50, false},
      {8, 1, chBoth, 0, 0, {255}, 127 * 256, false},
      {8, 1, chBoth, 0, 0, {0}, 32768, true},
      {8, 1, chBoth, 10, 0, {138}, 2560, false},   // offset first, then centred: silence is -10
      {8, 2, chBoth, 0, 0, {255, 0}, 256, false},  // 255 div 2 = 127, one below the centre
      // Offsets of any size: saturated, never wrapped.
      {16, 1, chBoth, INT_MIN, 0, {32767}, INT_MAX, true},
      {16, 2, chBoth, INT_MAX, INT_MAX, {-32768, -32768}, INT_MAX, true},
      {8, 1, chBoth, INT_MAX, 0, {0}, INT_MAX, true},
  };
  for (const auto& c : cases) {
    TOwned<TZelMeter> m = NewMeter();
    // This count must match the one given to Frame below, because ProcessFrame receives a pointer
    // without a length.
    m->SetSamples(8);
    WAVEFORMATEX f;
    m->ApplyWaveFormat(&BuildPCMFormat(f, c.Bits, c.Channels, 44100));
    EXPECT_EQ(m->GetFrameSize(), 8 * c.Channels * c.Bits / 8);
    // Four channels also report mStereo; the frame size alone shows the wider stride.
    EXPECT_EQ(m->GetMode(), c.Channels == 1 ? mMono : mStereo);
    m->SetChannel(c.Channel);
    m->SetDCOffsetL(c.DCL);
    m->SetDCOffsetR(c.DCR);
    EXPECT_EQ(m->GetDCOffsetL(), c.DCL);
    bool overflow = false;
    m->OnPcmOverflow = [&](TObject*) { overflow = true; };
    std::vector<uint8_t> frame = Frame(c.Bits, c.Channels, 8, c.Samples);
    // With four channels a stride of two would read the 30000 of the unused channels, where the
    // right stride finds 20 and 50.
    m->ProcessFrame(frame.data());
    EXPECT_EQ(m->LastPeak(), c.Peak) << c.Bits << " bits, " << c.Channels << " channels, channel " << c.Channel;
    EXPECT_EQ(overflow, c.Overflow) << c.Peak;
  }
}

TEST(ZelMeter, FormatsAndDisabledFrames) {
  TOwned<TZelMeter> m = NewMeter();
  m->SetSamples(441);
  WAVEFORMATEX f;
  m->ApplyWaveFormat(&BuildPCMFormat(f, 16, 2, 44100));
  WAVEFORMATEX bad = f;
  bad.wFormatTag = WAVE_FORMAT_ADPCM;
  // A plain try block is used because the message is compared as well as the type.
  try {
    m->ApplyWaveFormat(&bad);
    ADD_FAILURE() << "took a non-PCM format";
  } catch (const EZelMeterError& e) {
    EXPECT_STREQ(e.what(), "Invalid WaveFormat");
  }
  // A refused format must leave everything as it was: 441 samples of two 16-bit channels, 1764
  // bytes.
  EXPECT_EQ(m->GetFrameSize(), 441 * 4) << "the settings are kept";
  BuildPCMFormat(bad, 16, 3, 44100);
  EXPECT_THROW(m->ApplyWaveFormat(&bad), EZelMeterError);
  EXPECT_THROW(m->ApplyWaveFormat(nullptr), EZelMeterError);
  // Multichannel means four channels here, 441 * 4 * 2 bytes, although the mode reads back as
  // stereo.
  m->SetMode(mMultiChannel);
  EXPECT_EQ(m->GetFrameSize(), 441 * 8);
  EXPECT_EQ(m->GetMode(), mStereo);

  // Both leading channels carry 20000, so left, right and their average all give the same peak.
  std::vector<uint8_t> loud = Frame(16, 4, 441, {20000, 20000});
  m->SetEnabled(false);
  m->ProcessFrame(loud.data());
  EXPECT_EQ(m->LastPeak(), 0) << "a disabled meter takes no frames";
  // The ticker runs only while there may be a peak needle to move: disabling the meter stops it,
  // and so does turning ShowPeak off further down.
  EXPECT_FALSE(m->GetPeakTicker().Running());
  m->SetEnabled(true);
  EXPECT_TRUE(m->GetPeakTicker().Running());
  m->ProcessFrame(loud.data());
  EXPECT_EQ(m->LastPeak(), 20000);
  // A reset clears the needle, the peak needle and the raw level together.
  m->ResetDisplay();
  EXPECT_EQ(m->GetNeedle(), 0);
  EXPECT_EQ(m->GetPeak(), 0);
  EXPECT_EQ(m->LastPeak(), 0);
  m->SetShowPeak(false);
  EXPECT_FALSE(m->GetPeakTicker().Running());
  m->SetLevel(30000);
  EXPECT_EQ(m->GetPeak(), 0) << "no peak needle without ShowPeak";
}

TEST(ZelMeter, ThePeakNeedleHoldsThenFallsToTheNeedle) {
  // Held 41 ticks, then 500 lower every second tick until it meets the needle.
  TOwned<TZelMeter> m = NewMeter();
  // The hold lasts two ticks per unit of delay: 40 ticks for 20 here, and 2 for the delay of 1
  // used below. The test calls PeakTick itself so that it can count them.
  m->SetPeakDelay(20);
  m->SetPeakSpeed(2);
  m->SetLevel(32767);
  // The lower level moves the needle down at once and leaves the peak needle at full, which starts
  // the gap it has to fall through.
  m->SetLevel(3277);
  ASSERT_EQ(m->GetNeedle(), 19661);
  EXPECT_EQ(m->GetPeak(), kFull);
  for (int i = 0; i < 40; ++i) m->PeakTick();
  EXPECT_EQ(m->GetPeak(), kFull) << "held for 40 ticks";
  m->PeakTick();
  EXPECT_EQ(m->GetPeak(), kFull - 500);
  m->PeakTick();
  EXPECT_EQ(m->GetPeak(), kFull - 500);
  m->PeakTick();
  EXPECT_EQ(m->GetPeak(), kFull - 1000);
  // The gap is 32767 - 19661 = 13106, so 26 whole steps of 500 leave 106. The last step must stop
  // at the needle and not pass it; 100 ticks are more than enough.
  for (int i = 0; i < 100; ++i) m->PeakTick();
  EXPECT_EQ(m->GetPeak(), 19661) << "stops at the needle";
  // A louder needle takes the peak at once.
  m->SetLevel(5000);
  // A level of 5000 is about -16.3 dB and puts the needle near 22066, above the resting peak.
  EXPECT_EQ(m->GetPeak(), m->GetNeedle());

  // Without a fall speed the peak drops to the needle after the hold and then follows
  // it, however often it has fallen.
  TOwned<TZelMeter> z = NewMeter();
  z->SetPeakDelay(1);
  z->SetPeakSpeed(0);
  z->SetLevel(32767);
  z->SetLevel(3277);
  z->PeakTick();
  z->PeakTick();
  EXPECT_EQ(z->GetPeak(), kFull);
  z->PeakTick();
  EXPECT_EQ(z->GetPeak(), 19661);
  // Each level is lower than the one before, and a single tick must bring the peak down without a
  // new hold.
  for (int32_t level : {2000, 1000, 500}) {
    z->SetLevel(level);
    z->PeakTick();
    EXPECT_EQ(z->GetPeak(), z->GetNeedle()) << level;
  }
}

// Tick 0 is the left end and the last tick is 0 dB. Logarithmic labels are evenly spaced; linear
// ones give the decibels of evenly spaced amplitudes, so tick 8 of 40 is 0.0032 + 0.2 * 0.9968 =
// 0.2025 of full scale, or -14 dB.
TEST(ZelMeter, TheScaleLabelsRunFromSensitivyToNought) {
  TOwned<TZelMeter> m = NewMeter();
  std::vector<std::string> labels;
  for (int32_t i = 0; i <= 40; i += 8) labels.push_back(m->TickLabel(i));
  EXPECT_EQ(labels, (std::vector<std::string>{"-50", "-40", "-30", "-20", "-10", "0"}));
  m->SetLogAmp(false);
  labels.clear();
  for (int32_t i = 0; i <= 40; i += 8) labels.push_back(m->TickLabel(i));
  EXPECT_EQ(labels, (std::vector<std::string>{"-50", "-14", "-8", "-4", "-2", "0"}));
  m->SetLogAmp(true);
  m->SetSensitivy(-90);
  m->SetScaleTicks(4);
  // Four ticks have three gaps, so label 1 is -90 + 90 / 3.
  EXPECT_EQ(m->TickLabel(1), "-60");
  m->SetScaleTicks(1);
  // With one tick the number of gaps is 0, so no position can be worked out and the label stays
  // empty.
  EXPECT_EQ(m->TickLabel(0), "") << "one tick has no scale";
}

TEST(ZelMeter, GeometryPutsValueNoughtLeftAndFullRight) {
  TOwned<TZelMeter> m = NewMeter();
  // 170 x 90 less the bevel's pixel on each side.
  ASSERT_EQ(m->InnerWidth(), 168);
  ASSERT_EQ(m->InnerHeight(), 88);
  EXPECT_EQ(m->Pivot().x, 84);
  EXPECT_EQ(m->Pivot().y, 88 + 30);
  EXPECT_EQ(m->Radius(), 88 + 30 - 14);
  // A 90 degree scale: 45 degrees either side of upright.
  const TPoint left = m->PointAt(0, 100), mid = m->PointAt(kFull / 2, 100), right = m->PointAt(kFull, 100);
  EXPECT_EQ(left.x, 84 - 71);
  EXPECT_EQ(left.y, 118 - 71);
  EXPECT_EQ(mid.x, 84);
  EXPECT_EQ(mid.y, 18);
  EXPECT_EQ(right.x, 84 + 71);
  EXPECT_EQ(right.y, 118 - 71);
  m->SetScaleAngle(180);
  // The left end is now level with the pivot at x = -16; points are not clipped to the inner
  // rectangle.
  EXPECT_EQ(m->PointAt(0, 100).x, 84 - 100);
  EXPECT_EQ(m->PointAt(0, 100).y, 118);
  // A rectangle too small for anything still lays out.
  m->SetBounds(0, 0, 1, 1);
  // One pixel less two for the bevel would be -1, so the size is held at 0.
  EXPECT_EQ(m->InnerWidth(), 0);
  EXPECT_EQ(m->InnerHeight(), 0);
}

TEST(ZelMeter, PublishesItsSettingsForStoredForms) {
  TOwned<TZelMeter> m = NewMeter();
  // Properties and events are looked up by their exact spelling, inherited ones included, so
  // renaming one makes this test fail.
  for (const char* name :
       {"Samples", "Gain", "DCOffsetL", "Sensitivy", "ShowPeak", "Scale3Color", "NeedleColor", "ScaleOrigin",
        "ScaleTicksEnlargeEvery", "TopSpace", "BackGroundDIB", "Caption", "Bevel", "OnGainOverflow", "OnPostPaint"})
    EXPECT_NE(m->ClassType().FindProp(name), nullptr) << name;
  EXPECT_EQ(m->GetCaption(), "dB");
  EXPECT_EQ(m->GetColor(), clBlack);
  EXPECT_EQ(m->GetFont()->GetColor(), clSilver);
  EXPECT_EQ(m->GetMeterColor(0), TColor(0x008000));
}

// Frames on a worker thread (as a connector whose RealTime is off hands them out) while
// the main thread repaints, resizes and the shared timer lets the peak fall.
TEST(ZelMeter, WorkerFramesBesideMainThreadPaintsAndTheTimer) {
  TOwned<TCustomForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 240, 140);
  // The form owns the meter, so a plain pointer is enough here. Owner and parent are separate, and
  // the meter needs the parent to appear on the form.
  auto* m = NewObject<TZelMeter>(form.get());
  m->SetParent(form.get());
  m->SetBounds(10, 10, 170, 90);
  m->SetSamples(64);
  m->SetPeakDelay(1);
  m->SetPeakSpeed(1);
  WAVEFORMATEX f;
  m->ApplyWaveFormat(&BuildPCMFormat(f, 16, 1, 44100));
  form->Show();
  testsupport::PumpFor(30);
  // This assertion stands before the thread starts. A failed one returns from the test, and
  // destroying a thread that has not been joined would end the program.
  ASSERT_TRUE(m->GetPeakTicker().Running());

  std::atomic<bool> stop{false};
  std::atomic<int> frames{0}, failures{0};
  std::thread worker([&] {
    // 64 mono samples of 16 bits are exactly the frame size set above.
    std::vector<int16_t> pcm(64);
    for (int k = 0; !stop; ++k) {
      // The level changes from frame to frame so the needle keeps moving, and the remainder keeps
      // it below 32000, short of full scale.
      pcm[3] = int16_t((k * 997) % 32000);
      // An exception leaving a thread's function would terminate the whole program, so it is
      // counted and checked after the join.
      try {
        m->ProcessFrame(pcm.data());
      } catch (...) {
        ++failures;
      }
      ++frames;
    }
  });
  const DWORD end = GetTickCount() + 1500;
  // Comparing the signed difference keeps the loop's length right even if the tick count wraps to
  // 0 meanwhile.
  for (int k = 0; int(end - GetTickCount()) > 0; ++k) {
    // Widths cycle through 150 to 190 and heights through 80 to 90, so the drawing size changes
    // while the worker is delivering frames.
    m->SetBounds(10, 10, 150 + (k % 5) * 10, 80 + (k % 3) * 5);
    m->Repaint();
    if (k % 7 == 0) m->SetScaleAngle(45 + k % 120);
    // Pumping lets the main thread handle its queued messages between the direct repaints.
    testsupport::PumpFor(5);
  }
  // The flag must be set before the join, or the worker would loop for ever. The join must come
  // before the form goes, since the worker uses the form's meter.
  stop = true;
  worker.join();
  EXPECT_EQ(failures, 0);
  // A minimum count shows that the worker was not held up for the whole run.
  EXPECT_GT(frames, 100);
}

}  // namespace

// A handler that raises leaves no lock taken: another thread's frame goes through.
TEST(ZelMeter, ARaisingHandlerFreesEveryLock) {
  TOwned<TCustomForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 200, 120);
  auto* m = NewObject<TZelMeter>(form.get());
  m->SetParent(form.get());
  m->SetBounds(10, 10, 170, 90);
  form->Show();
  testsupport::PumpFor(30);
  // The handlers are set after the form has been shown and pumped, so that its first paints run
  // without them.
  m->OnPostPaint = [](TObject*) { throw Exception("post paint"); };
  m->OnGainOverflow = [](TObject*) { throw Exception("gain"); };
  // 10000 is below full scale, so only the post-paint handler can raise here; the next level also
  // reaches the gain overflow.
  EXPECT_THROW(m->SetLevel(10000), Exception);
  EXPECT_THROW(m->SetLevel(32767), Exception);
  std::atomic<int> raised{0};
  // A second thread is needed because a lock that its holder may enter again would hide the
  // problem on the thread that raised. A lock left taken would show up as a join that never
  // returns.
  std::thread other([&] {
    for (int32_t level : {5000, 6000}) {
      // The try block is inside the loop so that the second level also tests that the first one's
      // exception released everything on this thread.
      try {
        m->SetLevel(level);
      } catch (const Exception&) {
        ++raised;
      }
    }
  });
  other.join();
  EXPECT_EQ(raised, 2);
  m->OnPostPaint = nullptr;
  // The gain handler is still set, but 7000 stays below full scale and does not trigger it.
  m->SetLevel(7000);
  EXPECT_GT(m->GetNeedle(), 0);
}
