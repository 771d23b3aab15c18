// The oscilloscope's cost per frame on a shown form, against a plain blit of an 8-bit
// DIB of its plot's size onto the same window (GetDC, BitBlt, ReleaseDC). Frames per
// second of 44.1 kHz 16-bit stereo at the connector's step: a 740-byte snapshot 238, a
// scrolling chart with FFTLength 256 172, accelerated (quarter steps) 689.
#include <windows.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/Forms.h"
#include "classlib/GdiHandles.h"
#include "displays/ZelDisplays.h"
#include "displays/ZelOscope.h"
#include "engine/ZelPCMSup.h"

namespace {

// A borderless shown form holding one scope without a bevel, and an 8-bit DIB of the
// scope's size for the plain blit.
struct TScopeRig {
  TOwned<TCustomForm> Form;
  TZelOscope* Scope = nullptr;
  std::vector<int16_t> Sine;
  HDC MemoryDC = nullptr;
  HBITMAP DIB = nullptr;
  HGDIOBJ Old = nullptr;

  TScopeRig(int Width, int Height) {
    InitApplication();
    InitDisplays();
    Form.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(20, 20, Width + 20, Height + 20);
    Scope = NewObject<TZelOscope>(Form.get());
    Scope->GetBevel()->SetBevelOuter(bvNone);
    Scope->SetBounds(10, 10, Width, Height);
    Scope->SetParent(Form.get());
    WAVEFORMATEX f;
    BuildPCMFormat(f, 16, 2, 44100);
    Scope->ApplyWaveFormat(&f);
    Form->Show();
    Application->ProcessMessages();
    // A 1 kHz tone at half scale, long enough for any frame here.
    Sine.resize(2 * 4096);
    for (int k = 0; k < 4096; ++k)
      Sine[2 * k] = Sine[2 * k + 1] = int16_t(std::lround(16384 * std::sin(2 * std::numbers::pi * 1000 * k / 44100.0)));
    struct {
      BITMAPINFOHEADER Header;
      RGBQUAD Colors[256];
    } info{};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = Width;
    info.Header.biHeight = Height;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = 8;
    for (int i = 0; i < 256; ++i) info.Colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    void* bits = nullptr;
    MemoryDC = CreateCompatibleDC(nullptr);
    DIB = CreateDIBSection(MemoryDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    Old = SelectObject(MemoryDC, DIB);
  }
  ~TScopeRig() {
    SelectObject(MemoryDC, Old);
    DeleteObject(DIB);
    DeleteDC(MemoryDC);
  }
  void Frame() { Scope->ProcessFrame(Sine.data()); }
  void Blit() {
    HWND window = Form->GetHandle();
    HDC dc = GetDC(window);
    BitBlt(dc, 10, 10, Scope->GetWidth(), Scope->GetHeight(), MemoryDC, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
  }
};

}  // namespace

BENCHMARK(OscopeSnapshot) {
  for (const int bits : {8, 24}) {
    TScopeRig rig(185, 185);
    rig.Scope->SetBitsPerPixel(bits);
    rig.Scope->SetKind(okConLines);
    rig.Scope->SetDrawMidLine(true);
    rig.Scope->SetDrawGrid(true);
    rig.Scope->SetFFTLength(256);
    bench.Compare(
        "185x185 snapshot " + std::to_string(bits) + "-bit, 238/s", [&] { rig.Frame(); }, [&] { rig.Blit(); });
  }
}

BENCHMARK(OscopeScroll) {
  for (const bool accelerate : {true, false}) {
    TScopeRig rig(400, 200);
    rig.Scope->SetKind(okVertLines);
    rig.Scope->SetScroll(true);
    rig.Scope->SetFFTLength(256);
    rig.Scope->SetAccelerate(accelerate);
    // A full chart: from here on every frame scrolls.
    for (int i = 0; i < 410; ++i) rig.Frame();
    bench.Compare(
        std::string("400x200 scroll, ") + (accelerate ? "accelerated, 689/s" : "plain, 172/s"), [&] { rig.Frame(); },
        [&] { rig.Blit(); });
  }
}
