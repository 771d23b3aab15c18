// What the controls' tests share: a borderless form on the Xvfb screen, its snapshot,
// the message pump and real mouse and key messages to its windows.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "classlib/Application.h"
#include "classlib/Bitmap.h"
#include "classlib/Forms.h"
#include "controls/ZelControls.h"
#include "../support/Surface.h"

namespace ctltest {

constexpr TColor kMarker = 0x0A0B0C;

inline void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Runs messages (timers included) for about ms milliseconds.
inline void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    Pump();
    Sleep(2);
  }
  Pump();
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    InitControls();
  }

  // A shown borderless form at (Left, Top) of the screen.
  TCustomForm* NewForm(int Width, int Height, int Left = 0, int Top = 0) {
    auto* form = NewObject<TForm>(nullptr, TCustomForm::NewTag{});
    form->SetBorderStyle(bsNone);
    form->SetColor(kMarker);
    form->SetBounds(Left, Top, Width, Height);
    FForms.emplace_back(form);
    return form;
  }

  void TearDown() override {
    FForms.clear();
    Pump();
  }

  std::vector<TOwned<TCustomForm>> FForms;
};

// What the window shows, painted into a 24-bit bitmap.
inline TOwned<TBitmap> Snapshot(TWinControl* control) {
  TOwned<TBitmap> b = testsupport::MarkedSurface(control->GetWidth(), control->GetHeight(), kMarker);
  control->PaintTo(b->GetCanvas()->GetHandle(), 0, 0);
  return b;
}

// The colour at (X, Y) of a snapshot.
inline TColor At(TBitmap* Shot, int X, int Y) { return TColor(Shot->GetCanvas()->GetPixels(X, Y) & 0xFFFFFF); }

// Mouse messages at client coordinates of a window. The real cursor goes there too:
// while a control holds the mouse, the system's own moves report where it is.
inline void Mouse(HWND Window, UINT Msg, int X, int Y, WPARAM Keys) {
  POINT p{X, Y};
  ClientToScreen(Window, &p);
  SetCursorPos(p.x, p.y);
  SendMessageA(Window, Msg, Keys, MAKELPARAM(X, Y));
}
inline void Press(HWND Window, int X, int Y) { Mouse(Window, WM_LBUTTONDOWN, X, Y, MK_LBUTTON); }
inline void MoveHeld(HWND Window, int X, int Y) { Mouse(Window, WM_MOUSEMOVE, X, Y, MK_LBUTTON); }
inline void Release(HWND Window, int X, int Y) { Mouse(Window, WM_LBUTTONUP, X, Y, 0); }
inline void ClickAt(HWND Window, int X, int Y) {
  Press(Window, X, Y);
  Release(Window, X, Y);
}

// A 24-bit strip of solid cells (Colors, one per cell) of Size x Size, each with its
// bottom-left pixel Key.
inline TOwned<TBitmap> SolidStrip(std::initializer_list<TColor> Colors, int Size, TColor Key) {
  TOwned<TBitmap> b = testsupport::MarkedSurface(int(Colors.size()) * Size, Size, Key);
  TCanvas* c = b->GetCanvas();
  int x = 0;
  for (TColor color : Colors) {
    c->GetBrush()->SetColor(color);
    c->FillRect(Rect(x, 0, x + Size, Size));
    c->SetPixels(x, Size - 1, Key);
    x += Size;
  }
  return b;
}

}  // namespace ctltest
