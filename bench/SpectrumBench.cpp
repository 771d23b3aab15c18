// The live spectrum and level bars at the live rate: one second of 44.1 kHz stereo fed
// as the connector hands it out (43 frames of 1024 points to a 1000 x 500 spectrum, 882
// frames of 50 samples to each of two bars), against plain GetDC / BitBlt / ReleaseDC of
// the same sizes at the same frame rates.
#include <windows.h>

#include <cstring>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Forms.h"
#include "displays/ZelLevel.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelPCMSup.h"

namespace {

constexpr int kSpectrumW = 1000, kSpectrumH = 500, kBarW = 300, kBarH = 17;
constexpr int kSpectrumFrame = 4096, kBarFrame = 200, kSecond = 176400;

double Seconds(LARGE_INTEGER From) {
  LARGE_INTEGER now, rate;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&rate);
  return double(now.QuadPart - From.QuadPart) / double(rate.QuadPart);
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The main window's spectrum and bars, on a form or on none.
struct TDisplays {
  TOwned<TCustomForm> Form;
  TOwned<TZelSpectrum> Spectrum{NewObject<TZelSpectrum>(nullptr)};
  TOwned<TZelLevel> Bars[2] = {TOwned<TZelLevel>(NewObject<TZelLevel>(nullptr)),
                               TOwned<TZelLevel>(NewObject<TZelLevel>(nullptr))};

  explicit TDisplays(TCustomForm* Shown) {
    WAVEFORMATEX f;
    BuildPCMFormat(f, 16, 2, 44100);
    TZelSpectrum* s = Spectrum.get();
    s->SetBounds(0, 0, kSpectrumW, kSpectrumH);
    s->SetFFTLength(1024);
    s->SetWindow(fwWelch);
    s->SetLogFreq(true);
    s->SetLogAmp(true);
    s->SetDecayMode(dmStepUp);
    s->SetDecay(7);
    s->SetVerticalScale(7);
    s->ApplyWaveFormat(&f);
    for (int i = 0; i < 2; ++i) {
      TZelLevel* b = Bars[i].get();
      b->SetBounds(0, kSpectrumH + 10 + 20 * i, kBarW, kBarH);
      b->SetSensitivy(-60);
      b->SetDecayMode(dmStepUp);
      b->SetDecay(10);
      b->SetPoint2(99);
      b->SetChannel(i ? chRight : chLeft);
      b->ApplyWaveFormat(&f);
    }
    if (Shown) {
      s->SetParent(Shown);
      for (auto& b : Bars) b->SetParent(Shown);
      Shown->Show();
      Pump();
    }
  }
  ~TDisplays() {
    Spectrum.reset();
    for (auto& b : Bars) b.reset();
  }
  // One second of sound as the connector hands it out; Render draws each frame into
  // the DIBs where no form shows them.
  double Second(const uint8_t* Pcm, bool Render) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (int o = 0; o + kSpectrumFrame <= kSecond; o += kSpectrumFrame) {
      Spectrum->ProcessFrame(Pcm + o);
      if (Render) Spectrum->RenderFrame(0);
    }
    // A steady tone renews the peak mark with every frame: each bar repaints each frame.
    for (int o = 0; o + kBarFrame <= kSecond; o += kBarFrame) {
      for (auto& b : Bars) {
        b->ProcessFrame(Pcm + o);
        if (Render) b->RenderBar();
      }
    }
    return Seconds(start);
  }
};

// An 8-bit DIB section in a memory DC, as the displays hold.
struct TPlainDIB {
  HDC DC = CreateCompatibleDC(nullptr);
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  TPlainDIB(int W, int H) {
    struct {
      BITMAPINFOHEADER Header;
      RGBQUAD Colors[256];
    } info{};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = W;
    info.Header.biHeight = H;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = 8;
    info.Header.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) info.Colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    void* bits = nullptr;
    Bitmap = CreateDIBSection(DC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    std::memset(bits, 7, size_t((W + 3) & ~3) * H);
    Old = SelectObject(DC, Bitmap);
  }
  ~TPlainDIB() {
    SelectObject(DC, Old);
    DeleteObject(Bitmap);
    DeleteDC(DC);
  }
};

// The same blits as the displays' frames would make: a spectrum blit per spectrum
// frame and a bar blit per bar frame.
double PlainBlits(HWND Window, TPlainDIB& Spectrum, TPlainDIB& Bar) {
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  auto blit = [&](TPlainDIB& Source, int X, int Y, int W, int H) {
    HDC dc = GetDC(Window);
    BitBlt(dc, X, Y, W, H, Source.DC, 0, 0, SRCCOPY);
    ReleaseDC(Window, dc);
  };
  for (int o = 0; o + kSpectrumFrame <= kSecond; o += kSpectrumFrame) blit(Spectrum, 0, 0, kSpectrumW, kSpectrumH);
  for (int o = 0; o + kBarFrame <= kSecond; o += kBarFrame)
    for (int i = 0; i < 2; ++i) blit(Bar, 0, kSpectrumH + 10 + 20 * i, kBarW, kBarH);
  GdiFlush();
  return Seconds(start);
}

TCustomForm* NewForm() {
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, kSpectrumW, kSpectrumH + 60);
  return form;
}

}  // namespace

BENCHMARK(SpectrumLive) {
  const std::vector<uint8_t> minute = MinuteOfPcm();
  TOwned<TCustomForm> form(NewForm());
  form->Show();
  Pump();
  TPlainDIB spectrumDIB(kSpectrumW, kSpectrumH), barDIB(kBarW, kBarH);
  int second = 0;
  auto next = [&] { return minute.data() + size_t(second++ % 60) * kSecond; };
  {
    // The displays' own work: analysis and drawing into their DIBs, nothing shown.
    TDisplays own(nullptr);
    bench.CompareMeasured("own work per s of sound vs blits", [&] { return own.Second(next(), true); },
                          [&] { return PlainBlits(form->GetHandle(), spectrumDIB, barDIB); });
  }
  {
    // The whole: every frame analysed, drawn and shown on the form.
    TDisplays shown(form.get());
    bench.CompareMeasured("shown per s of sound vs blits", [&] { return shown.Second(next(), false); },
                          [&] { return PlainBlits(form->GetHandle(), spectrumDIB, barDIB); });
  }
}
