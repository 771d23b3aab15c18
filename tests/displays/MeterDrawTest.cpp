// The needle meter on a shown form: the needle and the peak needle at the angles their
// values give, the scale's ticks in their zone colours, and the screen showing exactly
// what the needle bitmap holds.
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, whose types it uses
#include <mmreg.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "../support/Pump.h"
#include "../support/Surface.h"
#include "classlib/Forms.h"
#include "displays/ZelMeter.h"
#include "engine/ZelPCMSup.h"

namespace {

using testsupport::DibSurface;

constexpr int kLeft = 10, kTop = 10, kBevel = 1;

// 441 samples of a 1 kHz sine at 44100 Hz, 16-bit mono, of the given peak.
std::vector<int16_t> Sine(double Peak) {
  std::vector<int16_t> pcm(441);
  for (size_t n = 0; n < pcm.size(); ++n)
    pcm[n] = int16_t(std::lround(Peak * std::sin(2 * std::numbers::pi * 1000 * double(n) / 44100)));
  return pcm;
}

struct TShownMeter {
  TOwned<TCustomForm> Form{NewObject<TForm>(nullptr, TCustomForm::NewTag{})};
  TZelMeter* M;
  TShownMeter() {
    Form->SetBorderStyle(bsNone);
    Form->SetColor(clSilver);
    Form->SetBounds(0, 0, 200, 120);
    M = NewObject<TZelMeter>(Form.get());
    M->SetParent(Form.get());
    M->SetBounds(kLeft, kTop, 170, 90);
    M->SetSamples(441);
    WAVEFORMATEX f;
    M->ApplyWaveFormat(&BuildPCMFormat(f, 16, 1, 44100));
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    testsupport::PumpUntil([&] { return !GetUpdateRect(Form->GetHandle(), nullptr, FALSE); }, 5000);
    testsupport::PumpFor(30);
  }
  // Where value A lies at radius R, in the inner rectangle, worked out here on its own.
  void Point(double A, double R, int& X, int& Y) const {
    const double w = M->InnerWidth(), h = M->InnerHeight();
    const double c0 = (180 - M->GetScaleAngle()) * std::numbers::pi / 360;
    const double t = c0 + (std::numbers::pi - 2 * c0) * A / TZelCustomMeter::Full;
    X = int(std::floor(w / 2)) - int(std::lround(std::cos(t) * R));
    Y = int(h) + M->GetNeedleOffset() - int(std::lround(R * std::sin(t)));
  }
  COLORREF BitmapPixel(int X, int Y) const {
    return COLORREF(GetPixel(M->GetNeedleBitmap()->GetCanvas()->GetHandle(), X, Y));
  }
  // The colour is found within a pixel of the point of value A at radius R.
  bool Near(COLORREF Color, double A, double R) const {
    int x, y;
    Point(A, R, x, y);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (BitmapPixel(x + dx, y + dy) == Color) return true;
    return false;
  }
};

TEST(ZelMeterDraw, TheNeedlesStandAtTheAnglesOfTheirValues) {
  TShownMeter s;
  TZelMeter* m = s.M;
  // -6 dBFS first, then -20 dBFS: the peak needle stays up while the needle drops to
  // 0.6 of the scale.
  const std::vector<int16_t> loud = Sine(32767 * 0.5), quiet = Sine(32767 * 0.1);
  m->ProcessFrame(loud.data());
  const int32_t peak = m->GetNeedle();
  m->ProcessFrame(quiet.data());
  const int32_t needle = m->GetNeedle();
  EXPECT_NEAR(needle, 0.6 * TZelCustomMeter::Full, 3);
  EXPECT_NEAR(peak, (50 - 6.02) / 50 * TZelCustomMeter::Full, 10);
  ASSERT_EQ(m->GetPeak(), peak);

  const double r = m->Radius();
  const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0);
  EXPECT_TRUE(s.Near(white, needle, r / 2));
  EXPECT_TRUE(s.Near(white, needle, r - 4));
  EXPECT_TRUE(s.Near(red, peak, r / 2));
  EXPECT_TRUE(s.Near(red, peak, r - 4));
  // Nothing of either needle a few degrees off.
  EXPECT_FALSE(s.Near(white, needle + 2000, r - 4));
  EXPECT_FALSE(s.Near(red, peak - 2000, r - 4));

  // The screen shows the needle bitmap on the inner rectangle.
  DibSurface screen(200, 120);
  {
    const TWindowDC dc(s.Form->GetHandle());
    BitBlt(screen.DC(), 0, 0, 200, 120, dc.Get(), 0, 0, SRCCOPY);
  }
  int differing = 0;
  for (int y = 0; y < m->InnerHeight(); ++y)
    for (int x = 0; x < m->InnerWidth(); ++x)
      differing += screen.Pixel(kLeft + kBevel + x, kTop + kBevel + y) != s.BitmapPixel(x, y);
  EXPECT_EQ(differing, 0);
  int x, y;
  s.Point(needle, r - 4, x, y);
  int whiteOnScreen = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      whiteOnScreen += screen.Pixel(kLeft + kBevel + x + dx, kTop + kBevel + y + dy) == white;
  EXPECT_GT(whiteOnScreen, 0);
  // A reset drops both needles and repaints at once.
  m->ResetDisplay();
  EXPECT_FALSE(s.Near(white, needle, r - 4));
}

TEST(ZelMeterDraw, TicksTakeTheColourOfTheirZone) {
  TShownMeter s;
  TZelMeter* m = s.M;
  m->SetShowPeak(false);
  m->SetValue(0);
  m->Repaint();
  const double r = m->Radius();
  // Large ticks (every fourth of 41) run from R - 10 to R - 2: probe their middle (the
  // needle at 0 covers the first).
  const struct {
    int Tick;
    COLORREF Color;
  } cases[] = {{4, RGB(0, 128, 0)},    {12, RGB(0, 128, 0)},   {24, RGB(0, 128, 0)},  // up to 60 %
               {28, RGB(255, 255, 0)}, {32, RGB(255, 255, 0)},                        // up to 80 %
               {36, RGB(255, 0, 0)},   {40, RGB(255, 0, 0)}};
  for (const auto& c : cases) {
    const double a = double(TZelCustomMeter::Full * c.Tick / 40);
    EXPECT_TRUE(s.Near(c.Color, a, r - 6)) << "tick " << c.Tick;
    EXPECT_FALSE(s.Near(c.Color, a, r - 14)) << "tick " << c.Tick << " ends at R - 10";
  }
  // Small ticks are ScaleHeight1 long: from R - 10 to R - 6.
  EXPECT_TRUE(s.Near(RGB(0, 128, 0), TZelCustomMeter::Full * 1 / 40, r - 9));
  EXPECT_FALSE(s.Near(RGB(0, 128, 0), TZelCustomMeter::Full * 1 / 40, r - 3));
  // From the outside in, every tick starts at R - 2.
  m->SetScaleOrigin(soOuter);
  m->Repaint();
  EXPECT_TRUE(s.Near(RGB(0, 128, 0), TZelCustomMeter::Full * 1 / 40, r - 4));
  EXPECT_FALSE(s.Near(RGB(0, 128, 0), TZelCustomMeter::Full * 1 / 40, r - 9));
  // No scale: only the background.
  m->SetDrawScale(false);
  m->Repaint();
  EXPECT_FALSE(s.Near(RGB(255, 0, 0), TZelCustomMeter::Full, r - 6));
  // Too few ticks for a scale, and no large ones: still painted, without a fault.
  m->SetDrawScale(true);
  m->SetScaleTicks(1);
  m->SetScaleTicksEnlargeEvery(0);
  m->SetScaleTicksTextEvery(0);
  m->Repaint();
  EXPECT_FALSE(s.Near(RGB(255, 0, 0), TZelCustomMeter::Full, r - 6));
}

TEST(ZelMeterDraw, ACaptionAndABackgroundPictureArePainted) {
  TShownMeter s;
  TZelMeter* m = s.M;
  m->SetShowPeak(false);
  // A blue picture stretched over the inner rectangle stands behind the scale.
  TOwned<TBitmap> picture(NewObject<TBitmap>());
  picture->SetPixelFormat(pf24bit);
  picture->SetSize(4, 4);
  picture->GetCanvas()->GetBrush()->SetColor(clBlue);
  picture->GetCanvas()->FillRect(TRect{0, 0, 4, 4});
  m->SetBackGroundDIB(picture.get());
  m->Repaint();
  EXPECT_EQ(s.BitmapPixel(2, 2), RGB(0, 0, 255));
  // The caption in the font's colour, in its band above the bottom.
  m->SetDrawScale(false);
  m->GetFont()->SetColor(clYellow);
  m->SetCaption("VU");
  m->Repaint();
  const int h = m->InnerHeight(), w = m->InnerWidth();
  int yellow = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) yellow += s.BitmapPixel(x, y) == RGB(255, 255, 0);
  EXPECT_GT(yellow, 10);
  int yellowBelowBand = 0;
  for (int y = h - h / 16; y < h; ++y)
    for (int x = 0; x < w; ++x) yellowBelowBand += s.BitmapPixel(x, y) == RGB(255, 255, 0);
  EXPECT_EQ(yellowBelowBand, 0);
}

}  // namespace
