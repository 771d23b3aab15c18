#include "Controls.h"

IMPLEMENT_CLASS(TGraphicControl, TControl)

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  FCanvas.reset(NewObject<TControlCanvas>());
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::SetBounds(int Left, int Top, int Width, int Height) {
  // A DC held by the canvas has the old origin and clip.
  if (Left != GetLeft() || Top != GetTop() || Width != GetWidth() || Height != GetHeight()) FCanvas->FreeHandle();
  TControl::SetBounds(Left, Top, Width, Height);
}

void TGraphicControl::SetParent(TWinControl* Parent) {
  // A DC held by the canvas is the old parent's.
  if (Parent != GetParent()) FCanvas->FreeHandle();
  TControl::SetParent(Parent);
}

void TGraphicControl::Dispatch(TMessage& M) {
  if (M.Msg == WM_PAINT && M.WParam) {
    // Painted by the parent into its DC, already moved to this control and clipped.
    FCanvas->PaintOn(reinterpret_cast<HDC>(M.WParam), [this] { Paint(); });
    return;
  }
  TControl::Dispatch(M);
}
