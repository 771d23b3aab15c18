// Real mouse input for the tests of what the mouse does on a shown window.
#pragma once

#include <windows.h>

#include "Pump.h"

namespace testsupport {

// Where the cursor may go now.
inline RECT CursorClip() {
  RECT clip;
  GetClipCursor(&clip);
  return clip;
}

// The cursor may go anywhere on the screen.
inline bool CursorUnclipped() {
  const RECT c = CursorClip();
  return c.left <= 0 && c.top <= 0 && c.right >= GetSystemMetrics(SM_CXSCREEN) &&
         c.bottom >= GetSystemMetrics(SM_CYSCREEN);
}

// Sends one mouse input (a move to the screen point when Flags has MOUSEEVENTF_MOVE)
// and pumps until it is handled and the cursor is there, however slow a loaded machine
// is, then a little more for what follows it.
inline void SendMouse(DWORD Flags, int ScreenX = 0, int ScreenY = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = Flags;
  if (Flags & MOUSEEVENTF_MOVE) {
    in.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = MulDiv(ScreenX, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(ScreenY, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  SendInput(1, &in, sizeof(in));
  const POINT target{ScreenX, ScreenY};
  const DWORD end = GetTickCount() + 3000;
  for (;;) {
    PumpFor(5);
    POINT at{};
    GetCursorPos(&at);
    const RECT clip = CursorClip();
    const bool placed =
        !(Flags & MOUSEEVENTF_MOVE) || (at.x == target.x && at.y == target.y) || !PtInRect(&clip, target);
    if ((HIWORD(GetQueueStatus(QS_INPUT)) == 0 && placed) || int(end - GetTickCount()) <= 0) break;
  }
  PumpFor(20);
}

}  // namespace testsupport
