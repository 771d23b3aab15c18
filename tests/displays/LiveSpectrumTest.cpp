// The live spectrum and level bars on Wine's real device: a 1 kHz tone played into the
// PulseAudio null sink is recorded by the sound card's input, handed out by the
// connector and shown on a form, whose screen is read back and probed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Bitmap.h"
#include "classlib/Forms.h"
#include "classlib/Thread.h"
#include "displays/ZelConect.h"
#include "displays/ZelLevel.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavIn.h"
#include "../support/Surface.h"
#include "../support/UnixProcess.h"

namespace {

using testsupport::UnixCommand;

TEST(LiveSpectrum, AToneShowsAsAPeakAtItsFrequencyAndAsItsLevelOnTheBars) {
  TOwned<TCustomForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBorderStyle(bsNone);
  form->SetColor(clSilver);
  form->SetBounds(0, 0, 420, 190);
  auto* spectrum = NewObject<TZelSpectrum>(form.get());
  spectrum->SetParent(form.get());
  spectrum->SetBounds(10, 10, 402, 122);  // 400 columns, 120 rows
  spectrum->SetFFTLength(1024);
  spectrum->SetLogFreq(true);
  spectrum->SetLogAmp(true);
  spectrum->SetDisplayPeak(true);
  TZelLevel* bars[2];
  for (int i = 0; i < 2; ++i) {
    bars[i] = NewObject<TZelLevel>(form.get());
    bars[i]->SetParent(form.get());
    bars[i]->SetBounds(10, 142 + 22 * i, 302, 17);  // 100 spots of 2 pixels
    bars[i]->SetSpotWidth(2);
    bars[i]->SetSensitivy(-60);
    bars[i]->SetChannel(i ? chRight : chLeft);
  }
  ASSERT_EQ(bars[0]->GetSpots(), 100);
  form->Show();

  TOwned<TZelConnector> connector(NewObject<TZelConnector>(nullptr));
  connector->SetSlot(slSpectrum1, spectrum);
  connector->SetSlot(slLevel1, bars[0]);
  connector->SetSlot(slLevel2, bars[1]);
  TOwned<TZelWaveIn> in(NewObject<TZelWaveIn>(nullptr));
  in->SetDeviceID(MapperId);
  in->SetSampleRate(44100);
  in->SetBitLength(b16Bit);
  in->SetMode(mStereo);
  in->SetBufferSize(8192);
  in->SetCallBackMode(cmThread);
  in->SetOutput(connector.get());

  // Per pass: the bin of the highest column and each bar's loudest level so far.
  std::vector<int32_t> peakBins;
  int32_t loudest[2] = {0, 0}, spots[2] = {0, 0};
  int64_t first = 0;
  testsupport::DibSurface screen(420, 190);
  bool shot = false;
  connector->OnTrigger = [&](TObject*) {
    if (spectrum->GetFrameMaximum() > 20) peakBins.push_back(spectrum->GetFrameMaximumBin());
    for (int i = 0; i < 2; ++i) {
      loudest[i] = std::max(loudest[i], bars[i]->LastPeak);
      spots[i] = std::max(spots[i], bars[i]->GetLevel());
    }
    if (peakBins.empty()) return;
    if (!first) first = GetMicroTime();
    const int64_t elapsed = GetMicroTime() - first;
    if (!shot && elapsed >= 1000000) {
      const TWindowDC dc(form->GetHandle());
      BitBlt(screen.DC(), 0, 0, 420, 190, dc.Get(), 0, 0, SRCCOPY);
      shot = true;
    }
    if (elapsed >= 1500000 && (in->GetState() & dsStarted)) in->Stop();
  };

  UnixCommand play("sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 5 sine 1000 vol 0.5 | "
                   "paplay --raw --rate=44100 --channels=2 --format=s16le");
  const DWORD started = GetTickCount();
  in->Start();
  while (GetTickCount() - started < 12000 && (in->GetState() & dsStarted)) {
    Application->ProcessMessages();
    CheckSynchronize(2);
  }
  in->Close();
  play.Wait();
  ASSERT_TRUE(shot) << "the tone reached the spectrum";

  // 1000 Hz lies in bin 23 of 1024 points at 44100 Hz.
  ASSERT_GE(peakBins.size(), 20u);
  std::nth_element(peakBins.begin(), peakBins.begin() + peakBins.size() / 2, peakBins.end());
  EXPECT_EQ(peakBins[peakBins.size() / 2], 23);
  EXPECT_EQ(spectrum->PeakText(23), "1000.5 Hz");
  // The tone at half scale: -6 dB, 54 of the bars' 60 dB.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(20 * std::log10(loudest[i] / 32767.0), -6.02, 0.5) << "bar " << i;
    EXPECT_NEAR(spots[i], 90, 1) << "bar " << i;
  }

  // The screen: the column of 1 kHz stands lit far up, one at 10 kHz does not; the bars
  // are lit to about 90% and dark beyond.
  auto lit = [&](int x, int y) {
    const COLORREF c = screen.Pixel(x, y);
    return c == RGB(0, 255, 255) || c == RGB(255, 0, 0);
  };
  auto columnOf = [&](double hz) {
    for (int x = 0; x < 400; ++x)
      if (std::stod(spectrum->InfoText(x, 0)) * 1000 >= hz) return 11 + x;
    return -1;
  };
  const int tone = columnOf(1000), high = columnOf(10000);
  const int y60 = 11 + 120 - 60;  // 30 dB up the axis
  bool toneLit = false;
  // Spots are one row with a row between: look at two rows.
  for (int x = tone - 3; x <= tone + 3; ++x) toneLit = toneLit || lit(x, y60) || lit(x, y60 + 1);
  EXPECT_TRUE(toneLit) << "around x " << tone;
  EXPECT_FALSE(lit(high, y60) || lit(high, y60 + 1));
  for (int i = 0; i < 2; ++i) {
    const int y = 142 + 22 * i + 8;
    EXPECT_TRUE(lit(11 + 3 * 80, y)) << "spot 81 of bar " << i;
    EXPECT_FALSE(lit(11 + 3 * 97, y)) << "spot 98 of bar " << i;
  }
  if (const char* path = std::getenv("SONARWICK_SCREENSHOT")) {
    TOwned<TBitmap> picture(NewObject<TBitmap>());
    picture->SetPixelFormat(pf24bit);
    picture->SetSize(420, 190);
    BitBlt(picture->GetCanvas()->GetHandle(), 0, 0, 420, 190, screen.DC(), 0, 0, SRCCOPY);
    picture->SaveToFile(path);
  }
}

}  // namespace
