// The spectrum as it is painted into its DIB on a shown form: each kind of graph, the
// spots and their zones over the inactive ones, peak marks and their tick, the grid, the
// scrolling graph, the bar painter event and the info box.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "classlib/Bitmap.h"
#include "classlib/Forms.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelPCMSup.h"
#include "../support/Pump.h"

namespace {

TCustomForm* NewForm(int Width, int Height) {
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  form->SetBorderStyle(bsNone);
  form->SetColor(clSilver);
  form->SetBounds(0, 0, Width, Height);
  return form;
}

// 16 bins on 16 columns, 64 rows, linear: a value of 8192 x H stands H pixels tall.
// Bars have 32 spot rows of one pixel, one apart; zones end at spots 16 and 27.
struct TPainted {
  TOwned<TCustomForm> Form{NewForm(120, 100)};
  TZelSpectrum* S;
  explicit TPainted(TZelSpectrumKind Kind, int32_t Bits = 24) {
    S = NewObject<TZelSpectrum>(Form.get());
    S->SetParent(Form.get());
    S->SetBitsPerPixel(Bits);
    S->SetFFTLength(32);
    S->SetSampleRate(8000);
    S->SetBounds(10, 10, 18, 66);
    S->SetKind(Kind);
    S->SetColorOf(1, clLime);
    S->SetColorOf(4, clGreen);
    Form->Show();
    testsupport::PumpFor(30);
  }
  void Heights(std::initializer_list<std::pair<int, int>> ColumnHeights) {
    std::fill_n(S->Values(), 16, 0);
    for (const auto& [column, height] : ColumnHeights) S->Values()[column] = 8192 * height;
    // Drawn into the DIB as a repaint draws it, also where another window hides the form.
    S->RenderFrame(1);
  }
  // Column X of the DIB from the bottom row up: a b c the zones, i j k the inactive
  // spots, g the grid, . the background.
  std::string Column(int X) {
    TZelDIBCanvas* dib = S->GetDIBCanvas();
    const TColor colors[] = {clAqua, clLime, clRed, clTeal, clGreen, clMaroon, clGray, clBlack};
    const char* letters = "abcijkg.";
    std::string s;
    dib->BeginDraw();
    for (int y = dib->GetHeight() - 1; y >= 0; --y) {
      const int32_t p = DIBGetPixel(X, y);
      char c = '?';
      for (int k = 0; k < 8; ++k)
        if (p == int32_t(dib->ColorToPixel(colors[k]))) c = letters[k];
      s += c;
    }
    dib->EndDraw();
    return s;
  }
};

// Spot rows from the bottom, each a spot and a gap: "a.a.i."
std::string Spots(std::initializer_list<std::pair<char, int>> Runs) {
  std::string s;
  for (const auto& [letter, count] : Runs)
    for (int i = 0; i < count; ++i) s += std::string(1, letter) + ".";
  return s;
}

std::string Rows(std::initializer_list<std::pair<char, int>> Runs) {
  std::string s;
  for (const auto& [letter, count] : Runs) s += std::string(size_t(count), letter);
  return s;
}

TEST(ZelSpectrumPaint, BarsShowSpotsInZonesOverTheInactiveOnes) {
  TPainted p(skBars);
  ASSERT_EQ(p.S->GetColumns(), 16);
  ASSERT_EQ(p.S->GetDrawHeight(), 64);
  ASSERT_EQ(p.S->GetSpotRows(), 32);
  EXPECT_EQ(p.S->GetZoneLimit(0), 16);
  EXPECT_EQ(p.S->GetZoneLimit(1), 27);
  // Height 2n - 1 makes n spots.
  p.Heights({{3, 9}, {5, 41}, {7, 63}});
  EXPECT_EQ(p.Column(3), Spots({{'a', 5}, {'i', 11}, {'j', 11}, {'k', 5}}));
  EXPECT_EQ(p.Column(5), Spots({{'a', 16}, {'b', 5}, {'j', 6}, {'k', 5}}));
  EXPECT_EQ(p.Column(7), Spots({{'a', 16}, {'b', 11}, {'c', 5}}));
  EXPECT_EQ(p.Column(4), Spots({{'i', 16}, {'j', 11}, {'k', 5}}));
  EXPECT_EQ(p.Column(3).substr(0, 10), Rows({{'a', 1}, {'.', 1}, {'a', 1}, {'.', 1}, {'a', 1}, {'.', 1},
                                             {'a', 1}, {'.', 1}, {'a', 1}, {'.', 1}}));

  // A lower bar leaves its peak mark behind, in the mark's own zone.
  p.Heights({{3, 41}});
  p.Heights({{3, 9}});
  EXPECT_EQ(p.Column(3), Spots({{'a', 5}, {'i', 11}, {'j', 4}, {'b', 1}, {'j', 6}, {'k', 5}}));

  // Without inactive spots the background shows; peaks draw the top spot only.
  p.S->SetDrawInactive(false);
  p.Heights({{3, 9}});
  EXPECT_EQ(p.Column(3), Spots({{'a', 5}, {'.', 15}, {'b', 1}, {'.', 11}}));
  p.S->SetKind(skPeaks);
  p.S->SetDrawInactive(true);
  p.Heights({{3, 9}});
  EXPECT_EQ(p.Column(3), Spots({{'i', 4}, {'a', 1}, {'i', 11}, {'j', 4}, {'b', 1}, {'j', 6}, {'k', 5}}));
}

TEST(ZelSpectrumPaint, APeakMarkOfThreeSpotsAtSpotTwoDrawsTwoOnEightBits) {
  TPainted p(skPeaks, 8);
  p.S->SetNumPeaks(3);
  p.Heights({{3, 3}});  // 2 spots: the mark stands at spot 2
  p.Heights({{3, 0}});
  EXPECT_EQ(p.Column(3), Spots({{'a', 2}, {'i', 14}, {'j', 11}, {'k', 5}}));
}

TEST(ZelSpectrumPaint, MarksAreHeldThenDropOrFallWithTheTick) {
  const struct {
    int32_t Speed;
    bool Falling;
    std::vector<int32_t> Marks;  // after ticks 2, 3, 4, 5
  } cases[] = {{0, false, {5, 0, 0, 0}}, {2, true, {5, 4, 4, 3}}, {2, false, {5, 5, 5, 5}}};
  for (const auto& c : cases) {
    TPainted p(skBars);
    p.S->SetPeakDelay(1);  // held for 3 ticks
    p.S->SetPeakSpeed(c.Speed);
    p.S->FallingPeaks = c.Falling;
    p.Heights({{3, 9}});
    const TZelSpectrumSegment& s = p.S->Segments()[3];
    ASSERT_EQ(s.First, 3);
    EXPECT_EQ(s.Peak, 5);
    std::vector<int32_t> marks;
    for (int tick = 1; tick <= 5; ++tick) {
      p.S->PeakTick();
      if (tick >= 2) marks.push_back(s.Peak);
    }
    EXPECT_EQ(marks, c.Marks) << "speed " << c.Speed << " falling " << c.Falling;
  }
  TPainted none(skBars);
  EXPECT_TRUE(none.S->GetPeakTicker().Running());
  none.S->SetNumPeaks(0);
  EXPECT_FALSE(none.S->GetPeakTicker().Running()) << "no marks: the tick is paused";
  none.Heights({{3, 9}});
  EXPECT_EQ(none.S->Segments()[3].Peak, 0);
  none.S->SetNumPeaks(2);
  EXPECT_TRUE(none.S->GetPeakTicker().Running());
  none.S->SetEnabled(false);
  EXPECT_FALSE(none.S->GetPeakTicker().Running());
}

TEST(ZelSpectrumPaint, DotsLinesAndCentredLinesSitWhereTheirHeightsSay) {
  {
    // Dots: one row at height h, coloured by the row's zone (rows 32 and 10 from the top).
    TPainted p(skDots);
    p.Heights({{3, 9}, {5, 40}, {7, 60}});
    EXPECT_EQ(p.Column(3), Rows({{'.', 9}, {'a', 1}, {'.', 54}}));
    EXPECT_EQ(p.Column(5), Rows({{'.', 40}, {'b', 1}, {'.', 23}}));
    EXPECT_EQ(p.Column(7), Rows({{'.', 60}, {'c', 1}, {'.', 3}}));
  }
  {
    // Centred lines: nested bands about the middle row, zones at 32 and 54 pixels.
    TPainted p(skVLines);
    p.Heights({{3, 10}, {5, 60}});
    EXPECT_EQ(p.Column(3), Rows({{'.', 27}, {'a', 10}, {'.', 27}}));
    EXPECT_EQ(p.Column(5), Rows({{'.', 2}, {'c', 3}, {'b', 11}, {'a', 32}, {'b', 11}, {'c', 3}, {'.', 2}}));
  }
  {
    // Lines through each column at height h + 1, from x 0 to the right edge.
    TPainted p(skLines);
    p.S->SetNumPeaks(0);
    p.Heights({{3, 9}});
    // Steep up from column 2 and down to column 4: its top pixel at height 9.
    EXPECT_EQ(p.Column(3), Rows({{'.', 5}, {'a', 5}, {'.', 54}}));
    EXPECT_EQ(p.Column(0), Rows({{'a', 1}, {'.', 63}}));
    EXPECT_EQ(p.Column(15), Rows({{'a', 1}, {'.', 63}}));
  }
}

TEST(ZelSpectrumPaint, EightBitCanvasesColourLinesByHeightAndDotSpotsAsACheckerboard) {
  {
    // The line up to height 60 passes through all three zones (32 and 54 pixels).
    TPainted p(skLines, 8);
    p.S->SetNumPeaks(0);
    p.Heights({{3, 60}});
    const std::string column = p.Column(3);
    EXPECT_EQ(column[60], 'c');
    EXPECT_EQ(column[40], 'b');
    EXPECT_EQ(column[31], 'a');
  }
  {
    // Bars two columns wide without space, spots of two rows: doted spots fill their top
    // row only, and on 8 bits only every second pixel of it; the inactive spots show
    // through the rest.
    TPainted p(skBars, 8);
    p.S->SetFFTLength(16);
    p.S->SetSpace(0);
    p.S->SetSpotHeight(2);
    p.S->SetActiveDoted(true);
    ASSERT_EQ(p.S->GetSpotRows(), 21);
    p.Heights({{1, 9}});  // 3 spots on columns 2 and 3
    EXPECT_EQ(p.Column(2).substr(0, 12), ".ia.ia.ia.ii");
    EXPECT_EQ(p.Column(3).substr(0, 12), ".ii.ii.ii.ii");
  }
}

TEST(ZelSpectrumPaint, TheGridIsDottedAtItsDivisions) {
  TPainted p(skVLines);  // nothing of a zero height covers the grid
  p.S->SetDrawGrid(true);
  p.Heights({});
  // Six divisions of 64 rows on the linear axis, dotted from x 0; verticals at the first
  // and last column, dotted from the top row.
  std::string rows(64, '.');
  for (int row : {0, 10, 21, 31, 42, 53, 63}) rows[row] = 'g';
  EXPECT_EQ(p.Column(2), rows);
  EXPECT_EQ(p.Column(1), std::string(64, '.'));
  std::string vertical;
  for (int i = 0; i < 32; ++i) vertical += ".g";
  EXPECT_EQ(p.Column(15), vertical);
  for (int row : {0, 10, 42}) vertical[row] = 'g';
  EXPECT_EQ(p.Column(0), vertical);
}

TEST(ZelSpectrumPaint, TheBarPainterEventGetsEachBar) {
  TPainted p(skBars);
  std::vector<std::string> bars;
  p.S->SetOnDrawBar([&](TObject*, TZelDIBCanvas* dib, const TRect& r, int32_t spots, int32_t peak) {
    EXPECT_TRUE(dib->GetDrawing());
    if (spots) bars.push_back(std::to_string(r.left) + "-" + std::to_string(r.right) + "x" + std::to_string(r.bottom) +
                              ":" + std::to_string(spots) + "/" + std::to_string(peak));
  });
  p.Heights({{3, 9}, {6, 20}});
  // With the event, a spot is a pixel row; the background is the control's colour.
  EXPECT_EQ(bars, (std::vector<std::string>{"3-4x64:10/10", "6-7x64:20/20"}));
  EXPECT_EQ(p.Column(3), Rows({{'.', 64}}));
}

TEST(ZelSpectrumPaint, TheScrollingGraphMovesDownTwoRowsAFrame) {
  TPainted p(skScroll);
  p.S->SetFFTLength(32);
  WAVEFORMATEX f;
  p.S->ApplyWaveFormat(&BuildPCMFormat(f, 16, 1, 8000));
  std::vector<int16_t> tone(32), silence(32, 0);
  for (int i = 0; i < 32; ++i) tone[i] = int16_t(20000 * std::sin(2 * std::numbers::pi * 5 * i / 32));
  // Frames analysed off the form and drawn as the frame paint draws them.
  p.S->SetParent(nullptr);
  p.S->ProcessFrame(tone.data());
  p.S->RenderFrame(0);
  std::vector<std::string> before;
  for (int x = 0; x < 16; ++x) before.push_back(p.Column(x));
  p.S->ProcessFrame(silence.data());
  p.S->RenderFrame(0);
  const int third = 64 / 3;
  for (int x = 0; x < 16; ++x) {
    const std::string now = p.Column(x);
    // The old picture two rows lower; the freed rows at the top hold the background.
    EXPECT_EQ(now.substr(0, third - 2), before[x].substr(2, third - 2)) << x;
    EXPECT_EQ(now.substr(62), "..") << x;
  }
  // Silence lies on the line's base, a third from the top; the tone stood above it.
  EXPECT_EQ(p.Column(0)[42], 'a');
  EXPECT_GT(before[5].rfind('a'), 50u);
}

TEST(ZelSpectrumPaint, TheInfoBoxCoversItsPixelsOnlyWhileTheButtonIsDown) {
  TPainted p(skBars);
  p.S->SetBounds(10, 10, 102, 66);  // 100 columns
  p.Heights({{3, 9}});
  TZelDIBCanvas* dib = p.S->GetDIBCanvas();
  auto snapshot = [&] {
    std::vector<int32_t> pixels;
    dib->BeginDraw();
    for (int y = 0; y < dib->GetHeight(); ++y)
      for (int x = 0; x < dib->GetWidth(); ++x) pixels.push_back(DIBGetPixel(x, y));
    dib->EndDraw();
    return pixels;
  };
  const std::vector<int32_t> before = snapshot();
  p.S->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 12));
  EXPECT_TRUE(p.S->GetInfoOpen());
  std::vector<int32_t> open = snapshot();
  // The white box starts 15 rows below the point (less the bevel).
  dib->BeginDraw();
  EXPECT_EQ(DIBGetPixel(19, 26), int32_t(dib->ColorToPixel(clBlack))) << "its frame";
  EXPECT_EQ(DIBGetPixel(21, 28), int32_t(dib->ColorToPixel(clWhite))) << "inside";
  dib->EndDraw();
  EXPECT_NE(open, before);
  // Frames are not taken while the box is open.
  const int32_t held = p.S->Values()[3];
  WAVEFORMATEX f;
  p.S->ApplyWaveFormat(&BuildPCMFormat(f, 16, 1, 8000));
  std::vector<int16_t> silence(32, 0);
  p.S->ProcessFrame(silence.data());
  EXPECT_EQ(p.S->Values()[3], held);
  // Moving shows it elsewhere and puts back what it covered.
  p.S->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 40));
  dib->BeginDraw();
  EXPECT_NE(DIBGetPixel(21, 28), int32_t(dib->ColorToPixel(clWhite)));
  dib->EndDraw();
  p.S->Perform(WM_LBUTTONUP, 0, MAKELPARAM(30, 40));
  EXPECT_FALSE(p.S->GetInfoOpen());
  EXPECT_EQ(snapshot(), before);
}

}  // namespace

namespace {

TEST(ZelSpectrumPaint, ScaleLabelsAreFormattedForEachAxis) {
  TOwned<TZelSpectrum> s(NewObject<TZelSpectrum>(nullptr));
  s->SetFFTLength(1024);
  s->SetSampleRate(44100);
  s->SetBounds(0, 0, 402, 122);
  s->SetLogAmp(true);
  EXPECT_EQ(s->AmpScaleLabels(false), (std::vector<std::string>{"0", "-10", "-20", "-30", "-40", "-50", "-60"}));
  // The right scale's "%2.d" writes 0 as " 0", not as nothing.
  EXPECT_EQ(s->AmpScaleLabels(true), (std::vector<std::string>{" 0", "-10", "-20", "-30", "-40", "-50", "-60"}));
  s->SetLogAmp(false);
  std::vector<std::string> linear = s->AmpScaleLabels(false);
  ASSERT_EQ(linear.size(), 11u);
  EXPECT_EQ(linear[0], "0.00");
  EXPECT_EQ(linear[3], "0.30");
  s->SetVerticalScale(7);
  EXPECT_EQ(s->AmpScaleLabels(false)[10], "0.070");
  // 32 divisions of 0 .. 22050 Hz on 400 columns; logarithmic from 43 Hz.
  std::vector<std::string> f = s->FreqScaleLabels();
  ASSERT_EQ(f.size(), 33u);
  EXPECT_EQ(f[0], "0");
  EXPECT_EQ(f[1], "689");
  EXPECT_EQ(f[32], "22050");
  s->SetLogFreq(true);
  f = s->FreqScaleLabels();
  EXPECT_EQ(f[0], "43");
  EXPECT_EQ(f[32], "22050");
  s->SetBounds(0, 0, 102, 122);  // 100 columns: 8 divisions
  EXPECT_EQ(s->FreqScaleLabels().size(), 9u);
}

TEST(ZelSpectrumPaint, ScalesAreDrawnAroundTheDrawingArea) {
  TOwned<TCustomForm> form(NewForm(480, 220));
  auto* s = NewObject<TZelSpectrum>(form.get());
  s->SetParent(form.get());
  s->SetBounds(10, 10, 466, 204);  // 400 x 160 inside the scales and the bevel
  s->SetDrawAmpScale(true);
  s->SetDrawFreqScale(true);
  s->SetLogAmp(true);
  s->SetColorOf(7, clRed);    // ticks
  s->SetColorOf(6, clBlue);   // labels
  EXPECT_EQ(s->GetDrawRect(), (TRect{33, 1, 433, 163}));
  TOwned<TBitmap> image(form->GetFormImage());
  TCanvas* c = image->GetCanvas();
  auto at = [&](int x, int y) { return c->GetPixels(10 + x, 10 + y); };
  // Amplitude ticks at the six divisions of 162 rows: left and right of the area.
  for (int r = 0; r <= 6; ++r) {
    const int row = 1 + 161 * r / 6;
    EXPECT_EQ(at(26, row), clRed) << "left tick " << r;
    EXPECT_EQ(at(466 - 28, row), clRed) << "right tick " << r;
  }
  EXPECT_NE(at(26, 1 + 161 / 12), clRed) << "between ticks";
  // Frequency ticks hang below the area, 3 rows down, 4 rows long.
  for (int r : {0, 16, 32}) {
    const int x = 33 + int(std::lround(399.0 * r / 32));
    EXPECT_EQ(at(x, 163 + 1 + 3), clRed) << "frequency tick " << r;
    EXPECT_EQ(at(x, 163 + 1 + 6), clRed);
    EXPECT_NE(at(x, 163 + 1 + 7), clRed);
  }
  int blue = 0;
  for (int y = 0; y < 204; ++y)
    for (int x = 0; x < 466; ++x) blue += at(x, y) == clBlue;
  EXPECT_GT(blue, 200) << "labels in the text colour";
  if (const char* path = std::getenv("SONARWICK_SCREENSHOT")) image->SaveToFile(path);
}

}  // namespace
