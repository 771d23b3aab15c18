#include <algorithm>

#include "Controls.h"
#include "Exceptions.h"

IMPLEMENT_CLASS(TControlCanvas, TCanvas)
IMPLEMENT_CLASS(TGraphicControl, TControl)
IMPLEMENT_CLASS(TCustomControl, TWinControl)

// ---------------------------------------------------------------------- TControlCanvas

namespace {
std::vector<TControlCanvas*> heldCanvases;
constexpr size_t kHeldCanvasLimit = 4;


// A DC for drawing outside painting: like the window's own painting, it leaves out the
// child and sibling windows that the window's style clips.
HDC WindowDC(HWND window) {
  LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  DWORD flags = DCX_CACHE;
  if (style & WS_CLIPCHILDREN) flags |= DCX_CLIPCHILDREN;
  if (style & WS_CLIPSIBLINGS) flags |= DCX_CLIPSIBLINGS;
  return GetDCEx(window, nullptr, flags);
}
}  // namespace

void FreeDeviceContexts() {
  while (!heldCanvases.empty()) heldCanvases.back()->FreeHandle();
}

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* control) {
  if (control == FControl) return;
  FreeHandle();
  FControl = control;
}

void TControlCanvas::FreeHandle() {
  if (!FDeviceContext) return;
  heldCanvases.erase(std::remove(heldCanvases.begin(), heldCanvases.end(), this), heldCanvases.end());
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
}

void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  if (heldCanvases.size() >= kHeldCanvasLimit) heldCanvases.front()->FreeHandle();
  if (auto* wc = dynamic_cast<TWinControl*>(FControl)) {
    FWindowHandle = wc->GetHandle();
    FDeviceContext = WindowDC(FWindowHandle);
  } else {
    TWinControl* parent = FControl->GetParent();
    if (!parent) throw EInvalidOperation("Control '" + FControl->GetName() + "' has no parent window");
    FWindowHandle = parent->GetHandle();
    FDeviceContext = WindowDC(FWindowHandle);
    SetViewportOrgEx(FDeviceContext, FControl->GetLeft(), FControl->GetTop(), nullptr);
    IntersectClipRect(FDeviceContext, 0, 0, FControl->GetWidth(), FControl->GetHeight());
  }
  heldCanvases.push_back(this);
  SetHandle(FDeviceContext);
}

void TControlCanvas::PaintOn(HDC dc, const std::function<void()>& paint) {
  Lock();
  FreeHandle();
  SetHandle(dc);
  try {
    paint();
  } catch (...) {
    SetHandle(nullptr);
    Unlock();
    throw;
  }
  SetHandle(nullptr);
  Unlock();
}

// --------------------------------------------------------------------- TGraphicControl

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
  FCanvas = NewObject<TControlCanvas>();
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() { FCanvas->Free(); }

void TGraphicControl::SetBounds(int left, int top, int width, int height) {
  // A DC held by the canvas has the old origin and clip.
  if (left != GetLeft() || top != GetTop() || width != GetWidth() || height != GetHeight()) FCanvas->FreeHandle();
  TControl::SetBounds(left, top, width, height);
}

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg == WM_PAINT && m.WParam) {
    // Painted by the parent into its DC, already moved to this control and clipped.
    FCanvas->PaintOn(reinterpret_cast<HDC>(m.WParam), [this] { Paint(); });
    return;
  }
  TControl::Dispatch(m);
}

// ---------------------------------------------------------------------- TCustomControl

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
  FCanvas = NewObject<TControlCanvas>();
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() {
  DestroyHandle();
  FCanvas->Free();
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
