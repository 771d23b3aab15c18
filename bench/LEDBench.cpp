// The LED controls on a shown form: 20 five-digit panels and 10 LED spins repainted
// against as many plain panels of the same sizes, and a 0..99999 sweep of one panel
// that blits only the digits whose place changed, against repainting the whole panel.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "controls/ZelControls.h"
#include "controls/ZelLEDS.h"

namespace {

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

TCustomForm* NewForm(int Left) {
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  form->SetBorderStyle(bsNone);
  form->SetBounds(Left, 0, 600, 420);
  return form;
}

// A digit that counts its paints (one blit each).
int64_t digitPaints = 0;
class TCountingDigit : public TZelLEDDigit {
 public:
  using TZelLEDDigit::TZelLEDDigit;

 protected:
  void Paint() override {
    ++digitPaints;
    TZelLEDDigit::Paint();
  }
};
class TCountingPanel : public TZelLEDPanel {
 public:
  using TZelLEDPanel::TZelLEDPanel;

 protected:
  TZelLEDDigit* NewDigit() override { return NewObject<TCountingDigit>(this); }
};

// The whole form and every window in it, erased and painted now.
void Repaint(TCustomForm* Form) {
  RedrawWindow(Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

}  // namespace

BENCHMARK(LEDPanelsRepaint) {
  InitApplication();
  InitControls();
  TOwned<TCustomForm> leds(NewForm(0)), plain(NewForm(620));
  for (int i = 0; i < 30; ++i) {
    TControl* source;
    if (i < 20) {
      auto* p = NewObject<TZelLEDPanel>(leds.get());
      p->SetParent(leds.get());
      p->SetMaxValue(99999);
      p->SetNumDigits(5);
      p->SetBounds(10 + (i % 4) * 140, 10 + (i / 4) * 30, 0, 0);
      p->SetValue(12345 + i);
      source = p;
    } else {
      auto* s = NewObject<TZelLEDSpin>(leds.get());
      s->SetParent(leds.get());
      s->SetNumDigits(5);
      s->SetMaxValue(99999);
      s->SetBounds(10 + (i % 2) * 200, 170 + (i - 20) / 2 * 45, 0, 0);
      s->SetValue(500 + i);
      source = s;
    }
    auto* peer = NewObject<TPanel>(plain.get());
    peer->SetParent(plain.get());
    peer->SetBoundsRect(source->GetBoundsRect());
    peer->SetCaption("12345");
  }
  leds->Show();
  plain->Show();
  Pump();
  bench.Compare("20 panels + 10 LED spins", [&] { Repaint(leds.get()); }, [&] { Repaint(plain.get()); });
}

BENCHMARK(LEDPanelSweep) {
  InitApplication();
  InitControls();
  TOwned<TCustomForm> form(NewForm(0));
  auto* panel = NewObject<TCountingPanel>(form.get());
  panel->SetParent(form.get());
  panel->SetMaxValue(99999);
  panel->SetNumDigits(5);
  panel->SetBounds(10, 10, 0, 0);
  form->Show();
  Pump();
  // Each change paints only the digits whose place changed: over 0..99999 that is
  // 99999 + 9999 + 999 + 99 + 9 places.
  panel->SetValue(0);
  digitPaints = 0;
  for (int32_t v = 1; v <= 99999; ++v) panel->SetValue(v);
  const int64_t expected = 99999 + 9999 + 999 + 99 + 9;
  std::fprintf(stderr, "LEDPanelSweep: %lld blits for 99999 changes (%.4f a change), %lld expected\n",
               (long long)digitPaints, double(digitPaints) / 99999.0, (long long)expected);
  if (digitPaints != expected) throw std::runtime_error("the sweep blits digits that did not change");
  int32_t value = 0;
  bench.Compare("1000 changes",
                [&] {
                  for (int i = 0; i < 1000; ++i) panel->SetValue(value = (value + 1) % 100000);
                },
                [&] {
                  for (int i = 0; i < 1000; ++i) {
                    panel->SetValue(value = (value + 1) % 100000);
                    panel->Repaint();
                  }
                });
}
