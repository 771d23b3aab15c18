// The spectrogram drawn on a shown form: the column of palette indices a tone gives, the
// write bar wrapping at the right edge, the chart scrolling once full with and without
// accelerated scrolling, no bar at all at width 0, the restart of the other spectrograms
// and the frequency scales; probed in the canvas and on the screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "SpGramSupport.h"
#include "displays/ZelSpGram.h"

namespace {

using testsupport::BinTones;
using testsupport::DibSurface;
using testsupport::ExpectedBinValues;
using testsupport::ExpectedColumn;
using testsupport::TGramForm;

// Row r (from the bottom) of a 100-row plot at 11025 Hz with FFTLength 128 starts at bin
// floor(0.01 + 0.64 r): bin 32 (2756.25 Hz) is row 50, bin 16 row 25.
const std::vector<int16_t>& ToneAt32() {
  static const auto tone = BinTones(128, 128, {32}, 16384);
  return tone;
}
const std::vector<int16_t>& ToneAt16() {
  static const auto tone = BinTones(128, 128, {16}, 16384);
  return tone;
}

std::vector<uint8_t> ExpectedFor(const TGramForm& F, const std::vector<int16_t>& Frame) {
  return ExpectedColumn(ExpectedBinValues(Frame.data(), 128, F.Gram->GetWindow()), F.Gram->GetFirstBins(),
                        F.Gram->GetEndBins());
}

// The canvas rows (from the top) that carry the bar's ticks.
std::vector<int> TickRows(int Rows, int Divisions) {
  std::vector<int> rows;
  for (int k = 0; k <= Divisions; ++k) rows.push_back(Rows - k * (Rows - 1) / Divisions - 1);
  return rows;
}

bool IsTickRow(const std::vector<int>& Ticks, int Row) {
  return std::find(Ticks.begin(), Ticks.end(), Row) != Ticks.end();
}

TEST(ZelSpGramDraw, ATonePutsItsColumnAtTheWritePosition) {
  TGramForm f;
  f.Gram->SetBarWidth(1);
  f.Gram->SetAccelerate(false);
  f.Show();
  ASSERT_EQ(f.Gram->GetRows(), 100);
  struct TCase {
    const char* Name;
    std::vector<int16_t> Frame;
    std::vector<int> Bright;
  } cases[] = {{"bin 32", ToneAt32(), {50}}, {"bins 16 and 32", BinTones(128, 128, {16, 32}, 12000), {25, 50}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int x = f.Gram->GetWritePos();
    ASSERT_GE(x, 0);
    f.Gram->ProcessFrame(c.Frame.data());
    EXPECT_EQ(f.Gram->GetWritePos(), x + 1);
    const std::vector<uint8_t> expected = ExpectedFor(f, c.Frame), column = f.CanvasColumn(x);
    EXPECT_EQ(column, expected);
    for (const int row : c.Bright) EXPECT_EQ(column[size_t(row)], 245) << "row " << row;
    // Far from the tones the column stays dark.
    for (const int row : {0, 5, 12, 38, 40, 62, 75, 90, 99}) EXPECT_LE(column[size_t(row)], 20) << "row " << row;
    // The screen shows the same colours.
    DibSurface screen(200, 160);
    f.Grab(screen);
    for (const int row : c.Bright) EXPECT_EQ(f.ScreenPixel(screen, x, row), f.ColorOfIndex(245));
    EXPECT_EQ(f.ScreenPixel(screen, x, 5), f.ColorOfIndex(column[5]));
  }
  if (const char* path = std::getenv("SONARWICK_SCREENSHOT")) {
    DibSurface screen(200, 160);
    f.Grab(screen);
    TOwned<TBitmap> shot(NewObject<TBitmap>());
    shot->SetPixelFormat(pf24bit);
    shot->SetSize(200, 160);
    BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, 200, 160, screen.DC(), 0, 0, SRCCOPY);
    shot->SaveToFile(path);
  }
}

TEST(ZelSpGramDraw, WithoutAccelerationTheBarWrapsAndOverwritesTheOldestColumns) {
  TGramForm f(40, 100);
  f.Gram->SetBarWidth(3);
  f.Gram->SetAccelerate(false);
  f.Show();
  // The paint restarted the chart: the bar's first column has been passed.
  EXPECT_EQ(f.Gram->GetWritePos(), -2);
  EXPECT_EQ(f.Gram->GetFilledColumns(), 1);
  const uint32_t bar = f.IndexOf(clGray), tick = f.IndexOf(clWhite);
  const std::vector<int> ticks = TickRows(100, f.Gram->GetDivisions());
  int wrongBar = 0;
  for (int frame = 0; frame < 48; ++frame) {
    const int wp = f.Gram->GetWritePos(), filled = f.Gram->GetFilledColumns();
    // The first pass writes bin 32, the second bin 16.
    f.Gram->ProcessFrame(frame < 40 ? ToneAt32().data() : ToneAt16().data());
    EXPECT_EQ(f.Gram->GetWritePos(), wp + 1 == 40 ? 0 : wp + 1);
    EXPECT_EQ(f.Gram->GetFilledColumns(), filled + 1 == 40 ? 0 : filled + 1);
    // The bar covers the three columns after the one written, across the right edge.
    for (int i = 1; i <= 3; ++i) {
      if (wp + i < 0) continue;
      const int x = (wp + i) % 40;
      for (int y = 0; y < 100; ++y) wrongBar += f.CanvasIndex(x, y) != (IsTickRow(ticks, y) ? tick : bar);
    }
  }
  EXPECT_EQ(wrongBar, 0);
  // Columns 0 .. 4 were written again in the second pass; 10 still holds the first.
  EXPECT_EQ(f.CanvasColumn(3)[25], 245);
  EXPECT_LE(f.CanvasColumn(3)[50], 20);
  EXPECT_EQ(f.CanvasColumn(10)[50], 245);
  EXPECT_LE(f.CanvasColumn(10)[25], 20);
}

TEST(ZelSpGramDraw, AScrollingChartShiftsLeftOnceFull) {
  for (const bool accelerate : {false, true}) {
    SCOPED_TRACE(accelerate ? "accelerated" : "plain");
    TGramForm f(40, 100);
    f.Gram->SetBarWidth(3);
    f.Gram->SetScroll(true);
    f.Gram->SetAccelerate(accelerate);
    f.Show();
    for (int frame = 0; frame < 50; ++frame) f.Gram->ProcessFrame(ToneAt32().data());
    // Full: the newest column stays three columns left of the right edge.
    EXPECT_EQ(f.Gram->GetFilledColumns(), 40);
    EXPECT_EQ(f.Gram->GetWritePos(), 37);
    for (int frame = 0; frame < 5; ++frame) f.Gram->ProcessFrame(ToneAt16().data());
    DibSurface screen(200, 160);
    f.Grab(screen);
    const COLORREF bright = f.ColorOfIndex(245);
    // On the screen the five newest columns show bin 16 up to column 37, the ones before
    // bin 32. Scrolled on the screen, the newest is also left where it was written.
    const int oldest = accelerate ? 32 : 33;
    for (int x = oldest; x <= 37; ++x) {
      EXPECT_EQ(f.ScreenPixel(screen, x, 25), bright) << "column " << x;
      EXPECT_NE(f.ScreenPixel(screen, x, 50), bright) << "column " << x;
    }
    EXPECT_EQ(f.ScreenPixel(screen, oldest - 1, 50), bright);
    EXPECT_EQ(f.ScreenPixel(screen, 10, 50), bright);
    // The bar's columns right of the newest stay put.
    EXPECT_EQ(f.ScreenPixel(screen, 39, 30), RGB(128, 128, 128));
    if (!accelerate) {
      // The canvas moved under the screen: the newest column is already one to the left.
      EXPECT_EQ(f.CanvasColumn(36)[25], 245);
      EXPECT_EQ(f.CanvasColumn(31)[50], 245);
    }
  }
}

TEST(ZelSpGramDraw, AcceleratedTheScreenShowsTheNewestColumnAndTheBar) {
  TGramForm f(40, 100);
  f.Gram->SetBarWidth(3);
  f.Show();
  ASSERT_TRUE(f.Gram->GetAccelerate());
  const std::vector<int> ticks = TickRows(100, f.Gram->GetDivisions());
  for (int frame = 0; frame < 45; ++frame) {
    const int wp = f.Gram->GetWritePos(), filled = f.Gram->GetFilledColumns();
    f.Gram->ProcessFrame(ToneAt32().data());
    if (frame % 7 != 3) continue;
    SCOPED_TRACE(frame);
    DibSurface screen(200, 160);
    f.Grab(screen);
    if (wp >= 0) {
      EXPECT_EQ(f.ScreenPixel(screen, wp, 50), f.ColorOfIndex(245));
    }
    // The bar's line at the filled count, its ticks white.
    for (int row = 0; row < 100; ++row) {
      const bool tick = IsTickRow(ticks, 99 - row);
      EXPECT_EQ(f.ScreenPixel(screen, filled, row), tick ? RGB(255, 255, 255) : RGB(128, 128, 128)) << "row " << row;
    }
  }
}

TEST(ZelSpGramDraw, BarWidthZeroShowsNoBarAndEveryNewColumnInAllFourModes) {
  for (const bool scroll : {false, true}) {
    for (const bool accelerate : {false, true}) {
      SCOPED_TRACE(testing::Message() << (scroll ? "scroll" : "wrap") << (accelerate ? ", accelerated" : ""));
      TGramForm f(40, 100);
      f.Gram->SetBarColor(clLime);
      f.Gram->SetBarTickColor(clFuchsia);
      f.Gram->SetBarWidth(0);
      f.Gram->SetScroll(scroll);
      f.Gram->SetAccelerate(accelerate);
      f.Show();
      for (int frame = 0; frame < 55; ++frame) f.Gram->ProcessFrame(ToneAt32().data());
      const int wp = f.Gram->GetWritePos();
      f.Gram->ProcessFrame(ToneAt16().data());
      // Full and scrolling, the newest column is the last one; scrolled on the screen it
      // also stands one to the left.
      std::vector<int> newest{scroll ? 39 : wp};
      if (scroll && accelerate) newest.push_back(38);
      const int before = !scroll ? (wp + 39) % 40 : accelerate ? 37 : 38;
      DibSurface screen(200, 160);
      f.Grab(screen);
      const TRect& p = f.Gram->GetPlotRect();
      const int x0 = f.Gram->GetLeft() + p.left, y0 = f.Gram->GetTop() + p.top;
      EXPECT_EQ(screen.Count(RGB(0, 255, 0), x0, y0, x0 + 40, y0 + 100), 0);
      EXPECT_EQ(screen.Count(RGB(255, 0, 255), x0, y0, x0 + 40, y0 + 100), 0);
      for (const int x : newest) {
        EXPECT_EQ(f.ScreenPixel(screen, x, 25), f.ColorOfIndex(245)) << "column " << x;
        EXPECT_NE(f.ScreenPixel(screen, x, 50), f.ColorOfIndex(245)) << "column " << x;
      }
      EXPECT_EQ(f.ScreenPixel(screen, before, 50), f.ColorOfIndex(245));
    }
  }
}

TEST(ZelSpGramDraw, ARestartRestartsTheOtherSpectrogramsAndEmbossedStartsFlat) {
  TGramForm f(40, 100, 200, 260);
  TZelSpectrogram* other = NewObject<TZelSpectrogram>(f.Form.get());
  other->GetBevel()->SetBevelOuter(bvNone);
  other->SetBounds(10, 120, 40, 100);
  other->SetParent(f.Form.get());
  const WAVEFORMATEX format = testsupport::GramPcm(16, 1, 11025);
  other->ApplyWaveFormat(&format);
  other->SetEmbossed(true);
  other->SetAccelerate(false);
  other->SetBarWidth(2);
  f.Show();
  for (int frame = 0; frame < 10; ++frame) {
    f.Gram->ProcessFrame(ToneAt32().data());
    other->ProcessFrame(ToneAt32().data());
  }
  EXPECT_FALSE(other->GetResyncPending());
  // The first restarts without scrolling: the other follows with its next frame.
  f.Gram->ResetDisplay();
  EXPECT_TRUE(other->GetResyncPending());
  EXPECT_FALSE(f.Gram->GetResyncPending());
  other->ProcessFrame(ToneAt32().data());
  EXPECT_FALSE(other->GetResyncPending());
  EXPECT_EQ(other->GetWritePos(), -1);
  EXPECT_EQ(other->GetFilledColumns(), 1);
  // Restarted embossed: the middle of the ramp everywhere but the bar.
  TZelDIBCanvas* c = other->GetDIBCanvas();
  c->BeginDraw();
  int flat = 0;
  for (int x = 2; x < 40; ++x)
    for (int y = 0; y < 100; y += 7) flat += DIBGetPixel(x, y) == 123;
  c->EndDraw();
  EXPECT_EQ(flat, 38 * 15);
  // A resync does not pass itself on.
  EXPECT_FALSE(f.Gram->GetResyncPending());
}

TEST(ZelSpGramDraw, TheSelectionIsPaintedIntoTheImage) {
  TGramForm f(40, 100);
  f.Gram->SetAccelerate(false);
  f.Gram->SetBarWidth(1);
  f.Gram->SetSelectionColor(clBlue);
  f.Gram->SetSelectionDotColor(clYellow);
  f.Show();
  f.Gram->SetSelection(5, 10, false);
  for (int frame = 0; frame < 3; ++frame) f.Gram->ProcessFrame(ToneAt32().data());
  const uint32_t band = f.IndexOf(clBlue), dots = f.IndexOf(clYellow);
  EXPECT_EQ(f.CanvasIndex(7, 50), band);
  EXPECT_EQ(f.CanvasIndex(5, 1), dots);  // the dashed frame's left side
  EXPECT_EQ(f.CanvasIndex(6, 0), dots);  // and its top
  EXPECT_NE(f.CanvasIndex(11, 50), band);
  DibSurface screen(200, 160);
  f.Grab(screen);
  EXPECT_EQ(f.ScreenPixel(screen, 7, 40), RGB(0, 0, 255));
}

TEST(ZelSpGramDraw, ScalesMarkTheirDivisions) {
  TGramForm f(104, 100);
  f.Gram->SetDrawScale(true);
  f.Show();
  ASSERT_EQ(f.Gram->GetColumns(), 40);
  const int n = f.Gram->GetDivisions();
  ASSERT_EQ(n, 5);
  DibSurface screen(200, 160);
  f.Grab(screen);
  const int left = f.Gram->GetLeft(), top = f.Gram->GetTop(), width = f.Gram->GetWidth();
  for (int k = 0; k <= n; ++k) {
    const int row = top + 100 - k * 99 / n - 1;
    // Marks 3 pixels long away from the plot, against the line along its edge.
    EXPECT_EQ(screen.Pixel(left + 26, row), RGB(0, 0, 0)) << "left tick " << k;
    EXPECT_EQ(screen.Pixel(width + left - 29 + 2, row), RGB(0, 0, 0)) << "right tick " << k;
  }
  EXPECT_EQ(screen.Pixel(left + 26, top + 90), COLORREF(testsupport::kGramFormColor));
  EXPECT_EQ(screen.Pixel(left + 28, top + 90), RGB(0, 0, 0));                           // the left scale's line
  EXPECT_EQ(screen.Pixel(left + 30, top + 90), COLORREF(testsupport::kGramFormColor));  // the gap
}

}  // namespace
