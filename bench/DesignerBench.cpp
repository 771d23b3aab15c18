// The connection designer's redraw: one DrawConnections over a designed form of 50
// components (25 sources each naming a target) against the plain repaint of the same
// form that the redraw starts with.
#include <windows.h>

#include <stdexcept>

#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/Forms.h"
#include "controls/ZelControls.h"
#include "controls/ZelDesign.h"

namespace {

class TBenchTarget : public TZelNonVisualComponent {
  DECLARE_CLASS(TBenchTarget, TZelNonVisualComponent)
  using TZelNonVisualComponent::TZelNonVisualComponent;
  static std::vector<TPropInfo> PublishedProps() { return {}; }
};
IMPLEMENT_CLASS_PROPS(TBenchTarget, TZelNonVisualComponent)

class TBenchSource : public TZelNonVisualComponent {
  // The unnamed namespace keeps this class apart from the other benchmark source of the same name
  // in this program.
  DECLARE_CLASS(TBenchSource, TZelNonVisualComponent)
  using TZelNonVisualComponent::TZelNonVisualComponent;
  TBenchTarget* GetOutput() const { return FOutput; }
  void SetOutput(TBenchTarget* Value) { FOutput = Value; }
  static std::vector<TPropInfo> PublishedProps() {
    // The name must match the one given to RegisterConnectionKind, which identifies the property
    // by this text.
    return {published::Object<TBenchSource>("Output", &TBenchSource::GetOutput, &TBenchSource::SetOutput)};
  }

 private:
  // Not owned: the form owns sources and targets alike.
  TBenchTarget* FOutput = nullptr;
};
IMPLEMENT_CLASS_PROPS(TBenchSource, TZelNonVisualComponent)

int32_t At(int X, int Y) { return int32_t(uint32_t(uint16_t(X)) | (uint32_t(uint16_t(Y)) << 16)); }

}  // namespace

BENCHMARK(DesignerDrawConnections) {
  InitApplication();
  InitControls();
  // The list is shared by the whole program. Emptying it leaves Bench as the only kind, and
  // emptying it again at the end keeps that kind from later benchmarks.
  ConnectionKinds().clear();
  RegisterConnectionKind(sdSource, "Bench", TBenchSource::StaticClass(), "Output", TBenchTarget::StaticClass());
  TOwned<TForm> form(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 640, 480);
  for (int i = 0; i < 25; ++i) {
    auto* source = NewObject<TBenchSource>(form.get());
    // Sources fill a 5 by 5 grid row by row: i = 6 is column 1, row 1, at (130, 100).
    source->SetDesignInfo(At(10 + (i % 5) * 120, 10 + (i / 5) * 90));
    auto* target = NewObject<TBenchTarget>(form.get());
    // The shifted column and row put a target away from its own source: for i = 0 the line runs
    // from (10, 10) to (310, 320).
    target->SetDesignInfo(At(70 + ((i + 2) % 5) * 120, 50 + ((i + 3) % 5) * 90));
    source->SetOutput(target);
  }
  // The designer sits on the form as well, beside the 50 components being counted.
  auto* designer = NewObject<TZelDesigner>(form.get());
  designer->SetDesignInfo(At(600, 440));
  designer->SetAutoUpdate(false);
  form->Show();
  form->SetDesigning(true);
  // Checked before timing, since with fewer connections the row would measure less drawing than
  // its label says.
  if (designer->GetConnections().size() != 25) throw std::runtime_error("the designer found no 25 connections");
  bench.Compare(
      "50 components, 25 lines",
      [&] {
        // Asked for again in each call, so that no draw relies on a request left from the one
        // before.
        designer->RequestRedraw();
        designer->DrawConnections();
      },
      [&] { form->Repaint(); });
  ConnectionKinds().clear();
}
