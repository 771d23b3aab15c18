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
bool TakeBack(TControlCanvas* Canvas) {
  if (!Canvas->TryLock()) return false;
  bool idle = Canvas->GetLockCount() == 1;
  if (idle) Canvas->FreeHandle();
  Canvas->Unlock();
  return idle;
}

// A DC for drawing outside painting: like the window's own painting, it leaves out the
// child and sibling windows that the window's style clips.
HDC WindowDC(HWND Window) {
  LONG_PTR style = GetWindowLongPtrA(Window, GWL_STYLE);
  DWORD flags = DCX_CACHE;
  if (style & WS_CLIPCHILDREN) flags |= DCX_CLIPCHILDREN;
  if (style & WS_CLIPSIBLINGS) flags |= DCX_CLIPSIBLINGS;
  return GetDCEx(Window, nullptr, flags);
}

}  // namespace

void FreeDeviceContexts() {
  THeldDCs& held = Held();
  TLockGuard guard(held.Lock);
  for (size_t i = held.List.size(); i-- > 0;) TakeBack(held.List[i].Canvas);
}

namespace controls_detail {

void FreeDeviceContextsOf(HWND Window) {
  THeldDCs& held = Held();
  TLockGuard guard(held.Lock);
  // The DCs go with the window, also those of canvases this thread is drawing on; only a
  // canvas that another thread holds is left alone.
  for (size_t i = held.List.size(); i-- > 0;) {
    if (held.List[i].Window != Window) continue;
    TControlCanvas* canvas = held.List[i].Canvas;
    if (!canvas->TryLock()) continue;
    canvas->FreeHandle();
    canvas->Unlock();
  }
}

}  // namespace controls_detail

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* Control) {
  if (Control == FControl) return;
  FreeHandle();
  FControl = Control;
}

void TControlCanvas::FreeHandle() {
  THeldDCs& held = Held();
  TLockGuard guard(held.Lock);
  if (!FDeviceContext) return;
  std::erase_if(held.List, [this](const THeldDC& H) { return H.Canvas == this; });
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

void TControlCanvas::PaintOn(HDC Dc, const std::function<void()>& Paint) {
  Lock();
  FreeHandle();
  SetHandle(Dc);
  try {
    Paint();
  } catch (...) {
    SetHandle(nullptr);
    Unlock();
    throw;
  }
  SetHandle(nullptr);
  Unlock();
}
