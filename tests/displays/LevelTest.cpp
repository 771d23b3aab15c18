// Level bars: the level a frame maps to, decay and the held peak mark, events, layout,
// and the spots as they are painted into the bar's DIB on a shown form.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Forms.h"
#include "displays/ZelLevel.h"
#include "engine/ZelPCMSup.h"
#include "../support/Pump.h"

namespace {

// A horizontal bar of 100 one-pixel spots (the bevel takes one pixel on each side).
TOwned<TZelLevel> HundredSpots(int32_t Sensitivy = -60) {
  TOwned<TZelLevel> bar(NewObject<TZelLevel>(nullptr));
  bar->SetSpotSpace(0);
  bar->SetBounds(0, 0, 102, 10);
  bar->SetSensitivy(Sensitivy);
  bar->SetPeakDelay(0);
  return bar;
}

TEST(ZelLevel, LevelsMapToSpots) {
  const struct {
    bool LogAmp;
    int32_t Gain;
    TZelLevelDirection Direction;
    int32_t Peak, Spots;
    bool Overflow;
  } cases[] = {
      {true, 0, dirNormal, 32767, 100, false},  // 0 dB at the top
      {true, 0, dirNormal, 3277, 67, false},    // -20 dB: 40 of 60 dB
      {true, 0, dirNormal, 33, 0, false},       // below the floor
      {true, 8, dirNormal, 3277, 77, false},    // gain 8 doubles: -14 dB
      {true, 8, dirNormal, 32767, 100, true},   // +6 dB is cut at the top
      {true, -8, dirNormal, 32767, 0, false},   // factor 0
      {true, 0, dirSymetric, 32767, 50, false},
      {false, 0, dirNormal, 32767, 100, false},
      {false, 0, dirNormal, 16384, 50, false},  // (16384 - 32.8) / (32767 - 32.8)
      {false, 0, dirNormal, 20, 0, false},
  };
  for (const auto& c : cases) {
    TOwned<TZelLevel> bar = HundredSpots();
    ASSERT_EQ(bar->GetSpots(), 100);
    bar->SetLogAmp(c.LogAmp);
    bar->SetGain(c.Gain);
    bar->SetDirection(c.Direction);
    bool overflow = false;
    bar->OnGainOverflow = [&](TObject*) { overflow = true; };
    bar->SetLevel(-c.Peak);
    EXPECT_EQ(bar->GetLevel(), c.Spots) << c.Peak << " log " << c.LogAmp << " gain " << c.Gain;
    EXPECT_EQ(overflow, c.Overflow) << c.Peak;
    EXPECT_EQ(bar->LastPeak, c.Peak);
  }
}

TEST(ZelLevel, ValueReadsBackThePercentAndNeverDividesByZero) {
  TOwned<TZelLevel> bar = HundredSpots();
  const struct {
    bool LogAmp;
    int32_t Percent, Spots, ReadBack;
  } cases[] = {{true, 100, 100, 100}, {true, 10, 67, 10}, {true, 0, 0, 0}, {false, 50, 50, 50}, {false, 150, 100, 100}};
  for (const auto& c : cases) {
    bar->SetLogAmp(c.LogAmp);
    bar->SetValue(c.Percent);
    EXPECT_EQ(bar->GetLevel(), c.Spots) << c.Percent;
    EXPECT_EQ(bar->GetValue(), c.ReadBack) << c.Percent;
  }
  bar->SetLogAmp(true);
  bar->SetValue(100);
  bar->SetGain(-8);
  EXPECT_EQ(bar->GetValue(), 0) << "a gain factor of 0 after the level was set";
  bar->SetGain(8);
  EXPECT_EQ(bar->GetValue(), 50) << "the level stands for half of what reached the bar";
}

TEST(ZelLevel, DecayFollowsItsModeFromFrameToFrame) {
  const struct {
    TZelDecayMode Mode;
    int32_t Decay;
    std::vector<int32_t> In, Out;
  } cases[] = {
      {dmNone, 2, {1000, 0, 500}, {1000, 0, 500}},
      {dmStepUp, 2, {1000, 0, 0, 500, 2000}, {1000, 100, 10, 500, 2000}},  // factor 0.1
      {dmExponential, 2, {1000, 0, 1000}, {900, 90, 909}},
      {dmUniform, 2, {100, 300, 0, 0}, {100, 200, 150, 0}},  // the last two frames
      {dmUniform, 3, {400, 0, 0, 0, 0}, {400, 200, 133, 100, 0}},  // the last four, fewer at first
  };
  for (const auto& c : cases) {
    TZelDecay d;
    d.SetDecay(c.Decay);
    std::vector<int32_t> out;
    for (int32_t b : c.In) out.push_back(d.Apply(c.Mode, b));
    EXPECT_EQ(out, c.Out) << "mode " << c.Mode << " decay " << c.Decay;
  }
  EXPECT_FLOAT_EQ(DecayFactor(1), 0.01f);
  EXPECT_NEAR(DecayFactor(3), 0.316228f, 1e-5);
  EXPECT_EQ(AveragingLength(1), 1);
  EXPECT_EQ(AveragingLength(16), 30);
  // Before any Decay is set the factor is 0.0001, not the 0.01 that Decay 1 gives.
  TZelDecay fresh;
  EXPECT_FLOAT_EQ(fresh.Factor, 0.0001f);
  EXPECT_EQ(fresh.Apply(dmStepUp, 10000), 10000);
  EXPECT_EQ(fresh.Apply(dmStepUp, 0), 1);

  // A level bar falls through the same steps, in spots.
  TOwned<TZelLevel> bar = HundredSpots();
  bar->SetLogAmp(false);
  bar->SetDecayMode(dmStepUp);
  bar->SetDecay(2);
  bar->SetLevel(32767);
  bar->SetLevel(0);
  EXPECT_EQ(bar->GetLevel(), 10) << "a tenth of full scale, linear";
}

TEST(ZelLevel, ThePeakMarkIsHeldThenDropsOrFalls) {
  for (int32_t speed : {0, 2}) {
    TOwned<TZelLevel> bar = HundredSpots();
    bar->SetPeakDelay(20);
    bar->SetPeakSpeed(speed);
    bar->SetLevel(32767);
    bar->SetLevel(3277);
    EXPECT_EQ(bar->GetPeak(), 100);
    for (int i = 0; i < 40; ++i) bar->PeakTick();
    EXPECT_EQ(bar->GetPeak(), 100) << "held 40 ticks";
    bar->PeakTick();
    EXPECT_EQ(bar->GetPeak(), speed ? 99 : 0);
    if (speed) {
      bar->PeakTick();
      EXPECT_EQ(bar->GetPeak(), 99);
      bar->PeakTick();
      EXPECT_EQ(bar->GetPeak(), 98);
    }
    // A level at or above the mark takes it.
    bar->SetLevel(32767);
    EXPECT_EQ(bar->GetPeak(), 100);
  }
  TOwned<TZelLevel> none = HundredSpots();
  EXPECT_TRUE(none->GetPeakTicker().Running());
  none->SetNumPeaks(0);
  EXPECT_FALSE(none->GetPeakTicker().Running());
  none->SetLevel(32767);
  EXPECT_EQ(none->GetPeak(), 0);
  none->SetNumPeaks(1);
  none->SetEnabled(false);
  EXPECT_FALSE(none->GetPeakTicker().Running()) << "a disabled bar holds no mark";
}

std::vector<uint8_t> Frame16(int32_t Samples, int16_t Left, int16_t Right) {
  std::vector<uint8_t> bytes(size_t(Samples) * 4);
  auto* s = reinterpret_cast<int16_t*>(bytes.data());
  for (int32_t i = 0; i < Samples; ++i) {
    s[2 * i] = int16_t(i == 7 ? Left : 0);
    s[2 * i + 1] = int16_t(i == 9 ? Right : 0);
  }
  return bytes;
}

TEST(ZelLevel, AFramesPeakComesFromTheChosenChannelLessItsOffset) {
  TOwned<TZelLevel> bar = HundredSpots();
  WAVEFORMATEX f;
  bar->ApplyWaveFormat(&BuildPCMFormat(f, 16, 2, 44100));
  EXPECT_EQ(bar->GetFrameSize(), 200);
  EXPECT_EQ(bar->GetMode(), mStereo);
  const struct {
    TZelChannel Channel;
    int32_t DCL, DCR;
    int16_t L, R;
    int32_t Peak;
  } cases[] = {
      {chLeft, 0, 0, -1000, 3000, 1000},
      {chRight, 0, 0, -1000, 3000, 3000},
      {chBoth, 0, 0, -1000, 3000, 1500},  // samples 7 and 9 each averaged with a 0
      {chLeft, 100, 0, -1000, 3000, 1100},  // the offset is subtracted from every sample
      {chBoth, 100, -300, 0, 0, 100},
  };
  for (const auto& c : cases) {
    bar->SetChannel(c.Channel);
    bar->SetDCOffsetL(c.DCL);
    bar->SetDCOffsetR(c.DCR);
    std::vector<uint8_t> frame = Frame16(50, c.L, c.R);
    bar->ProcessFrame(frame.data());
    EXPECT_EQ(bar->LastPeak, c.Peak) << "channel " << c.Channel;
  }

  // 8-bit mono: codes around 128, scaled to 16 bits; 255 and 0 overflow only downward.
  bar->SetDCOffsetL(0);
  bar->ApplyWaveFormat(&BuildPCMFormat(f, 8, 1, 8000));
  EXPECT_EQ(bar->GetFrameSize(), 50);
  int overflows = 0;
  bar->OnPcmOverflow = [&](TObject*) { ++overflows; };
  for (uint8_t code : {uint8_t(255), uint8_t(0), uint8_t(200)}) {
    std::vector<uint8_t> frame(50, 128);
    frame[3] = code;
    bar->ProcessFrame(frame.data());
    EXPECT_EQ(bar->LastPeak, std::abs((code - 128) * 256)) << int(code);
  }
  EXPECT_EQ(overflows, 1) << "0 gives -32768: its magnitude is above the limit too";
  f.wFormatTag = 3;
  EXPECT_THROW(bar->ApplyWaveFormat(&f), EZelLevelError);
}

TEST(ZelLevel, OnIntegralComesWithThe59thFrameAndThenEvery58) {
  TOwned<TZelLevel> bar = HundredSpots();
  std::vector<int> at;
  int frame = 0;
  bar->OnIntegral = [&](TObject*) { at.push_back(frame); };
  std::vector<uint8_t> silence(50, 128);
  for (frame = 1; frame <= 200; ++frame) bar->ProcessFrame(silence.data());
  EXPECT_EQ(at, (std::vector<int>{59, 117, 175}));
}

TEST(ZelLevel, SpotsAreLaidOutAlongTheBar) {
  const struct {
    TZelLevelKind Kind;
    int W, H, SpotWidth, SpotSpace;
    int32_t Spots, Offset;
  } cases[] = {
      {lkVertical, 12, 424, 1, 0, 422, 0},
      {lkVertical, 12, 424, 3, 1, 105, 1},
      {lkHorizontal, 202, 17, 1, 1, 100, 0},
      {lkHorizontal, 4, 17, 5, 0, 2, 0},  // a 2-pixel bar: spots stay 1 pixel wide
      {lkHorizontal, 2, 17, 1, 3, 1, 0},  // no inner width at all
  };
  for (const auto& c : cases) {
    TOwned<TZelLevel> bar(NewObject<TZelLevel>(nullptr));
    bar->SetKind(c.Kind);
    bar->SetBounds(0, 0, c.W, c.H);
    bar->SetSpotWidth(c.SpotWidth);
    bar->SetSpotSpace(c.SpotSpace);
    EXPECT_EQ(bar->GetSpots(), c.Spots) << c.W << "x" << c.H;
    EXPECT_EQ(bar->GetSpotOffset(), c.Offset) << c.W << "x" << c.H;
    EXPECT_GE(bar->GetSpotWidth(), 1);
  }
  // Turning a horizontal bar vertical swaps its sides.
  TOwned<TZelLevel> bar(NewObject<TZelLevel>(nullptr));
  bar->SetKind(lkVertical);
  EXPECT_EQ(bar->GetWidth(), 17);
  EXPECT_EQ(bar->GetHeight(), 200);
  EXPECT_EQ(bar->GetSpots(), 99);
  EXPECT_EQ(bar->GetZoneLimit(0), 49);
  EXPECT_EQ(bar->GetZoneLimit(1), 84);
}

// ---- Painted bars ---------------------------------------------------------------------
TCustomForm* NewForm(int Width, int Height) {
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  form->SetBorderStyle(bsNone);
  form->SetColor(clGray);
  form->SetBounds(0, 0, Width, Height);
  return form;
}

// The bar's drawing DIB along its middle line (x for horizontal bars, y upward for
// vertical ones) as letters: a, b, c the zone colours, i, j, k the inactive ones,
// . the background.
std::string Spots(TZelLevel* Bar) {
  TZelDIBCanvas* dib = Bar->GetDIBCanvas();
  const TRect r = Bar->GetBarRect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  const bool vertical = Bar->GetKind() == lkVertical;
  std::string s;
  dib->BeginDraw();
  const TColor colors[] = {clAqua, clLime, clRed, clTeal, clGreen, clMaroon, clBlack};
  const char letters[] = "abcijk.";
  for (int i = 0; i < (vertical ? h : w); ++i) {
    const int32_t p = vertical ? DIBGetPixel(w / 2, h - 1 - i) : DIBGetPixel(i, h / 2);
    char c = '?';
    for (int k = 0; k < 7; ++k)
      if (p == int32_t(dib->ColorToPixel(colors[k]))) c = letters[k];
    s += c;
  }
  dib->EndDraw();
  return s;
}

// Spots of two pixels and a gap of one, starting after the one-pixel offset: ".aa.bb."
std::string Picture(std::initializer_list<std::pair<char, int>> Runs) {
  std::string s;
  for (const auto& [letter, count] : Runs)
    for (int i = 0; i < count; ++i) s += std::string(".") + letter + letter;
  return s + ".";
}

TEST(ZelLevel, TheBarIsPaintedInZonesOverItsInactiveSpotsWithThePeakMark) {
  TOwned<TCustomForm> form(NewForm(300, 300));
  form->Show();
  // 61 pixels: 20 spots of 2 pixels, 1 apart, offset 1; zones end at spots 10 and 17.
  const struct {
    TZelLevelKind Kind;
    TZelLevelDirection Direction;
    int32_t Percent, Peak;  // linear
    std::string Picture;
  } cases[] = {
      {lkHorizontal, dirNormal, 60, 0, Picture({{'a', 10}, {'b', 2}, {'j', 5}, {'k', 3}})},
      // Two mark spots at 18 and 17, each in its own zone's colour.
      {lkHorizontal, dirNormal, 30, 90, Picture({{'a', 6}, {'i', 4}, {'j', 6}, {'b', 1}, {'c', 1}, {'k', 2}})},
      {lkHorizontal, dirReversed, 20, 0, Picture({{'k', 3}, {'j', 7}, {'i', 6}, {'a', 4}})},
      {lkVertical, dirNormal, 85, 0, Picture({{'a', 10}, {'b', 7}, {'k', 3}})},
      {lkVertical, dirReversed, 85, 0, Picture({{'k', 3}, {'b', 7}, {'a', 10}})},
      // Symmetric: the level is halved (17 -> 8) and shown as the 5 spots around it,
      // all in the colour of its zone.
      {lkHorizontal, dirSymetric, 85, 0, Picture({{'k', 3}, {'j', 7}, {'a', 5}, {'i', 5}})},
  };
  for (const auto& c : cases) {
    auto* bar = NewObject<TZelLevel>(form.get());
    bar->SetParent(form.get());
    bar->SetBitsPerPixel(24);
    bar->SetKind(c.Kind);
    if (c.Kind == lkHorizontal) {
      bar->SetBounds(10, 10, 63, 12);
    } else {
      bar->SetBounds(10, 10, 12, 63);
    }
    bar->SetSpotWidth(2);
    bar->SetSpotSpace(1);
    bar->SetLogAmp(false);
    bar->SetSensitivy(-90);
    bar->SetDirection(c.Direction);
    bar->SetBarColor(1, clLime);
    bar->SetBarColor(4, clGreen);
    bar->SetNumPeaks(2);
    ASSERT_EQ(bar->GetSpots(), 20);
    testsupport::PumpFor(50);
    if (c.Peak) bar->SetValue(c.Peak);
    bar->SetValue(c.Percent);
    // Drawn again in case another test's window hid the bar from DrawDirect.
    bar->RenderBar();
    EXPECT_EQ(Spots(bar), c.Picture) << "kind " << c.Kind << " direction " << c.Direction;
    bar->Free();
  }
}

TEST(ZelLevel, UnchangedSilenceIsNotPainted) {
  // Painting goes through DrawDirect, which skips a hidden bar: the form stays on top,
  // away from where the other tests' windows open.
  TOwned<TCustomForm> form(NewForm(300, 100));
  form->SetLeft(640);
  form->SetTop(560);
  auto* bar = NewObject<TZelLevel>(form.get());
  bar->SetParent(form.get());
  bar->SetBounds(10, 10, 200, 17);
  form->Show();
  SetWindowPos(form->GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  testsupport::PumpFor(50);
  int paints = 0;
  bar->OnPaint = [&](TObject*) { ++paints; };
  WAVEFORMATEX f;
  bar->ApplyWaveFormat(&BuildPCMFormat(f, 16, 2, 44100));
  std::vector<uint8_t> silent = Frame16(50, 0, 0), loud = Frame16(50, 20000, 20000), soft = Frame16(50, 2000, 2000);
  for (int i = 0; i < 5; ++i) bar->ProcessFrame(silent.data());
  EXPECT_EQ(paints, 0);
  bar->ProcessFrame(loud.data());
  EXPECT_EQ(paints, 1);
  bar->ProcessFrame(soft.data());
  EXPECT_EQ(paints, 2);
  bar->ProcessFrame(soft.data());
  EXPECT_EQ(paints, 2) << "the same level below the mark";
  bar->ProcessFrame(silent.data());
  EXPECT_EQ(paints, 3);
  bar->ProcessFrame(silent.data());
  EXPECT_EQ(paints, 3);
  // The peak tick's change shows with the next frame.
  for (int i = 0; i < 41; ++i) bar->PeakTick();
  bar->ProcessFrame(silent.data());
  EXPECT_EQ(paints, 4);
}

}  // namespace

// ---- Level scale ------------------------------------------------------------------------
namespace {

TEST(ZelLevelScale, LabelsRunFromTheSensitivityUpToZero) {
  TOwned<TZelLevelScale> scale(NewObject<TZelLevelScale>(nullptr));
  const struct {
    bool LogAmp;
    int32_t Sensitivy;
    std::vector<int32_t> Values;  // of the 8 label positions from the bar's start
  } cases[] = {
      {true, -35, {-35, -30, -25, -20, -15, -10, -5, 0}},
      {true, -60, {-60, -51, -43, -34, -26, -17, -9, 0}},
      // Linear: even steps of amplitude above the floor, written in dB.
      {false, -60, {-60, -17, -11, -7, -5, -3, -1, 0}},
  };
  for (const auto& c : cases) {
    scale->SetLogAmp(c.LogAmp);
    scale->SetSensitivy(c.Sensitivy);
    std::vector<int32_t> values;
    for (int32_t p = 0; p < 8; ++p) values.push_back(scale->LabelValue(p));
    EXPECT_EQ(values, c.Values) << c.LogAmp << " " << c.Sensitivy;
  }
}

TEST(ZelLevelScale, LabelsAreSpreadAlongTheBarAndThinnedToFit) {
  TOwned<TZelLevelScale> scale(NewObject<TZelLevelScale>(nullptr));
  scale->SetSensitivy(-35);
  std::vector<TZelLevelScale::TLabel> labels = scale->Labels();
  ASSERT_EQ(labels.size(), 8u) << "200 pixels hold every label";
  EXPECT_EQ(labels.front().Text, "-35");
  EXPECT_EQ(labels.back().Text, "0");
  EXPECT_EQ(labels.front().Color, clWhite);
  EXPECT_EQ(labels[4].Color, clWhite) << "57%: the middle zone, white by default";
  EXPECT_EQ(labels.back().Color, clRed);
  for (size_t i = 1; i < labels.size(); ++i) EXPECT_GT(labels[i].Position, labels[i - 1].Position);
  EXPECT_LT(labels.front().Position, 10);
  EXPECT_GT(labels.back().Position, 190);

  // Reversed: from the right; vertical: from the bottom unless reversed.
  scale->SetDirection(dirReversed);
  labels = scale->Labels();
  EXPECT_GT(labels.front().Position, 190);
  scale->SetKind(lkVertical);
  scale->SetBounds(0, 0, 20, 200);
  EXPECT_LT(scale->Labels().front().Position, 10);
  scale->SetDirection(dirNormal);
  EXPECT_GT(scale->Labels().front().Position, 190);

  // A short scale writes every k-th label only.
  scale->SetKind(lkHorizontal);
  scale->SetBounds(0, 0, 40, 7);
  labels = scale->Labels();
  EXPECT_LT(labels.size(), 8u);
  EXPECT_GE(labels.size(), 2u);
  EXPECT_EQ(labels.front().Text, "-35");

  // Symmetric: half the length each way, the mirrored half with a plus.
  scale->SetBounds(0, 0, 400, 7);
  scale->SetDirection(dirSymetric);
  labels = scale->Labels();
  ASSERT_EQ(labels.size(), 15u);
  EXPECT_EQ(labels[0].Text, "-35");
  EXPECT_EQ(labels[1].Text, "+35");
  EXPECT_GT(labels[1].Position, 390);
  EXPECT_EQ(labels[14].Text, "0");
  EXPECT_NEAR(labels[14].Position, 200, 3);
}

TEST(ZelLevelScale, TicksAndLabelsArePaintedInTheirZones) {
  TOwned<TCustomForm> form(NewForm(260, 60));
  auto* scale = NewObject<TZelLevelScale>(form.get());
  scale->SetParent(form.get());
  scale->SetBounds(10, 10, 200, 30);
  scale->SetSensitivy(-35);
  scale->SetScalePos(spAboveOrLeft);
  scale->GetScale()->SetVisible(true);
  scale->GetScale()->SetTickCount(8);
  scale->GetScale()->SetEnlargeEvery(1);
  scale->GetScale()->SetSize(6);
  TOwned<TBitmap> image(form->GetFormImage());
  TCanvas* c = image->GetCanvas();
  // Pixels near the colour: glyphs may be smoothed where the font is substituted.
  auto count = [&](TColor color, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const TColor p = c->GetPixels(x, y);
        bool similar = true;
        for (int shift : {0, 8, 16}) similar = similar && std::abs(int((p >> shift) & 255) - int((color >> shift) & 255)) < 100;
        n += similar;
      }
    return n;
  };
  const std::vector<TZelLevelScale::TLabel> labels = scale->Labels();
  ASSERT_EQ(labels.size(), 8u);
  // The ticks along the top six rows, white in the lower zones and red at the end.
  EXPECT_GT(count(clWhite, 10, 10, 60, 16), 5);
  EXPECT_GT(count(clRed, 190, 10, 210, 16), 3);
  EXPECT_EQ(count(clRed, 10, 10, 150, 16), 0);
  // Each label in its colour about its position, below the ticks.
  for (const auto& label : labels) {
    EXPECT_GE(count(label.Color, 10 + label.Position - 8, 16, 10 + label.Position + 8, 40), 3) << label.Text;
  }
  EXPECT_EQ(count(clRed, 10, 16, 170, 40), 0) << "only the last label is red";
  if (const char* path = std::getenv("SONARWICK_SCREENSHOT")) image->SaveToFile(path);
}

}  // namespace
