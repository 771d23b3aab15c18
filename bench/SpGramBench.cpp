// The spectrogram's cost per frame on a shown form, against a plain blit of an 8-bit DIB
// of its plot's size onto the same window (GetDC, BitBlt, ReleaseDC). 44.1 kHz 16-bit
// stereo with FFTLength 512: accelerated the connector steps a quarter frame, 344.5
// frames per second; without, a whole frame, 86 per second.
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
#include "displays/ZelSpGram.h"
#include "engine/ZelPCMSup.h"

namespace {

// A borderless shown form holding one 400 x 200 spectrogram without a bevel, and an
// 8-bit DIB of its size for the plain blit.
struct TGramRig {
  TOwned<TCustomForm> Form;
  TZelSpectrogram* Gram = nullptr;
  std::vector<int16_t> Tone;
  HDC MemoryDC = nullptr;
  HBITMAP DIB = nullptr;
  HGDIOBJ Old = nullptr;

  TGramRig() {
    InitApplication();
    InitDisplays();
    Form.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(20, 20, 420, 220);
    Gram = NewObject<TZelSpectrogram>(Form.get());
    Gram->GetBevel()->SetBevelOuter(bvNone);
    Gram->SetBounds(10, 10, 400, 200);
    Gram->SetParent(Form.get());
    WAVEFORMATEX f;
    BuildPCMFormat(f, 16, 2, 44100);
    Gram->ApplyWaveFormat(&f);
    Gram->SetFFTLength(512);
    Form->Show();
    Application->ProcessMessages();
    // 1 kHz and 3 kHz at a quarter scale each.
    Tone.resize(2 * 512);
    for (int k = 0; k < 512; ++k) {
      const double t = 2 * std::numbers::pi * k / 44100.0;
      Tone[2 * k] = Tone[2 * k + 1] = int16_t(std::lround(8192 * std::sin(1000 * t) + 8192 * std::sin(3000 * t)));
    }
    struct {
      BITMAPINFOHEADER Header;
      RGBQUAD Colors[256];
    } info{};
    info.Header.biSize = sizeof(BITMAPINFOHEADER);
    info.Header.biWidth = 400;
    info.Header.biHeight = 200;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = 8;
    for (int i = 0; i < 256; ++i) info.Colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    void* bits = nullptr;
    MemoryDC = CreateCompatibleDC(nullptr);
    DIB = CreateDIBSection(MemoryDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    Old = SelectObject(MemoryDC, DIB);
  }
  ~TGramRig() {
    SelectObject(MemoryDC, Old);
    DeleteObject(DIB);
    DeleteDC(MemoryDC);
  }
  void Frame() { Gram->ProcessFrame(Tone.data()); }
  void Blit() {
    HWND window = Form->GetHandle();
    HDC dc = GetDC(window);
    BitBlt(dc, 10, 10, 400, 200, MemoryDC, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
  }
};

}  // namespace

BENCHMARK(SpGram) {
  struct TCase {
    const char* Name;
    bool Scroll, Accelerate;
  } cases[] = {{"400x200 scroll, accelerated, 344.5/s", true, true},
               {"400x200 wrap, accelerated, 344.5/s", false, true},
               {"400x200 scroll, plain, 86/s", true, false},
               {"400x200 wrap, plain, 86/s", false, false}};
  for (const TCase& c : cases) {
    TGramRig rig;
    rig.Gram->SetScroll(c.Scroll);
    rig.Gram->SetAccelerate(c.Accelerate);
    Application->ProcessMessages();
    // A full chart: from here on a scrolling one scrolls with every frame.
    for (int i = 0; i < 410; ++i) rig.Frame();
    bench.Compare(
        c.Name, [&] { rig.Frame(); }, [&] { rig.Blit(); });
  }
}
