/*
 * Lets a windowed control draw through a canvas: WM_PAINT is dispatched under the csCustomPaint
 * state, and PaintWindow lends the given DC to FCanvas while Paint runs.
 */
#include "Controls.h"

IMPLEMENT_CLASS(TCustomControl, TWinControl)

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
  FCanvas.reset(NewObject<TControlCanvas>());
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() {
  DestroyHandle();
}

void TCustomControl::Dispatch(TMessage& M) {
  if (M.Msg == WM_PAINT) {
    FControlState.Include(csCustomPaint);
    TWinControl::Dispatch(M);
    FControlState.Exclude(csCustomPaint);
    return;
  }
  TWinControl::Dispatch(M);
}

void TCustomControl::PaintWindow(HDC Dc) {
  FCanvas->PaintOn(Dc, [this] { Paint(); });
}
