#include "Controls.h"

IMPLEMENT_CLASS(TGraphicControl, TControl)

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  FCanvas.reset(NewObject<TControlCanvas>());
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::SetBounds(int left, int top, int width, int height) {
  // A DC held by the canvas has the old origin and clip.
  if (left != GetLeft() || top != GetTop() || width != GetWidth() || height != GetHeight()) FCanvas->FreeHandle();
  TControl::SetBounds(left, top, width, height);
}

void TGraphicControl::SetParent(TWinControl* parent) {
  // A DC held by the canvas is the old parent's.
  if (parent != GetParent()) FCanvas->FreeHandle();
  TControl::SetParent(parent);
}

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT && m.WParam) {
    // Painted by the parent into its DC, already moved to this control and clipped.
    FCanvas->PaintOn(reinterpret_cast<HDC>(m.WParam), [this] { Paint(); });
    return;
  }
  TControl::Dispatch(m);
}
