// The slider, the LED text label, the gauge and the bitmap list: a 200 x 40 slider and a
// 61-character LED label repainted against plain panels of their sizes, 100000 progress
// sets that keep the gauge's percentage against plain stores, and the main window's nine
// pictures loaded from a compressed list against loading the same nine BMP files.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/Streams.h"
#include "controls/ZelBmpLst.h"
#include "controls/ZelControls.h"
#include "controls/ZelGauge.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelSlider.h"

namespace {

// Handles what is already queued and returns without waiting, so the forms' first paints are over
// before anything is timed or counted.
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The form has no owner, so the caller must free it. At 60 pixels high, forms placed 80 apart do
// not cover each other, and none has its painting clipped by another.
TCustomForm* NewForm(int Top) {
  auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, Top, 1100, 60);
  return form;
}

void Repaint(TCustomForm* Form) {
  // RDW_UPDATENOW paints before the call returns, which puts the painting inside the timed call
  // instead of leaving it to the message queue.
  RedrawWindow(Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// A plain panel on Form with the bounds and a caption like Source's.
void PeerPanel(TCustomForm* Form, TControl* Source, const std::string& Caption) {
  // Owned by Form, which frees it. The bounds are copied once, so Source needs its final size
  // before this runs.
  auto* peer = NewObject<TPanel>(Form);
  peer->SetParent(Form);
  peer->SetBoundsRect(Source->GetBoundsRect());
  peer->SetCaption(Caption);
}

}  // namespace

BENCHMARK(SliderAndLEDLabelRepaint) {
  InitApplication();
  InitControls();
  // One form per control, so that a repaint covers that control and its form's background and
  // nothing else.
  TOwned<TCustomForm> ours(NewForm(0)), plain(NewForm(80)), labels(NewForm(160)), plainLabels(NewForm(240));
  auto* slider = NewObject<TZelSlider>(ours.get());
  slider->SetParent(ours.get());
  slider->SetBounds(10, 10, 200, 40);
  slider->SetMaxValue(1000);
  slider->SetPosition(400);
  PeerPanel(plain.get(), slider, "");
  auto* label = NewObject<TZelLEDLABEL>(labels.get());
  label->SetParent(labels.get());
  label->SetAutoSize(false);
  label->SetNumChars(61);
  label->SetAlignment(taCenter);
  label->SetCaption("1234567890*#ABCD1234567890*#ABCD");
  label->SetLeft(10);
  label->SetTop(10);
  PeerPanel(plainLabels.get(), label, "1234567890*#ABCD1234567890*#ABCD");
  // The label's size is not set above, so it is reported; standard error keeps it out of the table
  // of rows.
  std::fprintf(stderr, "SliderAndLEDLabelRepaint: label %d x %d\n", label->GetWidth(), label->GetHeight());
  for (TCustomForm* f : {ours.get(), plain.get(), labels.get(), plainLabels.get()}) f->Show();
  Pump();
  bench.Compare("slider 200x40", [&] { Repaint(ours.get()); }, [&] { Repaint(plain.get()); });
  bench.Compare("LED label 61 chars", [&] { Repaint(labels.get()); }, [&] { Repaint(plainLabels.get()); });
}

BENCHMARK(GaugeKeptProgress) {
  InitApplication();
  InitControls();
  TOwned<TCustomForm> form(NewForm(0));
  auto* gauge = NewObject<TZelGauge>(form.get());
  gauge->SetParent(form.get());
  gauge->SetMaxValue(100000000);
  form->Show();
  Pump();
  // Read after Pump, so the paint caused by Show is already in the count.
  const int32_t paints = gauge->PaintCount();
  // Volatile, or the compiler could fold the peer's loop into a single store.
  volatile int32_t plain = 0;
  int32_t v = 0;
  // 100000 sets inside one percent (1000000 values), forwards and back.
  bench.Compare("100000 sets",
                [&] {
                  // v carries on from call to call. It climbs to 999999 and the next set wraps to
                  // 6, so it stays below 1000000, one hundredth of the maximum.
                  for (int i = 0; i < 100000; ++i) gauge->SetProgress(v = (v + 7) % 1000000);
                },
                [&] {
                  for (int i = 0; i < 100000; ++i) plain = (plain + 7) % 1000000;
                });
  // Delivers any paint still waiting, so that the check below also catches a set that merely
  // invalidated the gauge.
  Pump();
  if (gauge->PaintCount() != paints) throw std::runtime_error("a set that kept the percentage painted");
}

BENCHMARK(BitmapListNinePictures) {
  InitApplication();
  InitControls();
  // Eight 132 x 36 button strips and a 7 x 280 tile, 24 bits, with some structure.
  TOwned<TZelBitmapList> list(NewObject<TZelBitmapList>(nullptr));
  std::vector<TOwned<TMemoryStream>> files;
  for (int i = 0; i < 9; ++i) {
    TOwned<TBitmap> b(NewObject<TBitmap>());
    b->SetPixelFormat(pf24bit);
    const int w = i < 8 ? 132 : 7, h = i < 8 ? 36 : 280;
    b->SetSize(w, h);
    TCanvas* c = b->GetCanvas();
    c->GetBrush()->SetColor(TColor(RGB(192, 192, 192)));
    c->FillRect(TRect{0, 0, w, h});
    // RGB keeps the low byte of each part: 40 * 7 = 280 becomes 24 and 40 * 8 = 320 becomes 64, so
    // the nine colours still differ.
    c->GetBrush()->SetColor(TColor(RGB(40 * i, 80, 160)));
    // One ellipse in each 44-pixel third of a strip. The first starts at x = 8, beyond the 7-pixel
    // tile, which therefore stays plain grey.
    for (int k = 0; k < 3; ++k) c->Ellipse(k * 44 + 8, 6, k * 44 + 36, 30);
    list->Add(b.get());
    files.emplace_back(NewObject<TMemoryStream>());
    // The peer's BMP files live in memory, as the stored list does, so neither side reads a disk.
    b->SaveToStream(*files.back());
  }
  list->SetCompressed(true);
  TOwned<TMemoryStream> stored(NewObject<TMemoryStream>());
  list->SaveToStream(*stored);
  std::fprintf(stderr, "BitmapListNinePictures: %lld bytes stored\n", (long long)stored->GetSize());
  TOwned<TZelBitmapList> loaded(NewObject<TZelBitmapList>(nullptr));
  std::vector<TOwned<TBitmap>> plain(9);
  for (auto& b : plain) b.reset(NewObject<TBitmap>());
  bench.Compare("9 pictures",
                [&] {
                  // The save, and then each load, leaves the position past the data, so every call
                  // must rewind.
                  stored->SetPosition(0);
                  loaded->LoadFromStream(*stored);
                },
                [&] {
                  for (int i = 0; i < 9; ++i) {
                    files[size_t(i)]->SetPosition(0);
                    plain[size_t(i)]->LoadFromStream(*files[size_t(i)]);
                  }
                });
  // Every call loads into the same list, so a count of 9 also shows that a load replaces the
  // pictures instead of adding to them. Index 8 is the tile, the only one 280 high.
  if (loaded->Count() != 9 || loaded->GetBitmap(8)->GetHeight() != 280) throw std::runtime_error("lost pictures");
}
