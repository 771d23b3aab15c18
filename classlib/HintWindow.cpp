/*
 * Measures, places and paints a tooltip-like popup. A caller first asks CalcHintRect for the size,
 * moves that rectangle to its place on the screen and passes it to ActivateHint, which shows the
 * window and paints it at once; HideHint takes it away. CalcHintRect and Paint share the font,
 * kTextFormat and the margins, and must go on doing so, or the text would wrap differently from
 * how it was measured.
 */
#include "HintWindow.h"

#include <algorithm>
#include <cstddef>

#include "Application.h"
#include "ControlsInternal.h"

IMPLEMENT_CLASS(THintWindow, TCustomControl)

// ------------------------------------------------------------------------- THintWindow

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  FVisible = false;
  FColor = clInfoBk;
  FParentColor = false;
  NONCLIENTMETRICSA metrics{};
  // The size of the structure before Vista's padding field, which older systems refuse.
  metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  // SetHandle takes ownership of the new font. If either call fails, the control's present font
  // stays.
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
    if (HFONT font = CreateFontIndirectA(&metrics.lfStatusFont)) FFont->SetHandle(font);
  FFont->SetColor(clInfoText);
}

// The inherited style is replaced, not extended, which drops any child-window bits. CalcHintRect
// calls this too, so the measured frame follows the styles set here.
void THintWindow::CreateParams(TCreateParams& P) {
  TCustomControl::CreateParams(P);
  P.Style = WS_POPUP | WS_BORDER;
  P.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  P.WndParent = nullptr;
  // What it covers comes back without the windows below painting again.
  P.WindowClass.style |= CS_SAVEBITS;
}

void THintWindow::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_NCHITTEST:
      // The mouse passes through to the window below: the hint never takes it from the
      // control it describes.
      M.Result = HTTRANSPARENT;
      return;
    case WM_MOUSEACTIVATE: M.Result = MA_NOACTIVATE; return;
    default: TCustomControl::Dispatch(M);
  }
}

// MaxWidth limits the text, not the window. Text measured as 100 by 13 gives a client area of 106
// by 17, and a border of one pixel makes the result 108 by 19.
TRect THintWindow::CalcHintRect(int MaxWidth, const std::string& Text) {
  TCanvas* canvas = GetCanvas();
  HandleNeeded();
  canvas->SetFont(GetFont());
  TRect r = Rect(0, 0, MaxWidth, 0);
  canvas->TextRect(r, Text, kTextFormat | DT_CALCRECT);
  r = Rect(0, 0, r.right + 2 * kMarginX, r.bottom + 2 * kMarginY);
  TCreateParams p;
  CreateParams(p);
  AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
  // AdjustWindowRectEx moves the left and top edges below zero, so the rectangle is shifted back
  // to (0, 0).
  return Rect(0, 0, r.right - r.left, r.bottom - r.top);
}

void THintWindow::ActivateHint(const TRect& Rect, const std::string& Text) {
  HandleNeeded();
  SetText(Text);
  SetBounds(Rect.left, Rect.top, RectWidth(Rect), RectHeight(Rect));
  // Puts the window back on top of the other topmost windows, without activating it.
  SetWindowPos(FHandle, HWND_TOPMOST, Rect.left, Rect.top, RectWidth(Rect), RectHeight(Rect), SWP_NOACTIVATE);
  ShowWindow(FHandle, SW_SHOWNOACTIVATE);
  FVisible = true;
  Invalidate();
  // Paints now instead of waiting for the message queue to run idle.
  Update();
}

// May be called before the window was ever created; then just the flag changes.
void THintWindow::HideHint() {
  FVisible = false;
  if (FHandle && IsWindowVisible(FHandle)) ShowWindow(FHandle, SW_HIDE);
}

void THintWindow::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(GetFont());
  canvas->GetBrush()->SetColor(FColor);
  TRect r = GetClientRect();
  // The same inset that CalcHintRect added around the text.
  InflateRect(&r, -kMarginX, -kMarginY);
  canvas->TextRect(r, GetText(), kTextFormat);
}
