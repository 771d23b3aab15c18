// The spectrum's analysis as numbers: clamps, the column-to-bin map, where and how tall
// a sine stands on linear and logarithmic axes, decay over frames, channels and
// overflows; and its value files.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/Exceptions.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelPCMSup.h"

namespace {

// Drawing area Cols x Height (one bevel pixel around it).
TOwned<TZelSpectrum> NewSpectrum(int32_t FFTLength, int32_t Rate, int32_t Cols, int32_t Height) {
  TOwned<TZelSpectrum> s(NewObject<TZelSpectrum>(nullptr));
  s->SetFFTLength(FFTLength);
  s->SetSampleRate(Rate);
  s->SetBounds(0, 0, Cols + 2, Height + 2);
  return s;
}

// N frames of 16-bit PCM: a sine of Amplitude at Frequency in every channel, with the
// second channel's sign flipped when Opposite.
std::vector<int16_t> Sine(int32_t N, int32_t Channels, double Frequency, double Rate, double Amplitude,
                          bool Opposite = false) {
  std::vector<int16_t> pcm(size_t(N) * Channels);
  for (int32_t i = 0; i < N; ++i) {
    const double v = Amplitude * std::sin(2 * std::numbers::pi * Frequency * i / Rate);
    for (int32_t c = 0; c < Channels; ++c) pcm[size_t(i) * Channels + c] = int16_t(std::lround(c && Opposite ? -v : v));
  }
  return pcm;
}

void Feed(TZelSpectrum* S, int32_t Bits, int32_t Channels, int32_t Rate) {
  WAVEFORMATEX f;
  S->ApplyWaveFormat(&BuildPCMFormat(f, Bits, Channels, Rate));
}

TEST(ZelSpectrum, SettingsAreClampedAsTheyAreStored) {
  TOwned<TZelSpectrum> s(NewObject<TZelSpectrum>(nullptr));
  const struct {
    int32_t In, Out;
  } lengths[] = {{1000, 512}, {5000, 4096}, {5, 8}, {4096, 4096}, {129, 128}};
  for (const auto& c : lengths) {
    s->SetFFTLength(c.In);
    EXPECT_EQ(s->GetFFTLength(), c.Out) << c.In;
  }
  const struct {
    int32_t In, Out;
  } zooms[] = {{12, 8}, {0, 1}, {17, 16}, {3, 2}};
  for (const auto& c : zooms) {
    s->SetFrequencyScale(c.In);
    EXPECT_EQ(s->GetFrequencyScale(), c.Out) << c.In;
  }
  s->SetVerticalScale(7);
  EXPECT_EQ(s->GetVerticalScale(), 7);
  s->SetVerticalScale(900);
  EXPECT_EQ(s->GetVerticalScale(), 500);
  s->SetSampleRate(4000);
  EXPECT_EQ(s->GetSampleRate(), 8000);
  s->SetNumPeaks(7);
  EXPECT_EQ(s->GetNumPeaks(), 1) << "ignored";
  s->SetPeakDelay(-1);
  EXPECT_EQ(s->GetPeakDelay(), 20) << "ignored";

  // Too small a control is enlarged: 5 pixels inside the bevel, plus the scales.
  s->SetBounds(0, 0, 1, 1);
  EXPECT_EQ(s->GetWidth(), 7);
  EXPECT_EQ(s->GetHeight(), 7);
  EXPECT_EQ(s->GetColumns(), 5);
  s->SetDrawAmpScale(true);
  s->SetDrawFreqScale(true);
  EXPECT_EQ(s->GetWidth(), 71);
  EXPECT_EQ(s->GetHeight(), 47);
  EXPECT_EQ(s->GetColumns(), 5);
  EXPECT_EQ(s->GetDrawHeight(), 5);

  // The frame size follows the format; a bad format leaves it as it was.
  s->SetFFTLength(1024);
  Feed(s.get(), 16, 2, 44100);
  EXPECT_EQ(s->GetFrameSize(), 4096);
  WAVEFORMATEX f;
  BuildPCMFormat(f, 16, 2, 44100);
  f.wFormatTag = WAVE_FORMAT_ALAW;
  EXPECT_THROW(s->ApplyWaveFormat(&f), EZelSpectrumError);
  EXPECT_EQ(s->GetFrameSize(), 4096);
  EXPECT_EQ(s->GetMode(), mStereo);
}

TEST(ZelSpectrum, ColumnsMapOntoBins) {
  // 1024 points at 44100 Hz on 400 logarithmic columns: the start frequency is clamped
  // to 44100 / 1024 and many low columns share a bin.
  TOwned<TZelSpectrum> s = NewSpectrum(1024, 44100, 400, 100);
  s->SetLogFreq(true);
  EXPECT_NEAR(s->GetStartFrequency(), 43.066, 0.001);
  EXPECT_EQ(s->ColumnStart(0), 0);
  int shared = 0, last = -1;
  for (int32_t i = 0; i < 400; ++i) {
    const int32_t b = s->ColumnStart(i);
    if (b < 0) {
      ++shared;
      EXPECT_EQ(s->ColumnEnd(i), 0);
      continue;
    }
    EXPECT_GT(b, last) << "column " << i;
    EXPECT_LE(b, 511);
    last = b;
  }
  EXPECT_GT(shared, 100);
  EXPECT_EQ(s->ColumnStart(1), -1);
  EXPECT_GE(last, 490) << "the last columns reach the top bins";
  EXPECT_GT(s->ColumnEnd(398), s->ColumnStart(398) + 1) << "wide columns cover a range of bins";

  // Linear: 512 bins on 256 columns, two bins each; with zoom 2 one each, and the start
  // can rise no higher than a quarter of the rate.
  s->SetLogFreq(false);
  s->SetBounds(0, 0, 258, 102);
  EXPECT_EQ(s->GetStartFrequency(), 0.0f);
  EXPECT_EQ(s->ColumnStart(10), 20);
  EXPECT_EQ(s->ColumnEnd(10), 22);
  s->SetFrequencyScale(2);
  EXPECT_LE(s->GetStartFrequency(), 44100 / 4);
  EXPECT_EQ(s->ColumnStart(10), 10);
  EXPECT_EQ(s->ColumnEnd(10), 0) << "a single bin";

  // A handler may give the map itself; columns sharing a start still share a bar.
  s->OnGetXScale = [](TObject*, int32_t* X1, int32_t* X2) {
    for (int32_t i = 0; i < 256; ++i) {
      X1[i] = i / 4;
      X2[i] = i / 4 + 2;
    }
    X1[255] = 9999;  // out of range: kept inside the bins
  };
  s->SetFrequencyScale(1);
  EXPECT_EQ(s->ColumnStart(8), 2);
  EXPECT_EQ(s->ColumnEnd(8), 4);
  EXPECT_EQ(s->ColumnStart(9), -1);
  EXPECT_EQ(s->ColumnStart(255), 511);
}

TEST(ZelSpectrum, ASineStandsInItsColumnOnEitherAxis) {
  for (bool logFreq : {false, true}) {
    for (double frequency : {1000.0, 5000.0}) {
      TOwned<TZelSpectrum> s = NewSpectrum(1024, 44100, 400, 100);
      s->SetLogFreq(logFreq);
      Feed(s.get(), 16, 1, 44100);
      std::vector<int16_t> pcm = Sine(1024, 1, frequency, 44100, 16000);
      s->ProcessFrame(pcm.data());
      s->BuildSegments();
      const int32_t bin = int32_t(std::lround(frequency * 1024 / 44100));
      int32_t best = 0;
      for (int32_t k = 1; k < 512; ++k)
        if (s->Values()[k] > s->Values()[best]) best = k;
      EXPECT_EQ(best, bin) << frequency;
      // The highest column holds the bin, and the info box reads its frequency there.
      int32_t column = -1;
      for (int32_t i = 0, top = 0; i < s->SegmentCount(); ++i)
        if (s->Segments()[i].Height > top) {
          top = s->Segments()[i].Height;
          column = s->Segments()[i].First;
        }
      ASSERT_GE(column, 0);
      const int32_t start = s->ColumnStart(column), end = s->ColumnEnd(column);
      EXPECT_TRUE(start == bin || (start < bin && bin < end)) << frequency << " log " << logFreq;
      const double khz = std::stod(s->InfoText(column, 0));
      // The box reads the axis a little differently from the map: within four bins.
      EXPECT_NEAR(khz * 1000, frequency, 4 * 44100.0 / 1024) << s->InfoText(column, 0);
    }
  }
}

TEST(ZelSpectrum, AFullScaleSineFillsTheLogAxisAndStandsHigherWithDecay) {
  // A rectangular window and a sine on bin 64: |X| / (N/2) is the amplitude itself.
  for (TZelDecayMode mode : {dmNone, dmStepUp}) {
    TOwned<TZelSpectrum> s = NewSpectrum(1024, 44100, 512, 120);
    s->SetWindow(fwRectangular);
    s->SetLogAmp(true);
    s->SetDecayMode(mode);
    Feed(s.get(), 16, 1, 44100);
    std::vector<int16_t> pcm = Sine(1024, 1, 64 * 44100.0 / 1024, 44100, 32767);
    s->ProcessFrame(pcm.data());
    s->BuildSegments();
    if (mode == dmNone) {
      // 8192 log2 p less the offset of 30.3 dB of headroom: 60 dB of log units.
      EXPECT_NEAR(s->Values()[64], 819.2 * std::log2(10.0) * 60, 300);
      EXPECT_NEAR(s->GetFrameMaximum(), 120, 1);
    } else {
      // The column's first bin counts three times: 9.5 dB more of the 60 shown.
      EXPECT_NEAR(s->GetFrameMaximum(), 120 * (1 + 20 * std::log10(3.0) / 60), 1);
    }
    EXPECT_EQ(s->GetFrameMaximumBin(), 64);
  }
}

TEST(ZelSpectrum, DecayCarriesValuesFromFrameToFrame) {
  const struct {
    TZelDecayMode Mode;
    int32_t Decay;
    std::vector<double> Ratios;  // the bin's value after a sine frame and three silent ones
  } cases[] = {
      {dmNone, 2, {1, 0, 0, 0}},
      {dmStepUp, 2, {1, 0.1, 0.01, 0.001}},
      {dmExponential, 2, {0.9, 0.09, 0.009, 0.0009}},
      {dmUniform, 2, {1, 0.5, 0, 0}},
      {dmUniform, 3, {1, 0.5, 1.0 / 3, 0.25}},
  };
  for (const auto& c : cases) {
    TOwned<TZelSpectrum> s = NewSpectrum(256, 8000, 128, 100);
    s->SetWindow(fwRectangular);
    s->SetDecayMode(c.Mode);
    s->SetDecay(c.Decay);
    Feed(s.get(), 16, 1, 8000);
    std::vector<int16_t> tone = Sine(256, 1, 32 * 8000.0 / 256, 8000, 10000), silence(256, 0);
    s->ProcessFrame(tone.data());
    const double full = 16 * 10000 * 32767.0 / 32768;
    for (size_t f = 0; f < c.Ratios.size(); ++f) {
      if (f) s->ProcessFrame(silence.data());
      EXPECT_NEAR(s->Values()[32], full * c.Ratios[f], 40) << "mode " << c.Mode << " decay " << c.Decay << " frame " << f;
    }
  }
  // Straight after construction the factor is 0.0001; Decay 1 set later gives 0.01.
  TOwned<TZelSpectrum> s(NewObject<TZelSpectrum>(nullptr));
  EXPECT_FLOAT_EQ(s->GetDecayFactor(), 0.0001f);
  s->SetDecay(2);
  s->SetDecay(1);
  EXPECT_FLOAT_EQ(s->GetDecayFactor(), 0.01f);
}

TEST(ZelSpectrum, ChannelsAreAveragedOrPickedAndOverflowsReported) {
  TOwned<TZelSpectrum> s = NewSpectrum(256, 8000, 128, 100);
  s->SetWindow(fwRectangular);
  Feed(s.get(), 16, 2, 8000);
  int overflows = 0;
  s->OnPcmOverflow = [&](TObject*) { ++overflows; };
  std::vector<int16_t> opposite = Sine(256, 2, 1000, 8000, 10000, true);
  s->ProcessFrame(opposite.data());
  EXPECT_EQ(s->Values()[32], 0) << "left and right cancel when averaged";
  s->SetChannel(chRight);
  s->ProcessFrame(opposite.data());
  EXPECT_NEAR(s->Values()[32], 160000, 40);
  EXPECT_EQ(overflows, 0);

  const struct {
    int32_t Bits;
    TZelChannel Channel;
    int32_t Code;  // in every sample of the first channel, the second silent
    int Overflows;
  } cases[] = {
      {8, chLeft, 255, 256}, {8, chLeft, 0, 0},
      {16, chLeft, 32767, 256}, {16, chLeft, 32766, 0},
      // Averaged with the other channel's 32765: 32766 counts as the top.
      {16, chBoth, 32767, 256},
  };
  for (const auto& c : cases) {
    Feed(s.get(), c.Bits, 2, 8000);
    s->SetChannel(c.Channel);
    overflows = 0;
    if (c.Bits == 8) {
      std::vector<uint8_t> pcm(512, 128);
      for (int i = 0; i < 256; ++i) pcm[2 * i] = uint8_t(c.Code);
      s->ProcessFrame(pcm.data());
    } else {
      std::vector<int16_t> pcm(512, int16_t(c.Channel == chBoth ? 32765 : 0));
      for (int i = 0; i < 256; ++i) pcm[2 * i] = int16_t(c.Code);
      s->ProcessFrame(pcm.data());
    }
    EXPECT_EQ(overflows, c.Overflows) << c.Bits << " bits, code " << c.Code;
  }
}

TEST(ZelSpectrum, TransformResultsSaturateInsteadOfWrapping) {
  TOwned<TZelSpectrum> s = NewSpectrum(256, 8000, 128, 100);
  s->SetWindow(fwRectangular);
  Feed(s.get(), 16, 1, 8000);
  // A full-scale square wave on bin 8: its first harmonic is 4/pi of full scale.
  std::vector<int16_t> square(256);
  for (int i = 0; i < 256; ++i) square[i] = (i / 16) % 2 ? -32767 : 32767;
  s->ProcessFrame(square.data());
  const int16_t* spectrum = s->SampleSpectrum();
  EXPECT_EQ(std::abs(spectrum[16]) == 32767 || std::abs(spectrum[17]) == 32767, true);
  EXPECT_GT(s->Values()[8], 16 * 32767) << "the loud bin stays loud";
  // Constant full scale: the sum term is twice the range and holds at the top.
  std::vector<int16_t> dc(256, 32767);
  s->ProcessFrame(dc.data());
  EXPECT_EQ(spectrum[0], 32767);
  // Pre-emphasis works on differences: a constant gives nothing.
  s->SetGain(sg6db);
  s->ProcessFrame(dc.data());
  EXPECT_EQ(spectrum[0], 0);
  EXPECT_EQ(s->Values()[0], 0);
}

// ---- Value files ------------------------------------------------------------------------
std::string TempPath(const char* Name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + Name;
}

std::string ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& Path, const std::string& Text) {
  std::ofstream out(Path, std::ios::binary);
  out << Text;
}

TEST(ZelSpectrum, ValueFilesRoundTripByteForByte) {
  TOwned<TZelSpectrum> s(NewObject<TZelSpectrum>(nullptr));
  s->SetFFTLength(16);
  const int32_t values[] = {0, 1, 741443, 253951, 42, 7, 100000, 3};
  std::copy(std::begin(values), std::end(values), s->Values());
  const std::string path = TempPath("sonarwick-values.sav");
  s->SaveValuesToFile(path);
  const std::string text = ReadAll(path);
  EXPECT_EQ(text, "0\r\n1\r\n741443\r\n253951\r\n42\r\n7\r\n100000\r\n3\r\n");

  TOwned<TZelSpectrum> t(NewObject<TZelSpectrum>(nullptr));
  t->SetFFTLength(16);
  t->LoadValuesFromFile(path);
  EXPECT_EQ(std::vector<int32_t>(t->Values(), t->Values() + 8), std::vector<int32_t>(std::begin(values), std::end(values)));
  const std::string again = TempPath("sonarwick-values2.sav");
  t->SaveValuesToFile(again);
  EXPECT_EQ(ReadAll(again), text);
  DeleteFileA(path.c_str());
  DeleteFileA(again.c_str());
}

TEST(ZelSpectrum, ValueFilesOfOtherLengthsLoadAndBadOnesChangeNothing) {
  TOwned<TZelSpectrum> s(NewObject<TZelSpectrum>(nullptr));
  s->SetFFTLength(512);
  const std::string path = TempPath("sonarwick-load.sav");
  auto lines = [](int Count, int First, const char* End) {
    std::string t;
    for (int i = 0; i < Count; ++i) t += std::to_string(First + i) + End;
    return t;
  };
  // 512 lines into 256 shown bins: the rest are stored beyond them.
  WriteAll(path, lines(512, 1000, "\r\n"));
  s->LoadValuesFromFile(path);
  EXPECT_EQ(s->Values()[0], 1000);
  EXPECT_EQ(s->Values()[511], 1511);
  EXPECT_EQ(s->Values()[512], 0);

  // Line feeds alone, and no line end after the last line.
  WriteAll(path, "5\n6\n7");
  s->LoadValuesFromFile(path);
  EXPECT_EQ(std::vector<int32_t>(s->Values(), s->Values() + 4), (std::vector<int32_t>{5, 6, 7, 1003}));

  // More lines than the array holds: the extra ones are ignored.
  WriteAll(path, lines(3000, 1, "\r\n"));
  s->LoadValuesFromFile(path);
  EXPECT_EQ(s->Values()[2047], 2048);

  // A line that is no integer: a conversion error, and no value changes.
  for (const char* bad : {"1\r\n2\r\nthree\r\n4\r\n", "1\r\n\r\n3\r\n", "1.5\r\n"}) {
    WriteAll(path, bad);
    EXPECT_THROW(s->LoadValuesFromFile(path), EConvertError) << bad;
    EXPECT_EQ(s->Values()[0], 1);
    EXPECT_EQ(s->Values()[1], 2);
  }
  DeleteFileA(path.c_str());
  EXPECT_THROW(s->LoadValuesFromFile(path), EInOutError);
  EXPECT_THROW(s->SaveValuesToFile(TempPath("no-such-folder\\x.sav")), EInOutError);
}

TEST(ZelSpectrum, PeakAndInfoTextsAreFormattedAsShown) {
  TOwned<TZelSpectrum> s = NewSpectrum(64, 9600, 101, 61);
  // Bins of 150 Hz; the label shows 10 Hz more from 200 Hz up.
  s->SetLogFreq(true);
  const struct {
    int32_t Bin;
    const char* Text;
  } log[] = {{0, "37.5 Hz"}, {1, "187.5 Hz"}, {2, "310.0 Hz"}, {10, "1510.0 Hz"}};
  for (const auto& c : log) EXPECT_EQ(s->PeakText(c.Bin), c.Text) << c.Bin;
  s->SetLogFreq(false);
  EXPECT_EQ(s->PeakText(0), "75.0 Hz");
  EXPECT_EQ(s->PeakText(6), "985.0 Hz");
  EXPECT_EQ(s->PeakText(7), "1135.0 Hz");

  // Info box: frequency at x over 100 steps, level at y over 60 rows.
  s->SetLogAmp(true);
  EXPECT_EQ(s->InfoText(0, 0), "0.000 KHz 0.0 dB");
  EXPECT_EQ(s->InfoText(50, 30), "2.400 KHz -30.0 dB");
  EXPECT_EQ(s->InfoText(100, 60), "4.800 KHz -60.0 dB");
  s->SetLogAmp(false);
  EXPECT_EQ(s->InfoText(100, 0), "4.800 KHz 1.00 V");
  s->SetVerticalScale(5);
  EXPECT_EQ(s->InfoText(100, 30), "4.800 KHz 0.025 V");
  s->SetKind(skScroll);
  EXPECT_EQ(s->InfoText(50, 0), "2.400 KHz");
}

}  // namespace

namespace {

TEST(ZelSpectrum, ClearingAsksTheOwnerForDataAndDisabledSpectraIgnoreFrames) {
  TOwned<TZelSpectrum> s = NewSpectrum(256, 8000, 128, 100);
  Feed(s.get(), 16, 1, 8000);
  int asked = 0;
  s->OnNeedData = [&](TObject*) {
    ++asked;
    s->Values()[5] = 777;
  };
  s->Values()[9] = 5;
  s->ResetDisplay();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(s->Values()[9], 0) << "cleared before the owner refills";
  EXPECT_EQ(s->Values()[5], 777);
  s->SetLogAmp(true);  // a setter that clears
  EXPECT_EQ(asked, 2);
  s->SetEnabled(false);
  std::vector<int16_t> tone = Sine(256, 1, 1000, 8000, 10000);
  s->ProcessFrame(tone.data());
  EXPECT_EQ(s->Values()[32], 0) << "a disabled spectrum takes no frames";
  s->ResetDisplay();
  EXPECT_EQ(asked, 2) << "nor asks for data";
  s->SetEnabled(true);
  s->ProcessFrame(tone.data());
  EXPECT_GT(s->Values()[32], 0);
}

}  // namespace
