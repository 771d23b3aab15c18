#include "Controls.h"

IMPLEMENT_CLASS(TCustomControl, TWinControl)

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
  FCanvas.reset(NewObject<TControlCanvas>());
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() {
  DestroyHandle();
}

void TCustomControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT) {
    FControlState.Include(csCustomPaint);
    TWinControl::Dispatch(m);
    FControlState.Exclude(csCustomPaint);
    return;
  }
  TWinControl::Dispatch(m);
}

void TCustomControl::PaintWindow(HDC dc) {
  FCanvas->PaintOn(dc, [this] { Paint(); });
}
