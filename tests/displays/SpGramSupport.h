// Spectrograms for the tests: on a shown form or on their own, the tones they are fed,
// and the column of palette indices a frame should give, worked out here from the FFT
// unit's output on its own.
#pragma once

#include <windows.h>

#include <mmreg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "../support/Pump.h"
#include "../support/Surface.h"
#include "classlib/Forms.h"
#include "displays/ZelSpGram.h"
#include "engine/ZelFFT.h"
#include "engine/ZelPCMSup.h"

namespace testsupport {

constexpr TColor kGramFormColor = 0x0A0B0C;

inline WAVEFORMATEX GramPcm(int Bits, int Channels, int Rate) {
  WAVEFORMATEX f;
  BuildPCMFormat(f, Bits, Channels, Rate);
  return f;
}

// Frames of 16-bit mono: the sum of sines at the given bins of an FFT of Length points.
inline std::vector<int16_t> BinTones(int Frames, int Length, std::initializer_list<double> Bins, double Amplitude) {
  std::vector<int16_t> pcm(static_cast<size_t>(Frames));
  for (int k = 0; k < Frames; ++k) {
    double v = 0;
    for (const double b : Bins) v += Amplitude * std::sin(2 * std::numbers::pi * b * k / Length);
    pcm[size_t(k)] = int16_t(std::lround(v));
  }
  return pcm;
}

// The bin values of a 16-bit mono frame without pre-emphasis at amplitude scale 100 and
// the given sensitivity: window, FFT, each output over Length / 2 cut into 16 bits.
inline std::vector<int32_t> ExpectedBinValues(const int16_t* Frame, int Length, TZelFFTWindow Window,
                                              int Sensitivity = -90) {
  int order = 0;
  while ((1 << order) < Length) ++order;
  std::vector<int32_t> w(static_cast<size_t>(Length));
  MakeWindowTable(w.data(), Window, order);
  std::vector<float> data(size_t(Length) + 4);
  for (int n = 0; n < Length; ++n) data[size_t(n)] = float(int64_t(Frame[n]) * w[size_t(n)] / 32768);
  TZelFFTPlanPtr plan(CreateFFT(order));
  DoRealFFT(plan.get(), data.data(), 1);
  std::vector<int32_t> values(size_t(Length / 2));
  for (int k = 0; k < Length / 2; ++k) {
    auto cut = [&](float v) {
      return std::clamp<int64_t>(int64_t(std::trunc((long double)v / (Length / 2))), -32768, 32767);
    };
    const int64_t re = cut(data[size_t(2 * k)]), im = cut(data[size_t(2 * k + 1)]);
    values[size_t(k)] = 10 + int32_t(std::trunc(std::sqrt((long double)(re * re + im * im)) - 90 - Sensitivity));
  }
  return values;
}

// The palette index of every row (from the bottom) for bin values over a row map: runs
// start at rows with a first bin and take the largest of their bins.
inline std::vector<uint8_t> ExpectedColumn(const std::vector<int32_t>& Values, const std::vector<int32_t>& First,
                                           const std::vector<int32_t>& End) {
  const int rows = int(First.size());
  std::vector<uint8_t> column(static_cast<size_t>(rows));
  int value = 0;
  for (int r = 0; r < rows; ++r) {
    if (First[size_t(r)] >= 0) {
      value = Values[size_t(First[size_t(r)])];
      for (int k = First[size_t(r)] + 1; k < End[size_t(r)]; ++k) value = std::max(value, Values[size_t(k)]);
    }
    column[size_t(r)] = uint8_t(std::clamp(value, 10, 245));
  }
  return column;
}

// A borderless form with one spectrogram without a bevel: 11025 Hz 16-bit mono, FFT 128.
struct TGramForm {
  TOwned<TCustomForm> Form;
  TZelSpectrogram* Gram;

  explicit TGramForm(int Width = 60, int Height = 100, int FormWidth = 200, int FormHeight = 160) {
    Form.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    Form->SetBorderStyle(bsNone);
    Form->SetColor(kGramFormColor);
    Form->SetBounds(40, 40, FormWidth, FormHeight);
    Gram = NewObject<TZelSpectrogram>(Form.get());
    Gram->GetBevel()->SetBevelOuter(bvNone);
    Gram->SetBounds(10, 10, Width, Height);
    Gram->SetParent(Form.get());
    const WAVEFORMATEX f = GramPcm(16, 1, 11025);
    Gram->ApplyWaveFormat(&f);
  }
  void Show() {
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    PumpUntil([&] { return !GetUpdateRect(Form->GetHandle(), nullptr, FALSE); }, 5000);
    PumpFor(30);
  }
  uint8_t CanvasIndex(int X, int Y) const {
    TZelDIBCanvas* c = Gram->GetDIBCanvas();
    c->BeginDraw();
    const int32_t v = DIBGetPixel(X, Y);
    c->EndDraw();
    return uint8_t(v);
  }
  // A canvas column from the bottom row up.
  std::vector<uint8_t> CanvasColumn(int X) const {
    std::vector<uint8_t> column;
    const int rows = Gram->GetRows();
    for (int r = 0; r < rows; ++r) column.push_back(CanvasIndex(X, rows - 1 - r));
    return column;
  }
  uint32_t IndexOf(TColor Color) const { return Gram->GetDIBCanvas()->ColorToPixel(Color); }
  // The colour a palette index shows.
  COLORREF ColorOfIndex(int Index) const {
    PALETTEENTRY e{};
    GetPaletteEntries(Gram->GetDIBCanvas()->GetPaletteHandle(), UINT(Index), 1, &e);
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  void Grab(DibSurface& Surface) const {
    const TWindowDC dc(Form->GetHandle());
    BitBlt(Surface.DC(), 0, 0, Form->GetWidth(), Form->GetHeight(), dc.Get(), 0, 0, SRCCOPY);
  }
  // A plot pixel as the screen shows it, by plot column and row from the bottom.
  COLORREF ScreenPixel(const DibSurface& Surface, int Column, int RowFromBottom) const {
    const TRect& p = Gram->GetPlotRect();
    return Surface.Pixel(Gram->GetLeft() + p.left + Column,
                         Gram->GetTop() + p.top + Gram->GetRows() - 1 - RowFromBottom);
  }
};

}  // namespace testsupport
