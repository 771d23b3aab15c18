// The oscilloscope drawn on a shown form: its trace in every kind and effect, the mid
// line, grid, selection and locator, the scrolling chart with and without accelerated
// scrolling, and its scales; probed in its canvas and on the screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "OscopeSupport.h"
#include "displays/ZelConect.h"
#include "displays/ZelOscope.h"

namespace {

using testsupport::DibSurface;
using testsupport::ExpectedRow;
using testsupport::Frames16;
using testsupport::TScopeForm;

std::vector<int16_t> Constant(int Frames, int Value) {
  return Frames16(Frames, 2, [&](int) { return Value; });
}

TEST(ZelOscopeDraw, ASineAtMinus6dBFSPutsTheTraceOnTheRowsOfItsValues) {
  for (const int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    TScopeForm f;
    f.Scope->SetBitsPerPixel(bits);
    f.UseMainWindowFormat();
    f.Show();
    ASSERT_EQ(f.Scope->GetFrameSize(), 740);
    const auto sine = testsupport::Sine16(185, 1000, 16384);
    f.Scope->ProcessFrame(sine.data());
    DibSurface screen(300, 260);
    f.Grab(screen);
    const uint32_t fg = f.PixelOf(clAqua), back = f.PixelOf(clBlack);
    int wrong = 0;
    for (int x = 0; x < 185; ++x) {
      const int row = ExpectedRow(sine[2 * x], 185);
      if (f.CanvasPixel(x, row) != fg) ++wrong;
      if (f.CanvasPixel(x, row == 0 ? 1 : row - 1) != back) ++wrong;
      if (screen.Pixel(10 + x, 10 + row) != RGB(0, 255, 255)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // The peaks of a half-scale sine lie a quarter of the height from the edges.
    EXPECT_EQ(ExpectedRow(16384, 185), 46);
    EXPECT_EQ(ExpectedRow(-16384, 185), 138);
    EXPECT_EQ(screen.Pixel(9, 50), COLORREF(testsupport::kFormColor)) << "left of the scope";
    if (const char* path = std::getenv("SONARWICK_SCREENSHOT")) testsupport::SaveSurface(screen, 300, 260, path);
  }
}

TEST(ZelOscopeDraw, AConnectorHandsItsFramesToTheScopeOneAfterTheOther) {
  TScopeForm f;
  f.Scope->SetKind(okConLines);
  f.Show();
  TOwned<TZelConnector> c(NewObject<TZelConnector>(nullptr));
  c->SetRealTime(false);
  c->SetAutoTrigger(false);
  c->SetSynchronize(false);
  c->SetBufferSize(8192);
  const WAVEFORMATEX format = testsupport::Pcm(16, 2, 44100);
  c->SetWaveFormat(&format);
  c->SetSlot(slOscope1, f.Scope);
  ASSERT_EQ(f.Scope->GetFrameSize(), 740);
  c->Opened();
  c->Started();
  const auto sine = testsupport::Sine16(2048, 1000, 16384);
  c->StoreBlock(sine.data(), 8192);
  const uint32_t fg = f.PixelOf(clAqua);
  for (int frame = 0; frame < 3; ++frame) {
    c->Refresh();
    // The line to column x ends on x's row (the last column's line runs past the edge).
    int wrong = 0;
    for (int x = 1; x < 184; ++x) wrong += f.CanvasPixel(x, ExpectedRow(sine[2 * (185 * frame + x)], 185)) != fg;
    EXPECT_EQ(wrong, 0) << "frame " << frame;
  }
  c->Stopped();
  c->Closed();
  c->SetSlot(slOscope1, nullptr);
}

enum TShade { FG, EF, BG };

TEST(ZelOscopeDraw, EachKindDrawsItsEffectsWhereTheyBelong) {
  // A 185 x 185 plot: Mid 92; the peak band is rows 61 .. 124, the split band 0 .. 92.
  // 30000 maps to y 177 (row 7), -30000 to y 7 (row 177); a spike of 30000 to row 15.
  struct TCheck {
    int Row;
    TShade Shade;
  };
  struct TCase {
    TZelOscopeKind Kind;
    TZelOscopeEffect Effect;
    int Value;
    std::vector<TCheck> Checks;
  } cases[] = {
      {okDots, efNone, 30000, {{7, FG}, {8, BG}, {6, BG}}},
      {okDots, efPeak, 30000, {{7, EF}}},
      {okDots, efPeak, 0, {{92, FG}}},
      {okDots, efSplit, 30000, {{7, EF}}},
      {okDots, efSplit, -30000, {{177, FG}}},
      {okConLines, efNone, 30000, {{7, FG}, {8, BG}}},
      {okConLines, efPeak, 30000, {{7, EF}}},
      {okConLines, efSplit, -30000, {{177, EF}}},  // tested on the row, outside 0 .. 92
      {okVertLines, efNone, 30000, {{6, BG}, {7, FG}, {50, FG}, {92, FG}, {93, BG}}},
      {okVertLines, efNone, -30000, {{91, FG}, {92, FG}, {177, FG}, {178, BG}}},
      {okVertLines, efPeak, 30000, {{7, EF}, {12, EF}, {13, FG}, {92, FG}}},
      {okVertLines, efPeak, -30000, {{171, FG}, {172, EF}, {177, EF}, {178, BG}}},
      {okVertLines, efSplit, 30000, {{7, EF}, {50, EF}, {93, BG}}},
      {okVertLines, efSplit, -30000, {{91, EF}, {92, FG}, {177, FG}}},
      {okMirLines, efNone, 30000, {{6, BG}, {7, FG}, {177, FG}, {178, BG}}},
      {okMirLines, efPeak, 30000, {{7, EF}, {12, EF}, {13, FG}, {171, FG}, {172, EF}, {177, EF}}},
      {okMirLines, efPeak, 0, {{91, FG}, {92, FG}}},
      {okMirLines, efSplit, 30000, {{7, EF}, {91, EF}, {92, FG}, {177, FG}}},
      {okSpikes, efNone, 30000, {{14, BG}, {15, FG}, {184, FG}}},
      {okSpikes, efNone, -30000, {{14, BG}, {15, FG}, {184, FG}}},  // magnitudes
      {okSpikes, efPeak, 30000, {{15, EF}, {20, EF}, {21, FG}, {184, FG}}},
      {okSpikes, efSplit, -30000, {{15, EF}, {91, EF}, {92, FG}, {184, FG}}},
      {okSpikes, efSplit, 10000, {{128, FG}, {127, BG}}},  // y 56 is below Mid: all foreground
  };
  for (const int bits : {8, 24}) {
    TScopeForm f;
    f.Scope->SetBitsPerPixel(bits);
    f.Scope->SetEffectColor(clRed);
    f.UseMainWindowFormat();
    f.Show();
    const uint32_t shades[] = {f.PixelOf(clAqua), f.PixelOf(clRed), f.PixelOf(clBlack)};
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << bits << " bits, kind " << c.Kind << ", effect " << c.Effect << ", value "
                                      << c.Value);
      f.Scope->SetKind(c.Kind);
      f.Scope->SetEffect(c.Effect);
      const auto frame = Constant(185, c.Value);
      f.Scope->ProcessFrame(frame.data());
      for (const TCheck& k : c.Checks) EXPECT_EQ(f.CanvasPixel(20, k.Row), shades[k.Shade]) << "row " << k.Row;
    }
  }
}

TEST(ZelOscopeDraw, StepsGainAndOverflowEvents) {
  TScopeForm f;
  f.UseMainWindowFormat();
  f.Show();
  const uint32_t fg = f.PixelOf(clAqua);
  int pcmOverflows = 0, gainOverflows = 0, arrayNew = 0, arrayFull = 0, postPaints = 0;
  f.Scope->OnPcmOverflow = [&](TObject*) { ++pcmOverflows; };
  f.Scope->OnGainOverflow = [&](TObject*) { ++gainOverflows; };
  f.Scope->OnArrayNew = [&](TObject*) { ++arrayNew; };
  f.Scope->OnArrayFull = [&](TObject*) { ++arrayFull; };
  f.Scope->OnPostPaint = [&](TObject*) { ++postPaints; };

  // Steps 3: every third column; the connected lines keep volts at 3, 6, 9 ...
  f.Scope->SetSteps(3);
  const auto ramp = Frames16(185, 2, [](int k) { return k * 300 - 27000; });
  f.Scope->ProcessFrame(ramp.data());
  for (int x : {0, 3, 6, 183}) EXPECT_EQ(f.CanvasPixel(x, ExpectedRow(ramp[2 * x], 185)), fg) << x;
  for (int x : {1, 2, 4, 182}) EXPECT_NE(f.CanvasPixel(x, ExpectedRow(ramp[2 * x], 185)), fg) << x;
  f.Scope->SetKind(okConLines);
  f.Scope->ProcessFrame(ramp.data());
  EXPECT_EQ(arrayNew, 1);
  EXPECT_EQ(arrayFull, 62) << "points 3, 6 .. 186";
  EXPECT_TRUE(f.Scope->GetArrayFilled());
  const TRect plot = f.Scope->GetPlotRect();
  for (int i : {3, 6, 9, 183}) {
    const int row = ExpectedRow(ramp[2 * i], 185);
    EXPECT_FLOAT_EQ(float(f.Scope->GetValueArray(i)), f.Scope->AmplitudeAt(TPoint{plot.left + i, plot.top + row})) << i;
  }
  for (int i : {0, 1, 2, 4, 5}) EXPECT_EQ(f.Scope->GetValueArray(i), 0.0L) << i;
  EXPECT_GT(f.Scope->GetValueArray(3), -1.0L);
  EXPECT_LT(f.Scope->GetValueArray(3), -0.8L);
  EXPECT_EQ(pcmOverflows, 0);
  EXPECT_EQ(postPaints, 2);

  // Gain 0 and Gain 8 (twice the deflection).
  f.Scope->SetKind(okDots);
  f.Scope->SetSteps(1);
  const auto quarter = Constant(185, 8192);
  f.Scope->ProcessFrame(quarter.data());
  EXPECT_EQ(f.CanvasPixel(50, ExpectedRow(8192, 185, 8)), fg);
  f.Scope->SetGain(8);
  f.Scope->ProcessFrame(quarter.data());
  EXPECT_EQ(ExpectedRow(8192, 185, 16), 46);
  EXPECT_EQ(f.CanvasPixel(50, 46), fg);

  // Full scale fires the PCM overflow for each drawn point; gain past the top the other.
  f.Scope->SetGain(0);
  const auto full = Constant(185, 32767);
  f.Scope->ProcessFrame(full.data());
  EXPECT_EQ(pcmOverflows, 185);
  EXPECT_EQ(gainOverflows, 0);
  f.Scope->SetGain(32);
  const auto loud = Constant(185, 30000);
  f.Scope->ProcessFrame(loud.data());
  EXPECT_EQ(gainOverflows, 185);
  EXPECT_EQ(pcmOverflows, 185);
  // 8-bit data never reaches it: its largest value is 32512.
  f.Scope->SetGain(0);
  const WAVEFORMATEX eight = testsupport::Pcm(8, 1, 44100);
  f.Scope->ApplyWaveFormat(&eight);
  std::vector<uint8_t> top(f.Scope->GetFrameSize(), 255);
  f.Scope->ProcessFrame(top.data());
  EXPECT_EQ(pcmOverflows, 185);
  EXPECT_EQ(f.CanvasPixel(50, ExpectedRow(32512, 185)), fg);
}

TEST(ZelOscopeDraw, MidLineGridSelectionAndLocator) {
  TScopeForm f;
  f.Scope->SetBitsPerPixel(24);
  f.UseMainWindowFormat();
  f.Scope->SetDrawMidLine(true);
  f.Scope->SetDrawGrid(true);
  f.Scope->SetGridColor(clGreen);
  f.Scope->SetDisabledColor(clGray);
  f.Scope->SetSelectionColor(clMaroon);
  f.Scope->SetSelectionDotColor(clRed);
  f.Scope->SetLocatorColor(clYellow);
  f.Show();
  const auto loud = Constant(185, 30000);
  f.Scope->ProcessFrame(loud.data());
  const uint32_t grey = f.PixelOf(clGray), green = f.PixelOf(clGreen), back = f.PixelOf(clBlack);
  // Dashes of four on row Mid 92; the grid's dots lie over its even columns.
  for (int x : {1, 3, 9}) EXPECT_EQ(f.CanvasPixel(x, 92), grey) << x;
  for (int x : {5, 7, 13}) EXPECT_EQ(f.CanvasPixel(x, 92), back) << x;
  // Ten amplitude divisions on rows 184, 166, 148 .. 92 ..; 16 time divisions at 0, 11, 23 ...
  for (int row : {184, 166, 148, 92})
    for (int x : {2, 4, 40}) EXPECT_EQ(f.CanvasPixel(x, row), green) << x << "," << row;
  EXPECT_EQ(f.CanvasPixel(3, 166), back);
  EXPECT_EQ(f.CanvasPixel(11, 2), green);
  EXPECT_EQ(f.CanvasPixel(11, 3), back);
  EXPECT_EQ(f.CanvasPixel(23, 30), green);
  EXPECT_EQ(f.CanvasPixel(22, 30), back);

  f.Scope->SetSelection(40, 60, true);
  f.Scope->SetLocator(100);
  f.Scope->ProcessFrame(loud.data());
  const uint32_t maroon = f.PixelOf(clMaroon), red = f.PixelOf(clRed), yellow = f.PixelOf(clYellow);
  EXPECT_EQ(f.CanvasPixel(50, 100), maroon) << "the band";
  EXPECT_EQ(f.CanvasPixel(41, 0), red) << "the dashed frame's top";
  EXPECT_EQ(f.CanvasPixel(45, 0), maroon);
  EXPECT_EQ(f.CanvasPixel(49, 184), red) << "its bottom";
  EXPECT_EQ(f.CanvasPixel(40, 50), red) << "the left edge";
  EXPECT_EQ(f.CanvasPixel(40, 53), maroon) << "a gap in its dashes";
  EXPECT_EQ(f.CanvasPixel(60, 49), red) << "the right edge";
  EXPECT_EQ(f.CanvasPixel(61, 100), back);
  EXPECT_EQ(f.CanvasPixel(50, 7), f.PixelOf(clAqua)) << "the trace over the band";
  EXPECT_EQ(f.CanvasPixel(100, 0), yellow);
  EXPECT_EQ(f.CanvasPixel(100, 184), yellow);
  DibSurface screen(300, 260);
  EXPECT_EQ(f.ScreenPlotPixel(screen, 100, 120), RGB(255, 255, 0));
  EXPECT_EQ(f.ScreenPlotPixel(screen, 50, 100), RGB(128, 0, 0));

  // Disabled: one grey line on row Mid from column 5 to Columns - 5.
  f.Scope->SetEnabled(false);
  f.Scope->ResetDisplay();
  EXPECT_EQ(f.CanvasPixel(5, 92), grey);
  EXPECT_EQ(f.CanvasPixel(179, 92), grey);
  EXPECT_EQ(f.CanvasPixel(4, 92), back);
  EXPECT_EQ(f.CanvasPixel(180, 92), back);
  EXPECT_EQ(f.CanvasPixel(50, 7), back);
}

TEST(ZelOscopeDraw, ADrawLineHandlerReplacesTheTraceAndARaisingOneFreesTheLock) {
  TScopeForm f;
  f.UseMainWindowFormat();
  f.Show();
  TRect seen{};
  const int16_t* samples = nullptr;
  int postPaints = 0;
  f.Scope->OnPostPaint = [&](TObject*) { ++postPaints; };
  f.Scope->OnDrawLine = [&](TObject*, TZelDIBCanvas* Canvas, const TRect& R, int16_t* S) {
    seen = R;
    samples = S;
    Canvas->SetDrawColor(clLime);
    DIBSetPixel(3, 4, Canvas->ColorToPixel(clLime));
  };
  const auto loud = Constant(185, 30000);
  f.Scope->ProcessFrame(loud.data());
  EXPECT_EQ(seen, (TRect{0, 0, 185, 185}));
  EXPECT_EQ(samples, f.Scope->GetSamples().data());
  EXPECT_EQ(samples[0], 30000);
  EXPECT_NE(f.CanvasPixel(50, 7), f.PixelOf(clAqua)) << "no trace of its own";
  DibSurface screen(300, 260);
  EXPECT_EQ(f.ScreenPlotPixel(screen, 3, 4), RGB(0, 255, 0)) << "still blitted";
  EXPECT_EQ(postPaints, 1);

  f.Scope->OnDrawLine = [](TObject*, TZelDIBCanvas*, const TRect&, int16_t*) { throw Exception("drawing failed"); };
  EXPECT_THROW(f.Scope->ProcessFrame(loud.data()), Exception);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    if (DrawingLock().TryEnter()) {
      entered = true;
      DrawingLock().Leave();
    }
  });
  other.join();
  EXPECT_TRUE(entered) << "DrawingLock is free again";
}

// Scroll mode: frames are drawn column by column behind a five-column bar. Showing the
// form paints the scope, which restarts its chart and takes a column too.
struct TScrollRig : TScopeForm {
  explicit TScrollRig(bool Accelerate, int Width = 60, int Height = 40) : TScopeForm(Width, Height) {
    Scope->SetBitsPerPixel(24);
    Scope->SetKind(okVertLines);
    Scope->SetScroll(true);
    Scope->SetFFTLength(256);
    Scope->SetAccelerate(Accelerate);
    Scope->SetBarColor(clGray);
    Scope->SetBarTickColor(clWhite);
    UseMainWindowFormat();
    Show();
    Start = Scope->GetWritePos();
  }
  int Start = 0;  // the column of the first frame fed

  // Frame j's loudness: the rows its line reaches alternate, so columns tell frames apart.
  static int Level(int J) { return J % 2 ? 30000 : -30000; }
  int Fed = 0;
  void Feed(int Frames) {
    for (int i = 0; i < Frames; ++i) {
      ++Fed;
      const auto frame = Frames16(256, 2, [&](int k) { return k == 0 ? Level(Fed) : 0; });
      Scope->ProcessFrame(frame.data());
    }
  }
};

TEST(ZelOscopeDraw, AScrollingChartFillsBehindItsBarAndShiftsWhenFull) {
  TScrollRig r(false);
  ASSERT_EQ(r.Scope->GetFrameSize(), 1024);
  const uint32_t fg = r.PixelOf(clAqua), back = r.PixelOf(clBlack), bar = r.PixelOf(clGray), tick = r.PixelOf(clWhite);
  // 40 rows: Mid 20, four amplitude divisions: ticks on rows 39, 30, 20, 10, 0.
  ASSERT_EQ(r.Scope->GetAmpDivisions(), 4);
  ASSERT_EQ(r.Start, -4);
  ASSERT_EQ(r.Scope->GetFilledColumns(), 1);
  r.Feed(20);
  EXPECT_EQ(r.Scope->GetFilledColumns(), 21);
  EXPECT_EQ(r.Scope->GetWritePos(), 16);
  const int top = ExpectedRow(30000, 40), bottom = ExpectedRow(-30000, 40);
  for (int c = 0; c <= 15; ++c) {
    const int j = c - r.Start + 1;
    EXPECT_EQ(r.CanvasPixel(c, j % 2 ? top : bottom), fg) << c;
    EXPECT_EQ(r.CanvasPixel(c, j % 2 ? bottom : top), back) << c;
  }
  // The bar: columns 16 .. 20 as they were blitted, ticks across them.
  for (int c = 16; c <= 20; ++c) {
    EXPECT_EQ(r.CanvasPixel(c, 5), bar) << c;
    EXPECT_EQ(r.CanvasPixel(c, 39), tick) << c;
    EXPECT_EQ(r.CanvasPixel(c, 30), tick) << c;
    EXPECT_EQ(r.CanvasPixel(c, 29), bar) << c;
  }
  EXPECT_EQ(r.CanvasPixel(21, 5), back);
  DibSurface screen(300, 260);
  EXPECT_EQ(r.ScreenPlotPixel(screen, 17, 5), RGB(128, 128, 128)) << "the screen shows the canvas";

  // Full: every frame moves the chart one column left; the newest stays at 54 = 60 - 6.
  r.Feed(60);
  EXPECT_EQ(r.Scope->GetFilledColumns(), 60);
  EXPECT_EQ(r.Scope->GetWritePos(), 55);
  for (int c = 0; c <= 54; ++c) {
    const int j = r.Fed - (54 - c);
    EXPECT_EQ(r.CanvasPixel(c, j % 2 ? top : bottom), fg) << c;
    EXPECT_EQ(r.CanvasPixel(c, j % 2 ? bottom : top), back) << c;
  }
  // The screen got the canvas before it moved.
  EXPECT_EQ(r.ScreenPlotPixel(screen, 55, r.Fed % 2 ? top : bottom), RGB(0, 255, 255));
}

TEST(ZelOscopeDraw, ARestartingChartRestartsTheOtherScrollingScopes) {
  TScrollRig a(false);
  auto* b = NewObject<TZelOscope>(a.Form.get());
  b->SetBounds(10, 100, 60, 40);
  b->SetParent(a.Form.get());
  b->SetScroll(true);
  b->SetFFTLength(256);
  const WAVEFORMATEX f = testsupport::Pcm(16, 2, 44100);
  b->ApplyWaveFormat(&f);
  testsupport::PumpFor(100);
  const auto frame = Frames16(256, 2, [](int) { return 1000; });
  const int32_t filled = b->GetFilledColumns();
  for (int i = 0; i < 10; ++i) b->ProcessFrame(frame.data());
  a.Feed(10);
  ASSERT_EQ(b->GetFilledColumns(), filled + 10);
  ASSERT_FALSE(b->GetResyncPending());
  // A paint of a restarts it and asks b to follow; b restarts with its next frame and
  // does not ask a back.
  a.Scope->Repaint();
  testsupport::PumpFor(50);
  EXPECT_EQ(a.Scope->GetFilledColumns(), 1);
  EXPECT_TRUE(b->GetResyncPending());
  b->ProcessFrame(frame.data());
  EXPECT_FALSE(b->GetResyncPending());
  EXPECT_EQ(b->GetFilledColumns(), 1);
  EXPECT_EQ(b->GetWritePos(), -4);
  EXPECT_FALSE(a.Scope->GetResyncPending());
  // A snapshot scope takes no part.
  a.Scope->SetScroll(false);
  a.Scope->Repaint();
  testsupport::PumpFor(50);
  EXPECT_FALSE(b->GetResyncPending());
}

TEST(ZelOscopeDraw, AnAcceleratedChartMovesOnTheScreenOnly) {
  TScrollRig r(true, 80, 40);
  DibSurface screen(300, 260);
  const int top = ExpectedRow(30000, 40), bottom = ExpectedRow(-30000, 40);
  r.Feed(30);
  // The newest frame (30) is at column 25, the on-screen bar one pixel at column 30.
  EXPECT_EQ(r.ScreenPlotPixel(screen, 25, bottom), RGB(0, 255, 255));
  EXPECT_EQ(r.ScreenPlotPixel(screen, 24, top), RGB(0, 255, 255));
  EXPECT_EQ(r.ScreenPlotPixel(screen, 30, 5), RGB(128, 128, 128));
  EXPECT_EQ(r.ScreenPlotPixel(screen, 30, 39), RGB(255, 255, 255)) << "a tick";
  EXPECT_EQ(r.ScreenPlotPixel(screen, 31, 5), RGB(0, 0, 0)) << "nothing beyond the bar";
  // Full and scrolling: the screen holds the chart, the canvas only the newest column.
  r.Feed(120);
  for (int c = 40; c <= 74; ++c) {
    const int j = r.Fed - (74 - c);
    EXPECT_EQ(r.ScreenPlotPixel(screen, c, j % 2 ? top : bottom), RGB(0, 255, 255)) << c;
  }
  EXPECT_EQ(r.Scope->GetWritePos(), 75);
  EXPECT_EQ(r.CanvasPixel(75, r.Fed % 2 ? top : bottom), r.PixelOf(clAqua));
  // Column 40 shows frame 116 on the screen; the canvas still has frame 45 there.
  EXPECT_EQ(r.CanvasPixel(40, bottom), r.PixelOf(clBlack)) << "the canvas no longer holds the chart";
}

TEST(ZelOscopeDraw, ScalesDrawTheirTicksAndLabelTheirDivisions) {
  // 249 x 225 with both scales and no bevel: a 185 x 185 plot at (32, 0).
  TScopeForm f(249, 225, 300, 260);
  f.Scope->SetKind(okConLines);
  f.Scope->SetDrawAmpScale(true);
  f.Scope->SetDrawTimeScale(true);
  f.Scope->SetScaleLineColor(clLime);
  f.UseMainWindowFormat();
  ASSERT_EQ(f.Scope->GetPlotRect(), (TRect{32, 0, 217, 185}));
  f.Show();
  DibSurface screen(300, 260);
  f.Grab(screen);
  const auto at = [&](int X, int Y) { return screen.Pixel(10 + X, 10 + Y); };
  const COLORREF lime = RGB(0, 255, 0);
  // Left scale: its line at 28, ticks 25 .. 27 on rows 184, 166, 147 ...; right: line at
  // 220 = 249 - 29, ticks 221 .. 223.
  for (int row : {184, 166, 147, 129, 110, 92}) {
    EXPECT_EQ(at(25, row), lime) << row;
    EXPECT_EQ(at(27, row), lime) << row;
    EXPECT_EQ(at(221, row), lime) << row;
  }
  EXPECT_EQ(at(28, 100), lime);
  EXPECT_EQ(at(27, 100), COLORREF(testsupport::kFormColor)) << "no tick";
  EXPECT_EQ(at(220, 100), lime);
  EXPECT_EQ(at(30, 100), COLORREF(testsupport::kFormColor)) << "the gap in the parent's colour";
  // Time scale: its line along row 188 from 32, ticks down at 32 + k * 184 div 16.
  EXPECT_EQ(at(100, 188), lime);
  EXPECT_EQ(at(32 + 11, 190), lime);
  EXPECT_EQ(at(32 + 23, 191), lime);
  EXPECT_EQ(at(32 + 5, 190), COLORREF(testsupport::kFormColor));

  const auto left = f.Scope->AmpScaleLabels(true);
  ASSERT_EQ(left.size(), 12u);
  struct TLabel {
    size_t Index;
    int Y;
    std::string Text;
  } expectLeft[] = {{0, 92, "0.00"},   {1, 93, "0.00"},  {2, 74, "+0.20"},
                    {3, 111, "-0.20"}, {10, 0, "+1.00"}, {11, 185, "-1.00"}};
  for (const TLabel& l : expectLeft) {
    EXPECT_EQ(left[l.Index].X, 26);
    EXPECT_EQ(left[l.Index].Y, l.Y) << l.Text;
    EXPECT_EQ(left[l.Index].Direction, 1);
    EXPECT_EQ(left[l.Index].Text, l.Text);
  }
  EXPECT_EQ(f.Scope->AmpScaleLabels(false)[2].X, 29);
  f.Scope->SetKind(okSpikes);
  const auto spikes = f.Scope->AmpScaleLabels(true);
  ASSERT_EQ(spikes.size(), 11u);
  EXPECT_EQ(spikes[0].Y, 184);
  EXPECT_EQ(spikes[0].Text, "0.00");
  EXPECT_EQ(spikes[3].Y, 184 - 55);
  EXPECT_EQ(spikes[3].Text, "0.30");
  EXPECT_EQ(spikes[10].Text, "1.00");
  // Time labels: k * 4 ms / 16, turned, from row 6.
  const auto time = f.Scope->TimeScaleLabels();
  ASSERT_EQ(time.size(), 17u);
  EXPECT_EQ(time[0].Text, " 0.0");
  EXPECT_EQ(time[4].Text, " 1.0");
  EXPECT_EQ(time[6].Text, " 1.5");
  EXPECT_EQ(time[16].Text, " 4.0");
  EXPECT_EQ(time[5].X, 5 * 184 / 16);
  EXPECT_EQ(time[5].Y, 6);
  EXPECT_EQ(time[5].Direction, 2);
}

TEST(ZelOscopeDraw, AmplitudeAndTimeAtAPoint) {
  TScopeForm f(185, 185);
  f.UseMainWindowFormat();
  struct TCase {
    TZelOscopeKind Kind;
    int X, Y;
    float Volts, Ms;
  } cases[] = {
      {okConLines, 0, 0, 1.0f, 4.0f / 185},
      {okConLines, 184, 184, -1.0f, 4.0f},
      {okConLines, 92, 92, 0.5f * 10 / 185 * 0.2f, 93 * 4.0f / 185},
      {okConLines, 92, 93, -1.5f * 10 / 185 * 0.2f, 93 * 4.0f / 185},
      {okSpikes, 10, 184, 0.0f, 11 * 4.0f / 185},
      {okSpikes, 10, 0, 1.0f, 11 * 4.0f / 185},
      {okConLines, 185, 10, 0.0f, 0.0f},  // outside
      {okConLines, -1, 10, 0.0f, 0.0f},
      {okConLines, 10, 185, 0.0f, 0.0f},
  };
  for (const TCase& c : cases) {
    f.Scope->SetKind(c.Kind);
    EXPECT_NEAR(f.Scope->AmplitudeAt(TPoint{c.X, c.Y}), c.Volts, 1e-5) << c.X << "," << c.Y;
    EXPECT_NEAR(f.Scope->TimeAt(TPoint{c.X, c.Y}), c.Ms, 1e-5) << c.X << "," << c.Y;
  }
}

}  // namespace
