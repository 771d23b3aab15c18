// The application's hints: the members of TApplication that decide when a control's
// hint shows, in the hint window.
#include "Application.h"

#include <algorithm>
#include <cstddef>

#include "ControlsInternal.h"
#include "GdiHandles.h"
#include "HintWindow.h"

namespace {

constexpr UINT_PTR kHintShowTimer = 1, kHintHideTimer = 2;
// The pause before the next control's hint while one is up, or has just gone because
// the mouse moved on.
constexpr int kHintShortPause = 50;
constexpr int kHintMaxWidth = 300;

// The control that answers with its hint for the control under the mouse: the nearest,
// from there outwards, that has a hint; it shows it while its ShowHint is on.
TControl* HintControlOf(TControl* C) {
  for (; C; C = C->GetParent())
    if (!C->GetHint().empty()) return C->GetShowHint() ? C : nullptr;
  return nullptr;
}

// The control at a client point of control: its graphic children and its disabled
// child windows, whose mouse Windows gives to the parent, count.
TControl* ControlAt(TControl* Control, TPoint P) {
  while (auto* w = dynamic_cast<TWinControl*>(Control)) {
    TControl* inner = w->ControlAtPos(P, true, true);
    if (!inner) break;
    if (controls_detail::IsWindowed(inner)) P = inner->ScreenToClient(w->ClientToScreen(P));
    else P = Point(P.x - inner->GetLeft(), P.y - inner->GetTop());
    Control = inner;
  }
  return Control;
}

// How far the current cursor reaches below its hot spot.
int CursorDepth() {
  HCURSOR cursor = GetCursor();
  ICONINFO info{};
  if (!cursor || !GetIconInfo(cursor, &info)) return GetSystemMetrics(SM_CYCURSOR);
  const TGdiObject<HBITMAP> maskPart(info.hbmMask), colorPart(info.hbmColor);  // handed to us
  BITMAP mask{};
  if (!GetObjectA(info.hbmMask, sizeof mask, &mask)) return GetSystemMetrics(SM_CYCURSOR);
  // A monochrome cursor's mask holds the AND and the XOR image one above the other.
  const int height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
  return std::max(height - int(info.yHotspot), 0);
}

TRect WorkAreaAt(TPoint P) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(MonitorFromPoint(P, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

bool CancelsHint(UINT Msg) {
  switch (Msg) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
    case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_XBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN: case WM_NCXBUTTONDOWN:
    case WM_MOUSEWHEEL:
      return true;
    default: return false;
  }
}

}  // namespace

void TApplication::SetShowHint(bool Value) {
  if (Value == FShowHint) return;
  FShowHint = Value;
  if (!Value) {
    CancelHint();
    FHintControl = nullptr;
  }
}

bool TApplication::HintShowing() const {
  return FHintWindow && FHintWindow->HandleAllocated() && IsWindowVisible(FHintWindow->GetHandle());
}

void TApplication::HideHintWindow() {
  KillTimer(FHandle, kHintShowTimer);
  KillTimer(FHandle, kHintHideTimer);
  if (FHintWindow) FHintWindow->HideHint();
}

void TApplication::HintMouseMessage(TControl* Control, TMessage& Message) {
  if (!FShowHint || !Control) return;
  if (Message.Msg == WM_MOUSEMOVE) {
    // Only a move over a window on the screen counts; code may hand a move to any control.
    auto* window = controls_detail::IsWindowed(Control) ? static_cast<TWinControl*>(Control) : Control->GetParent();
    if (!window || !window->HandleAllocated()) return;
    const TPoint p = Point(Message.XPos(), Message.YPos());
    const TRect client = Control->GetClientRect();
    FHintMousePos = Control->ClientToScreen(p);
    // A control holding the capture hears of the mouse outside it too.
    TControl* under = PtInRect(&client, p) ? ControlAt(Control, p) : FindDragTarget(FHintMousePos, true);
    TControl* hinted = HintControlOf(under);
    if (hinted != FHintControl) {
      SetHintControl(hinted);
    } else if (FHintControl && FHintCursorRectValid && !PtInRect(&FHintCursorRect, FHintMousePos)) {
      // Out of the part the shown (or refused) hint was for: the rest may have another.
      const bool quick = HintShowing();
      HideHintWindow();
      FHintCursorRectValid = false;
      FHintSuppressed = false;
      SetTimer(FHandle, kHintShowTimer, UINT(quick ? kHintShortPause : FHintPause), nullptr);
    }
  } else if (Message.Msg == CM_MOUSELEAVE && Message.LParam == 0 && FHintControl) {
    // The mouse is on another control now, or has left the program's windows.
    TControl* hinted = HintControlOf(controls_detail::mouseControl);
    if (hinted != FHintControl) SetHintControl(hinted);
  }
}

void TApplication::SetHintControl(TControl* Control) {
  const bool shown = HintShowing();
  const bool quick =
      shown || (FHintRecent && int(GetTickCount() - FHintLeftAt) < std::max(FHintPause, kHintShortPause));
  HideHintWindow();
  if (shown) {
    // Across the gap between two controls the next hint still comes quickly.
    FHintRecent = true;
    FHintLeftAt = GetTickCount();
  }
  FHintControl = Control;
  FHintSuppressed = false;
  FHintCursorRectValid = false;
  if (Control) SetTimer(FHandle, kHintShowTimer, UINT(quick ? kHintShortPause : FHintPause), nullptr);
}

void TApplication::ActivateHint(POINT CursorPos) {
  KillTimer(FHandle, kHintShowTimer);
  TControl* control = FHintControl;
  if (!FShowHint || !control || FHintSuppressed || HintControlOf(control) != control) return;
  THintInfo info;
  info.HintControl = control;
  info.HintPos = Point(CursorPos.x, CursorPos.y + CursorDepth());
  info.HintMaxWidth = kHintMaxWidth;
  info.HintColor = FHintColor;
  info.HintStr = control->GetHint();
  info.CursorRect = control->GetClientRect();
  const bool refused = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
  if (control != FHintControl) return;  // gone meanwhile
  const TPoint topLeft = control->ClientToScreen(Point(info.CursorRect.left, info.CursorRect.top));
  FHintCursorRect = Bounds(topLeft.x, topLeft.y, RectWidth(info.CursorRect), RectHeight(info.CursorRect));
  FHintCursorRectValid = true;
  if (refused || info.HintStr.empty()) {
    FHintSuppressed = true;
    return;
  }
  if (!FHintWindow) FHintWindow.reset(NewObject<THintWindow>(nullptr));
  FHintWindow->SetColor(info.HintColor);
  TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr);
  OffsetRect(&r, info.HintPos.x, info.HintPos.y);
  // On the screen's work area; at the bottom it goes above the cursor.
  const TRect work = WorkAreaAt(CursorPos);
  if (r.right > work.right) OffsetRect(&r, work.right - r.right, 0);
  if (r.left < work.left) OffsetRect(&r, work.left - r.left, 0);
  if (r.bottom > work.bottom) OffsetRect(&r, 0, std::min(CursorPos.y, work.bottom) - r.bottom);
  if (r.top < work.top) OffsetRect(&r, 0, work.top - r.top);
  FHintWindow->ActivateHint(r, info.HintStr);
  if (FHintHidePause > 0) SetTimer(FHandle, kHintHideTimer, UINT(FHintHidePause), nullptr);
}

void TApplication::CancelHint() {
  HideHintWindow();
  // No hint for this control again until the mouse goes elsewhere.
  FHintSuppressed = FHintControl != nullptr;
  FHintRecent = false;
}

void TApplication::ControlDestroyed(TControl* Control) {
  if (Control != FHintControl) return;
  HideHintWindow();
  FHintControl = nullptr;
  FHintSuppressed = false;
  FHintCursorRectValid = false;
}

bool TApplication::HintTimer(UINT_PTR Id) {
  if (Id != kHintShowTimer && Id != kHintHideTimer) return false;
  KillTimer(FHandle, Id);
  if (Id == kHintShowTimer) ActivateHint(FHintMousePos);
  else CancelHint();
  return true;
}

void TApplication::CancelHintOnInput(const MSG& Msg) {
  if (FHintControl && !FHintSuppressed && CancelsHint(Msg.message)) CancelHint();
}
