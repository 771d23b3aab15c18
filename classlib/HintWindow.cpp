// The hint window, and the application's hint logic that drives it (the members of
// TApplication that decide when a control's hint shows).
#include "HintWindow.h"

#include <algorithm>
#include <cstddef>

#include "Application.h"
#include "ControlsInternal.h"

IMPLEMENT_CLASS(THintWindow, TCustomControl)

// ------------------------------------------------------------------------- THintWindow

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  FVisible = false;
  FColor = clInfoBk;
  FParentColor = false;
  NONCLIENTMETRICSA metrics{};
  // The size of the structure before Vista's padding field, which older systems refuse.
  metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
    if (HFONT font = CreateFontIndirectA(&metrics.lfStatusFont)) FFont->SetHandle(font);
  FFont->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP | WS_BORDER;
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  p.WndParent = nullptr;
  // What it covers comes back without the windows below painting again.
  p.WindowClass.style |= CS_SAVEBITS;
}

void THintWindow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_NCHITTEST:
      // The mouse passes through to the window below: the hint never takes it from the
      // control it describes.
      m.Result = HTTRANSPARENT;
      return;
    case WM_MOUSEACTIVATE: m.Result = MA_NOACTIVATE; return;
    default: TCustomControl::Dispatch(m);
  }
}

TRect THintWindow::CalcHintRect(int maxWidth, const std::string& text) {
  TCanvas* canvas = GetCanvas();
  HandleNeeded();
  canvas->SetFont(FFont);
  TRect r = Rect(0, 0, maxWidth, 0);
  canvas->TextRect(r, text, kTextFormat | DT_CALCRECT);
  r = Rect(0, 0, r.right + 2 * kMarginX, r.bottom + 2 * kMarginY);
  TCreateParams p;
  CreateParams(p);
  AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
  return Rect(0, 0, r.right - r.left, r.bottom - r.top);
}

void THintWindow::ActivateHint(const TRect& rect, const std::string& text) {
  HandleNeeded();
  SetText(text);
  SetBounds(rect.left, rect.top, RectWidth(rect), RectHeight(rect));
  SetWindowPos(FHandle, HWND_TOPMOST, rect.left, rect.top, RectWidth(rect), RectHeight(rect), SWP_NOACTIVATE);
  ShowWindow(FHandle, SW_SHOWNOACTIVATE);
  FVisible = true;
  Invalidate();
  Update();
}

void THintWindow::HideHint() {
  FVisible = false;
  if (FHandle && IsWindowVisible(FHandle)) ShowWindow(FHandle, SW_HIDE);
}

void THintWindow::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(FFont);
  canvas->GetBrush()->SetColor(FColor);
  TRect r = GetClientRect();
  InflateRect(&r, -kMarginX, -kMarginY);
  canvas->TextRect(r, GetText(), kTextFormat);
}

// ------------------------------------------------------------------ the application's hints

namespace {

constexpr UINT_PTR kHintShowTimer = 1, kHintHideTimer = 2;
// The pause before the next control's hint while one is up, or has just gone because
// the mouse moved on.
constexpr int kHintShortPause = 50;
constexpr int kHintMaxWidth = 300;

// The control that answers with its hint for the control under the mouse: the nearest,
// from there outwards, that has a hint; it shows it while its ShowHint is on.
TControl* HintControlOf(TControl* c) {
  for (; c; c = c->GetParent())
    if (!c->GetHint().empty()) return c->GetShowHint() ? c : nullptr;
  return nullptr;
}

// The control at a client point of control: its graphic children and its disabled
// child windows, whose mouse Windows gives to the parent, count.
TControl* ControlAt(TControl* control, TPoint p) {
  while (auto* w = dynamic_cast<TWinControl*>(control)) {
    TControl* inner = w->ControlAtPos(p, true, true);
    if (!inner) break;
    if (controls_detail::IsWindowed(inner)) p = inner->ScreenToClient(w->ClientToScreen(p));
    else p = Point(p.x - inner->GetLeft(), p.y - inner->GetTop());
    control = inner;
  }
  return control;
}

// How far the current cursor reaches below its hot spot.
int CursorDepth() {
  struct TIconParts {
    ICONINFO Info{};
    ~TIconParts() {
      if (Info.hbmMask) DeleteObject(Info.hbmMask);
      if (Info.hbmColor) DeleteObject(Info.hbmColor);
    }
  } parts;
  HCURSOR cursor = GetCursor();
  BITMAP mask{};
  if (!cursor || !GetIconInfo(cursor, &parts.Info) || !GetObjectA(parts.Info.hbmMask, sizeof mask, &mask))
    return GetSystemMetrics(SM_CYCURSOR);
  // A monochrome cursor's mask holds the AND and the XOR image one above the other.
  const int height = parts.Info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
  return std::max(height - int(parts.Info.yHotspot), 0);
}

TRect WorkAreaAt(TPoint p) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  RECT area;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

bool CancelsHint(UINT msg) {
  switch (msg) {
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

void TApplication::SetShowHint(bool value) {
  if (value == showHint_) return;
  showHint_ = value;
  if (!value) {
    CancelHint();
    hintControl_ = nullptr;
  }
}

bool TApplication::HintShowing() const {
  return hintWindow_ && hintWindow_->HandleAllocated() && IsWindowVisible(hintWindow_->GetHandle());
}

void TApplication::HideHintWindow() {
  KillTimer(handle_, kHintShowTimer);
  KillTimer(handle_, kHintHideTimer);
  if (hintWindow_) hintWindow_->HideHint();
}

void TApplication::HintMouseMessage(TControl* control, TMessage& message) {
  if (!showHint_ || !control) return;
  if (message.Msg == WM_MOUSEMOVE) {
    // Only a move over a window on the screen counts; code may hand a move to any control.
    auto* window = controls_detail::IsWindowed(control) ? static_cast<TWinControl*>(control) : control->GetParent();
    if (!window || !window->HandleAllocated()) return;
    const TPoint p = Point(message.XPos(), message.YPos());
    const TRect client = control->GetClientRect();
    hintMousePos_ = control->ClientToScreen(p);
    // A control holding the capture hears of the mouse outside it too.
    TControl* under = PtInRect(&client, p) ? ControlAt(control, p) : FindDragTarget(hintMousePos_, true);
    TControl* hinted = HintControlOf(under);
    if (hinted != hintControl_) {
      SetHintControl(hinted);
    } else if (hintControl_ && hintCursorRectValid_ && !PtInRect(&hintCursorRect_, hintMousePos_)) {
      // Out of the part the shown (or refused) hint was for: the rest may have another.
      const bool quick = HintShowing();
      HideHintWindow();
      hintCursorRectValid_ = false;
      hintSuppressed_ = false;
      SetTimer(handle_, kHintShowTimer, UINT(quick ? kHintShortPause : hintPause_), nullptr);
    }
  } else if (message.Msg == CM_MOUSELEAVE && message.LParam == 0 && hintControl_) {
    // The mouse is on another control now, or has left the program's windows.
    TControl* hinted = HintControlOf(controls_detail::mouseControl);
    if (hinted != hintControl_) SetHintControl(hinted);
  }
}

void TApplication::SetHintControl(TControl* control) {
  const bool shown = HintShowing();
  const bool quick =
      shown || (hintRecent_ && int(GetTickCount() - hintLeftAt_) < std::max(hintPause_, kHintShortPause));
  HideHintWindow();
  if (shown) {
    // Across the gap between two controls the next hint still comes quickly.
    hintRecent_ = true;
    hintLeftAt_ = GetTickCount();
  }
  hintControl_ = control;
  hintSuppressed_ = false;
  hintCursorRectValid_ = false;
  if (control) SetTimer(handle_, kHintShowTimer, UINT(quick ? kHintShortPause : hintPause_), nullptr);
}

void TApplication::ActivateHint(POINT cursorPos) {
  KillTimer(handle_, kHintShowTimer);
  TControl* control = hintControl_;
  if (!showHint_ || !control || hintSuppressed_ || HintControlOf(control) != control) return;
  THintInfo info;
  info.HintControl = control;
  info.HintPos = Point(cursorPos.x, cursorPos.y + CursorDepth());
  info.HintMaxWidth = kHintMaxWidth;
  info.HintColor = hintColor_;
  info.HintStr = control->GetHint();
  info.CursorRect = control->GetClientRect();
  const bool refused = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
  if (control != hintControl_) return;  // gone meanwhile
  const TPoint topLeft = control->ClientToScreen(Point(info.CursorRect.left, info.CursorRect.top));
  hintCursorRect_ = Bounds(topLeft.x, topLeft.y, RectWidth(info.CursorRect), RectHeight(info.CursorRect));
  hintCursorRectValid_ = true;
  if (refused || info.HintStr.empty()) {
    hintSuppressed_ = true;
    return;
  }
  if (!hintWindow_) hintWindow_.reset(NewObject<THintWindow>(nullptr));
  hintWindow_->SetColor(info.HintColor);
  TRect r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr);
  OffsetRect(&r, info.HintPos.x, info.HintPos.y);
  // On the screen's work area; at the bottom it goes above the cursor.
  const TRect work = WorkAreaAt(cursorPos);
  if (r.right > work.right) OffsetRect(&r, work.right - r.right, 0);
  if (r.left < work.left) OffsetRect(&r, work.left - r.left, 0);
  if (r.bottom > work.bottom) OffsetRect(&r, 0, std::min(cursorPos.y, work.bottom) - r.bottom);
  if (r.top < work.top) OffsetRect(&r, 0, work.top - r.top);
  hintWindow_->ActivateHint(r, info.HintStr);
  if (hintHidePause_ > 0) SetTimer(handle_, kHintHideTimer, UINT(hintHidePause_), nullptr);
}

void TApplication::CancelHint() {
  HideHintWindow();
  // No hint for this control again until the mouse goes elsewhere.
  hintSuppressed_ = hintControl_ != nullptr;
  hintRecent_ = false;
}

void TApplication::ControlDestroyed(TControl* control) {
  if (control != hintControl_) return;
  HideHintWindow();
  hintControl_ = nullptr;
  hintSuppressed_ = false;
  hintCursorRectValid_ = false;
}

bool TApplication::HintTimer(UINT_PTR id) {
  if (id != kHintShowTimer && id != kHintHideTimer) return false;
  KillTimer(handle_, id);
  if (id == kHintShowTimer) ActivateHint(hintMousePos_);
  else CancelHint();
  return true;
}

void TApplication::CancelHintOnInput(const MSG& msg) {
  if (hintControl_ && !hintSuppressed_ && CancelsHint(msg.message)) CancelHint();
}
