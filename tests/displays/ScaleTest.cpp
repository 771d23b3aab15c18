// The tick scale drawn on a DIB and probed: tick places, lengths, sides, zones, 3-D lines.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "displays/ZelScale.h"
#include "../support/Surface.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The length of the run of non-white pixels from (x, y) stepping by (dx, dy).
int TickRun(const testsupport::DibSurface& s, int x, int y, int dx, int dy) {
  int n = 0;
  while (x >= 0 && y >= 0 && x < 200 && y < 200 && s.Pixel(x, y) != kWhite) ++n, x += dx, y += dy;
  return n;
}

TEST(ZelScale, HorizontalTicksEveryTenPixelsWithEveryFifthFullLength) {
  testsupport::DibSurface s(200, 200);
  TOwned<TZelScale> scale(NewObject<TZelScale>());
  ASSERT_EQ(scale->GetTickCount(), 11);
  scale->DrawScale(s.Canvas(), Rect(10, 5, 110, 20), false);
  // Hanging from the top edge: inner origin on the first side.
  for (int c = 0; c <= 10; ++c)
    EXPECT_EQ(TickRun(s, 10 + 10 * c, 5, 0, 1), c % 5 == 0 ? 7 : 3) << "tick " << c;
  EXPECT_EQ(s.Count(RGB(0, 0, 0), 0, 0, 200, 200), 3 * 7 + 8 * 3);

  // The other side, or the outer origin, hangs them from the bottom edge.
  for (bool side : {true, false}) {
    testsupport::DibSurface t(200, 200);
    scale->SetOrigin(side ? soInner : soOuter);
    scale->DrawScale(t.Canvas(), Rect(10, 5, 110, 20), side);
    EXPECT_EQ(TickRun(t, 60, 19, 0, -1), 7);
    EXPECT_EQ(TickRun(t, 70, 19, 0, -1), 3);
    EXPECT_EQ(t.Pixel(70, 5), kWhite);
  }
}

TEST(ZelScale, VerticalTicksWithAConnectingLineInThreeZones) {
  testsupport::DibSurface s(200, 200);
  TOwned<TZelLevScale> scale(NewObject<TZelLevScale>());
  scale->SetTickCount(5);
  scale->SetEnlargeEvery(2);
  scale->SetSize(6);
  scale->SetConnect(true);
  scale->SetColor(TColor(RGB(0, 160, 0)));
  scale->SetZoneColors(TColor(RGB(200, 200, 0)), TColor(RGB(200, 0, 0)));
  scale->SetZoneLimits(2, 3);
  scale->DrawScale(s.Canvas(), Rect(20, 10, 30, 90), false);
  // Length 80, ticks at rows 10, 30, 50, 70, 90; zones start at 32 and 48 along it.
  const COLORREF green = RGB(0, 160, 0), yellow = RGB(200, 200, 0), red = RGB(200, 0, 0);
  const struct {
    int Row, Length;
    COLORREF Color;
  } ticks[] = {{10, 6, green}, {30, 3, green}, {50, 6, yellow}, {70, 3, red}, {90, 6, red}};
  for (const auto& t : ticks) {
    EXPECT_EQ(TickRun(s, 21, t.Row, 1, 0), t.Length) << "row " << t.Row;
    EXPECT_EQ(s.Pixel(21, t.Row), t.Color) << "row " << t.Row;
  }
  // The line along the left edge changes colour one tick step after each zone start.
  EXPECT_EQ(s.Pixel(20, 45), green);
  EXPECT_EQ(s.Pixel(20, 60), yellow);
  EXPECT_EQ(s.Pixel(20, 75), red);

  // Limits both 0 with different colours: every tick after the first is in zone 3.
  testsupport::DibSurface t(200, 200);
  scale->SetConnect(false);
  scale->SetZoneLimits(0, 0);
  scale->DrawScale(t.Canvas(), Rect(20, 10, 30, 90), false);
  EXPECT_EQ(t.Pixel(20, 10), green);
  for (int row : {30, 50, 70, 90}) EXPECT_EQ(t.Pixel(20, row), red) << row;
}

TEST(ZelScale, ALoweredLineIsBlackThenWhite) {
  testsupport::DibSurface s(200, 200, RGB(128, 128, 128));
  TOwned<TZelScale> scale(NewObject<TZelScale>());
  scale->SetStyle(stLowered);
  scale->SetCanvas(s.Canvas());
  scale->DrawScaleLine(10, 10, 50, 10, clRed);
  EXPECT_EQ(s.Pixel(20, 10), RGB(0, 0, 0));
  EXPECT_EQ(s.Pixel(20, 11), kWhite);
  scale->SetStyle(stRaised);
  scale->DrawScaleLine(100, 10, 100, 50, clRed);
  EXPECT_EQ(s.Pixel(100, 20), kWhite);
  EXPECT_EQ(s.Pixel(101, 20), RGB(0, 0, 0));
}

TEST(ZelScale, SettingsClampAndReportTheirChanges) {
  TOwned<TZelScale> scale(NewObject<TZelScale>());
  int changes = 0;
  TObject* sender = nullptr;
  scale->SetChangeHandler(scale.get(), [&](TObject* s) { ++changes, sender = s; });
  scale->SetTickCount(1);
  scale->SetEnlargeEvery(0);
  scale->SetSize(-3);
  EXPECT_EQ(scale->GetTickCount(), 2);
  EXPECT_EQ(scale->GetEnlargeEvery(), 1);
  EXPECT_EQ(scale->GetSize(), 1);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(sender, scale.get());
  scale->SetTickCount(2);
  EXPECT_EQ(changes, 3) << "no change, no report";
  scale->SetColor(clRed);
  EXPECT_EQ(scale->GetZone2Color(), clRed);
  EXPECT_EQ(scale->GetZone3Color(), clRed);

  const struct {
    int32_t Size;
    bool Connect;
    TZelScaleStyle Style;
    int32_t Expected;
  } sizes[] = {{7, false, stLowered, 7}, {7, true, stColor, 8}, {7, true, stLowered, 9}, {4, true, stRaised, 6}};
  for (const auto& c : sizes) {
    scale->SetSize(c.Size);
    scale->SetConnect(c.Connect);
    scale->SetStyle(c.Style);
    EXPECT_EQ(scale->GetScaleSize(), c.Expected);
  }

  TOwned<TZelLevScale> copy(NewObject<TZelLevScale>());
  copy->Assign(scale.get());
  EXPECT_EQ(copy->GetSize(), 4);
  EXPECT_EQ(copy->GetStyle(), stRaised);
  EXPECT_EQ(copy->GetColor(), clRed);

  try {
    TOwned<TZelScale> bare(NewObject<TZelScale>());
    bare->DrawScaleLine(0, 0, 1, 1, clRed);
    ADD_FAILURE() << "no error";
  } catch (const EZelScaleError& e) {
    EXPECT_STREQ(e.what(), "Canvas needed for this operation");
  }
}

}  // namespace
