// Pictures of windows as the screen shows them, kept for a person to look at when
// SONARWICK_SCREENSHOT_DIR (a Unix folder) is set; nothing otherwise.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

#include "classlib/Bitmap.h"
#include "tests/support/Pump.h"
#include "tests/support/UnixProcess.h"

namespace testsupport {

inline void KeepWindowShot(HWND Window, const std::string& Name) {
  const char* dir = std::getenv("SONARWICK_SCREENSHOT_DIR");
  if (!dir || !Window) return;
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpFor(300);
  RECT r;
  GetWindowRect(Window, &r);
  TOwned<TBitmap> shot(NewObject<TBitmap>());
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot->GetCanvas()->GetHandle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  shot->SaveToFile(WindowsPathOfUnix(std::string(dir) + "/" + Name + ".bmp"));
}

}  // namespace testsupport
