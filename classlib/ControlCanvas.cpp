#include <vector>

#include "Controls.h"
#include "ControlsInternal.h"
#include "Exceptions.h"
#include "SyncObjs.h"

IMPLEMENT_CLASS(TControlCanvas, TCanvas)

// ---------------------------------------------------------------------- TControlCanvas

namespace {

constexpr size_t kHeldCanvasLimit = 4;

struct THeldDC {
  TControlCanvas* Canvas;
  HWND Window;
};

// The canvases holding a DC taken outside painting. Canvases may draw from any thread.
// Lives to the end of the process: canvases are freed during exit too.
struct THeldDCs {
  TCriticalSection Lock;
  std::vector<THeldDC> List;
};
THeldDCs& Held() {
  static auto* held = new THeldDCs;
  return *held;
}

// Gives back the canvas's DC unless someone is drawing with it (the canvas is locked).
bool TakeBack(TControlCanvas* canvas) {
  if (!canvas->TryLock()) return false;
  bool idle = canvas->GetLockCount() == 1;
  if (idle) canvas->FreeHandle();
  canvas->Unlock();
  return idle;
}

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
  THeldDCs& held = Held();
  TLockGuard guard(held.Lock);
  for (size_t i = held.List.size(); i-- > 0;) TakeBack(held.List[i].Canvas);
}

namespace controls_detail {

void FreeDeviceContextsOf(HWND window) {
  THeldDCs& held = Held();
  TLockGuard guard(held.Lock);
  // The DCs go with the window, also those of canvases this thread is drawing on; only a
  // canvas that another thread holds is left alone.
  for (size_t i = held.List.size(); i-- > 0;) {
    if (held.List[i].Window != window) continue;
    TControlCanvas* canvas = held.List[i].Canvas;
    if (!canvas->TryLock()) continue;
    canvas->FreeHandle();
    canvas->Unlock();
  }
}

}  // namespace controls_detail

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* control) {
  if (control == FControl) return;
  FreeHandle();
  FControl = control;
}

void TControlCanvas::FreeHandle() {
  THeldDCs& held = Held();
  TLockGuard guard(held.Lock);
  if (!FDeviceContext) return;
  std::erase_if(held.List, [this](const THeldDC& h) { return h.Canvas == this; });
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
}

void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  auto* wc = dynamic_cast<TWinControl*>(FControl);
  TWinControl* window = wc ? wc : FControl->GetParent();
  if (!window) throw EInvalidOperation("Control '" + FControl->GetName() + "' has no parent window");
  HWND handle = window->GetHandle();
  THeldDCs& held = Held();
  TLockGuard guard(held.Lock);
  if (held.List.size() >= kHeldCanvasLimit)
    for (size_t i = 0; i < held.List.size(); ++i)
      if (TakeBack(held.List[i].Canvas)) break;
  FDeviceContext = WindowDC(handle);
  if (!FDeviceContext) return;  // the canvas then refuses to draw
  FWindowHandle = handle;
  if (!wc) {
    SetViewportOrgEx(FDeviceContext, FControl->GetLeft(), FControl->GetTop(), nullptr);
    IntersectClipRect(FDeviceContext, 0, 0, FControl->GetWidth(), FControl->GetHeight());
  }
  held.List.push_back({this, handle});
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
