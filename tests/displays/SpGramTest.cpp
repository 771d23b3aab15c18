// The spectrogram's numbers: its settings and their limits, the frame it asks of the
// connector, pre-emphasis and bin values, the row-to-bin map and divisions, the emboss
// of a column, the colour tables of its palettes, its scales' labels and FrequencyAt.
// Columns are drawn into a memory surface: no window is shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <mmreg.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "SpGramSupport.h"
#include "classlib/Controls.h"
#include "classlib/FormReader.h"
#include "displays/ZelConect.h"
#include "displays/ZelSpGram.h"

namespace {

using testsupport::DibSurface;
using testsupport::GramPcm;

// A spectrogram without a bevel and without a window: it analyses frames and draws them
// where DrawFrame is told to.
TOwned<TZelSpectrogram> NewGram(int Columns, int Rows, int Bits = 16, int Channels = 1, int Rate = 11025) {
  TOwned<TZelSpectrogram> g(NewObject<TZelSpectrogram>(nullptr));
  g->GetBevel()->SetBevelOuter(bvNone);
  g->SetBounds(0, 0, Columns, Rows);
  const WAVEFORMATEX f = GramPcm(Bits, Channels, Rate);
  g->ApplyWaveFormat(&f);
  return g;
}

// Analyses a frame and draws it as the next column on a memory surface.
void Feed(TZelSpectrogram* G, const void* Frame, HDC DC) {
  G->ProcessFrame(Frame);
  G->DrawFrame(DC, false);
}

std::vector<int16_t> Constant16(int Frames, int Value) { return std::vector<int16_t>(size_t(Frames), int16_t(Value)); }

TEST(ZelSpGram, StoredFormsReachEveryPublishedPropertyOnce) {
  const TRegisteredClass* c = FindClass("TZelSpectrogram");
  ASSERT_NE(c, nullptr);
  std::set<std::string> seen;
  for (const TPropInfo* p : c->Info->AllProps()) EXPECT_TRUE(seen.insert(p->Name).second) << p->Name;
  for (const char* name : {"Align",          "Bevel",
                           "Cursor",         "PaletteRealize",
                           "PaletteMapped",  "ParentShowHint",
                           "ShowHint",       "PopupMenu",
                           "Visible",        "Width",
                           "Height",         "Enabled",
                           "OnMouseDown",    "OnDragDrop",
                           "BitLength",      "Mode",
                           "Channel",        "SampleRate",
                           "FFTLength",      "Window",
                           "Gain",           "LogAmp",
                           "AmplitudeScale", "Sensitivy",
                           "FrequencyScale", "FrequencyBase",
                           "PaletteTyp",     "Embossed",
                           "Scroll",         "Accelerate",
                           "DrawScale",      "BarWidth",
                           "ScaleTextColor", "ScaleLineColor",
                           "BarColor",       "BarTickColor",
                           "SelectionColor", "SelectionDotColor",
                           "LocatorColor",   "ShowInfo",
                           "UseSelection",   "Locked",
                           "OnPcmOverflow",  "OnSelecting",
                           "OnSelectEnd"})
    EXPECT_NE(c->Info->FindProp(name), nullptr) << name;
  TOwned<TZelSpectrogram> g(static_cast<TZelSpectrogram*>(c->Create(nullptr)));
  EXPECT_EQ(g->GetWidth(), 194);
  EXPECT_EQ(g->GetHeight(), 90);
  EXPECT_EQ(g->GetColor(), clBlack);
  EXPECT_EQ(g->GetCursor(), crCross);
  EXPECT_TRUE(g->GetPaletteRealize());
  EXPECT_EQ(g->GetPaletteTyp(), spThreshold);
  EXPECT_EQ(g->GetWindow(), fwHamming);
  EXPECT_EQ(g->GetFrameSize(), 128);
  EXPECT_TRUE(SetPropValue(g.get(), "PaletteTyp", TPropValue(int64_t(spHot))));
  EXPECT_TRUE(SetPropValue(g.get(), "Gain", TPropValue(int64_t(sgr12db))));
  EXPECT_TRUE(SetPropValue(g.get(), "FFTLength", TPropValue(int64_t(300))));
  EXPECT_EQ(g->GetPaletteTyp(), spHot);
  EXPECT_EQ(g->GetGain(), sgr12db);
  EXPECT_EQ(g->GetFFTLength(), 256);
  TPropValue v;
  ASSERT_TRUE(GetPropValue(g.get(), "BarColor", v));
  EXPECT_EQ(std::get<int64_t>(v), int64_t(clGray));
}

TEST(ZelSpGram, AStoredFormLimitsTheBaseAndAppliesThePaletteOnceLoaded) {
  // Read in any order, the settings meet only after loading: the base is limited by the
  // rate read after it, and the palette is built then.
  TOwned<TComponent> form{NewObject<TComponent>(nullptr)};
  ReadComponentText(form.get(), R"(object Form: TComponent
  object Gram: TZelSpectrogram
    FrequencyBase = 9000
    FrequencyScale = 2
    PaletteTyp = spHot
    SampleRate = 44100
    FFTLength = 256
    Height = 100
    Embossed = True
  end
end
)");
  ASSERT_EQ(form->GetComponentCount(), 1);
  auto* g = static_cast<TZelSpectrogram*>(form->GetComponents(0));
  // Limited at 11025 Hz while reading it would have become 4512.
  EXPECT_EQ(g->GetFrequencyBase(), 9000);
  EXPECT_EQ(g->GetFrequencyScale(), 2);
  EXPECT_EQ(g->GetFFTLength(), 256);
  EXPECT_TRUE(g->GetEmbossed());
  EXPECT_EQ(g->GetPaletteTyp(), spHot);
  EXPECT_EQ(g->GetFirstBins().size(), size_t(g->GetRows()));
  // fb = 9000 / 44100 * 256 = 52.24: row 0 starts at bin 52.
  EXPECT_EQ(g->GetFirstBins()[0], 52);
  TZelDIBCanvas* canvas = g->GetDIBCanvas();
  canvas->BeginDraw();
  RGBQUAD table[256]{};
  GetDIBColorTable(canvas->GetHandle(), 0, 256, table);
  canvas->EndDraw();
  // The hot ramp's last entry: g 254, (255, 255, 4 * 254 - 766).
  EXPECT_EQ(RGB(table[245].rgbRed, table[245].rgbGreen, table[245].rgbBlue), RGB(255, 255, 250));
}

TEST(ZelSpGram, SettingsAreClampedToTheirRanges) {
  auto g = NewGram(50, 100);
  struct TCase {
    const char* Name;
    void (TZelSpectrogram::*Set)(int32_t);
    int32_t (TZelSpectrogram::*Get)() const;
    int32_t Value, Expected;
  } cases[] = {
      {"SampleRate", &TZelSpectrogram::SetSampleRate, &TZelSpectrogram::GetSampleRate, 7999, 8000},
      {"SampleRate", &TZelSpectrogram::SetSampleRate, &TZelSpectrogram::GetSampleRate, 200000, 100000},
      {"FFTLength", &TZelSpectrogram::SetFFTLength, &TZelSpectrogram::GetFFTLength, 5, 8},
      {"FFTLength", &TZelSpectrogram::SetFFTLength, &TZelSpectrogram::GetFFTLength, 1000, 512},
      {"FFTLength", &TZelSpectrogram::SetFFTLength, &TZelSpectrogram::GetFFTLength, 9000, 4096},
      {"AmplitudeScale", &TZelSpectrogram::SetAmplitudeScale, &TZelSpectrogram::GetAmplitudeScale, -1, 0},
      {"AmplitudeScale", &TZelSpectrogram::SetAmplitudeScale, &TZelSpectrogram::GetAmplitudeScale, 1001, 1000},
      {"Sensitivy", &TZelSpectrogram::SetSensitivy, &TZelSpectrogram::GetSensitivy, -91, -90},
      {"Sensitivy", &TZelSpectrogram::SetSensitivy, &TZelSpectrogram::GetSensitivy, -8, -9},
      {"FrequencyScale", &TZelSpectrogram::SetFrequencyScale, &TZelSpectrogram::GetFrequencyScale, 0, 1},
      {"FrequencyScale", &TZelSpectrogram::SetFrequencyScale, &TZelSpectrogram::GetFrequencyScale, 17, 16},
      {"SampleRate", &TZelSpectrogram::SetSampleRate, &TZelSpectrogram::GetSampleRate, 11025, 11025},
      {"FrequencyBase", &TZelSpectrogram::SetFrequencyBase, &TZelSpectrogram::GetFrequencyBase, -5, 0},
      // At 11025 Hz the base goes no higher than 5512 - 1000.
      {"FrequencyBase", &TZelSpectrogram::SetFrequencyBase, &TZelSpectrogram::GetFrequencyBase, 9000, 4512},
      {"BarWidth", &TZelSpectrogram::SetBarWidth, &TZelSpectrogram::GetBarWidth, -3, 0},
      {"BarWidth", &TZelSpectrogram::SetBarWidth, &TZelSpectrogram::GetBarWidth, 0, 0},
  };
  for (const TCase& c : cases) {
    ((*g).*c.Set)(c.Value);
    EXPECT_EQ(((*g).*c.Get)(), c.Expected) << c.Name << " " << c.Value;
  }
  // A lower rate lowers the base's limit with it.
  g->SetSampleRate(11025);
  g->SetFrequencyBase(4000);
  g->SetSampleRate(8000);
  EXPECT_EQ(g->GetFrequencyBase(), 3000);
  // The canvas holds palette indices only.
  try {
    g->SetBitsPerPixel(24);
    ADD_FAILURE() << "24 bits accepted";
  } catch (const EZelDIBError& e) {
    EXPECT_EQ(e.Message, "Bitlength not supported yet");
  }
  EXPECT_EQ(g->GetBitsPerPixel(), 8);
  // The layout keeps at least five pixels inside the bevel, and room for the scales.
  g->SetBounds(0, 0, 1, 1);
  EXPECT_EQ(g->GetWidth(), 5);
  EXPECT_EQ(g->GetHeight(), 5);
  g->SetDrawScale(true);
  EXPECT_EQ(g->GetWidth(), 69);
  EXPECT_EQ(g->GetPlotRect().left, 32);
  EXPECT_EQ(g->GetColumns(), 5);
}

TEST(ZelSpGram, FormatsSetTheFrameAndBadOnesAreRefusedWithTheSettingsKept) {
  auto g = NewGram(50, 100, 16, 2, 44100);
  EXPECT_EQ(g->GetFrameSize(), 2 * 2 * 128);
  EXPECT_EQ(g->GetMode(), mStereo);
  EXPECT_EQ(g->GetSampleRate(), 44100);
  // Four channels show as stereo: the first two, read at the frame's own stride.
  const WAVEFORMATEX four = GramPcm(16, 4, 44100);
  g->ApplyWaveFormat(&four);
  EXPECT_EQ(g->GetMode(), mStereo);
  EXPECT_EQ(g->GetFrameSize(), 2 * 4 * 128);
  g->SetWindow(fwRectangular);
  g->SetChannel(chRight);
  std::vector<int16_t> frame(4 * 128);
  for (int k = 0; k < 128; ++k) frame[4 * k] = 100, frame[4 * k + 1] = 1000, frame[4 * k + 2] = 30000;
  g->ProcessFrame(frame.data());
  // DC of 1000 in the second channel: 999 per sample, bin 0 holds 2 x 999.
  EXPECT_EQ(g->GetTransform()[0], 1998);
  const int32_t size = g->GetFrameSize();
  WAVEFORMATEX bad[4] = {GramPcm(16, 2, 44100), GramPcm(16, 2, 44100), GramPcm(16, 2, 44100), GramPcm(16, 2, 44100)};
  bad[0].wFormatTag = WAVE_FORMAT_ADPCM;
  bad[1].wBitsPerSample = 24;
  bad[2].nChannels = 3;
  bad[3].nSamplesPerSec = 200000;
  for (const WAVEFORMATEX& f : bad) {
    try {
      g->ApplyWaveFormat(&f);
      ADD_FAILURE() << "accepted";
    } catch (const EZelSpectrogramError& e) {
      EXPECT_EQ(e.Message, "Invalid WaveFormat");
    }
    EXPECT_EQ(g->GetBitLength(), b16Bit);
    EXPECT_EQ(g->GetSampleRate(), 44100);
    EXPECT_EQ(g->GetFrameSize(), size);
  }
  EXPECT_THROW(g->ApplyWaveFormat(nullptr), EZelSpectrogramError);
  // With Accelerate the connector steps a quarter of the frame.
  EXPECT_EQ(g->GetQuarterStep(), size / 4);
}

// The transform of 8 pre-emphasised values, computed here in double.
std::vector<int64_t> Transform8(const std::vector<int64_t>& X) {
  std::vector<int64_t> out(8, 0);
  for (int k = 0; k < 4; ++k) {
    std::complex<double> sum = 0;
    for (int n = 0; n < 8; ++n) sum += double(X[size_t(n)]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 8);
    auto cut = [](double v) { return std::clamp<int64_t>(int64_t(std::trunc(v / 4)), -32768, 32767); };
    out[size_t(2 * k)] = cut(sum.real());
    out[size_t(2 * k + 1)] = k == 0 ? 0 : cut(sum.imag());
  }
  return out;
}

TEST(ZelSpGram, PreEmphasisTakesDifferencesWithTheFirstSampleBeforeTheFrame) {
  // FFTLength 8 and the rectangular window (32767): x = d * 32767 div 32768 (div 128 for
  // 8 bits), toward zero. Ramps make the differences plain.
  auto ramp16 = [](int n) { return 1000 * n + 500; };
  struct TCase {
    const char* Name;
    int Bits, Channels;
    TZelChannel Channel;
    TZelSpectrogramGain Gain;
    std::vector<int> Samples;  // interleaved
    std::vector<int64_t> X;
  } cases[] = {
      {"16-bit none",
       16,
       1,
       chBoth,
       sgrNone,
       {500, 1500, 2500, 3500, 4500, 5500, 6500, 7500},
       {499, 1499, 2499, 3499, 4499, 5499, 6499, 7499}},
      {"16-bit 6 dB", 16, 1, chBoth, sgr6db, {}, {0, 999, 999, 999, 999, 999, 999, 999}},
      {"16-bit 12 dB", 16, 1, chBoth, sgr12db, {}, {0, 999, 0, 0, 0, 0, 0, 0}},
      {"8-bit none",
       8,
       1,
       chBoth,
       sgrNone,
       {100, 110, 120, 130, 140, 150, 160, 170},
       {-7167, -4607, -2047, 511, 3071, 5631, 8191, 10751}},
      {"8-bit 6 dB",
       8,
       1,
       chBoth,
       sgr6db,
       {100, 110, 120, 130, 140, 150, 160, 170},
       {0, 2559, 2559, 2559, 2559, 2559, 2559, 2559}},
      // The average is 100 n + 1000, but before the frame stands the first left sample, 0.
      {"average 6 dB",
       16,
       2,
       chBoth,
       sgr6db,
       {0, 2000, 100, 2100, 200, 2200, 300, 2300, 400, 2400, 500, 2500, 600, 2600, 700, 2700},
       {999, 99, 99, 99, 99, 99, 99, 99}},
      {"average 12 dB",
       16,
       2,
       chBoth,
       sgr12db,
       {0, 2000, 100, 2100, 200, 2200, 300, 2300, 400, 2400, 500, 2500, 600, 2600, 700, 2700},
       {999, -899, 0, 0, 0, 0, 0, 0}},
      // Second differences of a loud tone reach 131070: times 32767 past 32 bits.
      {"loud 12 dB",
       16,
       1,
       chBoth,
       sgr12db,
       {32767, -32768, 32767, 32767, -32768, -32768, 32767, -32768},
       {0, -65533, 131066, -65533, -65533, 65533, 65533, -131066}},
      {"8-bit right",
       8,
       2,
       chRight,
       sgrNone,
       {0, 200, 0, 200, 0, 200, 0, 200, 0, 200, 0, 200, 0, 200, 0, 200},
       {18431, 18431, 18431, 18431, 18431, 18431, 18431, 18431}},
      {"8-bit average",
       8,
       2,
       chBoth,
       sgrNone,
       {255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0},
       {-255, -255, -255, -255, -255, -255, -255, -255}},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Samples.empty())
      for (int n = 0; n < 8; ++n) c.Samples.push_back(ramp16(n));
    auto g = NewGram(20, 20, c.Bits, c.Channels);
    g->SetFFTLength(8);
    g->SetWindow(fwRectangular);
    g->SetChannel(c.Channel);
    g->SetGain(c.Gain);
    std::vector<uint8_t> bytes;
    for (const int s : c.Samples) {
      if (c.Bits == 8) {
        bytes.push_back(uint8_t(s));
      } else {
        bytes.push_back(uint8_t(s & 0xFF));
        bytes.push_back(uint8_t((s >> 8) & 0xFF));
      }
    }
    g->ProcessFrame(bytes.data());
    const std::vector<int64_t> expected = Transform8(c.X);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(g->GetTransform()[i], expected[size_t(i)], 1) << "slot " << i;
  }
}

TEST(ZelSpGram, BinValuesFollowAmplitudeScaleSensitivityAndLogAmp) {
  // A DC frame through the rectangular window: bin 0 holds 2 * (c * 32767 div 32768).
  struct TCase {
    int Dc;
    bool Log;
    int Scale, Sensitivity;
    int32_t Value;
  } cases[] = {
      {100, false, 100, -90, 10 + 198},
      {100, false, 100, -60, 10 + 198 - 30},
      {100, false, 50, -90, 10 + 99},
      {151, false, 100, -90, 10 + 300},
      {100, true, 100, -90, 10 + 211},  // ln(198^2) * 20 = 211.5
      {100, true, 100, -60, 10 + 151},
      {100, true, 200, -90, 10 + 423 - 180 + 180},
      {0, true, 100, -90, 10},
      {0, false, 100, -60, 10 - 30},
      // Full scale saturates at 32767 instead of wrapping round to a quiet value.
      {32767, false, 100, -90, 10 + 32767},
      {-32768, false, 100, -90, 10 + 32768},
      {32767, false, 1000, -90, 10 + 327670},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Dc << (c.Log ? " log" : " linear") << " scale " << c.Scale << " sens "
                                    << c.Sensitivity);
    auto g = NewGram(20, 100);
    g->SetWindow(fwRectangular);
    g->SetLogAmp(c.Log);
    g->SetAmplitudeScale(c.Scale);
    g->SetSensitivy(c.Sensitivity);
    const auto frame = Constant16(128, c.Dc);
    g->ProcessFrame(frame.data());
    EXPECT_EQ(g->GetBinValues()[0], c.Value);
    EXPECT_EQ(g->GetBinValues()[5], c.Log ? 10 - 180 - 2 * c.Sensitivity : 10 - 90 - c.Sensitivity);
  }
}

TEST(ZelSpGram, OverflowFiresForFullScaleSamples) {
  struct TCase {
    int Bits, Channels;
    std::vector<int> Frame;  // one sample frame, repeated
    int Events;
  } cases[] = {
      {16, 1, {32767}, 8},        {16, 1, {32766}, 0}, {16, 2, {32767, 32765}, 8},  // average 32766
      {16, 2, {32765, 32765}, 0}, {8, 1, {255}, 8},    {8, 1, {254}, 0},           {8, 2, {255, 255}, 8},
  };
  for (const TCase& c : cases) {
    auto g = NewGram(20, 20, c.Bits, c.Channels);
    g->SetFFTLength(8);
    int events = 0;
    g->OnPcmOverflow = [&](TObject*) { ++events; };
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 8; ++k)
      for (const int s : c.Frame) {
        if (c.Bits == 8) bytes.push_back(uint8_t(s));
        else bytes.push_back(uint8_t(s & 0xFF)), bytes.push_back(uint8_t((s >> 8) & 0xFF));
      }
    g->ProcessFrame(bytes.data());
    EXPECT_EQ(events, c.Events) << c.Bits << " bits, " << c.Frame[0];
  }
}

TEST(ZelSpGram, RowsMapToBinsFromTheBaseUpAndJoinRowsOfOneBin) {
  struct TRow {
    int Row, First, End;
  };
  struct TCase {
    int Rate, Length, Rows, Scale, Base;
    std::vector<TRow> Expected;
  } cases[] = {
      // Row r starts at floor(0.01 + 0.64 r); rows sharing the first bin below join it.
      {11025,
       128,
       100,
       1,
       0,
       {{0, 0, 0}, {1, -1, 0}, {2, 1, 0}, {3, -1, 0}, {25, 16, 0}, {50, 32, 0}, {51, -1, 0}, {99, 63, 0}}},
      {11025, 128, 100, 2, 0, {{0, 0, 0}, {3, -1, 0}, {25, 8, 0}, {50, 16, 0}, {99, -1, 0}}},
      {11025, 128, 100, 1, 1000, {{0, 11, 0}, {1, 12, 0}, {2, -1, 0}, {3, 13, 0}, {51, 38, 0}, {99, 63, 0}}},
      // A base past the limit (4512 at 11025 Hz) with scale 16: the bins fall upward.
      {11025,
       128,
       100,
       16,
       5000,
       {{0, 52, 0}, {1, 51, 0}, {2, -1, 0}, {3, 50, 0}, {51, 27, 0}, {98, 4, 0}, {99, -1, 0}}},
      // More bins than rows: a row spans its bins up to the next row's first.
      {44100, 512, 200, 1, 0, {{0, 0, 0}, {1, 1, 0}, {3, 3, 5}, {50, 64, 0}, {99, 126, 128}}},
      {8000, 8, 20, 1, 0, {{0, 0, 0}, {1, -1, 0}, {5, 1, 0}, {10, 2, 0}, {15, 3, 0}, {19, -1, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Rate << " Hz, " << c.Length << ", rows " << c.Rows << ", scale " << c.Scale
                                    << ", base " << c.Base);
    auto g = NewGram(30, c.Rows, 16, 1, c.Rate);
    g->SetFFTLength(c.Length);
    g->SetFrequencyScale(c.Scale);
    g->SetFrequencyBase(c.Base);
    ASSERT_EQ(int(g->GetFirstBins().size()), c.Rows);
    for (const TRow& r : c.Expected) {
      EXPECT_EQ(g->GetFirstBins()[size_t(r.Row)], r.First) << "row " << r.Row;
      EXPECT_EQ(g->GetEndBins()[size_t(r.Row)], r.End) << "row " << r.Row;
    }
  }
}

TEST(ZelSpGram, DivisionsHalveUntilEachHasTenRows) {
  struct TCase {
    int Rate, Scale, Rows, Divisions;
  } cases[] = {{11025, 1, 100, 5},  {11025, 1, 40, 2}, {44100, 1, 200, 11},    {44100, 1, 400, 22},
               {44100, 16, 100, 5}, {8000, 1, 5, 1},   {100000, 16, 2048, 200}};
  for (const TCase& c : cases) {
    auto g = NewGram(30, c.Rows, 16, 1, c.Rate);
    g->SetFrequencyScale(c.Scale);
    EXPECT_EQ(g->GetDivisions(), c.Divisions) << c.Rate << " " << c.Scale << " " << c.Rows;
  }
}

TEST(ZelSpGram, EmbossComparesEachRunWithTheRunBelowItInTheColumnBefore) {
  DibSurface surface(60, 100);
  struct TCase {
    const char* Name;
    int Dc;  // a DC frame, or an impulse when 0
    int Scale;
    std::vector<std::pair<int, int>> Rows;  // row from the bottom, index
  } cases[] = {
      // An impulse of 3201 gives every bin 50 (value 60): 118 everywhere but the lowest run,
      // which gets 10 + 118 - 60.
      {"flat", 0, 100, {{0, 68}, {1, 68}, {2, 118}, {50, 118}, {99, 118}}},
      // Full-scale DC at scale 1000: bin 0 is 327680, far past 16 bits. The run above it
      // sees that value and saturates; a 16-bit slot would have held 0 and shown 108.
      {"past 16 bits", 32767, 1000, {{0, 10}, {1, 10}, {2, 245}, {3, 245}, {4, 118}, {99, 118}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto g = NewGram(60, 100);
    g->SetWindow(fwRectangular);
    g->SetAccelerate(false);
    g->SetEmbossed(true);
    g->SetAmplitudeScale(c.Scale);
    std::vector<int16_t> frame = Constant16(128, c.Dc);
    if (c.Dc == 0) frame[0] = 3201;
    g->DrawFrame(surface.DC(), true);
    // An embossed chart starts from the middle of the ramp.
    TZelDIBCanvas* canvas = g->GetDIBCanvas();
    canvas->BeginDraw();
    const int32_t cleared = DIBGetPixel(30, 50);
    canvas->EndDraw();
    EXPECT_EQ(cleared, 123);
    Feed(g.get(), frame.data(), surface.DC());
    Feed(g.get(), frame.data(), surface.DC());
    const std::vector<uint8_t> column = g->GetLastColumn();
    for (const auto& [row, index] : c.Rows) EXPECT_EQ(column[size_t(row)], index) << "row " << row;
  }
}

TEST(ZelSpGram, APlotTallerThanTheEmbossSlotsEmbossesEveryRun) {
  // 2500 rows over the 2048 bins of FFTLength 4096: equal first bins join, so a column
  // has no more runs than bins.
  DibSurface surface(10, 2500);
  auto g = NewGram(10, 2500);
  g->SetFFTLength(4096);
  g->SetWindow(fwRectangular);
  g->SetEmbossed(true);
  g->SetAccelerate(false);
  std::vector<int16_t> impulse(4096, 0);
  impulse[0] = 32767;  // every bin 32766 / 2048: 15, value 25
  g->DrawFrame(surface.DC(), true);
  Feed(g.get(), impulse.data(), surface.DC());
  Feed(g.get(), impulse.data(), surface.DC());
  const std::vector<uint8_t> column = g->GetLastColumn();
  ASSERT_EQ(column.size(), 2500u);
  EXPECT_EQ(column[0], 10 + 118 - 25);
  int flat = 0;
  for (size_t r = 1; r < column.size(); ++r) flat += column[r] == 118;
  EXPECT_GE(flat, 2499 - 1);  // all but the lowest run's rows
  EXPECT_EQ(column[2499], 118);
}

TEST(ZelSpGram, FullScaleSquaresStayLoudAndNyquistTonesAreLeftOut) {
  auto g = NewGram(20, 100);
  g->SetWindow(fwRectangular);
  // A full-scale square of period 8 (bin 16): its fundamental passes 16 bits.
  std::vector<int16_t> square(128);
  for (int k = 0; k < 128; ++k) square[size_t(k)] = int16_t(k % 8 < 4 ? 32767 : -32768);
  g->ProcessFrame(square.data());
  EXPECT_GE(g->GetBinValues()[16], 10 + 32767);
  EXPECT_LE(g->GetBinValues()[17], 11);
  // The Nyquist term is dropped: alternating full scale shows nothing above DC.
  std::vector<int16_t> nyquist(128);
  for (int k = 0; k < 128; ++k) nyquist[size_t(k)] = int16_t(k % 2 ? -32768 : 32767);
  g->ProcessFrame(nyquist.data());
  int loud = 0;
  for (int k = 1; k < 64; ++k) loud += g->GetBinValues()[k] > 11;
  EXPECT_EQ(loud, 0);
}

// The colour at position g of the table of each palette, as the table gives it.
PALETTEENTRY TableColor(TZelSpectrogramPalette Kind, int g) {
  auto t = [](long double v) { return BYTE(std::trunc(v)); };
  auto hsv = [&](int x) -> PALETTEENTRY {
    if (x < 64) return {0, BYTE(4 * x), 255, 0};
    if (x < 128) return {0, 255, BYTE(254 - 4 * (x - 64)), 0};
    if (x < 192) return {BYTE(4 * (x - 128) + 2), 255, 0, 0};
    return {255, BYTE(252 - 4 * (x - 192)), 0, 0};
  };
  const long double x = g;
  switch (Kind) {
    case spHSV: return hsv(g);
    case spThreshold: return g < 16 ? PALETTEENTRY{0, 0, 0, 0} : hsv(g);
    case spBlackWhite: return {BYTE(g), BYTE(g), BYTE(g), 0};
    case spWhiteBlack: return {BYTE(255 - g), BYTE(255 - g), BYTE(255 - g), 0};
    case spBone:
      if (g < 96) return {t(0.88889L * x), t(0.88889L * x), t(1.2L * x), 0};
      if (g < 192) return {t(0.88889L * x), t(1.2L * x - 29), t(0.88889L * x + 29), 0};
      return {t(1.2L * x - 60), t(0.88889L * x + 29), t(0.88889L * x + 29), 0};
    case spCopper:
      if (g < 208) return {t(1.23L * x), t(0.78L * x), t(0.5L * x), 0};
      return {255, t(0.78L * x), t(0.5L * x), 0};
    case spCool: return {BYTE(g), BYTE(255 - g), 255, 0};
    case spHot:
      if (g < 96) return {t(2.66667L * x + 0.5L), 0, 0, 0};
      if (g < 192) return {255, t(2.66667L * x - 254), 0, 0};
      return {255, 255, t(4 * x - 766), 0};
  }
  return {};
}

TEST(ZelSpGram, EveryPaletteFillsTheCanvasColourTableAsTabled) {
  auto g = NewGram(20, 20);
  for (int kind = spHSV; kind <= spHot; ++kind) {
    SCOPED_TRACE(ZelSpectrogramPaletteType.Values[size_t(kind)]);
    g->SetPaletteTyp(TZelSpectrogramPalette(kind));
    TZelDIBCanvas* canvas = g->GetDIBCanvas();
    canvas->BeginDraw();
    RGBQUAD table[256]{};
    const UINT n = GetDIBColorTable(canvas->GetHandle(), 0, 256, table);
    canvas->EndDraw();
    ASSERT_EQ(n, 256u);
    int wrong = 0;
    for (int e = 10; e <= 245; ++e) {
      const PALETTEENTRY want = TableColor(TZelSpectrogramPalette(kind), (e - 10) * 256 / 236);
      const RGBQUAD& got = table[e];
      if (got.rgbRed != want.peRed || got.rgbGreen != want.peGreen || got.rgbBlue != want.peBlue) {
        if (++wrong < 5)
          ADD_FAILURE() << "entry " << e << ": " << int(got.rgbRed) << "," << int(got.rgbGreen) << ","
                        << int(got.rgbBlue) << " instead of " << int(want.peRed) << "," << int(want.peGreen) << ","
                        << int(want.peBlue);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // The ends of the ramps.
  const auto threshold = TZelSpectrogram::PaletteColors(spThreshold);
  ASSERT_EQ(threshold.size(), 236u);
  EXPECT_EQ(RGB(threshold[14].peRed, threshold[14].peGreen, threshold[14].peBlue), RGB(0, 0, 0));     // g 15
  EXPECT_EQ(RGB(threshold[15].peRed, threshold[15].peGreen, threshold[15].peBlue), RGB(0, 64, 255));  // g 16
  const auto white = TZelSpectrogram::PaletteColors(spWhiteBlack), black = TZelSpectrogram::PaletteColors(spBlackWhite);
  for (size_t i = 0; i < 236; ++i) EXPECT_EQ(white[i].peRed, 255 - black[i].peRed);
}

TEST(ZelSpGram, ScaleLabelsAndFrequencyAtAPoint) {
  struct TCase {
    int Rate, Rows, Scale, Base;
    std::vector<std::string> Left;  // k = 0 .. n
  } cases[] = {
      {11025, 100, 1, 0, {"0", "1", "2", "3", "4", "5"}},
      {11000, 100, 1, 1000, {"1.00", "1.90", "2.80", "3.70", "4.60", "5.50"}},
      {11025, 100, 4, 0, {"0.00", "0.28", "0.55", "0.83", "1.10", "1.38"}},  // n 22 halves to 5
      {44100, 200, 1, 0, {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20", "22"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Rate << " " << c.Rows << " " << c.Scale << " " << c.Base);
    auto g = NewGram(100, c.Rows, 16, 1, c.Rate);
    g->SetFrequencyScale(c.Scale);
    g->SetFrequencyBase(c.Base);
    const auto left = g->ScaleLabels(true), right = g->ScaleLabels(false);
    ASSERT_EQ(left.size(), c.Left.size() + 1);
    for (size_t k = 0; k < c.Left.size(); ++k) {
      EXPECT_EQ(left[k].Text, c.Left[k]) << "k " << k;
      EXPECT_EQ(right[k].Text, c.Left[k]);
      EXPECT_EQ(left[k].X, 26);
      EXPECT_EQ(left[k].Direction, 1);
      EXPECT_EQ(right[k].X, 6);
      EXPECT_EQ(right[k].Direction, 0);
      const int n = int(c.Left.size()) - 1;
      EXPECT_EQ(left[k].Y, c.Rows - (c.Rows - 1) * int(k) / n - 1);
    }
    EXPECT_EQ(left.back().Text, "KHz");
    EXPECT_EQ(left.back().X, 2);
    EXPECT_EQ(right.back().X, 13);
    EXPECT_EQ(right.back().Y, c.Rows - 5);
  }
  // FrequencyAt: the bottom row is the base, the top row half the rate over the scale.
  auto g = NewGram(100, 100);
  struct TPointCase {
    int Scale, Base, X, Y;
    float Hz;
    const char* Info;
  } points[] = {
      {1, 0, 10, 99, 0.0f, "0.000 KHz"},
      {1, 0, 10, 0, 5512.5f, nullptr},
      {1, 0, 10, 49, float(5512.5L * 50 / 99), "2.784 KHz"},
      {2, 1000, 10, 0, 1000 + float((5512.5L - 2000) / 2), "2.756 KHz"},
      {1, 0, 100, 50, 0.0f, nullptr},  // right of the plot
      {1, 0, -1, 50, 0.0f, nullptr},
  };
  for (const TPointCase& p : points) {
    g->SetFrequencyScale(p.Scale);
    g->SetFrequencyBase(p.Base);
    EXPECT_FLOAT_EQ(g->FrequencyAt(TPoint{p.X, p.Y}), p.Hz) << p.X << "," << p.Y;
    if (p.Info) {
      EXPECT_EQ(g->InfoText(TPoint{p.X, p.Y}), p.Info);
    }
  }
}

}  // namespace
