// Oscilloscopes on a shown form for the drawing and mouse tests, the frames they are fed
// and what their canvas and the screen show.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "../support/Pump.h"
#include "../support/Surface.h"
#include "classlib/Forms.h"
#include "displays/ZelOscope.h"
#include "engine/ZelPCMSup.h"

namespace testsupport {

constexpr TColor kFormColor = 0x0A0B0C;

inline WAVEFORMATEX Pcm(int Bits, int Channels, int Rate) {
  WAVEFORMATEX f;
  BuildPCMFormat(f, Bits, Channels, Rate);
  return f;
}

// Frames interleaved 16-bit samples, every channel holding Value(k) in frame k.
template <class F>
std::vector<int16_t> Frames16(int Frames, int Channels, F Value) {
  std::vector<int16_t> pcm(size_t(Frames) * Channels);
  for (int k = 0; k < Frames; ++k)
    for (int c = 0; c < Channels; ++c) pcm[size_t(k) * Channels + c] = int16_t(Value(k));
  return pcm;
}

// A sine of Hz at Amplitude, 16-bit stereo at 44100 Hz.
inline std::vector<int16_t> Sine16(int Frames, double Hz, double Amplitude) {
  return Frames16(Frames, 2, [&](int k) {
    return int(std::lround(Amplitude * std::sin(2 * std::numbers::pi * Hz * k / 44100.0)));
  });
}

// A borderless form with one oscilloscope without a bevel, shown.
struct TScopeForm {
  TOwned<TCustomForm> Form;
  TZelOscope* Scope;

  explicit TScopeForm(int Width = 185, int Height = 185, int FormWidth = 300, int FormHeight = 260) {
    Form.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    Form->SetBorderStyle(bsNone);
    Form->SetColor(kFormColor);
    Form->SetBounds(40, 40, FormWidth, FormHeight);
    Scope = NewObject<TZelOscope>(Form.get());
    Scope->GetBevel()->SetBevelOuter(bvNone);
    Scope->SetBounds(10, 10, Width, Height);
    Scope->SetParent(Form.get());
  }
  // Shown and painted, however slow the machine.
  void Show() {
    Form->Show();
    SetForegroundWindow(Form->GetHandle());
    PumpUntil([&] { return !GetUpdateRect(Form->GetHandle(), nullptr, FALSE); }, 5000);
    PumpFor(30);
  }
  // 16-bit stereo at 44100 Hz, as the program's main window feeds it.
  void UseMainWindowFormat() {
    const WAVEFORMATEX f = Pcm(16, 2, 44100);
    Scope->ApplyWaveFormat(&f);
  }
  // A pixel of the scope's canvas (palette index or RGB) and the value a colour has there.
  uint32_t CanvasPixel(int X, int Y) const {
    TZelDIBCanvas* c = Scope->GetDIBCanvas();
    c->BeginDraw();
    const int32_t v = DIBGetPixel(X, Y);
    c->EndDraw();
    return uint32_t(v);
  }
  uint32_t PixelOf(TColor Color) const { return Scope->GetDIBCanvas()->ColorToPixel(Color); }
  // The form's client area as the screen shows it now.
  void Grab(DibSurface& Surface) const {
    const TWindowDC dc(Form->GetHandle());
    BitBlt(Surface.DC(), 0, 0, Form->GetWidth(), Form->GetHeight(), dc.Get(), 0, 0, SRCCOPY);
  }
  // A plot pixel on the screen (plot coordinates).
  COLORREF ScreenPlotPixel(DibSurface& Surface, int X, int Y) const {
    Grab(Surface);
    const TRect& p = Scope->GetPlotRect();
    return Surface.Pixel(Scope->GetLeft() + p.left + X, Scope->GetTop() + p.top + Y);
  }
};

// Writes what a surface holds as a 24-bit BMP file.
inline void SaveSurface(const DibSurface& Surface, int Width, int Height, const char* Path) {
  TOwned<TBitmap> shot(NewObject<TBitmap>());
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(Width, Height);
  BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, Width, Height, Surface.DC(), 0, 0, SRCCOPY);
  shot->SaveToFile(Path);
}

// The row a 16-bit value takes in a plot of Rows rows, worked out here on its own.
inline int32_t ExpectedRow(int32_t Value, int32_t Rows, int32_t GainFactor = 8, bool Spikes = false) {
  const int64_t v = Spikes ? std::abs(Value) : Value;
  const int64_t range = Spikes ? 32767 : 65535, offset = Spikes ? 0 : 32767;
  return Rows - int32_t((v * GainFactor / 8 + offset) * Rows / range) - 1;
}

}  // namespace testsupport
