// The needle meter and the light organ at full speed on a shown form: one second of
// 44.1 kHz 16-bit stereo handed out frame by frame (882 frames of 50 samples to a
// 170 x 90 meter whose needle moves every frame; 344 frames of 128 points to a 194 x 90
// light organ whose lamps change every frame), against plain GetDC / BitBlt / ReleaseDC
// of an 8-bit DIB of the same size at the same count.
#include <windows.h>
// after windows.h, whose types it uses
#include <mmreg.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Forms.h"
#include "displays/ZelLight.h"
#include "displays/ZelMeter.h"
#include "engine/ZelPCMSup.h"

namespace {

constexpr int kSecondFrames = 44100;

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

// An 8-bit DIB section in a memory DC, as a display would blit.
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

double PlainBlits(HWND Window, TPlainDIB& Source, int X, int Y, int W, int H, int Count) {
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  for (int i = 0; i < Count; ++i) {
    HDC dc = GetDC(Window);
    BitBlt(dc, X, Y, W, H, Source.DC, 0, 0, SRCCOPY);
    ReleaseDC(Window, dc);
  }
  GdiFlush();
  return Seconds(start);
}

TCustomForm* NewForm() {
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 240, 120);
  return form;
}

WAVEFORMATEX StereoFormat() {
  WAVEFORMATEX f;
  return BuildPCMFormat(f, 16, 2, 44100);
}

}  // namespace

BENCHMARK(MeterLive) {
  constexpr int kSamples = 50, kFrames = kSecondFrames / kSamples;
  // Frame k holds a peak of 8000 or 12000 by turns: the needle moves every frame.
  std::vector<int16_t> second(size_t(kSecondFrames) * 2);
  for (int n = 0; n < kSecondFrames; ++n) {
    const double peak = (n / kSamples) % 2 ? 12000 : 8000;
    second[size_t(2 * n)] = second[size_t(2 * n + 1)] =
        int16_t(std::lround(peak * std::sin(2 * std::numbers::pi * 441 * n / 44100.0)));
  }
  TOwned<TCustomForm> form(NewForm());
  auto* meter = NewObject<TZelMeter>(form.get());
  meter->SetParent(form.get());
  meter->SetBounds(10, 10, 170, 90);
  meter->SetSamples(kSamples);
  const WAVEFORMATEX f = StereoFormat();
  meter->ApplyWaveFormat(&f);
  form->Show();
  Pump();
  TPlainDIB plain(168, 88);
  int32_t last = -1, moved = 0;
  bench.CompareMeasured(
      "882 frames per s of sound vs blits",
      [&] {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        const uint8_t* pcm = reinterpret_cast<const uint8_t*>(second.data());
        for (int k = 0; k < kFrames; ++k) {
          meter->ProcessFrame(pcm + size_t(k) * meter->GetFrameSize());
          moved += meter->GetNeedle() != last;
          last = meter->GetNeedle();
        }
        GdiFlush();
        return Seconds(start);
      },
      [&] { return PlainBlits(form->GetHandle(), plain, 11, 11, 168, 88, kFrames); });
  DoNotOptimize(moved);
}

BENCHMARK(LightLive) {
  constexpr int kLength = 128, kFrames = kSecondFrames / kLength;
  // Frame k holds 150, 750 or 3000 Hz by turns: the lamps change every frame.
  std::vector<int16_t> second(size_t(kSecondFrames) * 2);
  const double hz[3] = {150, 750, 3000};
  for (int n = 0; n < kSecondFrames; ++n)
    second[size_t(2 * n)] = second[size_t(2 * n + 1)] =
        int16_t(std::lround(16000 * std::sin(2 * std::numbers::pi * hz[(n / kLength) % 3] * n / 44100.0)));
  for (TZelLightKind kind : {lkCircle, lkSphere}) {
    TOwned<TCustomForm> form(NewForm());
    auto* light = NewObject<TZelLight>(form.get());
    light->SetParent(form.get());
    light->SetBounds(10, 10, 194, 90);
    light->SetKind(kind);
    const WAVEFORMATEX f = StereoFormat();
    light->ApplyWaveFormat(&f);
    light->SetFFTLength(kLength);
    form->Show();
    Pump();
    TPlainDIB plain(192, 88);
    bench.CompareMeasured(
        kind == lkCircle ? "344 frames per s, circles vs blits" : "344 frames per s, 60-zone spheres vs blits",
        [&] {
          LARGE_INTEGER start;
          QueryPerformanceCounter(&start);
          const uint8_t* pcm = reinterpret_cast<const uint8_t*>(second.data());
          for (int k = 0; k < kFrames; ++k) light->ProcessFrame(pcm + size_t(k) * light->GetFrameSize());
          GdiFlush();
          return Seconds(start);
        },
        [&] { return PlainBlits(form->GetHandle(), plain, 11, 11, 192, 88, kFrames); });
  }
}
