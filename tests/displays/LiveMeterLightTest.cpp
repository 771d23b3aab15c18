// The needle meter and the light organ on Wine's real device: a 750 Hz tone at -6 dBFS
// played into the PulseAudio null sink is recorded by the sound card's input, handed out
// by the connector and shown on a form, whose screen is read back and probed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "../support/Surface.h"
#include "../support/UnixProcess.h"
#include "classlib/Application.h"
#include "classlib/Bitmap.h"
#include "classlib/Forms.h"
#include "classlib/Thread.h"
#include "displays/ZelConect.h"
#include "displays/ZelLight.h"
#include "displays/ZelMeter.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavIn.h"

namespace {

using testsupport::UnixCommand;

// The form's layout, the screen copy and the pixel probes share these numbers, so moving a control
// here moves its probes with it.
constexpr int kFormW = 420, kFormH = 130;
constexpr int kMeterX = 10, kMeterY = 10, kLightX = 200, kLightY = 10;

TEST(LiveMeterLight, ATonesLevelTurnsTheNeedleAndItsBandLightsTheGreenLamp) {
  TOwned<TCustomForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBorderStyle(bsNone);
  form->SetColor(clSilver);
  form->SetBounds(0, 0, kFormW, kFormH);
  auto* meter = NewObject<TZelMeter>(form.get());
  meter->SetParent(form.get());
  meter->SetBounds(kMeterX, kMeterY, 170, 90);
  // 441 samples are 10 ms at 44100 Hz, or 7.5 periods of 750 Hz, so a full window of the tone
  // holds its crests.
  meter->SetSamples(441);
  meter->SetShowPeak(false);
  auto* light = NewObject<TZelLight>(form.get());
  light->SetParent(form.get());
  light->SetBounds(kLightX, kLightY, 194, 90);
  light->SetFFTLength(512);
  form->Show();

  TOwned<TZelConnector> connector(NewObject<TZelConnector>(nullptr));
  connector->SetSlot(slMeter1, meter);
  connector->SetSlot(slLight1, light);
  TOwned<TZelWaveIn> in(NewObject<TZelWaveIn>(nullptr));
  in->SetDeviceID(MapperId);
  in->SetSampleRate(44100);
  in->SetBitLength(b16Bit);
  in->SetMode(mStereo);
  in->SetBufferSize(8192);
  in->SetCallBackMode(cmThread);
  in->SetOutput(connector.get());
  // The test gives the rate only to the input. With 512 points at 44100 Hz a bin is 86.13 Hz wide,
  // which puts 750 Hz between bins 8 and 9.
  ASSERT_EQ(light->GetSampleRate(), 44100);
  ASSERT_EQ(light->GetBandStart(1), 4);

  int32_t loudest = 0;
  int64_t first = 0;
  testsupport::DibSurface screen(kFormW, kFormH);
  bool shot = false;
  connector->OnTrigger = [&](TObject*) {
    loudest = std::max(loudest, meter->LastPeak());
    // The clock starts at the first pass with the needle at half scale or more, so the delay
    // before sound arrives doesn't count. Passes below that neither shoot nor stop; without a tone
    // the 12 s limit ends the loop.
    if (meter->GetNeedle() < TZelCustomMeter::Full / 2) return;
    if (!first) first = GetMicroTime();
    const int64_t elapsed = GetMicroTime() - first;
    if (!shot && elapsed >= 2000000) {
      const TWindowDC dc(form->GetHandle());
      BitBlt(screen.DC(), 0, 0, kFormW, kFormH, dc.Get(), 0, 0, SRCCOPY);
      shot = true;
    }
    // Tested after the shot, so even a single late pass past 2.2 s still takes the picture before
    // stopping.
    if (elapsed >= 2200000 && (in->GetState() & dsStarted)) in->Stop();
  };

  UnixCommand play(
      "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 5 sine 750 vol 0.5 | "
      "paplay --raw --rate=44100 --channels=2 --format=s16le");
  const DWORD started = GetTickCount();
  in->Start();
  while (GetTickCount() - started < 12000 && (in->GetState() & dsStarted)) {
    Application->ProcessMessages();
    CheckSynchronize(2);
  }
  in->Close();
  play.Wait();
  ASSERT_TRUE(shot) << "the tone reached the meter";
  // Saved ahead of the checks below, so a failing probe still leaves its picture.
  if (const char* path = std::getenv("SONARWICK_SCREENSHOT")) {
    TOwned<TBitmap> picture(NewObject<TBitmap>());
    picture->SetPixelFormat(pf24bit);
    picture->SetSize(kFormW, kFormH);
    BitBlt(picture->GetCanvas()->GetHandle(), 0, 0, kFormW, kFormH, screen.DC(), 0, 0, SRCCOPY);
    picture->SaveToFile(path);
  }
  EXPECT_NEAR(20 * std::log10(loudest / 32767.0), -6.02, 0.5);

  // The needle: white pixels along the arc at R - 4, at the angle -6 dB gives.
  const int w = meter->InnerWidth(), h = meter->InnerHeight(), r = meter->Radius() - 4;
  const double c0 = (180 - meter->GetScaleAngle()) * std::numbers::pi / 360;
  // The sweep runs from c0 on the left to pi - c0 on the right over 50 dB. With a scale angle of
  // 90 degrees, c0 is 45 and -6.02 dB gives 45 + 90 * 0.88 = 124 degrees.
  const double expected = c0 + (std::numbers::pi - 2 * c0) * (50 - 6.02) / 50;
  // The pivot in form pixels: the 1 skips the bevel, and the needle offset counts from the bottom
  // of the inner rectangle.
  const int px = kMeterX + 1 + w / 2, py = kMeterY + 1 + h + meter->GetNeedleOffset();
  double sum = 0;
  int found = 0;
  for (double t = c0; t <= std::numbers::pi - c0; t += 0.001) {
    const int x = px - int(std::lround(std::cos(t) * r)), y = py - int(std::lround(r * std::sin(t)));
    // The mean angle of the white hits gives the needle's middle whatever its width; any other
    // white on this arc would pull it away.
    if (screen.Pixel(x, y) == RGB(255, 255, 255)) sum += t, ++found;
  }
  ASSERT_GT(found, 0) << "no needle on the arc";
  EXPECT_NEAR((sum / found) * 180 / std::numbers::pi, expected * 180 / std::numbers::pi, 3.0);

  // The lamps: green bright, red and yellow dark.
  auto lamp = [&](int J) {
    const TZelLight::TLamp l = light->Lamp(J);
    const TRect& area = light->GetLampArea();
    return screen.Pixel(kLightX + area.left + l.X, kLightY + area.top + l.Y);
  };
  const COLORREF red = lamp(0), green = lamp(1), yellow = lamp(2);
  EXPECT_GE(GetGValue(green), 200);
  EXPECT_EQ(GetRValue(green), 0);
  EXPECT_LT(GetRValue(red), 40);
  // The OR is at least as large as either channel, so this bound holds both under 40.
  EXPECT_LT(GetRValue(yellow) | GetGValue(yellow), 40);
}

}  // namespace
