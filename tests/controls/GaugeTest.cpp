// The gauge on a real form: percentages and their texts, repainting only on a new whole
// percentage, bar lengths for every percentage, pie and needle tips, XOR and
// black-and-white texts.
#include <gtest/gtest.h>

#include "ControlsFixture.h"
#include "controls/ZelGauge.h"

namespace {

using namespace ctltest;

class Gauge : public ControlsTest {
 protected:
  // A shown gauge without a bevel at (0, 0) of its form; its face is W x H.
  TZelGauge* NewGauge(int W, int H, TZelGaugeKind Kind) {
    TCustomForm* form = NewForm(W + 20, H + 20);
    auto* g = NewObject<TZelGauge>(form);
    g->SetParent(form);
    g->GetBevel()->SetBevelOuter(bvNone);
    g->SetBounds(0, 0, W, H);
    g->SetKind(Kind);
    g->SetForeColor(clRed);
    g->SetBackColor(clWhite);
    g->SetColor(clBlue);
    g->SetShowText(false);
    form->Show();
    Pump();
    FForm = form;
    return g;
  }
  TOwned<TBitmap> Shot() { return Snapshot(FForm); }
  TCustomForm* FForm = nullptr;
};

TEST_F(Gauge, PercentagesAndTheirTexts) {
  TCustomForm* form = NewForm(200, 40);
  auto* g = NewObject<TZelGauge>(form);
  struct Case {
    int32_t Min, Max, Progress, Stored, Percent;
    const char* Caption;
    const char* Text;
  } table[] = {
      {0, 100, 150, 100, 100, "", "100%"},
      {0, 100, -5, 0, 0, "", "0%"},
      {0, 1000, 19, 19, 1, "", "1%"},
      {5, 5, 5, 5, 0, "", "0%"},
      {0, 100, 42, 42, 42, "Scanning...", "Scanning... 42%"},
      {-2147483647, 2147483647, 0, 0, 50, "", "50%"},
      {-2147483647, 2147483647, 2147483647, 2147483647, 100, "", "100%"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.Text);
    g->SetMinValue(-2147483647);
    g->SetMaxValue(c.Max);
    g->SetMinValue(c.Min);
    g->SetCaption(c.Caption);
    g->SetProgress(c.Progress);
    EXPECT_EQ(g->GetProgress(), c.Stored);
    EXPECT_EQ(g->GetPercent(), c.Percent);
    EXPECT_EQ(g->PercentText(), c.Text);
  }
  g->SetMinValue(INT32_MIN);
  EXPECT_EQ(g->GetMinValue(), -2147483647);
  g->SetMaxValue(0);
  g->SetMinValue(10);
  EXPECT_EQ(g->GetMinValue(), 0) << "not beyond MaxValue";
}

TEST_F(Gauge, RepaintsOnlyWhenTheWholePercentageChanges) {
  TZelGauge* g = NewGauge(100, 18, gkHorizontalBar);
  g->SetMaxValue(1000);
  g->SetProgress(10);
  Pump();
  const int before = g->PaintCount();
  for (int v = 11; v <= 19; ++v) g->SetProgress(v);
  Pump();
  EXPECT_EQ(g->PaintCount(), before) << "still 1 %";
  g->SetProgress(20);
  EXPECT_EQ(g->PaintCount(), before + 1) << "2 % paints at once";
  Pump();
  EXPECT_EQ(g->PaintCount(), before + 1);
}

TEST_F(Gauge, BarsFillTheirPercentageToThePixel) {
  // 100 pixels: every percentage is a whole number of pixels, which a floating-point
  // share of the length misses for some of them.
  TZelGauge* h = NewGauge(100, 10, gkHorizontalBar);
  for (int p = 0; p <= 100; ++p) {
    h->SetProgress(p);
    TOwned<TBitmap> shot = Shot();
    int red = 0;
    for (int x = 0; x < 100; ++x) red += At(shot.get(), x, 5) == clRed;
    ASSERT_EQ(red, p) << p << " %";
    if (p < 100) {
      ASSERT_EQ(At(shot.get(), 99, 5), clWhite);
    }
  }
  h->SetKind(gkVerticalBar);
  for (int p : {0, 5, 15, 57, 100}) {
    h->SetProgress(p);
    TOwned<TBitmap> shot = Shot();
    int red = 0;
    for (int y = 0; y < 10; ++y) red += At(shot.get(), 50, y) == clRed;
    EXPECT_EQ(red, p / 10) << p << " %";
    if (p >= 10) {
      EXPECT_EQ(At(shot.get(), 50, 9), clRed) << "filled from the bottom";
    }
  }
}

TEST_F(Gauge, PieAndNeedlePointWhereThePercentageSays) {
  TZelGauge* g = NewGauge(61, 61, gkPie);
  auto quadrants = [&](int p) {
    g->SetProgress(p);
    TOwned<TBitmap> shot = Shot();
    // upper right, lower right, lower left, upper left
    std::string s;
    for (auto [x, y] : {std::pair{45, 15}, {45, 45}, {15, 45}, {15, 15}}) s += At(shot.get(), x, y) == clRed ? 'F' : 'b';
    return s;
  };
  EXPECT_EQ(quadrants(0), "bbbb");
  EXPECT_EQ(quadrants(25), "Fbbb");
  EXPECT_EQ(quadrants(50), "FFbb");
  EXPECT_EQ(quadrants(75), "FFFb");
  EXPECT_EQ(quadrants(100), "FFFF");
  {
    TOwned<TBitmap> shot = Shot();
    EXPECT_EQ(At(shot.get(), 0, 0), clBlue) << "outside the dial: the control's colour";
  }

  // The needle on a 101 x 51 face turns about (50, 50); the dial's outline runs along
  // row 50 and round the edge, so the probes stay inside.
  TZelGauge* n = NewGauge(101, 51, gkNeedle);
  auto redNear = [&](int p, int x0, int y0) {
    n->SetProgress(p);
    TOwned<TBitmap> shot = Shot();
    int red = 0;
    for (int y = y0 - 2; y <= y0 + 2; ++y)
      for (int x = x0 - 2; x <= x0 + 2; ++x) red += At(shot.get(), x, y) == clRed;
    return red;
  };
  struct Probe {
    int P, X, Y;
    bool Red;
  } probes[] = {
      {0, 20, 44, false}, {5, 20, 44, true},  {5, 50, 25, false}, {25, 32, 32, true},
      {50, 50, 25, true}, {50, 20, 44, false}, {95, 80, 44, true}, {75, 68, 32, true},
  };
  for (const Probe& pr : probes) EXPECT_EQ(redNear(pr.P, pr.X, pr.Y) > 0, pr.Red) << pr.P << " % at " << pr.X << "," << pr.Y;
}

TEST_F(Gauge, TextsShowInTheInverseOfWhatLiesBeneath) {
  TZelGauge* g = NewGauge(120, 24, gkHorizontalBar);
  g->SetShowText(true);
  g->GetFont()->SetColor(clBlack);
  g->GetFont()->SetSize(10);
  auto count = [&](TColor Color) {
    TOwned<TBitmap> shot = Shot();
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 120; ++x) n += At(shot.get(), x, y) == Color;
    return n;
  };
  // XOR: white back gives black text, red bar gives cyan text.
  g->SetProgress(0);
  EXPECT_GT(count(clBlack), 10);
  g->SetProgress(100);
  EXPECT_EQ(count(clBlack), 0);
  EXPECT_GT(count(TColor(0xFFFF00)), 10);
  // Black and white: the font's colour over the back, its inverse over the bar.
  g->SetBWText(true);
  g->GetFont()->SetColor(clNavy);
  EXPECT_GT(count(TColor(0x7FFFFF)), 10) << "inverse of navy over the bar";
  g->SetProgress(0);
  EXPECT_GT(count(clNavy), 10);
  EXPECT_EQ(count(TColor(0x7FFFFF)), 0);
}

}  // namespace
