// The light organ on a shown form: a tone's frame lights its lamp on the screen through
// the palette alone, in both kinds of lamp, and a change of peak mode repaints without
// clearing what the lamps show.
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, whose types it uses
#include <mmreg.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "../support/Pump.h"
#include "../support/Surface.h"
#include "classlib/Forms.h"
#include "displays/ZelLight.h"
#include "engine/ZelPCMSup.h"

namespace {

using testsupport::DibSurface;

constexpr int kLeft = 10, kTop = 10;

std::vector<int16_t> Sine(double Hz, double Peak) {
  std::vector<int16_t> pcm(128);
  for (int n = 0; n < 128; ++n)
    pcm[size_t(n)] = int16_t(std::lround(Peak * std::sin(2 * std::numbers::pi * Hz * n / 11025)));
  return pcm;
}

struct TShownLight {
  TOwned<TCustomForm> Form{NewObject<TForm>(nullptr, TCustomForm::NewTag{})};
  TZelLight* L;
  explicit TShownLight(TZelLightKind Kind) {
    Form->SetBorderStyle(bsNone);
    Form->SetColor(clSilver);
    Form->SetBounds(0, 0, 220, 120);
    L = NewObject<TZelLight>(Form.get());
    L->SetParent(Form.get());
    L->SetBounds(kLeft, kTop, 194, 90);
    L->SetKind(Kind);
    WAVEFORMATEX f;
    L->ApplyWaveFormat(&BuildPCMFormat(f, 16, 1, 11025));
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    testsupport::PumpUntil([&] { return !GetUpdateRect(Form->GetHandle(), nullptr, FALSE); }, 5000);
    testsupport::PumpFor(30);
  }
  // The screen at lamp J's centre.
  COLORREF LampOnScreen(int J, DibSurface& Screen) {
    {
      const TWindowDC dc(Form->GetHandle());
      BitBlt(Screen.DC(), 0, 0, 220, 120, dc.Get(), 0, 0, SRCCOPY);
    }
    const TZelLight::TLamp lamp = L->Lamp(J);
    const TRect& area = L->GetLampArea();
    return Screen.Pixel(kLeft + area.left + lamp.X, kTop + area.top + lamp.Y);
  }
};

TEST(ZelLightDraw, AToneLightsItsLampOnTheScreen) {
  const COLORREF full[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0)};
  const double hz[3] = {150, 750, 3000};
  for (TZelLightKind kind : {lkCircle, lkSphere}) {
    TShownLight s(kind);
    DibSurface screen(220, 120);
    for (int j = 0; j < 3; ++j) {
      const std::vector<int16_t> pcm = Sine(hz[j], 16000);
      s.L->ProcessFrame(pcm.data());
      for (int k = 0; k < 3; ++k) {
        const COLORREF c = s.LampOnScreen(k, screen);
        if (k == j) {
          EXPECT_EQ(c, full[k]) << "kind " << kind << ", tone " << hz[j] << ", lamp " << k;
        } else {
          // The others stay dark: below 32 in every component.
          EXPECT_LT(GetRValue(c) | GetGValue(c) | GetBValue(c), 32)
              << "kind " << kind << ", tone " << hz[j] << ", lamp " << k;
        }
      }
    }
    // Beside the lamps the background shows.
    const TRect& area = s.L->GetLampArea();
    EXPECT_EQ(screen.Pixel(kLeft + area.left + 1, kTop + area.top + 1), RGB(0, 0, 0));
  }
}

TEST(ZelLightDraw, APeakModeChangeRepaintsWithoutClearing) {
  TShownLight s(lkCircle);
  DibSurface screen(220, 120);
  const std::vector<int16_t> pcm = Sine(750, 16000);
  s.L->ProcessFrame(pcm.data());
  ASSERT_EQ(s.LampOnScreen(1, screen), RGB(0, 255, 0));
  const int32_t level = s.L->GetLevel(1);
  const int32_t bin = s.L->Magnitudes()[9];
  s.L->SetPeakMode(pmAverage);
  testsupport::PumpUntil([&] { return !GetUpdateRect(s.Form->GetHandle(), nullptr, FALSE); }, 5000);
  EXPECT_EQ(s.L->GetLevel(1), level);
  EXPECT_EQ(s.L->Magnitudes()[9], bin);
  EXPECT_EQ(s.LampOnScreen(1, screen), RGB(0, 255, 0));
  // A gain change clears: the lamp goes dark at the next repaint.
  s.L->SetGain(1, 100);
  s.L->Repaint();
  EXPECT_EQ(s.LampOnScreen(1, screen), RGB(0, 0, 0));
}

}  // namespace
